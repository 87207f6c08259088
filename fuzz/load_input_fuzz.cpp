// Any bytes as a container (x.tdx) and as a plain file (x.bin): loading never crashes, a
// header that loads writes back as the same bytes, and a job on what loaded writes nothing
// outside the output folder.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/key_source.h"
#include "engine/container.h"
#include "engine/job.h"
#include "engine/job_internal.h"
#include "fuzz_support.h"
#include "platform/files.h"
#include "platform/window/headless/driver.h"
#include "ui/app_state.h"
#include "ui/input_presenter.h"
#include "ui/testing/app_state_reset.h"

namespace {

using tandrix::App;
using tandrix::fuzzing::Check;
using tandrix::fuzzing::Exists;
using tandrix::fuzzing::ReadBytes;
using tandrix::fuzzing::WorkFolder;
using tandrix::fuzzing::WriteBytes;

// Small chunks, so that chunk switches happen on small inputs and a job costs little.
const tandrix::JobTuning kTuning{1000, 300, nullptr};

WorkFolder* folder = nullptr;

void RunStringKeyJob() {
    tandrix::AppState& app = App();
    tandrix::UseKeySource(app, app, tandrix::KeySource::String("fuzzing key"));
    app.keyReady = 0;
    app.keyLength = 0;
    tandrix::RunJobWith(tandrix::CaptureJobSettings(tandrix::App(), tandrix::App()), kTuning,
                        tandrix::App(), tandrix::App());
}

std::string LittleEndianTime(const platform::FILETIME& time) {
    std::string out;
    for (int i = 0; i < 4; ++i) out += static_cast<char>(time.dwLowDateTime >> (8 * i));
    for (int i = 0; i < 4; ++i) out += static_cast<char>(time.dwHighDateTime >> (8 * i));
    return out;
}

// The header as a writer would lay it out from what a reader takes from it: a text field's
// bytes after its first zero byte are zeroes. Empty when a field has no zero byte (a writer
// holds at most 299 bytes of text, so such a field cannot come back the same).
std::string Canonical(std::string header) {
    std::size_t at = 8;
    auto field = [&](std::size_t offset) {
        char* start = header.data() + offset;
        void* zero = std::memchr(start, '\0', tandrix::kContainerTextField);
        if (zero == nullptr)
            return false;
        char* end = start + tandrix::kContainerTextField;
        std::memset(zero, 0, static_cast<std::size_t>(end - static_cast<char*>(zero)));
        return true;
    };
    if (!field(at))
        return {};
    at += tandrix::kContainerTextField;
    if (header[at++] != '\0') {
        if (!field(at))
            return {};
        at += tandrix::kContainerTextField;
    }
    if (header[at++] != '\0') {
        if (!field(at))
            return {};
    }
    return header;
}

void CheckRoundTrip(const std::string& path, const std::string& bytes) {
    const tandrix::AppState& app = App();
    tandrix::ContainerHeader header;
    platform::HANDLE in =
        platform::CreateFileA(path.c_str(), platform::GENERIC_READ, 0, platform::OPEN_EXISTING, 0);
    Check(in != platform::INVALID_HANDLE_VALUE, "reopening the container");
    Check(tandrix::ReadContainerHeader(platform::FileOfHandle(in), header) ==
              tandrix::HeaderRead::kOk,
          "header reads");
    platform::CloseHandle(in);
    Check(app.headerLength == header.length, "header length");
    Check(app.headerLength <= bytes.size(), "an accepted container holds its header");
    Check(app.useDescription == header.descriptionFlag, "description flag kept as it is");
    Check(app.saveKeyName == header.keyNameFlag, "key name flag kept as it is");
    // The stored key path is measured as a key file: kept when it opens, cleared otherwise.
    if (header.keyNameFlag != 0) {
        Check(app.keySpec.View() == header.keyName.View() || app.keySpec.Empty(),
              "key path from the header");
    }
    // Only the stored name's last part is used, and never "", "." or "..".
    const std::string_view name = app.sourceName.View();
    Check(!name.empty() && name != "." && name != "..", "usable stored name");
    Check(name.find_first_of("/\\") == std::string_view::npos, "stored name has no folder");
    const std::string_view stored = header.storedName.View();
    Check(stored.size() >= name.size() && stored.substr(stored.size() - name.size()) == name,
          "stored name ends in the name used");

    std::string expected = Canonical(bytes.substr(0, header.length));
    if (expected.empty() || name != stored)
        return;
    tandrix::ContainerFields fields;
    fields.sourceName = name;
    fields.useDescription = app.useDescription;
    fields.description = header.description.View();  // the window's field; none here
    fields.saveKeyName = app.saveKeyName;
    fields.keySpec = header.keyName.View();
    fields.attributes = app.attributes;
    const std::string again = folder->File("again/again.tdx");
    WriteBytes(again, "");
    platform::HANDLE out = platform::CreateFileA(again.c_str(), platform::GENERIC_WRITE, 0,
                                                 platform::CREATE_ALWAYS, 0);
    Check(out != platform::INVALID_HANDLE_VALUE, "opening the second container");
    Check(tandrix::WriteContainerHeader(platform::FileOfHandle(out), fields),
          "writing the header back");
    platform::CloseHandle(out);
    std::string written = ReadBytes(again);
    Check(written.size() == expected.size(), "header written back has the same length");
    // The writer stores its own file's times; the loaded times take their place, so the
    // comparison covers what loading made of the stored times.
    const std::size_t timesAt = written.size() - 26;
    written.replace(timesAt, 24,
                    LittleEndianTime(app.createdTime) + LittleEndianTime(app.accessedTime) +
                        LittleEndianTime(app.writtenTime));
    Check(written == expected, "header written back gives the same bytes");
}

// A job on the loaded container: its output is the stored name in the container's folder,
// and nothing else appears anywhere.
void CheckContainerJob(const std::string& bytes) {
    const std::string name(App().sourceName.View());
    const std::uint64_t headerLength = App().headerLength;
    RunStringKeyJob();
    const std::int32_t result = App().jobResult.load();
    for (const std::string& entry : folder->Listing()) {
        Check(entry == "out" || entry == "out/x.tdx" || entry == "out/" + name ||
                  entry == "again" || entry == "again/again.tdx",
              "a job writes only its output, in the output folder");
    }
    if (result == tandrix::kJobOk) {
        Check(Exists(folder->File("out/" + name)), "a finished job leaves its output");
        Check(ReadBytes(folder->File("out/" + name)).size() == bytes.size() - headerLength,
              "the output is as long as the data part");
    }
}

void CheckPlainFile(const std::string& bytes) {
    const std::string path = folder->File("out/x.bin");
    WriteBytes(path, bytes);
    tandrix::ResetAppState();
    tandrix::LoadInput(path.c_str(), nullptr);
    Check(App().inputLoaded == (bytes.empty() ? 0u : 1u), "a plain file loads unless empty");
    if (App().inputLoaded == 0)
        return;
    Check(App().dataLength == bytes.size(), "plain file measured");
    App().containerMode = 0;
    RunStringKeyJob();
    Check(App().jobResult.load() == tandrix::kJobOk, "XOR job on a plain file");
    // The same job on its output gives the input back.
    App().inputPath = folder->File("out/XOR x.bin");
    RunStringKeyJob();
    Check(App().jobResult.load() == tandrix::kJobOk, "XOR job on its own output");
    Check(ReadBytes(folder->File("out/XOR XOR x.bin")) == bytes, "XOR twice gives the input");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::headless::SimulateNoDisplay(true);
    static WorkFolder theFolder;
    folder = &theFolder;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    folder->Clear();
    // A stored key path is opened to measure it. The fuzzer runs as root, so device files
    // (opening some has effects of its own) are kept out of its reach.
    if (bytes.find("dev") != std::string::npos || bytes.find("..") != std::string::npos) {
        CheckPlainFile(bytes);
        return 0;
    }
    const std::string path = folder->File("out/x.tdx");
    WriteBytes(path, bytes);

    tandrix::ResetAppState();
    tandrix::LoadInput(path.c_str(), nullptr);
    const tandrix::AppState& app = App();
    Check(app.outputDir.View() == folder->File("out") + "/", "output folder is the container's");
    if (app.inputLoaded != 0) {
        Check(app.encrypting == 0 && app.containerMode == 1, "a container selects decryption");
        CheckRoundTrip(path, bytes);
        CheckContainerJob(bytes);
    } else {
        Check(app.encrypting == 1, "a refused container leaves the direction");
    }

    folder->Clear();
    CheckPlainFile(bytes);
    return 0;
}
