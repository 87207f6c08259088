#include "ui/outside_key_prompt.h"

#include "core/app_state.h"
#include "keys/key_messages.h"
#include "ui/prompt_box.h"

namespace tandrix {

bool AskAboutOutsideKey(const std::string& question, const KeyPlace& place, platform::HWND window) {
    AppState& app = App();
    // The command-line pass has no window to ask in, and without a display a prompt would
    // only be written out and count as its first answer: its key comes from its own options.
    const bool taken = window != nullptr && ShowPrompt(question.c_str(), kUseOutsideKeyCaption,
                                                       kChooseAnotherKeyCaption, true, window) == 1;
    if (taken && app.keySpec.Assign(place.resolved))
        return true;
    app.keySpec.Clear();
    return false;
}

}  // namespace tandrix
