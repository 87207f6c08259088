#include "app/option_pass.h"

#include <optional>
#include <string>
#include <utility>

#include "core/command_line.h"
#include "core/exit_status.h"
#include "core/host_path.h"
#include "core/key_source.h"
#include "core/product_version.h"
#include "core/text_rules.h"
#include "engine/input_loader.h"
#include "engine/job_messages.h"
#include "keys/key_file.h"
#include "platform/process.h"
#include "ui/input_presenter.h"
#include "ui/key_file_presenter.h"
#include "ui/notice_texts.h"
#include "ui/notices.h"

namespace tandrix {

namespace {

// Taken as it stands, a relative input's folder would be the file itself and the job could
// not write beside it, so such paths are made absolute first; one too long for its field is
// then refused by whoever takes it. A drive path becomes its host path here, once.
std::string OptionPath(const std::string& given) {
    return FromStartingFolder(HostPath(given));
}

// Why a batch run's input was turned down, when no prompt has said it.
std::string InputRefusalLine(InputLoad outcome, const std::string& path) {
    switch (outcome) {
        case InputLoad::kEmpty:
            return "File Read Error with \"" + path + "\". The file is empty.";
        case InputLoad::kTooLarge:
            return "File Read Error with \"" + path + "\". " + kInputTooLargeText;
        case InputLoad::kLoaded:
        case InputLoad::kShown:
            break;
    }
    return {};
}

// What the options given so far amount to.
struct GivenOptions {
    // The key the last usable key option named.
    std::optional<KeySource> key;
    // The last key option named a key file that cannot be opened; a later key option that
    // works replaces it.
    std::string failedKeyFile;
    std::string failedKeyReason;
    bool inputGiven = false;
    InputLoad input = InputLoad::kLoaded;
    std::string inputPath;
    bool outputRefused = false;
};

void TakeInputOption(const std::string& value, GivenOptions& given) {
    AppState& app = App();
    given.inputGiven = true;
    given.inputPath = OptionPath(value);
    given.outputRefused = false;
    const std::string givenKey(app.keySpec.View());
    // The input is read by the domain; its refusals are shown through the notice path,
    // which puts them in a prompt when a display is there.
    given.input = PresentInput(ReadInput(App(), App(), given.inputPath.c_str()), nullptr);
    // Loading measures keySpec again as a key file, and a container brings a key path of its
    // own: the key given before the input still holds.
    if (given.key && given.key->kind == KeySource::Kind::kString) {
        UseKeySource(app, app, *given.key);
    } else if (given.key && app.keySpec.View() != givenKey) {
        PrepareKeyFile(app, givenKey.c_str(), KeyUseOf(app));
    }
}

void TakeOutputOption(const std::string& value, GivenOptions& given) {
    const std::string folder = OptionPath(value);
    given.outputRefused = folder.size() > PathText::kCapacity;
    if (given.outputRefused) {
        ShowPathTooLong(folder, nullptr);
    } else {
        App().outputDir = folder;
    }
}

// The one place the batch run's key is made: the source a key option named, once usable.
void UseGivenKey(KeySource source, GivenOptions& given) {
    UseKeySource(App(), App(), source);
    given.key = std::move(source);
    given.failedKeyFile.clear();
}

// Why a key file given as the last key cannot be used, for the batch run's one line.
std::string KeyFileRefusal(KeyFileCheck check) {
    switch (check) {
        case KeyFileCheck::kUsable:
            return "The key file is empty.";
        case KeyFileCheck::kTooLarge:
            return "The key file is 4 GB or larger, which is too large to use as a key.";
        case KeyFileCheck::kPathTooLong:
        case KeyFileCheck::kMissing:
            break;
    }
    return "The key file cannot be opened.";
}

// The batch run measures the key itself and says in its one line why it refuses.
void TakeKeyFileOption(const std::string& value, GivenOptions& given) {
    AppState& app = App();
    const std::string keyFile = OptionPath(value);
    const PreparedKeyFile prepared = PrepareKeyFile(app, keyFile.c_str(), KeyUseOf(app));
    if (prepared.check == KeyFileCheck::kPathTooLong)
        ShowPathTooLong(prepared.path, nullptr);
    if (KeysAJob(prepared)) {
        UseGivenKey(KeySource::File(app.keySpec.View()), given);
    } else {
        given.failedKeyFile = keyFile;
        given.failedKeyReason = KeyFileRefusal(prepared.check);
    }
}

// What is left to do once every option has been taken.
OptionPass Conclude(const GivenOptions& given) {
    const AppState& app = App();
    OptionPass pass;
    const bool keyGiven = given.key.has_value() || !given.failedKeyFile.empty();
    if (!given.inputGiven || !keyGiven)
        return pass;
    pass.next = OptionPass::Next::kRefuse;
    if (app.inputLoaded != 1) {
        pass.status = kExitInputRefused;
        pass.reason = InputRefusalLine(given.input, given.inputPath);
    } else if (!given.failedKeyFile.empty()) {
        pass.status = kExitNoKey;
        pass.reason =
            "Key File Error with \"" + given.failedKeyFile + "\". " + given.failedKeyReason;
    } else if (given.outputRefused) {
        // The too-long prompt has said why; writing beside the input instead would put the
        // output where it was not asked for.
        pass.status = kExitOutputFailed;
    } else {
        pass.next = OptionPass::Next::kRunBatch;
    }
    return pass;
}

}  // namespace

OptionPass ApplyOptions() {
    AppState& app = App();
    GivenOptions given;
    app.containerMode = 1;

    for (int n = 1;; ++n) {
        PathText argument;
        const int status = GetArgument(n, argument);
        if (status == kArgumentTooLong) {
            ShowNotice(ArgumentTooLongNotice(n), true, nullptr);
        }
        if (status != kArgumentPresent)
            break;

        const std::string_view view = argument.View();
        const std::string prefix = MidText(view, 0, 3);
        const std::string value = MidText(view, 3, view.size() > 3 ? view.size() - 3 : 0);
        // Only the input option is recognised whatever its case.
        if (LowerAscii(prefix) == "/i=") {
            TakeInputOption(value, given);
        } else if (prefix == "/o=") {
            TakeOutputOption(value, given);
        } else if (prefix == "/s=") {
            UseGivenKey(KeySource::String(value), given);
        } else if (prefix == "/f=") {
            TakeKeyFileOption(value, given);
        }
    }

    app.containerMode = 0;
    return Conclude(given);
}

std::optional<std::string> InformationAsked() {
    PathText first;
    PathText second;
    if (GetArgument(1, first) != kArgumentPresent || GetArgument(2, second) != kArgumentMissing)
        return std::nullopt;
    if (first.View() == "--help" || first.View() == "-h")
        return UsageText();
    if (first.View() == "--version")
        return std::string("Tandrix ") + kProductVersion + "\n";
    return std::nullopt;
}

std::string UsageText() {
    return "Usage:\n"
           "  tandrix [FILE]\n"
           "  tandrix [/i=INPUT] [/o=OUTPUT-FOLDER] [/s=KEY-STRING | /f=KEY-FILE] ...\n"
           "  tandrix --help | -h | --version\n"
           "\n"
           "With an input and a key string or key file, one XOR job runs without a window and\n"
           "the program exits. Otherwise the main window opens, and FILE is loaded into it.\n"
           "/i= may be written in any letter case; /o=, /s= and /f= in lower case only. Each\n"
           "argument is one option or one file name, whatever characters it holds. --help, -h\n"
           "and --version are recognised only as the one argument.\n"
           "\n"
           "Exit status:\n"
           "  0  success\n"
           "  1  the input cannot be read or was refused\n"
           "  2  no usable key (none given, empty, changed since it was measured, cannot be "
           "opened)\n"
           "  3  out of memory\n"
           "  4  the output cannot be written (or an overwrite was refused)\n"
           "  5  no window can be shown, or a usage error\n"
           "\n"
           "Where files go:\n"
           "  Outputs go into the output folder, the input's folder unless another is chosen;\n"
           "  a job writes a temporary file there and renames it over the target only when it\n"
           "  succeeds. Generated and cut keys are written as \"KeyFile.txt\" there.\n"
           "  Per-user data lies in $XDG_DATA_HOME (normally ~/.local/share): the key store\n"
           "  Orvantek/Random/keyblock.txt and the pad files Orvantek/Tockwell/PAD.txt.\n"
           "  The data folder is the program's own, or Orvantek/Tandrix/ in the per-user data\n"
           "  when a file \"DefSet.txt\" stands beside the program.\n"
           "  Opening the window registers \".tdx\" with the desktop for the current user.\n";
}

}  // namespace tandrix
