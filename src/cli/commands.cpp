/*
 * Holds the command line's declarations as data: a table of commands with their help, options and
 * run functions, and small lookups over it. Helper functions and constants supply the options that
 * several commands share, and Commands() copies them into its entries when it is first called.
 * FindCommand turns a typed name into an entry, OptionsOf joins that entry's option lists for
 * parsing, and the entry's run pointer leads to the code that does the work. The tables keep
 * pointers to text, not copies, so each text must be a literal or a constant that lasts as long as
 * the program.
 */
#include "cli/commands.h"

#include "cli/option_names.h"

namespace tandrix::cli {

namespace {

// The key of a job: seal, open and xor take these.
std::vector<Option> KeyOptions() {
    // The third member decides how an option is given: null makes it a flag, as for the key
    // string, whose text comes from standard input, while the ring option carries a value such as
    // F:work. The last two entries select no key; they permit one that would otherwise be refused.
    // Each call builds a fresh vector, so a caller may add to its own without changing what other
    // commands take.
    return {{kKeyFileOption, "-k", "FILE", "a key file"},
            {kKeyStringOption, nullptr, nullptr,
             "a key string read from standard input: from a terminal without\n"
             "echo, asked twice for seal and xor (refused when they differ),\n"
             "from a pipe or file to its end; one trailing newline is\n"
             "dropped; past 289 characters it is cut, as the window cuts it.\n"
             "A key string is never taken from the arguments: every user can\n"
             "read those in the process list."},
            {kRingOption, nullptr, "DRIVE:NAME",
             "the key-ring entry NAME on drive DRIVE (see tandrix-cli rings)"},
            {kKeyBytesOption, nullptr, "N",
             "use only the first N bytes of the key file (1 to its length)"},
            {"--accept-short-key", nullptr, nullptr,
             "in seal and xor, go on with a key file (or --key-bytes)\n"
             "shorter than the input, which it would repeat over"},
            {"--accept-outside-key", nullptr, nullptr,
             "use a key file that the container (--stored-key) or the\n"
             "key-ring entry (--ring) names outside its folder or medium"}};
}

// Decrypting accepts the same keys as seal and xor plus one source of its own, since a container
// can name its key file. Starting from KeyOptions means that an option added there reaches open as
// well.
std::vector<Option> OpenKeyOptions() {
    std::vector<Option> options = KeyOptions();
    // Added at the end, so open has seven key options with the six shared ones first. It has no
    // argument because the path is read from the container, not from the command line.
    options.push_back({"--stored-key", nullptr, nullptr,
                       "the key file whose path the container stores; its path is\n"
                       "printed. Never used unless asked: a container from someone\n"
                       "else must not choose its key. A path leading outside the\n"
                       "container's folder takes --accept-outside-key."});
    return options;
}

// Shared by seal and xor. The entry for open words its own version, because its default is the
// container's folder and what it writes is the decrypted data; a change to the streaming behaviour
// has to be described in both places.
constexpr Option kInputFolderOutput = {kOutputOption, "-o", "DIR",
                                       "the output folder (default: the input's folder);\n"
                                       "- writes the output to standard output, made first\n"
                                       "in a private folder in $TMPDIR (default /tmp)"};
// Seal, xor and open share this one. Generate and keystore declare the same option again with help
// that names KeyFile.txt, the one file they would replace.
constexpr Option kReplaceOutput = {kForceOption, "-f", nullptr, "replace an existing output"};
// Belongs to seal and xor alone: data from a stream brings no file name, and these two need one
// for the container or for the output. Open does without it, since the container stores the name.
constexpr Option kDataName = {kNameOption, nullptr, "NAME",
                              "the name of the data from standard input (-) or\n"
                              "a pipe: seal stores it, xor writes \"XOR NAME\""};

// What seal, open and xor say of standard input and output.
#define STREAMS_ABOUT                                                                        \
    "- as FILE reads standard input (seal needs --name NAME then; xor too, unless -o -).\n"  \
    "Standard input or a FIFO is first held in an unnamed file in $TMPDIR (default /tmp),\n" \
    "as the job needs its length; the plaintext then touches that file system.\n"            \
    "Several inputs are handled in turn, each with its output and its failure line; the\n"   \
    "status is the first failure's.\n"
// Given to seal and to xor, the two commands whose help also includes the key-use text below. Open
// does not take it, as decrypting with a key file that was used before is the normal case.
constexpr Option kAllowKeyReuse = {kAllowKeyReuseOption, nullptr, nullptr,
                                   "seal with a key file that already sealed another\n"
                                   "file (refused with status 2 otherwise)"};

// What the help of seal and xor says of the key-use record.
#define TANDRIX_KEY_USE_ABOUT                                                             \
    "A key file that already sealed a different file is refused (status 2) unless\n"      \
    "--allow-key-reuse: the same content again, or turning an output back, passes.\n"     \
    "Of several inputs sealed with one key file, the first is sealed and the next ones\n" \
    "are refused unless allowed. tandrix-cli ledger shows the record.\n"

}  // namespace

// Adding a command means adding an entry here and a run function with the common signature. The
// position in the list is also its place in the program's help. The returned reference is to a
// single table that is never changed after it is built, so pointers and references to its entries
// stay valid while the program runs.
const std::vector<Command>& Commands() {
    // Members are filled by position: name, operands, summary, usage, about, actions, key options,
    // own options, run. The bare {} entries therefore matter: analyse has two of them, for no
    // actions and no key options, and dropping one would move its options into the wrong list.
    // Operands also distinguish null from "": keystore and ledger use null so that their actions
    // are listed, while rings uses "" because it takes no operand at all. Being a local static,
    // the table is built once, on the first call, even if several threads make that call together.
    static const std::vector<Command> commands = {
        {kSealCommand,
         "FILE",
         "encrypt FILE into a container FILE-without-extension.tdx",
         "FILE...|- KEY [--name NAME] [--description TEXT] [--store-key-name] [-o DIR|-]",
         "Encrypts FILE into the container FILE-without-extension.tdx (Classic mode).\n"
         "A key file shorter than FILE is refused unless --accept-short-key.\n" STREAMS_ABOUT
             TANDRIX_KEY_USE_ABOUT,
         {},
         KeyOptions(),
         {{"--description", nullptr, "TEXT", "store a description (up to 299 characters)"},
          {kStoreKeyNameOption, nullptr, nullptr, "store the key file's path in the container"},
          kDataName,
          kInputFolderOutput,
          kReplaceOutput,
          kAllowKeyReuse},
         Seal},
        {kOpenCommand,
         "FILE.tdx",
         "decrypt a container; its stored name and times come back",
         "FILE.tdx...|- KEY|--stored-key [-o DIR|-]",
         "Decrypts a container under its stored name, with its stored times; with -o -\n"
         "only its data goes to standard output.\n" STREAMS_ABOUT,
         {},
         OpenKeyOptions(),
         {{kOutputOption, "-o", "DIR",
           "the output folder (default: the container's folder);\n"
           "- writes the data to standard output, made first\n"
           "in a private folder in $TMPDIR (default /tmp)"},
          kReplaceOutput},
         Open},
        {kXorCommand,
         "FILE",
         "combine FILE with the key into \"XOR FILE\" (run again to undo)",
         "FILE...|- KEY [--name NAME] [-o DIR|-]",
         "Combines FILE with the key into \"XOR FILE\" (XOR mode); the same key turns it back.\n"
         "A key file shorter than FILE is refused unless --accept-short-key.\n" STREAMS_ABOUT
             TANDRIX_KEY_USE_ABOUT,
         {},
         KeyOptions(),
         {kDataName, kInputFolderOutput, kReplaceOutput, kAllowKeyReuse},
         Xor},
        {kAnalyseCommand,
         "KEY",
         "the window's rating of a key file and its statistics",
         "KEYFILE [--for FILE] [--json] [--threads N]",
         "Prints a verdict of the statistics: KEYFILE fails them when the chi-square "
         "probability\n"
         "is below 0.0001 or above 0.9999, or when more than 1 % of the full FIPS 140-2 blocks\n"
         "fail any of the four tests (random data fails about 0.1 %); a file too small for a\n"
         "full block is judged by chi-square alone. Then the window's rating sentence and score "
         "for KEYFILE (measured against FILE's "
         "size\n"
         "with --for, as the window measures against the loaded input; else against none), "
         "then:\n"
         "entropy (bits per byte), chi-square with its probability, arithmetic mean, serial\n"
         "correlation (the last byte pairs with the first), Monte Carlo pi from 6-byte groups "
         "as\n"
         "two 24-bit coordinates and its error, and the FIPS 140-2 monobit, poker, runs and\n"
         "long-run failures per 20,000-bit block (bits most significant first; a partial last\n"
         "block is not tested). A file of 4 GiB or more is refused, as the window refuses it.\n",
         {},
         {},
         {{kForOption, nullptr, "FILE", "rate against this input's size"},
          {kJsonOption, nullptr, nullptr, "everything as one JSON object"},
          {kThreadsOption, nullptr, "N", "threads to read with (default: one per processor)"}},
         Analyse},
        {kGenerateCommand,
         "SIZE",
         "a random KeyFile.txt (or --for FILE, as the Create button)",
         "SIZE|--for FILE [-o DIR] [--force]",
         "Writes KeyFile.txt of random bytes into the output folder: SIZE bytes (1048576, "
         "1MiB,\n"
         "4KiB, 1GiB, 1MB ...), or with --for FILE the next power of two above FILE's size,\n"
         "exactly as the window's Create button. Prints the path written.\n",
         {},
         {},
         {{kForOption, nullptr, "FILE", "size the key for this input, in place of SIZE"},
          {kOutputOption, "-o", "DIR",
           "the output folder (default: FILE's folder, or the current one)"},
          {kForceOption, "-f", nullptr, "replace an existing KeyFile.txt"}},
         Generate},
        {kKeyStoreCommand,
         nullptr,
         "the key store of pad files",
         "status|fill|take|discard-staged [--for FILE] [-o DIR]",
         "",
         {{"status", nullptr,
           "the store's size, or what stands in the way (status 2 when\n"
           "no key can be taken)"},
          {"fill", nullptr, "move a pad file into the store, setting it up if need be"},
          {"take", "--for FILE",
           "cut a key as long as the next power of two above FILE's size\n"
           "from the store's front into KeyFile.txt"},
          {"discard-staged", nullptr,
           "drop for good the key file of an interrupted take that waits\n"
           "for a medium that will not come back: its bytes leave the\n"
           "store and are never handed out (asks y/N on a terminal)"}},
         {},
         {{kForOption, nullptr, "FILE", "take: the file the key is for"},
          {kOutputOption, "-o", "DIR", "take: the output folder (default: FILE's folder)"},
          {kForceOption, "-f", nullptr, "take: replace an existing KeyFile.txt"},
          {kAcceptSmallStoreOption, nullptr, nullptr,
           "take: go on when the store holds less than the key needs"},
          {kYesOption, "-y", nullptr, "discard-staged: do not ask"},
          {kJsonOption, nullptr, nullptr,
           "status: one JSON object: \"path\", \"size\" (bytes) and\n"
           "\"discarded\" (bytes that cuts of a store above 64 MiB,\n"
           "rounded up to the file system's block, discarded so far)"}},
         KeyStore},
        {kRingsCommand,
         "",
         "drives with a key ring, and their entries",
         "[--json]",
         "Lists the removable and optical drives that carry a KeyRing.txt, one line per entry:\n"
         "DRIVE:NAME (what --ring takes), a tab, and the key file the entry selects. A drive\n"
         "whose ring has no entry is listed as DRIVE: alone. An entry whose key file is no\n"
         "regular file on the ring's own medium (after every link) gets a third field,\n"
         "\"outside its medium: \" and where it leads; --ring refuses it unless\n"
         "--accept-outside-key.\n",
         {},
         {},
         {{kJsonOption, nullptr, nullptr,
           "everything as one JSON object: \"drives\", each with its\n"
           "\"drive\" and \"entries\" (\"name\", \"keyFile\", \"outside\",\n"
           "and for an outside one \"resolved\")"}},
         Rings},
        {kLedgerCommand,
         nullptr,
         "the key-use record: which key files have sealed which contents",
         "[forget --key-file FILE [--yes]]",
         "Every job keyed with a file (seal, xor, open, and the window's) records the key by a\n"
         "keyed fingerprint of its first 64 KiB and the input's and output's contents by keyed\n"
         "hashes; no name, path or key byte. Without an action, prints where the record is\n"
         "(\"record\", a tab, its path) and how many keys it holds (\"keys\", a tab, the "
         "number).\n",
         {{kForgetAction, "--key-file FILE",
           "remove every use of the key file from the record, so that it\n"
           "may seal another file without a question (asks y/N on a terminal)"}},
         {},
         {{"--key-file", "-k", "FILE", "forget: the key file whose uses go"},
          {"--yes", "-y", nullptr, "forget: do not ask"}},
         Ledger},
    };
    return commands;
}

// The match is exact and respects case, so "Seal" does not find "seal", and a shortened name finds
// nothing. The pointer leads into the table of Commands(); the caller must not free it and may
// keep it.
const Command* FindCommand(const std::string& name) {
    for (const Command& command : Commands()) {
        // One side is a std::string, so this compares the characters and not the two addresses.
        if (name == command.name)
            return &command;
    }
    return nullptr;
}

// OptionsOf appends these to every command's list without looking for duplicates, so a command
// must not declare one of these names, long or short, for itself. RunCommand asks for them by
// their long names; renaming one here without changing it there would leave the option accepted
// but without effect.
const std::vector<Option>& CommonOptions() {
    static const std::vector<Option> options = {
        {"--quiet", "-q", nullptr, "no warnings or progress on stderr"},
        {"--verbose", "-v", nullptr,
         "the notes of a success on stderr too: the window's report of\n"
         "a finished job, a key accepted, a key file written"},
        {"--help", "-h", nullptr, "this help"}};
    return options;
}

// These stand apart from CommonOptions because they apply when no command is given. --help is in
// both lists, --version only in this one, so the lists that OptionsOf builds do not contain it.
const std::vector<Option>& ProgramOptions() {
    static const std::vector<Option> options = {
        {"--help", "-h", nullptr, "this help"},
        {"--version", nullptr, nullptr, "prints the version"}};
    return options;
}

// Returns a new vector, so the caller may alter it without touching the table. For xor it holds 13
// options: six for the key, four of its own and three common ones. For rings it holds four, as its
// key list is empty.
std::vector<Option> OptionsOf(const Command& command) {
    std::vector<Option> options = command.keyOptions;
    // Inserting at the end keeps the order key, own, common. An empty list adds nothing, so
    // commands without key options need no special case.
    options.insert(options.end(), command.options.begin(), command.options.end());
    // CommonOptions is called twice, which is sound only because it returns a reference to one
    // static vector. If it returned by value, begin and end would belong to two different vectors.
    options.insert(options.end(), CommonOptions().begin(), CommonOptions().end());
    return options;
}

}  // namespace tandrix::cli
