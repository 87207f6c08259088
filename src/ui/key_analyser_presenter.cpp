/*
 * Rates the key file at the path shown in KeyFileEdit, not keySpec, against the loaded input's
 * length and shows the resulting message.
 */
#include "ui/key_analyser_presenter.h"

#include "keys/key_analyser.h"
#include "platform/window/dialog.h"
#include "ui/app_state.h"
#include "ui/control_ids.h"
#include "ui/prompt_box.h"

namespace tandrix {

void RateKeyFile(platform::HWND window) {
    PathText path;
    platform::GetDlgItemTextA(window, KeyFileEdit, path.Buffer(), PathText::Size());
    ShowPromptWithHelp(AssessKeyFile(path.c_str(), App().dataLength).message, window);
}

}  // namespace tandrix
