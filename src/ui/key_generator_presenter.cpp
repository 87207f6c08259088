/*
 * Generates a key file for the loaded input's length and has ShowWrittenKeyFile select it.
 * GenerateKeyFile is first called without consent to replace; only if it stops at an existing file
 * is the user asked, and a second call carries the agreement. The stop reason then decides what is
 * told and whether the controls are updated.
 */
#include "ui/key_generator_presenter.h"

#include <string>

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
    // Read once, so both attempts and the later assignment use the same folder even if the field
    // changes while the prompt is open.
    const std::string folder = ShownOutputFolder(window);
    KeyGenerationRequest request;
    request.outputDir = folder;
    request.forDataLength = App().dataLength;
    KeyGeneration generation = GenerateKeyFile(request);
    if (generation.stop == KeyGenerationStop::kExists) {
        if (ShowPrompt(kKeyFileExistsText, "Replace", "Keep it", true, window) != 1)
            return false;
        request.replace = true;
        generation = GenerateKeyFile(request);
    }
    switch (generation.stop) {
        case KeyGenerationStop::kNoCrypto:
            ShowNotice(kNoCryptoText, false, window);
            return false;
        case KeyGenerationStop::kInputTooLarge:
            ShowPromptWithHelp(kInputTooLargeForKeyText, window);
            return true;
        case KeyGenerationStop::kLinkRefused:
            ShowKeyFileLinkRefused(*generation.refusedLink, window);
            return false;
        case KeyGenerationStop::kExists:
            return false;
        case KeyGenerationStop::kFolderTooLong:
            ShowPathTooLong(folder, window);
            return true;
        case KeyGenerationStop::kWriteTried:
            break;
    }
    // Assigned only once a write was tried: the earlier stops, such as a folder that is too long,
    // leave outputDir alone.
    App().outputDir.Assign(folder);
    const KeyFileWrite written = ShowWrittenKeyFile(window, generation.written);
    // ShowWrittenKeyFile shows nothing for these two results and leaves them to its caller.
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
