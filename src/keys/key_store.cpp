#include "keys/key_store.h"

#include <optional>
#include <utility>

#include "core/app_state.h"
#include "keys/key_generator.h"
#include "platform/files.h"
#include "platform/special_folders.h"

namespace tandrix {

namespace {

using platform::DWORD;
using platform::HANDLE;
using platform::UniqueHandle;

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
UniqueHandle Open(const std::string& path, DWORD access, DWORD disposition) {
    return UniqueHandle(platform::CreateFileA(path.c_str(), access, 0, disposition,
                                              platform::FILE_ATTRIBUTE_OWNER_ONLY));
}

UniqueHandle OpenPad(DWORD access) {
    UniqueHandle pad = Open(FirstPadPath(), access, platform::OPEN_EXISTING);
    if (!pad)
        pad = Open(SecondPadPath(), access, platform::OPEN_EXISTING);
    return pad;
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
    UniqueHandle file = Open(path, platform::GENERIC_WRITE, platform::CREATE_ALWAYS);
    if (!file)
        return false;
    DWORD written = 0;
    const bool ok = platform::WriteFile(file.get(), bytes, count, &written) && written == count &&
                    platform::FlushFileBuffers(file.get());
    const bool closed = file.reset();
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
UniqueHandle LockStore() {
    return Open(KeyStoreFolder() + "/keyblock.lock", kReadWrite, platform::OPEN_ALWAYS);
}

// The store's size now, or nothing when it cannot be opened or measured.
std::optional<std::uint32_t> StoreSize() {
    const UniqueHandle store =
        Open(KeyStorePath(), platform::GENERIC_READ, platform::OPEN_EXISTING);
    std::uint32_t size = 0;
    if (!store || !SizeOf(store.get(), size))
        return std::nullopt;
    return size;
}

bool EmptyPad(HANDLE pad) {
    return platform::SetFilePointer(pad, 0, nullptr, platform::FILE_BEGIN) == 0 &&
           platform::SetEndOfFile(pad) && platform::FlushFileBuffers(pad);
}

// Writes the store's bytes and then a pad file's into the temporary and empties the pad.
// Answers the size of the new store, or nothing when the pad is too small or a step failed
// (then the pad is as it was).
std::optional<std::uint32_t> MovePadBehindStore(HANDLE store, std::uint32_t storeSize) {
    const UniqueHandle pad = OpenPad(kReadWrite);
    std::uint32_t padSize = 0;
    if (!pad || !SizeOf(pad.get(), padSize) || padSize < kStoreMinimum)
        return std::nullopt;
    const std::uint64_t total = std::uint64_t{storeSize} + padSize;
    const KeyBlock block = AllocateKeyBlock(total);
    // The pad's bytes must never be in the store and in the pad at once: the new store is
    // complete on disk before the pad is emptied, and it replaces the old store only once the
    // pad is empty. A failure after the emptying loses the pad's bytes rather than offering
    // them twice.
    if (!block || !ReadAll(store, block.get(), storeSize) ||
        !ReadAll(pad.get(), block.get() + storeSize, padSize) ||
        !WriteTemporary(block.get(), static_cast<DWORD>(total))) {
        return std::nullopt;
    }
    if (!EmptyPad(pad.get())) {
        platform::DeleteFileA(TemporaryPath().c_str());
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(total);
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

std::uint32_t MeasureKeyStore() {
    AppState& app = App();
    // A store too large to be used counts as missing, like a store another program holds.
    if (const std::optional<std::uint32_t> size = StoreSize()) {
        app.keyStoreLevel = *size;
        if (*size < kStoreMinimum) {
            app.keyStoreLevel = kStoreEmpty;
            RefillKeyStore();
        }
        return app.keyStoreLevel;
    }
    const UniqueHandle pad = OpenPad(platform::GENERIC_READ);
    if (!pad) {
        app.keyStoreLevel = kStoreNothing;
    } else {
        app.keyStoreLevel = platform::GetFileSize(pad.get(), nullptr) < kStoreMinimum
                                ? kStorePadTooSmall
                                : kStoreCanSetUp;
    }
    return app.keyStoreLevel;
}

std::uint32_t RefillKeyStore() {
    AppState& app = App();
    // One level only: without the folder above it the store cannot be made.
    platform::CreateDirectoryA(KeyStoreFolder().c_str());
    const UniqueHandle lock = LockStore();
    if (!lock)
        return app.keyStoreLevel;
    UniqueHandle store = Open(KeyStorePath(), kReadWrite, platform::OPEN_ALWAYS);
    std::uint32_t storeSize = 0;
    if (!store || !SizeOf(store.get(), storeSize))
        return app.keyStoreLevel;
    const std::optional<std::uint32_t> newSize = MovePadBehindStore(store.get(), storeSize);
    // A file that a handle holds cannot be renamed over.
    store.reset();
    if (newSize && RenameOverStore())
        storeSize = *newSize;
    app.keyStoreLevel = LevelFromSize(storeSize);
    return app.keyStoreLevel;
}

KeyStoreCut KeyStoreCut::Begin() {
    AppState& app = App();
    KeyStoreCut cut;
    UniqueHandle lock = LockStore();
    const UniqueHandle store =
        lock ? Open(KeyStorePath(), kReadWrite, platform::OPEN_EXISTING) : UniqueHandle();
    if (!store) {
        cut.status_ = KeyStoreCutStatus::kNoStore;
        return cut;
    }
    if (!SizeOf(store.get(), cut.size_)) {
        cut.status_ = KeyStoreCutStatus::kUnreadable;
        return cut;
    }
    std::uint32_t n = NextPowerOfTwo(app.dataLength);
    if (n > app.keyStoreLevel)
        n = app.keyStoreLevel;
    // The level may be older than the store; a key is only ever cut from bytes it holds.
    if (n > cut.size_)
        n = cut.size_;
    cut.keyLength_ = n;

    cut.block_ = AllocateKeyBlock(cut.size_);
    if (!cut.block_) {
        app.keyStoreLevel = LevelFromSize(cut.size_);
        cut.status_ = KeyStoreCutStatus::kNoMemory;
        return cut;
    }
    // From here on the lock is held until Finish, and the level follows what is left.
    cut.lock_ = std::move(lock);
    cut.left_ = cut.size_;
    // The key file is complete before the store is cut, so that a key that cannot be written
    // costs the store nothing. The shortened store is ready beside it first: once the key is
    // written, only the rename is left to fail.
    if (!ReadAll(store.get(), cut.block_.get(), cut.size_)) {
        cut.status_ = KeyStoreCutStatus::kCannotRead;
    } else if (!WriteTemporary(cut.block_.get() + n, cut.size_ - n)) {
        cut.status_ = KeyStoreCutStatus::kCannotWrite;
    } else {
        cut.status_ = KeyStoreCutStatus::kReady;
    }
    return cut;
}

void KeyStoreCut::KeepStore() {
    platform::DeleteFileA(TemporaryPath().c_str());
}

bool KeyStoreCut::Commit() {
    const std::uint32_t shortened = size_ - keyLength_;
    // A failed rename may still have happened, when only flushing its folder failed.
    if (RenameOverStore() || StoreSize() == shortened) {
        left_ = shortened;
        return true;
    }
    return false;
}

void KeyStoreCut::Finish() {
    if (!lock_)
        return;
    lock_.reset();
    App().keyStoreLevel = LevelFromSize(left_);
    block_.reset();
}

}  // namespace tandrix
