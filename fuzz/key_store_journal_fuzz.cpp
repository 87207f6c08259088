// The key store's journal. Any text: accepted only when it is the text of the journal it
// parses to. Any journal: its text parses back to it. And any journal written beside a store
// (its key file's names in a scratch folder) and then recovered: every file and name that the
// recovery changes lies in the store's folder, the pad's or the key file's. And any journal
// planted with files that agree with it (the state a take or a fill leaves where it stops):
// after the recovery every chunk of the material stands once in the store, a pad or the key
// file, none twice, none lost but what a rounded cut discards.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/key_store_gauge.h"
#include "fuzz_support.h"
#include "keys/key_store.h"
#include "keys/key_store_journal.h"
#include "keys/key_store_journal_internal.h"
#include "platform/file_log.h"
#include "platform/window/headless/driver.h"
#include "ui/testing/app_state_reset.h"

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

// Material in chunks that tell where they came from: a tag and the chunk's number.
constexpr std::uint64_t kChunk = 8;
constexpr char kTag[] = "Tmk\x01";

std::string Chunks(std::uint64_t from, std::uint64_t to) {
    std::string bytes;
    for (std::uint64_t i = from; i < to; ++i) {
        const auto n = static_cast<std::uint32_t>(i);
        bytes.append(kTag, 4);
        bytes.append(reinterpret_cast<const char*>(&n), 4);
    }
    return bytes;
}

void CountChunks(const std::string& path, std::vector<int>& seen) {
    const std::string bytes = tandrix::fuzzing::ReadBytes(path);
    for (std::size_t at = 0; at + kChunk <= bytes.size(); at += kChunk) {
        if (bytes.compare(at, 4, kTag, 4) != 0)
            continue;
        std::uint32_t n = 0;
        std::memcpy(&n, bytes.data() + at + 4, 4);
        Check(n < seen.size(), "no chunk appears that the material never had");
        ++seen[n];
    }
}

// The material in chunks [0, total): the store's before the operation, then a fill's pad.
struct Scene {
    Journal journal;
    std::uint64_t total = 0;
    // Chunks [discardFrom, discardTo) are what a rounded cut discards.
    std::uint64_t discardFrom = 0;
    std::uint64_t discardTo = 0;
};

// A fill stopped anywhere: before its mark the store holds any part of the pad's bytes after
// its own; from the mark on all of them, the pad whole (a producer may have added to it),
// emptied or removed.
Scene PlantFill(Reader& in, std::uint8_t bits, std::uint64_t store) {
    Scene scene;
    Journal& j = scene.journal;
    j.kind = Journal::Kind::kFill;
    j.flushed = (bits & 16) != 0;
    j.pad = (bits & 32) != 0 ? tandrix::FirstPadPath() : tandrix::SecondPadPath();
    const std::uint64_t pad = tandrix::kStoreMinimum / kChunk + in.Byte();
    const std::uint64_t extra = (bits & 64) != 0 ? 1 + in.Byte() % 16 : 0;
    j.storeSize = store * kChunk;
    j.length = pad * kChunk;
    scene.total = store + pad + extra;
    const std::uint8_t state = in.Byte();
    if (!j.flushed) {
        WriteBytes(tandrix::KeyStorePath(), Chunks(0, store + state % (pad + 1)));
        WriteBytes(j.pad, Chunks(store, scene.total));
        return scene;
    }
    WriteBytes(tandrix::KeyStorePath(), Chunks(0, store + pad));
    if (state % 3 == 0 || extra != 0)
        WriteBytes(j.pad, Chunks(store, scene.total));
    else if (state % 3 == 1)
        WriteBytes(j.pad, "");
    return scene;
}

