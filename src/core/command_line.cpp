#include "core/command_line.h"

#include <string>

#include "core/text_rules.h"
#include "engine/input_loader.h"
#include "keys/key_file.h"
#include "platform/process.h"
#include "ui/notices.h"

namespace tandrix {

namespace {

// A path typed on the command line is relative to the folder the program was started in.
// Taken as it stands, the input's folder would be the file itself and the job could not
// write beside it, so such paths are made absolute first. Drive paths stay as they are.
std::string AbsoluteOptionPath(const std::string& value) {
    const bool drivePath = value.size() >= 2 && value[1] == ':';
    if (value.empty() || value[0] == kPathSeparator || drivePath)
        return value;
    char folder[kPathText];
    const platform::DWORD length = platform::GetCurrentDirectoryA(sizeof folder, folder);
    if (length == 0 || length >= sizeof folder)
        return value;
    std::string path(folder, length);
    if (path.back() != kPathSeparator)
        path += kPathSeparator;
    path += value;
    // One that would not fit its field stays relative rather than being cut.
    return path.size() <= PathText::kCapacity ? path : value;
}

}  // namespace

bool ApplyOptions() {
    AppState& app = App();
    bool keyStringGiven = false;
    app.keyIsFile = 0;
    app.containerMode = 1;

    for (int n = 1;; ++n) {
        PathText argument;
        const int status = GetArgument(n, argument);
        if (status == kArgumentTooLong) {
            const std::string text =
                "Argument " + FormatDecimal(static_cast<std::uint32_t>(n)) +
                " of the command line is longer than " +
                FormatDecimal(static_cast<std::uint32_t>(PathText::kCapacity)) +
                " characters. It and the arguments after it are ignored.";
            ShowNotice(text, false, nullptr);
        }
        if (status != kArgumentPresent)
            break;

        const std::string_view view = argument.View();
        const std::string prefix = MidText(view, 0, 3);
        const std::string value = MidText(view, 3, view.size() > 3 ? view.size() - 3 : 0);
        // Only the input option is recognised whatever its case.
        if (LowerAscii(prefix) == "/i=") {
            LoadInput(AbsoluteOptionPath(value).c_str(), nullptr);
        } else if (prefix == "/o=") {
            app.outputDir = AbsoluteOptionPath(value);
        } else if (prefix == "/s=") {
            app.keySpec = value;
            keyStringGiven = true;
            app.keyIsFile = 0;
        } else if (prefix == "/f=") {
            app.keySpec = AbsoluteOptionPath(value);
            LoadKeyFile(app.keySpec.c_str(), nullptr);
            if (app.keyReady == 1)
                app.keyIsFile = 1;
        }
    }

    app.containerMode = 0;
    return app.inputLoaded == 1 && (keyStringGiven || app.keyIsFile == 1);
}

}  // namespace tandrix
