// A child for the key store's crash sweep and race: runs one store operation, or a run of
// them, the way the program does, and, when asked, ends itself with SIGKILL at the Nth
// platform file call of that operation (the fault switch lives in test builds only).
//
//     key_store_child take OUTPUT-FOLDER DATA-LENGTH END-AT
//     key_store_child take-planted OUTPUT-FOLDER DATA-LENGTH END-AT
//     key_store_child take-on-medium MEDIA OUTPUT-FOLDER DATA-LENGTH END-AT
//     key_store_child fill END-AT
//     key_store_child generate OUTPUT-FOLDER DATA-LENGTH END-AT
//     key_store_child race OUTPUT-FOLDER HAND-OUT-FOLDER OPERATIONS
//
// take-on-medium takes as take does, with the mount table MEDIA/mountinfo and the by-uuid
// folder MEDIA/by-uuid made up in place of the machine's. take-planted takes without replacing,
// and another file takes the name KeyFile.txt once the take has decided (the take's hold
// point, TANDRIX_TEST_TAKE_HOLD). END-AT 0 runs the operation to its end. The store and the
// pads are found through XDG_DATA_HOME, as the program finds them. With
// TANDRIX_SWEEP_NO_ROOM_FOR_TAIL=1 the file system has no room for a copy of the store's tail.
// Exits 0 when the operation returned.
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "keys/key_file.h"
#include "keys/key_generator.h"
#include "keys/key_store.h"
#include "keys/key_store_journal.h"
#include "platform/fault_injection.h"
#include "platform/testing/hooks.h"
#include "ui/app_state.h"

namespace {

using namespace tandrix;

std::uint64_t Number(const char* text) {
    return std::strtoull(text, nullptr, 10);
}

void ArmEnd(std::uint64_t at) {
    platform::faults::Reset();
    const char* noRoom = std::getenv("TANDRIX_SWEEP_NO_ROOM_FOR_TAIL");
    if (noRoom != nullptr && std::string(noRoom) == "1")
        platform::faults::FailNewFileAt(store::TailPath(), ENOSPC);
    platform::faults::EndProcessAtFileCall(at);
}

int Take(const std::string& folder, std::uint64_t dataLength, std::uint64_t endAt) {
    App().outputDir = folder;
    App().dataLength = static_cast<std::uint32_t>(dataLength);
    MeasureKeyStore(App());
    ArmEnd(endAt);
    TakeKeyFromStore(App(), KeyFileTargetIn(folder), App().dataLength);
    return 0;
}

// A file planted at KeyFile.txt while the take waits at its hold point, by a thread that makes
// no platform file calls, so the calls the sweep counts stay the take's own.
int TakePlanted(const std::string& folder, std::uint64_t dataLength, std::uint64_t endAt) {
    const std::string hold = folder + "/../take-hold";
    ::setenv("TANDRIX_TEST_TAKE_HOLD", hold.c_str(), 1);
    std::thread planter([&] {
        while (!std::filesystem::exists(hold)) std::this_thread::yield();
        std::ofstream(KeyFileTargetIn(folder), std::ios::binary) << "planted";
        std::filesystem::remove(hold);
    });
    planter.detach();
    MeasureKeyStore(App());
    ArmEnd(endAt);
    KeyTakeRequest request;
    request.folder = folder;
    request.dataLength = static_cast<std::uint32_t>(dataLength);
    TakeKey(App(), request);
    return 0;
}

int Generate(const std::string& folder, std::uint64_t dataLength, std::uint64_t endAt) {
    App().outputDir = folder;
    const KeyRandomSource source;
    ArmEnd(endAt);
    const WrittenKeyFile written = WriteKeyFileFrom(
        App().outputDir.View(),
        [&source](std::span<std::byte> block) { return source.Fill(block); },
        NextPowerOfTwo(static_cast<std::uint32_t>(dataLength)));
    return written.result == KeyFileWrite::kWritten ? 0 : 3;
}

// Takes and fills in turn, each key handed out (moved away) as soon as it is made.
int Race(const std::string& folder, const std::string& handOut, std::uint64_t operations) {
    App().outputDir = folder;
    App().dataLength = 1000;
    const std::string key = KeyFileTargetIn(folder);
    const std::string self = std::to_string(::getpid());
    for (std::uint64_t i = 0; i < operations; ++i) {
        MeasureKeyStore(App());
        if (i % 3 == 2) {
            RefillKeyStore(App());
            continue;
        }
        if (TakeKeyFromStore(App(), key, App().dataLength).result == KeyTakeResult::kTaken)
            std::filesystem::rename(key, handOut + "/key-" + self + "-" + std::to_string(i));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string operation = argc > 1 ? argv[1] : "";
    if (operation == "take" && argc == 5)
        return Take(argv[2], Number(argv[3]), Number(argv[4]));
    if (operation == "take-on-medium" && argc == 6) {
        const std::string media = argv[2];
        platform::UseFakeMountsForTesting(media + "/mountinfo", media + "/sys", media + "/by-uuid");
        return Take(argv[3], Number(argv[4]), Number(argv[5]));
    }
    if (operation == "take-planted" && argc == 5)
        return TakePlanted(argv[2], Number(argv[3]), Number(argv[4]));
    if (operation == "fill" && argc == 3) {
        MeasureKeyStore(App());
        ArmEnd(Number(argv[2]));
        RefillKeyStore(App());
        return 0;
    }
    if (operation == "generate" && argc == 5)
        return Generate(argv[2], Number(argv[3]), Number(argv[4]));
    if (operation == "race" && argc == 5)
        return Race(argv[2], argv[3], Number(argv[4]));
    std::fprintf(stderr, "usage: key_store_child take|fill|generate|race ...\n");
    return 2;
}
