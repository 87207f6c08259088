#include "keys/key_store.h"

#include "core/app_state.h"
#include "keys/key_file.h"
#include "keys/key_generator.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/special_folders.h"
#include "ui/main_window.h"
#include "ui/prompt_box.h"

namespace tandrix {

namespace {

using platform::DWORD;
using platform::HANDLE;
using platform::INVALID_HANDLE_VALUE;

constexpr DWORD kReadWrite = platform::GENERIC_READ | platform::GENERIC_WRITE;

std::string AppData() {
    char path[platform::MAX_SPECIAL_PATH] = {};
    if (!platform::SHGetSpecialFolderPathA(nullptr, path, platform::CSIDL_APPDATA,
                                           platform::FALSE)) {
        return std::string();
    }
    return path;
}

// The shortened store, or store and pad together, are written here first and renamed over
// the store once they are complete.
std::string TemporaryPath() {
    return KeyStoreFolder() + "/keyblock.tmp";
}

// Sizes here are 32-bit: a store or pad of 4 GiB or more would be read as its size's low
// bits and the rest lost when it is rewritten, so such a file is left alone.
bool SizeOf(HANDLE file, std::uint32_t& size) {
    DWORD sizeHigh = 0;
    size = platform::GetFileSize(file, &sizeHigh);
    return sizeHigh == 0;
}

std::uint32_t LevelFromSize(std::uint32_t size) {
    return size < kStoreMinimum ? kStoreEmpty : size;
}

// The store holds key material: a file it creates is its owner's alone.
HANDLE Open(const std::string& path, DWORD access, DWORD disposition) {
    return platform::CreateFileA(path.c_str(), access, 0, disposition,
                                 platform::FILE_ATTRIBUTE_OWNER_ONLY);
}

HANDLE OpenPad(DWORD access) {
    HANDLE pad = Open(FirstPadPath(), access, platform::OPEN_EXISTING);
    if (pad == INVALID_HANDLE_VALUE)
        pad = Open(SecondPadPath(), access, platform::OPEN_EXISTING);
    return pad;
}

void* Allocate(std::uint64_t bytes) {
    if (bytes > 0xFFFFFFFFu)
        return nullptr;
    return platform::GlobalAlloc(platform::GMEM_FIXED | platform::GMEM_ZEROINIT,
                                 bytes == 0 ? 1 : static_cast<platform::SIZE_T>(bytes));
}

bool ReadAll(HANDLE file, void* into, DWORD count) {
    if (platform::SetFilePointer(file, 0, nullptr, platform::FILE_BEGIN) != 0)
        return false;
    DWORD got = 0;
    return platform::ReadFile(file, into, count, &got) && got == count;
}

// Writes count bytes into a new temporary file and flushes them to the disk, so that a
// rename that follows can only ever put complete content in place.
bool WriteTemporary(const void* bytes, DWORD count) {
    const std::string path = TemporaryPath();
    HANDLE file = Open(path, platform::GENERIC_WRITE, platform::CREATE_ALWAYS);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = platform::WriteFile(file, bytes, count, &written) && written == count &&
                    platform::FlushFileBuffers(file);
    const bool closed = platform::CloseHandle(file);
    if (ok && closed)
        return true;
    platform::DeleteFileA(path.c_str());
    return false;
}

bool RenameOverStore() {
    const std::string path = TemporaryPath();
    if (platform::MoveFileExA(
            path.c_str(), KeyStorePath().c_str(),
            platform::MOVEFILE_REPLACE_EXISTING | platform::MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    platform::DeleteFileA(path.c_str());
    return false;
}

// The store is replaced by a rename, which its own lock cannot guard (a handle that opened
// the old store before the rename would read bytes already handed out), and a file that a
// handle holds cannot be renamed over. So every change of the store happens while this file,
// which is never replaced, is held; another run meets it and counts the store as missing.
HANDLE LockStore() {
    return Open(KeyStoreFolder() + "/keyblock.lock", kReadWrite, platform::OPEN_ALWAYS);
}

void Notify(const char* text, platform::HWND window) {
    if (ShowPrompt(text, "OK", "Open ReadMe", true, window) == 2)
        OpenHelp();
}

constexpr char kCannotReadText[] = "The KeyStore could not be read. Nothing was taken from it.";
constexpr char kCannotWriteText[] = "The KeyStore could not be written. Nothing was taken from it.";

// The store's size now, or INVALID_FILE_SIZE when it cannot be measured.
std::uint32_t StoreSize() {
    HANDLE store = Open(KeyStorePath(), platform::GENERIC_READ, platform::OPEN_EXISTING);
    if (store == INVALID_HANDLE_VALUE)
        return platform::INVALID_FILE_SIZE;
    std::uint32_t size = 0;
    if (!SizeOf(store, size))
        size = platform::INVALID_FILE_SIZE;
    platform::CloseHandle(store);
    return size;
}

// The key file was written but the store could not be cut, so its bytes are still in the
// store: the file is removed and unselected, since key material is never handed out twice.
void WithdrawKeyFile(platform::HWND window) {
    const std::string path = KeyFileTarget(window);
    LoadKeyFile("", window);
    if (platform::DeleteFileA(path.c_str()) ||
        platform::GetFileAttributesA(path.c_str()) == platform::INVALID_FILE_ATTRIBUTES) {
        Notify(kCannotWriteText, window);
        return;
    }
    const std::string text = "The KeyStore could not be written, and the new key file \"" + path +
                             "\" could not be removed. Its bytes are still in the KeyStore: do "
                             "not use it, and delete it.";
    Notify(text.c_str(), window);
}

}  // namespace

std::string KeyStoreFolder() {
    return AppData() + "/Orvantek/Random";
}
std::string KeyStorePath() {
    return KeyStoreFolder() + "/keyblock.txt";
}
std::string FirstPadPath() {
    return AppData() + "/Orvantek/Tockwell/PAD.txt";
}
std::string SecondPadPath() {
    return AppData() + "/Kestrin/Tockwell/PAD.txt";
}

void CheckKeyStore(platform::HWND window) {
    AppState& app = App();
    HANDLE store = Open(KeyStorePath(), platform::GENERIC_READ, platform::OPEN_EXISTING);
    std::uint32_t size = 0;
    if (store != INVALID_HANDLE_VALUE && !SizeOf(store, size)) {
        // Too large to be used: it counts as missing, like a store another program holds.
        platform::CloseHandle(store);
        store = INVALID_HANDLE_VALUE;
    }
    if (store != INVALID_HANDLE_VALUE) {
        platform::CloseHandle(store);
        app.keyStoreLevel = size;
        if (size < kStoreMinimum) {
            app.keyStoreLevel = kStoreEmpty;
            FillKeyStore(window);
        }
        return;
    }
    HANDLE pad = OpenPad(platform::GENERIC_READ);
    if (pad == INVALID_HANDLE_VALUE) {
        app.keyStoreLevel = kStoreNothing;
        return;
    }
    app.keyStoreLevel =
        platform::GetFileSize(pad, nullptr) < kStoreMinimum ? kStorePadTooSmall : kStoreCanSetUp;
    platform::CloseHandle(pad);
}

void FillKeyStore(platform::HWND) {
    // One level only: without the folder above it the store cannot be made.
    platform::CreateDirectoryA(KeyStoreFolder().c_str());
    HANDLE lock = LockStore();
    if (lock == INVALID_HANDLE_VALUE)
        return;
    HANDLE store = Open(KeyStorePath(), kReadWrite, platform::OPEN_ALWAYS);
    if (store == INVALID_HANDLE_VALUE) {
        platform::CloseHandle(lock);
        return;
    }
    std::uint32_t storeSize = 0;
    if (!SizeOf(store, storeSize)) {
        platform::CloseHandle(store);
        platform::CloseHandle(lock);
        return;
    }

    HANDLE pad = OpenPad(kReadWrite);
    bool written = false;
    std::uint32_t newSize = storeSize;
    if (pad != INVALID_HANDLE_VALUE) {
        std::uint32_t padSize = 0;
        if (SizeOf(pad, padSize) && padSize >= kStoreMinimum) {
            const std::uint64_t total = std::uint64_t{storeSize} + padSize;
            auto* block = static_cast<platform::BYTE*>(Allocate(total));
            // The pad's bytes must never be in the store and in the pad at once: the new
            // store is complete on disk before the pad is emptied, and it replaces the old
            // store only once the pad is empty. A failure after the emptying loses the pad's
            // bytes rather than offering them twice.
            if (block != nullptr && ReadAll(store, block, storeSize) &&
                ReadAll(pad, block + storeSize, padSize) &&
                WriteTemporary(block, static_cast<DWORD>(total))) {
                const bool emptied =
                    platform::SetFilePointer(pad, 0, nullptr, platform::FILE_BEGIN) == 0 &&
                    platform::SetEndOfFile(pad) && platform::FlushFileBuffers(pad);
                if (emptied) {
                    written = true;
                    newSize = static_cast<std::uint32_t>(total);
                } else {
                    platform::DeleteFileA(TemporaryPath().c_str());
                }
            }
            if (block != nullptr)
                platform::GlobalFree(block);
        }
        platform::CloseHandle(pad);
    }
    platform::CloseHandle(store);
    if (written && RenameOverStore())
        storeSize = newSize;
    platform::CloseHandle(lock);
    App().keyStoreLevel = LevelFromSize(storeSize);
}

void TakeFromKeyStore(platform::HWND window) {
    AppState& app = App();
    // Asked before anything is cut: keeping the old key file must not cost store bytes.
    if (!MayWriteKeyFile(window))
        return;
    HANDLE lock = LockStore();
    HANDLE store = lock == INVALID_HANDLE_VALUE
                       ? INVALID_HANDLE_VALUE
                       : Open(KeyStorePath(), kReadWrite, platform::OPEN_EXISTING);
    if (store == INVALID_HANDLE_VALUE) {
        if (lock != INVALID_HANDLE_VALUE)
            platform::CloseHandle(lock);
        UpdateControls(window);
        return;
    }
    std::uint32_t size = 0;
    if (!SizeOf(store, size)) {
        platform::CloseHandle(store);
        platform::CloseHandle(lock);
        Notify(kCannotReadText, window);
        UpdateControls(window);
        return;
    }
    std::uint32_t n = NextPowerOfTwo(app.dataLength);
    if (n > app.keyStoreLevel)
        n = app.keyStoreLevel;
    // The level may be older than the store; a key is only ever cut from bytes it holds.
    if (n > size)
        n = size;

    auto* block = static_cast<platform::BYTE*>(Allocate(size));
    if (block == nullptr) {
        platform::CloseHandle(store);
        platform::CloseHandle(lock);
        app.keyStoreLevel = LevelFromSize(size);
        Notify("Memory Allocation Error. Try closing a few programs and try again.", window);
        UpdateControls(window);
        return;
    }

    // The key file is complete before the store is cut, so that a key that cannot be written
    // costs the store nothing. The shortened store is ready beside it first: once the key is
    // written, only the rename is left to fail.
    const bool read = ReadAll(store, block, size);
    platform::CloseHandle(store);
    const bool prepared = read && WriteTemporary(block + n, size - n);
    std::uint32_t left = size;
    if (!read) {
        Notify(kCannotReadText, window);
    } else if (!prepared) {
        Notify(kCannotWriteText, window);
    } else if (!WriteKeyFile(window, block, n)) {
        // WriteKeyFile has told the user; the store keeps every byte.
        platform::DeleteFileA(TemporaryPath().c_str());
    } else if (RenameOverStore()) {
        left = size - n;
    } else if (StoreSize() == size - n) {
        // The rename happened; only flushing its folder failed.
        left = size - n;
    } else {
        WithdrawKeyFile(window);
    }
    platform::CloseHandle(lock);
    app.keyStoreLevel = LevelFromSize(left);
    platform::GlobalFree(block);
    UpdateControls(window);
}

void KeyStoreCommand(platform::HWND window) {
    AppState& app = App();
    if (app.keyStoreLevel == kStoreCanSetUp &&
        ShowPrompt("KeyStore is not set up yet. KeyStore allows you to easily use the output "
                   "from Kestrin Computing key file makers, including Tockwell.",
                   "Setup KeyStore now", "Don't do this", true, window) == 1) {
        FillKeyStore(window);
    }
    const std::uint32_t level = app.keyStoreLevel;
    const char* notice = nullptr;
    if (level == kStoreNothing) {
        notice =
            "No Pad file found in KeyStore or in Tockwell data store. Tockwell is either "
            "not installed or not set up to make Pad files.";
    } else if (level == kStorePadTooSmall) {
        notice =
            "No Pad file found in KeyStore and Tockwell Pad file is too small at the "
            "moment for usage.";
    } else if (level == kStoreEmpty) {
        notice = "KeyStore is empty";
    }
    if (notice != nullptr) {
        Notify(notice, window);
        return;
    }
    if (level == kStoreCanSetUp)
        return;

    const std::uint32_t k = NextPowerOfTwo(app.dataLength);
    if (k > app.keyStoreLevel)
        FillKeyStore(window);
    const char* question =
        k > app.keyStoreLevel
            ? "The KeyStore data is too small for your file. If you use the KeyStore your file "
              "will not be as securely encrypted. Use anyway?"
            : "The KeyStore has enough data for your file. KeyFile will be generated and moved "
              "to the output directory.";
    if (ShowPrompt(question, "Generate", "Cancel", true, window) == 1)
        TakeFromKeyStore(window);
}

}  // namespace tandrix
