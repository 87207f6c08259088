/*
 * Turns the result of a key-use check into prompts: a notice when a record was set aside, and a
 * question, whose first answer alone permits the sealing, when the check reports reuse.
 */
#include "ui/key_use_presenter.h"

#include <string>

#include "keys/key_messages.h"
#include "ui/notices.h"
#include "ui/prompt_box.h"

namespace tandrix {

void ShowKeyUseNotice(const KeyUseCheck& check, platform::HWND window) {
    if (!check.setAside.empty())
        ShowNotice(KeyUseSetAsideText(check.setAside), true, window);
}

bool MaySealWithKey(const KeyUseCheck& check, platform::HWND window) {
    if (!IsKeyReuse(check))
        return true;
    const std::string question = KeyReuseQuestion(check.lastUse);
    return ShowPrompt(question.c_str(), kSealAnywayCaption, kKeyReuseCancelCaption, true, window) ==
           1;
}

}  // namespace tandrix
