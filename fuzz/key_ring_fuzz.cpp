// Any bytes as "KeyRing.txt" on a removable drive: reading never crashes, stays within the
// ring's limits, and gives the same whether the file comes whole or in pieces.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "keys/key_place.h"
#include "keys/key_ring.h"
#include "platform/window/headless/driver.h"
#include "ui/app_state.h"
#include "ui/key_ring_presenter.h"
#include "ui/testing/app_state_reset.h"

namespace {

using tandrix::fuzzing::Check;
using tandrix::fuzzing::Reader;
using tandrix::fuzzing::WorkFolder;
using tandrix::fuzzing::WriteBytes;

WorkFolder* folder = nullptr;

bool Same(const tandrix::KeyRingContent& a, const tandrix::KeyRingContent& b) {
    return a.capacity == b.capacity && a.tableMade == b.tableMade &&
           a.displayNames == b.displayNames && a.fileNames == b.fileNames;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::headless::SimulateNoDisplay(true);
    static WorkFolder theFolder;
    folder = &theFolder;
    const std::string drives = "C=/:fixed;E=" + theFolder.Path() + ":removable";
    ::setenv("TANDRIX_DRIVES", drives.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte only chooses the piece size for the second reading.
    Reader reader(data, size);
    const std::size_t pieceSize = 1 + reader.Byte() % 64;
    const std::string_view ring = reader.Rest();

    const tandrix::KeyRingContent whole = tandrix::ParseKeyRing(ring);
    Check(whole.capacity >= tandrix::kDefaultRingCapacity && whole.capacity < 200, "capacity");
    Check(whole.fileNames.size() <= whole.capacity, "no more entries than the capacity");
    Check(whole.displayNames.size() == whole.fileNames.size() ||
              whole.displayNames.size() == whole.fileNames.size() + 1,
          "display names pair with file names");
    Check(whole.tableMade || whole.displayNames.empty(), "entries make the table");
    for (const std::string& n : whole.displayNames)
        Check(n.size() <= tandrix::kRingDisplayNameLength && n.find('\0') == std::string::npos,
              "display name length");
    for (const std::string& n : whole.fileNames)
        Check(n.size() <= tandrix::kRingFileNameLength && n.find('\0') == std::string::npos,
              "file name length");

    tandrix::KeyRingParser parser;
    for (std::size_t at = 0; at < ring.size(); at += pieceSize)
        tandrix::FeedKeyRing(parser, ring.substr(at, pieceSize));
    Check(Same(parser.content, whole), "pieces read as the whole");

    // An entry is opened to see whether it exists on the drive. The fuzzer runs as root, so
    // paths that could climb out of the drive's folder to device files are left out.
    if (ring.find("..") != std::string_view::npos || ring.find("dev") != std::string_view::npos)
        return 0;
    // The same bytes through the drive: the state's lists follow what was parsed.
    folder->Clear();
    WriteBytes(folder->File("KeyRing.txt"), ring);
    tandrix::ResetAppState();
    const int found = tandrix::ReadKeyRingOfDrive("E", nullptr);
    tandrix::AppState& app = tandrix::App();
    Check(app.ringCount == static_cast<std::int32_t>(whole.fileNames.size()), "ring count");
    Check(found == (whole.fileNames.empty() ? 0 : 1), "an entry is found");
    for (std::size_t i = 0; i < whole.fileNames.size(); ++i)
        Check(app.ringEntries[i].View() == whole.fileNames[i], "ring entry");
    if (found == 1) {
        Check(app.ringSelection == 0, "first entry selected");
        const std::string first = whole.fileNames[0];
        if (app.keySpec.View().empty()) {
            // A key file off the medium is not chosen where no window can ask about it.
            bool outside = false;
            for (const std::string& candidate : {first, "E:/" + first}) {
                tandrix::App().keySpec.Assign(candidate);
                outside = outside || tandrix::PlaceOfRingKey(tandrix::App(), tandrix::App()).kind ==
                                         tandrix::KeyPlaceKind::kOutside;
            }
            Check(outside, "only a key off the medium is left unchosen");
        } else {
            Check(app.keySpec.View() == first || app.keySpec.View() == "E:/" + first,
                  "key from the first entry");
        }
    }
    return 0;
}
