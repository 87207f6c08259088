// The key store's journal. Any text: accepted only when it is the text of the journal it
// parses to. Any journal: its text parses back to it. And any journal written beside a store
// (its key file's names in a scratch folder) and then recovered: every file and name that the
// recovery changes lies in the store's folder, the pad's or the key file's. Whether the
// recovery keeps every byte is key_store_fuzz.cpp's property; here the journals are planted.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/key_store_gauge.h"
#include "core/testing/app_state_reset.h"
#include "fuzz_support.h"
#include "keys/key_store.h"
#include "keys/key_store_journal.h"
#include "keys/key_store_journal_internal.h"
#include "platform/file_log.h"
#include "platform/window/headless/driver.h"

namespace {

using tandrix::fuzzing::Check;
using tandrix::fuzzing::Reader;
using tandrix::fuzzing::WorkFolder;
using tandrix::fuzzing::WriteBytes;
using tandrix::store::Journal;
namespace internal = tandrix::store::journal_internal;

WorkFolder* folder = nullptr;

bool Same(const Journal& a, const Journal& b) {
    return a.kind == b.kind && a.staged == b.staged && a.givingBack == b.givingBack &&
           a.flushed == b.flushed && a.tailCopied == b.tailCopied && a.replace == b.replace &&
           a.storeSize == b.storeSize && a.length == b.length && a.discard == b.discard &&
           a.discardedTotal == b.discardedTotal && a.temporary == b.temporary &&
           a.target == b.target && a.pad == b.pad && a.volume == b.volume &&
           a.volumePath == b.volumePath && a.mountPoint == b.mountPoint && a.fsType == b.fsType;
}

std::uint64_t TakeNumber(Reader& in) {
    const std::uint64_t low = in.Word();
    const std::uint64_t high = in.Word();
    // Mostly small numbers, as real stores have, and now and then any size a file can have.
    return (low & 1) != 0 ? ((high << 32 | low) & INT64_MAX) : low % 9000;
}

std::string TakeText(Reader& in) {
    return std::string(in.Take(in.Byte() % 64));
}

// A journal as the writer can record it: the phases its kind has, at most one of them past
// staged, and the numbers that its text leaves out at their defaults.
Journal TakeJournal(Reader& in) {
    Journal j;
    const std::uint8_t bits = in.Byte();
    j.kind = (bits & 1) != 0 ? Journal::Kind::kFill : Journal::Kind::kTake;
    const bool take = j.kind == Journal::Kind::kTake;
    j.staged = take && (bits & 2) != 0;
    j.tailCopied = j.staged && (bits & 4) != 0;
    j.givingBack = j.staged && !j.tailCopied && (bits & 8) != 0;
    j.flushed = !take && (bits & 16) != 0;
    j.replace = !take || (bits & 32) != 0;
    j.storeSize = TakeNumber(in);
    j.length = TakeNumber(in);
    if ((bits & 64) != 0) {
        j.discard = TakeNumber(in) | 1;
        j.discardedTotal = TakeNumber(in);
    }
    j.temporary = TakeText(in);
    j.target = TakeText(in);
    j.pad = TakeText(in);
    j.volume = TakeText(in);
    j.volumePath = TakeText(in);
    j.mountPoint = TakeText(in);
    j.fsType = TakeText(in);
    return j;
}

void CheckAnyText(const std::string& text) {
    const std::optional<Journal> parsed = internal::Parse(text);
    if (parsed)
        Check(internal::Serialise(*parsed) == text, "serialise(parse(x)) == x");
}

void CheckEveryJournal(Reader in) {
    const Journal journal = TakeJournal(in);
    const std::optional<Journal> parsed = internal::Parse(internal::Serialise(journal));
    Check(parsed.has_value() && Same(*parsed, journal), "parse(serialise(j)) == j");
}

// A file name of the fuzzer's in the scratch folder: no separators, never "." or "..".
std::string NameIn(const std::string& scratch, Reader& in) {
    std::string name;
    for (const char c : in.Take(in.Byte() % 24)) {
        if (c != '/' && c != '\0')
            name += c;
    }
    if (name.empty() || name == "." || name == "..")
        name = "KeyFile.txt";
    return scratch + "/" + name;
}

bool Below(const std::string& path, const std::string& folderPath) {
    const std::string normal = std::filesystem::path(path).lexically_normal().string();
    return normal == folderPath || normal.rfind(folderPath + "/", 0) == 0;
}

void CheckRecoveryStaysInItsFolders(Reader in) {
    folder->Clear();
    tandrix::ResetAppState();
    const std::string out = folder->File("out");
    std::filesystem::create_directories(out);
    std::filesystem::create_directories(tandrix::KeyStoreFolder());
    Journal journal = TakeJournal(in);
    const std::uint8_t setup = in.Byte();
    journal.temporary = NameIn(out, in);
    journal.target = NameIn(out, in);
    journal.pad = (setup & 1) != 0 ? tandrix::FirstPadPath() : tandrix::SecondPadPath();
    // The medium as the take records it, or one that is on no machine.
    const std::string volume = journal.volume;
    tandrix::store::RecordMediumOf(journal);
    if ((setup & 2) != 0)
        journal.volume = volume;
    const std::string material(4096, 'k');
    if ((setup & 4) != 0)
        WriteBytes(tandrix::KeyStorePath(), material.substr(0, journal.storeSize % 4096));
    if ((setup & 8) != 0)
        WriteBytes(journal.pad, material.substr(0, journal.length % 4096));
    if ((setup & 16) != 0)
        WriteBytes(journal.temporary, material.substr(0, journal.length % 4096));
    if ((setup & 32) != 0)
        WriteBytes(journal.target, "the user's");
    if (!tandrix::store::WriteJournal(journal))
        return;

    platform::file_log::Start();
    tandrix::KeyStoreGauge gauge;
    tandrix::MeasureKeyStore(gauge);
    const std::vector<platform::file_log::Entry> changed = platform::file_log::Stop();
    const std::string storeFolder =
        std::filesystem::path(tandrix::KeyStoreFolder()).lexically_normal().string();
    const std::string keyFolder =
        std::filesystem::path(journal.target).parent_path().lexically_normal().string();
    // The pads lie beside the store's folder, in the program's data folder.
    const std::string padFolder =
        std::filesystem::path(journal.pad).parent_path().lexically_normal().string();
    for (const platform::file_log::Entry& entry : changed) {
        for (const std::string* path : {&entry.path, &entry.to}) {
            if (path->empty())
                continue;
            if (!Below(*path, storeFolder) && !Below(*path, keyFolder) &&
                !Below(*path, padFolder)) {
                const std::string where = "changed: " + *path + "\n";
                (void)!::write(tandrix::fuzzing::kReportFd, where.data(), where.size());
                tandrix::fuzzing::Fail(
                    "a recovery changes only the store's and the key file's folders");
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::headless::SimulateNoDisplay(true);
    static WorkFolder theFolder;
    folder = &theFolder;
    ::setenv("XDG_DATA_HOME", theFolder.File("data").c_str(), 1);
    ::setenv("TANDRIX_DRIVES", "C=/:fixed", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckAnyText(std::string(reinterpret_cast<const char*>(data), size));
    CheckEveryJournal(Reader(data, size));
    CheckRecoveryStaysInItsFolders(Reader(data, size));
    return 0;
}