// A take stopped anywhere (but inside a move, which the journal's records steer): not staged,
// its temporary any part of the key; staged, the key whole in the temporary or already at its
// name once the store is cut, the store whole or cut, or its tail copied; giving back, any
// part of the key at the cut store's end.
Scene PlantTake(Reader& in, std::uint8_t bits, std::uint64_t store, const std::string& out) {
    Scene scene;
    Journal& j = scene.journal;
    const std::uint8_t phase = in.Byte() % 4;
    j.staged = phase != 0;
    j.tailCopied = phase == 2;
    j.givingBack = phase == 3;
    j.replace = !j.givingBack && (bits & 16) != 0;
    const std::uint64_t key = 1 + in.Byte() % (store - 1);
    const std::uint64_t discard = (bits & 32) != 0 ? in.Byte() % (store - key + 1) : 0;
    j.storeSize = store * kChunk;
    j.length = key * kChunk;
    j.discard = discard * kChunk;
    j.discardedTotal = j.discard + in.Byte();
    j.temporary = out + "/.tandrix-take-abcdefgh42.tmp";
    j.target = out + "/KeyFile.txt";
    tandrix::store::RecordMediumOf(j);
    scene.total = store;
    if (j.staged) {
        scene.discardFrom = key;
        scene.discardTo = key + discard;
    }
    const std::uint8_t state = in.Byte();
    const std::string whole = Chunks(0, store);
    const std::string cut = Chunks(key + discard, store);
    const std::string keyBytes = Chunks(0, key);
    if ((bits & 64) != 0 || j.givingBack)
        WriteBytes(j.target, "the user's");
    if (!j.staged) {
        WriteBytes(tandrix::KeyStorePath(), whole);
        if ((state & 1) != 0)
            WriteBytes(j.temporary, Chunks(0, state / 2 % (key + 1)));
    } else if (j.givingBack) {
        const bool gone = (state & 1) != 0;
        WriteBytes(tandrix::KeyStorePath(), cut + Chunks(0, gone ? key : state / 2 % (key + 1)));
        if (!gone)
            WriteBytes(j.temporary, keyBytes);
    } else if (j.tailCopied) {
        WriteBytes(tandrix::KeyStorePath(), whole);
        WriteBytes(tandrix::store::TailPath(), cut);
        WriteBytes(j.temporary, keyBytes);
    } else if ((state & 1) != 0) {
        WriteBytes(tandrix::KeyStorePath(), cut);
        WriteBytes((state & 2) != 0 ? j.temporary : j.target, keyBytes);
    } else {
        WriteBytes(tandrix::KeyStorePath(), whole);
        WriteBytes(j.temporary, keyBytes);
    }
    return scene;
}

void CheckRecoveryKeepsEveryChunk(Reader in) {
    folder->Clear();
    tandrix::ResetAppState();
    const std::string out = folder->File("out");
    std::filesystem::create_directories(out);
    std::filesystem::create_directories(tandrix::KeyStoreFolder());
    const std::uint8_t bits = in.Byte();
    const std::uint64_t store = 2 + in.Byte() + (in.Byte() & 1) * 256;
    const Scene scene =
        (bits & 1) != 0 ? PlantFill(in, bits, store) : PlantTake(in, bits, store, out);
    if (!tandrix::store::WriteJournal(scene.journal))
        return;
    tandrix::KeyStoreGauge gauge;
    tandrix::MeasureKeyStore(gauge);
    // Only a recovery that followed the journal to its end is judged.
    if (tandrix::fuzzing::Exists(tandrix::store::JournalPath()) ||
        tandrix::fuzzing::Exists(tandrix::store::DamagedJournalPath()))
        return;
    std::vector<int> seen(scene.total, 0);
    for (const std::string& path : {tandrix::KeyStorePath(), tandrix::FirstPadPath(),
                                    tandrix::SecondPadPath(), scene.journal.target})
        if (!path.empty())
            CountChunks(path, seen);
    for (std::uint64_t i = 0; i < scene.total; ++i) {
        const bool discarded = i >= scene.discardFrom && i < scene.discardTo;
        if (seen[i] > 1)
            tandrix::fuzzing::Fail("a recovery duplicates no chunk");
        if (seen[i] == 0 && !discarded)
            tandrix::fuzzing::Fail("a recovery loses no chunk but what a rounded cut discards");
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
    CheckRecoveryKeepsEveryChunk(Reader(data, size));
    return 0;
}
