#include "core/command_line.h"

#include <string>

#include "core/text_rules.h"
#include "engine/input_loader.h"
#include "keys/key_file.h"
#include "platform/process.h"
#include "ui/prompt_box.h"

namespace tandrix {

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
            if (ShowPrompt(text.c_str(), "OK", "Quit Tandrix", false, nullptr) == 2) {
                platform::ExitProcess(0);
            }
        }
        if (status != kArgumentPresent)
            break;

        const std::string_view view = argument.View();
        const std::string prefix = MidText(view, 0, 3);
        const std::string value = MidText(view, 3, view.size() > 3 ? view.size() - 3 : 0);
        // Only the input option is recognised whatever its case.
        if (LowerAscii(prefix) == "/i=") {
            LoadInput(value.c_str(), nullptr);
        } else if (prefix == "/o=") {
            app.outputDir = value;
        } else if (prefix == "/s=") {
            app.keySpec = value;
            keyStringGiven = true;
            app.keyIsFile = 0;
        } else if (prefix == "/f=") {
            app.keySpec = value;
            LoadKeyFile(value.c_str(), nullptr);
            if (app.keyReady == 1)
                app.keyIsFile = 1;
        }
    }

    app.containerMode = 0;
    return app.inputLoaded == 1 && (keyStringGiven || app.keyIsFile == 1);
}

}  // namespace tandrix
