#include "ui/key_generator_presenter.h"

#include "core/app_state.h"
#include "keys/key_generator.h"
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
        ShowNotice(
            "Cannot create Keyfile. This is generally caused by a failure in "
            "initialising the Crypto routine.",
            false, window);
        return false;
    }
    if (!MayWriteKeyFile(window))
        return false;
    const RandomKey key = source.Generate(NextPowerOfTwo(App().dataLength));
    switch (key.result) {
        case KeyGeneration::kNoMemory:
            ShowPromptWithHelp(kKeyNoMemoryText, window);
            break;
        case KeyGeneration::kNoRandom:
            ShowPromptWithHelp(kKeyNoRandomText, window);
            break;
        case KeyGeneration::kMade:
            WriteKeyFile(window, key.bytes.get(), key.size);
            break;
    }
    return true;
}

}  // namespace

void GenerateKey(platform::HWND window) {
    if (MakeKeyFile(window))
        UpdateControls(window);
}

}  // namespace tandrix
