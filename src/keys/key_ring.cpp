#include "keys/key_ring.h"

#include <algorithm>
#include <cstring>

#include "core/text_rules.h"
#include "platform/drives.h"
#include "platform/file.h"
#include "platform/process.h"

namespace tandrix {

namespace {

constexpr char kKeyRingName[] = "KeyRing.txt";

// Texts are zero-terminated: a zero byte in a line ends what any later use of it sees.
std::string_view UpToZero(std::string_view text, std::size_t limit) {
    const std::size_t zero = text.find('\0');
    std::size_t n = zero == std::string_view::npos ? text.size() : zero;
    if (n > limit)
        n = limit;
    return text.substr(0, n);
}

void EndLine(KeyRingParser& p) {
    KeyRingContent& c = p.content;
    if (p.dash) {
        // After the first entry line the dash flag is never cleared again, so every later
        // line ends up here: reading is over.
        if (!c.tableMade) {
            p.dash = false;
            const auto v =
                static_cast<std::uint32_t>(ParseDecimal(UpToZero(p.lineText, kRingLineTextLength)));
            if (v > 10 && v < 200)
                c.capacity = v;
        }
    } else if (p.comment || p.lineLength < 3) {
        p.comment = false;
    } else {
        c.tableMade = true;
        if (c.fileNames.size() < c.capacity) {
            if (!p.expectFileName) {
                c.displayNames.emplace_back(UpToZero(p.lineText, kRingDisplayNameLength));
                p.expectFileName = true;
            } else {
                c.fileNames.emplace_back(UpToZero(p.lineText, kRingFileNameLength));
                p.expectFileName = false;
            }
        }
    }
    p.lineText.clear();
    p.lineLength = 0;
}

// A key ring comes from a medium anyone may have prepared: a device or a link to one
// (/dev/zero) would deliver bytes without end, so only a regular file of at most
// kMaxKeyRingSize bytes is opened; anything else counts as missing.
platform::File OpenKeyRing(const std::string& path) {
    platform::File file = platform::File::OpenToRead(path).file;
    if (!file)
        return file;
    const platform::Result<std::uint64_t> size = file.Size();
    if (file.Kind() != platform::FileKind::kRegular || !size.ok() || size.value > kMaxKeyRingSize)
        return platform::File();
    return file;
}

// Feeds the whole ring to parser; false when it grows past kMaxKeyRingSize while it is read,
// which is refused like a ring that was too large.
bool ReadWholeRing(platform::File& file, KeyRingParser& parser) {
    char piece[4096];
    std::uint64_t total = 0;
    for (;;) {
        const platform::Transfer got = file.Read(platform::BytesOf(piece, sizeof piece));
        if (!got.ok() || got.bytes == 0)
            return true;
        total += got.bytes;
        if (total > kMaxKeyRingSize)
            return false;
        FeedKeyRing(parser, std::string_view(piece, got.bytes));
    }
}

// An entry line replaces the whole table; a ring of comments only leaves it as it was.
void TakeEntries(const KeyRingContent& content, RingSelection& app) {
    if (content.tableMade) {
        for (auto& slot : app.ringEntries) slot.Clear();
        for (std::size_t i = 0; i < content.fileNames.size(); ++i) {
            app.ringEntries[i].Assign(content.fileNames[i]);
        }
    }
    app.ringCount = static_cast<std::int32_t>(content.fileNames.size());
}

}  // namespace

void FeedKeyRing(KeyRingParser& parser, std::string_view bytes) {
    for (const char byte : bytes) {
        // A ring written on Linux ends its lines with a line feed alone, one from Windows
        // with CR LF: each ends a line once.
        const bool lineFeedOfCarriageReturn = parser.afterCarriageReturn;
        parser.afterCarriageReturn = byte == 13;
        switch (byte) {
            case 10:
                if (!lineFeedOfCarriageReturn)
                    EndLine(parser);
                break;
            case 35:
                parser.comment = true;
                break;
            case 45:
                parser.dash = true;
                break;
            case 13:
                EndLine(parser);
                break;
            default:
                if (parser.lineText.size() < kRingLineTextLength)
                    parser.lineText.push_back(byte);
                ++parser.lineLength;
                break;
        }
    }
}

KeyRingContent ParseKeyRing(std::string_view bytes) {
    KeyRingParser parser;
    FeedKeyRing(parser, bytes);
    return std::move(parser.content);
}

std::string FindKeyRingDrives() {
    std::string letters;
    const std::uint32_t mask = platform::GetLogicalDrives();
    // Probing a drive without a medium must not bring up a system error box.
    const platform::UINT oldMode = platform::SetErrorMode(platform::SEM_FAILCRITICALERRORS);
    for (int n = 0; n < 26; ++n) {
        if ((mask & (std::uint32_t{1} << n)) == 0)
            continue;
        const char letter = static_cast<char>('A' + n);
        const std::string root = std::string(1, letter) + ":/";
        const platform::UINT type = platform::GetDriveTypeA(root.c_str());
        if (type != platform::DRIVE_REMOVABLE && type != platform::DRIVE_CDROM)
            continue;
        if (OpenKeyRing(root + kKeyRingName))
            letters.push_back(letter);
    }
    platform::SetErrorMode(oldMode);
    return letters;
}

std::string ScanKeyRingDrives(RingSelection& ring) {
    ring.ringDriveCount = 0;
    std::string letters = FindKeyRingDrives();
    ring.ringDriveCount = static_cast<std::int32_t>(letters.size());
    return letters;
}

KeyRingRead ReadKeyRingOn(RingSelection& app, KeySelection& key, std::string_view letter) {
    app.ringRoot.Assign(letter);
    app.ringRoot.Append(":/");
    KeyRingRead read;
    KeyRingParser parser;
    platform::File file = OpenKeyRing(std::string(app.ringRoot.View()) + kKeyRingName);
    if (!file || !ReadWholeRing(file, parser)) {
        app.ringCount = 0;
        return read;
    }
    TakeEntries(parser.content, app);
    read.displayNames = std::move(parser.content.displayNames);
    if (app.ringCount == 0)
        return read;
    app.ringSelection = 0;
    SelectRingEntry(app, key);
    read.entrySelected = true;
    return read;
}

void SelectRingEntryAt(RingSelection& ring, KeySelection& key, std::int32_t index) {
    ring.ringSelection = index;
    SelectRingEntry(ring, key);
}

std::size_t SelectableRingEntries(const KeyRingRead& read, const RingSelection& ring) {
    const std::size_t whole = ring.ringCount > 0 ? static_cast<std::size_t>(ring.ringCount) : 0;
    return std::min(read.displayNames.size(), whole);
}

std::int32_t FindRingEntry(const KeyRingRead& read, const RingSelection& ring,
                           std::string_view name) {
    for (std::size_t i = 0; i < SelectableRingEntries(read, ring); ++i) {
        if (read.displayNames[i] == name)
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

void SelectRingEntry(const RingSelection& app, KeySelection& key) {
    const int selection = app.ringSelection;
    if (selection < 0 || static_cast<std::size_t>(selection) >= kMaxRingEntries)
        return;
    const std::string_view entry = app.ringEntries[selection].View();
    PathText candidate;
    const bool whole = candidate.Assign(app.ringRoot.View()) && candidate.Append(entry);
    if (whole && platform::File::OpenToRead(candidate.View()).file) {
        key.keySpec = candidate.View();
    } else {
        key.keySpec = entry;
    }
}

}  // namespace tandrix
