#include "keys/key_generator.h"

#include "core/app_state.h"
#include "core/text_rules.h"
#include "keys/key_file.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/window/dialog.h"
#include "ui/control_ids.h"
#include "ui/main_window.h"
#include "ui/notices.h"
#include "ui/prompt_box.h"

namespace tandrix {

namespace {

constexpr char kContainerName[] = "TNDX";

void Notify(const char* text, platform::HWND window) {
    if (ShowPrompt(text, "OK", "Open ReadMe", true, window) == 2)
        OpenHelp();
}

}  // namespace

std::uint32_t NextPowerOfTwo(std::uint32_t size) {
    std::uint32_t bits = 0;
    for (std::uint32_t a = size; a != 0; a >>= 1) ++bits;
    if (bits == 0)
        bits = 1;
    std::uint32_t result = 1;
    for (std::uint32_t i = 0; i < bits; ++i) result <<= 1;
    return result;
}

std::string KeyFileTarget(platform::HWND window) {
    PathText path;
    if (window != nullptr) {
        platform::GetDlgItemTextA(window, OutputDirEdit, path.Buffer(), PathText::Size());
    } else {
        path = App().outputDir.View();
    }
    if (!EnsureTrailingBackslash(path) || !path.Append("KeyFile.txt"))
        return std::string();
    return std::string(path.View());
}

bool MayWriteKeyFile(platform::HWND window) {
    const std::string path = KeyFileTarget(window);
    if (path.empty())
        return true;
    const platform::DWORD attributes = platform::GetFileAttributesA(path.c_str());
    if (attributes == platform::INVALID_FILE_ATTRIBUTES ||
        (attributes & platform::FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return true;
    }
    return ShowPrompt("KeyFile.txt already exists in the output folder. Replace it?", "Replace",
                      "Keep it", false, window) == 1;
}

void GenerateKey(platform::HWND window) {
    platform::HCRYPTPROV provider = 0;
    if (!platform::CryptAcquireContextA(&provider, kContainerName, nullptr, platform::PROV_RSA_FULL,
                                        0) &&
        !platform::CryptAcquireContextA(&provider, kContainerName, nullptr, platform::PROV_RSA_FULL,
                                        platform::CRYPT_NEWKEYSET)) {
        ShowNotice(
            "Cannot create Keyfile. This is generally caused by a failure in "
            "initialising the Crypto routine.",
            false, window);
        return;
    }
    if (!MayWriteKeyFile(window)) {
        platform::CryptReleaseContext(provider, 0);
        return;
    }

    const std::uint32_t n = NextPowerOfTwo(App().dataLength);
    // An empty key is still written (for inputs of 2^31 bytes or more); the block is never
    // asked for with 0 bytes.
    void* block =
        platform::GlobalAlloc(platform::GMEM_FIXED | platform::GMEM_ZEROINIT, n == 0 ? 1 : n);
    if (block == nullptr) {
        Notify(
            "Cannot create Keyfile. There is not enough memory for a key of this size. Try "
            "closing a few programs and try again.",
            window);
    } else if (!platform::CryptGenRandom(provider, n, static_cast<platform::BYTE*>(block))) {
        Notify("Cannot create Keyfile. The Crypto routine did not deliver random data.", window);
    } else {
        WriteKeyFile(window, block, n);
    }
    platform::CryptReleaseContext(provider, 0);
    if (block != nullptr)
        platform::GlobalFree(block);
    UpdateControls(window);
}

}  // namespace tandrix
