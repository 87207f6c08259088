#include "ui/key_use_presenter.h"

#include <string>

#include "core/app_state.h"
#include "keys/key_messages.h"
#include "keys/key_use_record.h"
#include "ui/notices.h"
#include "ui/prompt_box.h"

namespace tandrix {

bool MaySealWithKey(platform::HWND window) {
    const KeyUseCheck check = CheckKeyUse(App(), App());
    if (!check.setAside.empty())
        ShowNotice(KeyUseSetAsideText(check.setAside), true, window);
    if (!IsKeyReuse(check))
        return true;
    const std::string question = KeyReuseQuestion(check.lastUse);
    return ShowPrompt(question.c_str(), kSealAnywayCaption, kKeyReuseCancelCaption, true, window) ==
           1;
}

}  // namespace tandrix
