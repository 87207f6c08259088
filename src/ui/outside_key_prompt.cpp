#include "ui/outside_key_prompt.h"

#include "keys/key_messages.h"
#include "platform/window/dialog.h"
#include "ui/app_state.h"
#include "ui/prompt_box.h"

namespace tandrix {

bool AskAboutOutsideKey(const std::string& question, const KeyPlace& place, platform::HWND window) {
    AppState& app = App();
    // The command-line pass has no window to ask in: its key comes from its own options. A
    // prompt without a display is only written out and counts as its first answer, which
    // nobody gave.
    const bool answered =
        window != nullptr && ShowPrompt(question.c_str(), kUseOutsideKeyCaption,
                                        kChooseAnotherKeyCaption, true, window) == 1;
    const bool taken = answered && platform::WindowSystemAvailable();
    if (taken && app.keySpec.Assign(place.resolved))
        return true;
    app.keySpec.Clear();
    return false;
}

}  // namespace tandrix
