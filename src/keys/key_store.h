// The key store: a pool of random bytes in "keyblock.txt", fed from the pad files that the
// companion program leaves in the application-data folder, from whose front key files are cut.
// ui/key_store_presenter.h holds the KeyStore button's dialogue over it.
#pragma once

#include <cstdint>
#include <string>

#include "keys/key_block.h"
#include "platform/types.h"
#include "platform/unique_handle.h"

namespace tandrix {

// keyStoreLevel holds one of these codes, or the store's size when that is 1,024 or more.
inline constexpr std::uint32_t kStoreNothing = 0;      // no store, no pad file
inline constexpr std::uint32_t kStorePadTooSmall = 3;  // no store, pad below 1,024 bytes
inline constexpr std::uint32_t kStoreCanSetUp = 5;     // no store, pad of 1,024 bytes or more
inline constexpr std::uint32_t kStoreEmpty = 10;       // a store below 1,024 bytes
inline constexpr std::uint32_t kStoreMinimum = 1024;

// Where the store and the pad files live, from the application-data folder.
std::string KeyStoreFolder();
std::string KeyStorePath();
std::string FirstPadPath();
std::string SecondPadPath();

// Brings keyStoreLevel up to date: the store's size, refilled from a pad file when it ran
// low, or what the pad files allow. Answers the level.
std::uint32_t MeasureKeyStore();
// Moves a pad file of 1,024 bytes or more behind the store's bytes, making the store when
// there is none, and answers keyStoreLevel. Without the lock nothing changes.
std::uint32_t RefillKeyStore();

enum class KeyStoreCutStatus {
    kNoStore,      // no store, or another run holds it
    kUnreadable,   // the store cannot be measured (4 GiB or more)
    kNoMemory,     // keyStoreLevel was brought up to date with the store's size
    kCannotRead,   // the store's bytes could not be read
    kCannotWrite,  // the shortened store could not be prepared
    kReady,        // key() holds the key file's bytes
};

// A key cut from the front of the store. From a ready cut on, the store's lock is held and
// the store shortened by the key is ready beside it; nothing is taken until Commit.
class KeyStoreCut {
  public:
    // The key is as long as the input's next power of two, but no longer than keyStoreLevel
    // or the store.
    static KeyStoreCut Begin();

    KeyStoreCutStatus status() const { return status_; }
    const platform::BYTE* key() const { return block_.get(); }
    std::uint32_t keyLength() const { return keyLength_; }

    // The key file could not be written: the store keeps every byte.
    void KeepStore();
    // The key file is written: the shortened store takes the store's place. False when the
    // store still holds the key's bytes, so the key file must not be used.
    bool Commit();
    // Lets the store go and brings keyStoreLevel up to date with what it holds.
    void Finish();

  private:
    KeyStoreCutStatus status_ = KeyStoreCutStatus::kNoStore;
    platform::UniqueHandle lock_;
    KeyBlock block_;
    std::uint32_t size_ = 0;
    std::uint32_t keyLength_ = 0;
    std::uint32_t left_ = 0;
};

}  // namespace tandrix
