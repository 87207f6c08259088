#include "ui/outside_key_prompt.h"

#include "core/app_state.h"
#include "keys/key_messages.h"
#include "platform/window/dialog.h"
#include "ui/prompt_box.h"

namespace tandrix {

bool AskAboutOutsideKey(const std::string& question, const KeyPlace& place, platform::HWND window) {
    AppState& app = App();
    // Without a window system the prompt is only written out and counts as its first answer,
    // which here would take the file unasked.
    const bool canAsk = platform::WindowSystemAvailable();
    const bool taken = ShowPrompt(question.c_str(), kUseOutsideKeyCaption, kChooseAnotherKeyCaption,
                                  true, window) == 1 &&
                       canAsk;
    if (taken && app.keySpec.Assign(place.resolved))
        return true;
    app.keySpec.Clear();
    return false;
}

}  // namespace tandrix
