#include "ui/input_presenter.h"

#include <string>
#include <string_view>

#include "engine/job_messages.h"
#include "keys/key_file.h"
#include "keys/key_messages.h"
#include "keys/key_place.h"
#include "platform/window/dialog.h"
#include "ui/app_state.h"
#include "ui/control_ids.h"
#include "ui/key_file_presenter.h"
#include "ui/main_window.h"
#include "ui/notice_texts.h"
#include "ui/notices.h"
#include "ui/outside_key_prompt.h"

namespace tandrix {

namespace {

// The prompt of a refusal; kShown when there was one.
InputLoad ShowRefusal(const InputOutcome& outcome, platform::HWND window) {
    switch (outcome.refusal) {
        case InputRefusal::kNone:
            return InputLoad::kLoaded;
        case InputRefusal::kEmpty:
        case InputRefusal::kTooLarge:
            // The command-line pass says why in the batch run's own line.
            if (window == nullptr)
                return outcome.refusal == InputRefusal::kEmpty ? InputLoad::kEmpty
                                                               : InputLoad::kTooLarge;
            ShowNotice(InputRefusalText(outcome), true, window);
            break;
        case InputRefusal::kPathTooLong:
            ShowPathTooLong(outcome.path, window);
            break;
        case InputRefusal::kVersionError:
            ShowNotice(InputRefusalText(outcome), false, window);
            break;
        case InputRefusal::kReadError:
        case InputRefusal::kContainerTooLarge:
        case InputRefusal::kContainerTooShort:
        case InputRefusal::kUnusableStoredName:
            ShowNotice(InputRefusalText(outcome), true, window);
            break;
    }
    return InputLoad::kShown;
}

// What the input field tells a screen reader about a loaded container: its mode and stored
// description, which show in controls that are disabled and out of the Tab ring.
std::string ContainerSummary(const std::string& description) {
    return "Container, Classic mode, " +
           (description.empty() ? std::string("no description") : "description: " + description);
}

void ShowPlainFile(const InputOutcome& outcome, platform::HWND window) {
    platform::SetDlgItemTextA(window, InputPathEdit, outcome.path.c_str());
    platform::SetAccessibleDescription(platform::GetDlgItem(window, InputPathEdit), "");
    platform::SetDlgItemTextA(window, DescriptionEdit, "");
    platform::CheckDlgButton(window, UseDescriptionCheck, platform::BST_UNCHECKED);
    platform::SetDlgItemTextA(window, OutputDirEdit, App().outputDir.c_str());
}

void ShowContainer(const InputOutcome& outcome, platform::HWND window) {
    AppState& app = App();
    if (outcome.keyNameStored) {
        if (outcome.storedKey.kind == KeyPlaceKind::kOutside) {
            AskAboutOutsideKey(StoredKeyOutsideQuestion(outcome.storedKey.resolved),
                               outcome.storedKey, window);
        }
        RecordKeyPlace(App(), outcome.storedKey);
    }
    platform::SetDlgItemTextA(window, DescriptionEdit, outcome.description.c_str());
    platform::SetDlgItemTextA(window, KeyFileEdit,
                              outcome.keyNameStored ? app.keySpec.c_str() : "");

    // Still in the old mode: in XOR mode the key-size warning can appear here.
    MeasureChosenKeyFile(window);

    EnterContainerMode(App());
    platform::CheckDlgButton(window, XorModeRadio, platform::BST_UNCHECKED);
    platform::CheckDlgButton(window, ClassicModeRadio, platform::BST_CHECKED);
    platform::SetDlgItemTextA(window, InputPathEdit, outcome.path.c_str());
    platform::SetAccessibleDescription(platform::GetDlgItem(window, InputPathEdit),
                                       ContainerSummary(outcome.description).c_str());
    platform::CheckDlgButton(
        window, UseDescriptionCheck,
        app.useDescription != 0 ? platform::BST_CHECKED : platform::BST_UNCHECKED);
}

// Whatever the input was, the chosen key is measured again: the key file's field may name
// another file than the state does, and a container may have brought a key path of its own.
// A key that a container or a key ring named stays one only while the field shows its name:
// a name the user typed there is his own choice.
void MeasureKeyAgain(platform::HWND window) {
    AppState& app = App();
    // Without a window there is no KeyFileEdit to take the key path from.
    if (app.keySource == kKeySourceFile && window != nullptr) {
        char keyPath[kPathText] = {};
        platform::GetDlgItemTextA(window, KeyFileEdit, keyPath, static_cast<int>(kPathText));
        const bool placedShown = !app.placedKeyName.Empty() && app.placedKeyName.View() == keyPath;
        if (!placedShown) {
            app.placedKeyName.Clear();
            app.keySpec.Assign(keyPath);
        }
    }
    if (app.keySource != kKeySourceString)
        MeasureChosenKeyFile(window);
}

}  // namespace

InputLoad PresentInput(const InputOutcome& outcome, platform::HWND window) {
    if (outcome.outputDirTaken)
        platform::SetDlgItemTextA(window, OutputDirEdit, App().outputDir.c_str());
    const InputLoad load = ShowRefusal(outcome, window);
    if (load == InputLoad::kLoaded) {
        if (outcome.container) {
            ShowContainer(outcome, window);
        } else {
            ShowPlainFile(outcome, window);
        }
    }
    MeasureKeyAgain(window);
    UpdateControls(window);
    return load;
}

InputLoad LoadInput(const char* path, platform::HWND window) {
    return PresentInput(ReadInput(App(), App(), path), window);
}

}  // namespace tandrix
