/*
 * Shows a text with two answers and acts on the second, by closing the window or ending the
 * process; after another answer the caller simply goes on.
 */
#include "ui/notices.h"

#include "core/exit_status.h"
#include "engine/job_messages.h"
#include "platform/process.h"
#include "platform/window/dialog.h"
#include "ui/notice_texts.h"
#include "ui/prompt_box.h"

namespace tandrix {

void ShowNotice(const std::string& text, bool smallText, platform::HWND window) {
    if (ShowPrompt(text.c_str(), "OK", "Quit Tandrix", smallText, window) != 2)
        return;
    if (window != nullptr) {
        // EndDialog only marks the dialogue for closing, so control still returns to the caller.
        platform::EndDialog(window, 0);
    } else {
        platform::ExitProcess(kExitInputRefused);
    }
}

void ShowPathTooLong(std::string_view path, platform::HWND window) {
    ShowNotice(PathTooLongNotice(path).ForHere(), true, window);
}

}  // namespace tandrix
