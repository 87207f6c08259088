// Key rings: an index "KeyRing.txt" at the root of a removable or optical drive that lists
// key files by a display name and a file name. ui/key_ring_presenter.h fills the lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/key_selection.h"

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
    // The last byte was a carriage return: a line feed now ends no second line.
    bool afterCarriageReturn = false;
};

void FeedKeyRing(KeyRingParser& parser, std::string_view bytes);
KeyRingContent ParseKeyRing(std::string_view bytes);

// Letters of the removable and optical drives that carry a "KeyRing.txt", in letter order.
// The letters are the drive table's, given to mounts (platform/drives.h).
std::string FindKeyRingDrives();

// Finds the drives that carry a key ring, counts them in ring.ringDriveCount (0 while it
// looks) and answers their letters.
std::string ScanKeyRingDrives(RingSelection& ring);

// What reading a drive's key ring gave.
struct KeyRingRead {
    // The display names for the list, also when no entry is complete.
    std::vector<std::string> displayNames;
    // An entry was selected: ringSelection 0, and keySpec from it.
    bool entrySelected = false;
};

// Reads the key ring of the drive with this letter into ringRoot, the entry table and
// ringCount, and selects its first entry into key. A missing or refused ring gives no names
// and no entry.
KeyRingRead ReadKeyRingOn(RingSelection& ring, KeySelection& key, std::string_view letter);
// key.keySpec = ringRoot + entry ringSelection when that file exists, else the entry unchanged.
void SelectRingEntry(const RingSelection& ring, KeySelection& key);
// Makes entry index the selected one (ringSelection) and selects its key file into key.
void SelectRingEntryAt(RingSelection& ring, KeySelection& key, std::int32_t index);
// How many of read's entries can be selected: those with a display name that the ring holds
// whole (ringCount).
std::size_t SelectableRingEntries(const KeyRingRead& read, const RingSelection& ring);
// The first selectable entry whose display name is name, or -1.
std::int32_t FindRingEntry(const KeyRingRead& read, const RingSelection& ring,
                           std::string_view name);

}  // namespace tandrix
