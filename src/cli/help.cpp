#include <string>

#include "cli/cli.h"

namespace tandrix::cli {

namespace {

#define TANDRIX_KEY_OPTIONS                                                                      \
    "Key (one of):\n"                                                                            \
    "  -k, --key-file FILE     a key file\n"                                                     \
    "  --key-string-stdin      a key string read from standard input: from a terminal without\n" \
    "                          echo, from a pipe or file to its end; one trailing newline is\n"  \
    "                          dropped; past 289 characters it is cut, as the window cuts it.\n" \
    "                          A key string is never taken from the arguments: every user can\n" \
    "                          read those in the process list.\n"                                \
    "  --ring DRIVE:NAME       the key-ring entry NAME on drive DRIVE (see tandrix-cli rings)\n" \
    "  --key-bytes N           use only the first N bytes of the key file\n"                     \
    "  --accept-short-key      in xor, go on with a key shorter than the file\n"                 \
    "  --accept-outside-key    use a key file that the container (--stored-key) or the\n"        \
    "                          key-ring entry (--ring) names outside its folder or medium\n"

#define TANDRIX_COMMON_OPTIONS                                   \
    "  -q, --quiet             no notes or progress on stderr\n" \
    "  -h, --help              this help\n"

#define TANDRIX_STATUS_TABLE                                                            \
    "Exit status (docs/exit-status.md, tandrix-cli(1)):\n"                              \
    "  0  success\n"                                                                    \
    "  1  the input cannot be read or was refused\n"                                    \
    "  2  no usable key (none given, empty, changed since it was measured, cannot be\n" \
    "     opened), or a question about the key the window would ask was not accepted\n" \
    "  3  out of memory\n"                                                              \
    "  4  the output cannot be written, or an overwrite was refused\n"                  \
    "  5  a usage error\n"

constexpr char kProgramHelp[] =
    "Usage: tandrix-cli SUBCOMMAND [OPTIONS] ...\n"
    "The tools of the Tandrix window as commands; every file written is byte for byte what\n"
    "the window writes.\n"
    "\n"
    "Subcommands:\n"
    "  seal FILE      encrypt FILE into a container FILE-without-extension.tdx\n"
    "  open FILE.tdx  decrypt a container; its stored name and times come back\n"
    "  xor FILE       combine FILE with the key into \"XOR FILE\" (run again to undo)\n"
    "  analyse KEY    the window's rating of a key file and its statistics\n"
    "  generate SIZE  a random KeyFile.txt (or --for FILE, as the Create button)\n"
    "  keystore status|fill|take|discard-staged   the key store of pad files\n"
    "  rings          drives with a key ring, and their entries\n"
    "\n"
    "tandrix-cli SUBCOMMAND --help describes each. tandrix-cli --version prints the version.\n"
    "Messages, and the text of every question the window would ask, are single lines on\n"
    "stderr; results (paths written, analyses) go to stdout.\n"
    "\n" TANDRIX_STATUS_TABLE;

constexpr char kSealHelp[] =
    "Usage: tandrix-cli seal FILE KEY [--description TEXT] [--store-key-name] [-o DIR]\n"
    "Encrypts FILE into the container FILE-without-extension.tdx (Classic mode).\n"
    "\n" TANDRIX_KEY_OPTIONS
    "Options:\n"
    "  --description TEXT      store a description (up to 299 characters)\n"
    "  --store-key-name        store the key file's path in the container\n"
    "  -o, --output DIR        the output folder (default: the input's folder)\n"
    "  -f, --force             replace an existing output\n" TANDRIX_COMMON_OPTIONS
    "\n" TANDRIX_STATUS_TABLE;

constexpr char kOpenHelp[] =
    "Usage: tandrix-cli open FILE.tdx KEY|--stored-key [-o DIR]\n"
    "Decrypts a container under its stored name, with its stored times.\n"
    "\n" TANDRIX_KEY_OPTIONS
    "  --stored-key            the key file whose path the container stores; its path is\n"
    "                          printed. Never used unless asked: a container from someone\n"
    "                          else must not choose its key. A path leading outside the\n"
    "                          container's folder takes --accept-outside-key.\n"
    "Options:\n"
    "  -o, --output DIR        the output folder (default: the container's folder)\n"
    "  -f, --force             replace an existing output\n" TANDRIX_COMMON_OPTIONS
    "\n" TANDRIX_STATUS_TABLE;

constexpr char kXorHelp[] =
    "Usage: tandrix-cli xor FILE KEY [-o DIR]\n"
    "Combines FILE with the key into \"XOR FILE\" (XOR mode); the same key turns it back.\n"
    "A key file shorter than FILE is refused unless --accept-short-key.\n"
    "\n" TANDRIX_KEY_OPTIONS
    "Options:\n"
    "  -o, --output DIR        the output folder (default: the input's folder)\n"
    "  -f, --force             replace an existing output\n" TANDRIX_COMMON_OPTIONS
    "\n" TANDRIX_STATUS_TABLE;

constexpr char kAnalyseHelp[] =
    "Usage: tandrix-cli analyse KEYFILE [--for FILE] [--json] [--threads N]\n"
    "Prints the window's rating sentence and score for KEYFILE (measured against FILE's size\n"
    "with --for, as the window measures against the loaded input; else against none), then:\n"
    "entropy (bits per byte), chi-square with its probability, arithmetic mean, serial\n"
    "correlation (the last byte pairs with the first), Monte Carlo pi from 6-byte groups as\n"
    "two 24-bit coordinates and its error, and the FIPS 140-2 monobit, poker, runs and\n"
    "long-run failures per 20,000-bit block (bits most significant first; a partial last\n"
    "block is not tested). A file of 4 GiB or more is refused, as the window refuses it.\n"
    "  --for FILE              rate against this input's size\n"
    "  --json                  everything as one JSON object\n"
    "  --threads N             threads to read with (default: one per "
    "processor)\n" TANDRIX_COMMON_OPTIONS "\n" TANDRIX_STATUS_TABLE;

constexpr char kGenerateHelp[] =
    "Usage: tandrix-cli generate SIZE|--for FILE [-o DIR] [--force]\n"
    "Writes KeyFile.txt of random bytes into the output folder: SIZE bytes (1048576, 1MiB,\n"
    "4KiB, 1GiB, 1MB ...), or with --for FILE the next power of two above FILE's size,\n"
    "exactly as the window's Create button. Prints the path written.\n"
    "  -o, --output DIR        the output folder (default: FILE's folder, or the current one)\n"
    "  -f, --force             replace an existing KeyFile.txt\n" TANDRIX_COMMON_OPTIONS
    "\n" TANDRIX_STATUS_TABLE;

constexpr char kKeyStoreHelp[] =
    "Usage: tandrix-cli keystore status|fill|take|discard-staged [--for FILE] [-o DIR]\n"
    "  status                  the store's size, or what stands in the way (status 2 when\n"
    "                          no key can be taken)\n"
    "  fill                    move a pad file into the store, setting it up if need be\n"
    "  take --for FILE         cut a key as long as the next power of two above FILE's size\n"
    "                          from the store's front into KeyFile.txt\n"
    "  discard-staged          drop for good the key file of an interrupted take that waits\n"
    "                          for a medium that will not come back: its bytes leave the\n"
    "                          store and are never handed out (asks y/N on a terminal)\n"
    "  -o, --output DIR        take: the output folder (default: FILE's folder)\n"
    "  -f, --force             take: replace an existing KeyFile.txt\n"
    "  --accept-small-store    take: go on when the store holds less than the key "
    "needs\n"
    "  -y, --yes               discard-staged: do not ask\n"
    "  --json                  status: one JSON object: \"path\", \"size\" (bytes) and\n"
    "                          \"discarded\" (bytes that cuts of a store above 64 MiB,\n"
    "                          rounded up to the file system's block, discarded so "
    "far)\n" TANDRIX_COMMON_OPTIONS "\n" TANDRIX_STATUS_TABLE;

constexpr char kRingsHelp[] =
    "Usage: tandrix-cli rings [--json]\n"
    "Lists the removable and optical drives that carry a KeyRing.txt, one line per entry:\n"
    "DRIVE:NAME (what --ring takes), a tab, and the key file the entry selects. A drive\n"
    "whose ring has no entry is listed as DRIVE: alone. An entry whose key file is no\n"
    "regular file on the ring's own medium (after every link) gets a third field,\n"
    "\"outside its medium: \" and where it leads; --ring refuses it unless\n"
    "--accept-outside-key.\n"
    "  --json                  everything as one JSON object: \"drives\", each with its\n"
    "                          \"drive\" and \"entries\" (\"name\", \"keyFile\", \"outside\",\n"
    "                          and for an outside one \"resolved\")\n" TANDRIX_COMMON_OPTIONS
    "\n" TANDRIX_STATUS_TABLE;

}  // namespace

const char* HelpText(const std::string& subcommand) {
    struct Entry {
        const char* name;
        const char* text;
    };
    static const Entry entries[] = {{"", kProgramHelp},          {"seal", kSealHelp},
                                    {"open", kOpenHelp},         {"xor", kXorHelp},
                                    {"analyse", kAnalyseHelp},   {"generate", kGenerateHelp},
                                    {"keystore", kKeyStoreHelp}, {"rings", kRingsHelp}};
    for (const Entry& e : entries) {
        if (subcommand == e.name)
            return e.text;
    }
    return nullptr;
}

}  // namespace tandrix::cli
