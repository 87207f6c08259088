#include "ui/key_generator_presenter.h"

#include <optional>

#include "keys/key_generator.h"
#include "keys/key_messages.h"
#include "ui/app_state.h"
#include "ui/key_file_presenter.h"
#include "ui/main_window.h"
#include "ui/notice_texts.h"
#include "ui/notices.h"
#include "ui/prompt_box.h"

namespace tandrix {

namespace {

// Answers false when nothing was attempted (no crypto routine, or the old key file kept).
bool MakeKeyFile(platform::HWND window) {
    const KeyRandomSource source;
    if (!source.ready()) {
        ShowNotice(kNoCryptoText, false, window);
        return false;
    }
    const std::optional<std::uint32_t> size = GeneratedKeySize(App().dataLength);
    if (!size) {
        ShowPromptWithHelp(kInputTooLargeForKeyText, window);
        return true;
    }
    if (!MayWriteKeyFile(window))
        return false;
    const KeyFileWrite written = WriteKeyFileFrom(
        window,
        [&source](platform::BYTE* block, platform::DWORD count) {
            return source.Fill(block, count);
        },
        *size);
    if (written == KeyFileWrite::kNoMemory) {
        ShowPromptWithHelp(kKeyNoMemoryText, window);
    } else if (written == KeyFileWrite::kSourceFailed) {
        ShowPromptWithHelp(kKeyNoRandomText, window);
    }
    return true;
}

}  // namespace

void GenerateKey(platform::HWND window) {
    if (MakeKeyFile(window))
        UpdateControls(window);
}

}  // namespace tandrix
