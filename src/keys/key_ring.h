// Key rings: an index "KeyRing.txt" at the root of a removable or optical drive that lists
// key files by a display name and a file name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace tandrix {

inline constexpr std::uint32_t kDefaultRingCapacity = 10;
inline constexpr std::size_t kRingDisplayNameLength = 99;
inline constexpr std::size_t kRingFileNameLength = 299;
// The line text buffer holds 599 bytes; later bytes of a longer line are dropped.
inline constexpr std::size_t kRingLineTextLength = 599;
// The largest "KeyRing.txt" read. At most 199 entries of two lines each count, and even with
// every line at the 599 bytes its text holds, that is under 240 KB; the rest leaves room for
// comments. A larger file is refused unread, as no drive can need one.
inline constexpr std::uint32_t kMaxKeyRingSize = 1024 * 1024;

// What the bytes of a key ring say. displayNames holds one more item than fileNames when a
// display name had no file name line after it.
struct KeyRingContent {
    std::uint32_t capacity = kDefaultRingCapacity;
    // An entry line was met, so the entry table is replaced.
    bool tableMade = false;
    std::vector<std::string> displayNames;
    std::vector<std::string> fileNames;
};

// The reading state between bytes, so that a file can be fed in pieces of any size.
struct KeyRingParser {
    KeyRingContent content;
    std::string lineText;
    std::size_t lineLength = 0;
    bool dash = false;
    bool comment = false;
    bool expectFileName = false;
};

void FeedKeyRing(KeyRingParser& parser, std::string_view bytes);
KeyRingContent ParseKeyRing(std::string_view bytes);

// Letters of the removable and optical drives that carry a "KeyRing.txt", in letter order.
std::string FindKeyRingDrives();

// Fills KeyDriveCombo with the drives that carry a key ring and reads the first one's ring.
// Answers 1 when that ring gave an entry (then in keySpec), else 0.
int ScanKeyDrives(platform::HWND window);
// Reads the key ring of the drive shown in KeyDriveCombo; answers 1 when it gave an entry.
int ReadKeyRing(platform::HWND window);
// The same for a drive given by its letter.
int ReadKeyRingOfDrive(std::string_view letter, platform::HWND window);
// keySpec = ringRoot + entry ringSelection when that file exists, else the entry unchanged.
void SelectRingEntry();

}  // namespace tandrix
