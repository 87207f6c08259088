// Any store and pad files, any sequence of start-up checks, fills, takes and button presses,
// with any platform call failing on the way: nothing crashes, and once the next store operation
// has recovered what a failure left, no byte of key material is both in a handed-out key file
// and still in the store or the pad.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "keys/key_store.h"
#include "platform/fault_injection.h"
#include "platform/window/headless/driver.h"
#include "ui/app_state.h"
#include "ui/key_store_presenter.h"
#include "ui/testing/app_state_reset.h"

namespace {

using tandrix::App;
using tandrix::fuzzing::Check;
using tandrix::fuzzing::Exists;
using tandrix::fuzzing::ReadBytes;
using tandrix::fuzzing::Reader;
using tandrix::fuzzing::WorkFolder;
using tandrix::fuzzing::WriteBytes;

WorkFolder* folder = nullptr;

std::optional<std::string> Read(const std::string& path) {
    if (!Exists(path))
        return std::nullopt;
    return ReadBytes(path);
}

// Bytes in which no short run repeats, so that a cut at the wrong place shows, mixed with
// the fuzzer's own bytes.
std::string Material(std::size_t size, std::uint32_t seed, std::string_view mix) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint32_t word = seed + static_cast<std::uint32_t>(i / 4) * 2654435761u;
        const char m = mix.empty() ? '\0' : mix[i % mix.size()];
        bytes[i] = static_cast<char>(static_cast<char>(word >> (8 * (i % 4))) ^ m);
    }
    return bytes;
}

struct Files {
    std::optional<std::string> store;
    std::optional<std::string> pad;
};

Files Look(const std::string& padPath) {
    return Files{Read(tandrix::KeyStorePath()), Read(padPath)};
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// What the store and the pad may have become: the pad's bytes moved to the store's end, the
// pad emptied with its bytes lost, the store's front cut off (as a key, or lost), or nothing.
// Answers what is wrong, or null.
const char* Change(const Files& before, const Files& after, const std::optional<std::string>& key) {
    const std::string s0 = before.store.value_or("");
    const std::string s1 = after.store.value_or("");
    const std::string p0 = before.pad.value_or("");
    const std::string p1 = after.pad.value_or("");
    if (before.pad.has_value() != after.pad.has_value())
        return "a pad file is never made or removed";
    if (before.store.has_value() && !after.store.has_value())
        return "a store is never removed";
    if (key) {
        if (p1 != p0)
            return "no key while the pad changes";
        if (s0.size() < key->size() || s0.compare(0, key->size(), *key) != 0 ||
            s1 != s0.substr(key->size()))
            return "a key is the front cut off the store, and leaves it";
        return nullptr;
    }
    if (p1 == p0) {
        if (s1 != s0 && !EndsWith(s0, s1))
            return "the store only loses its front";
        return nullptr;
    }
    if (!p1.empty())
        return "a pad is emptied whole";
    if (s1 != s0 + p0 && s1 != s0)
        return "the pad's bytes go to the store's end, or are lost";
    return nullptr;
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
    platform::faults::Reset();
    folder->Clear();
    Reader reader(data, size);
    const std::uint8_t setup = reader.Byte();
    const std::string padPath =
        (setup & 2) != 0 ? tandrix::SecondPadPath() : tandrix::FirstPadPath();
    const std::string mix(reader.Take(64));
    std::uint32_t seed = 1;
    if ((setup & 1) != 0)
        WriteBytes(tandrix::KeyStorePath(), Material(reader.Word() % 6000, seed++, mix));
    else if ((setup & 8) == 0)
        std::filesystem::create_directories(tandrix::KeyStoreFolder() + "/..");
    if ((setup & 4) != 0)
        WriteBytes(padPath, Material(reader.Word() % 6000, seed++, mix));

    tandrix::ResetAppState();
    const std::string out = folder->File("out");
    const std::string keyPath = out + "/KeyFile.txt";
    for (int step = 0; step < 6 && reader.Left() > 0; ++step) {
        const std::uint8_t what = reader.Byte();
        const std::uint8_t fault = reader.Byte();
        const std::uint32_t faultAt = reader.Word();
        App().outputDir = out;
        App().dataLength = reader.Word() % 20000;
        if ((what & 0x80) != 0)
            App().keyStoreLevel = reader.Word() % 8192;
        if ((what & 0x40) != 0 && ReadBytes(padPath).empty())
            WriteBytes(padPath, Material(faultAt % 6000, seed++, mix));

        App().keyReady = 0;
        App().keySpec.Clear();
        const Files before = Look(padPath);
        platform::faults::Reset();
        switch (fault % 8) {
            case 1:
            case 2:
            case 3:
            case 4:
            case 5:
                platform::faults::FailNth(static_cast<platform::faults::Operation>(fault % 8 - 1),
                                          static_cast<int>(1 + faultAt % 12));
                break;
            case 6:
                platform::faults::FailWriteAfterBytes(faultAt % 16000);
                break;
            case 7:
                platform::faults::FailNth(platform::faults::Operation::Flush,
                                          static_cast<int>(1 + faultAt % 12));
                break;
            default:
                break;
        }
        switch (what % 4) {
            case 0:
                tandrix::CheckKeyStore(nullptr);
                break;
            case 1:
                tandrix::FillKeyStore(nullptr);
                break;
            case 2:
                tandrix::TakeFromKeyStore(nullptr);
                break;
            default:
                tandrix::KeyStoreCommand(nullptr);
                break;
        }
        platform::faults::Reset();
        // A take or fill that failed half way is left to the store's journal, which the next
        // store operation finishes or undoes: the accounting holds once that has run.
        tandrix::MeasureKeyStore(tandrix::App());
        const std::optional<std::string> key = Read(keyPath);
        const Files after = Look(padPath);
        const char* wrong = Change(before, after, key);
        if (wrong != nullptr && before.pad != after.pad) {
            // A button press may fill first and then take: a fill's outcome, then the take's.
            const std::string s0 = before.store.value_or("");
            const Files moved{s0 + before.pad.value_or(""), after.pad};
            const Files lost{s0, after.pad};
            const bool viaMoved = Change(before, moved, std::nullopt) == nullptr &&
                                  Change(moved, after, key) == nullptr;
            const bool viaLost = Change(before, lost, std::nullopt) == nullptr &&
                                 Change(lost, after, key) == nullptr;
            if (viaMoved || viaLost)
                wrong = nullptr;
        }
        Check(wrong == nullptr, wrong != nullptr ? wrong : "");
        if (App().keyReady == 1 && App().keySpec.View() == keyPath)
            Check(key.has_value(), "a selected key file exists");
        // Handed out: from now on the key file is the user's, outside the pool.
        std::error_code ignored;
        std::filesystem::remove(keyPath, ignored);
        for (const auto& entry :
             std::filesystem::directory_iterator(tandrix::KeyStoreFolder(), ignored)) {
            const std::string name = entry.path().filename().string();
            Check(name == "keyblock.txt" || name == "keyblock.lock", "no temporary file left");
        }
    }
    return 0;
}
