#include "keys/key_ring.h"

#include <cstring>

#include "core/app_state.h"
#include "core/text_rules.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/window/dialog.h"
#include "ui/control_ids.h"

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

bool CanOpenForReading(const char* path) {
    platform::HANDLE file = platform::CreateFileA(
        path, platform::GENERIC_READ, 0, platform::OPEN_EXISTING, platform::FILE_ATTRIBUTE_NORMAL);
    if (file == platform::INVALID_HANDLE_VALUE)
        return false;
    platform::CloseHandle(file);
    return true;
}

// A key ring comes from a medium anyone may have prepared: a device or a link to one
// (/dev/zero) would deliver bytes without end, so only a regular file of at most
// kMaxKeyRingSize bytes is opened; anything else counts as missing.
platform::HANDLE OpenKeyRing(const std::string& path) {
    platform::HANDLE file =
        platform::CreateFileA(path.c_str(), platform::GENERIC_READ, 0, platform::OPEN_EXISTING,
                              platform::FILE_ATTRIBUTE_NORMAL);
    if (file == platform::INVALID_HANDLE_VALUE)
        return file;
    platform::DWORD sizeHigh = 0;
    const platform::DWORD size = platform::GetFileSize(file, &sizeHigh);
    if (platform::GetFileType(file) != platform::FILE_TYPE_DISK || sizeHigh != 0 ||
        size > kMaxKeyRingSize) {
        platform::CloseHandle(file);
        return platform::INVALID_HANDLE_VALUE;
    }
    return file;
}

// The lists are reached by messages only, so that another thread's call is carried out by
// the window thread.
void ResetList(platform::HWND window, int list) {
    platform::SendMessageA(platform::GetDlgItem(window, list), platform::CB_RESETCONTENT, 0, 0);
}
void InsertItem(platform::HWND window, int list, std::size_t index, const std::string& text) {
    platform::SendMessageA(platform::GetDlgItem(window, list), platform::CB_INSERTSTRING,
                           static_cast<platform::WPARAM>(index),
                           reinterpret_cast<platform::LPARAM>(text.c_str()));
}
void SelectItem(platform::HWND window, int list, int index) {
    platform::SendMessageA(platform::GetDlgItem(window, list), platform::CB_SETCURSEL,
                           static_cast<platform::WPARAM>(index), 0);
}

}  // namespace

void FeedKeyRing(KeyRingParser& parser, std::string_view bytes) {
    for (const char byte : bytes) {
        switch (byte) {
            case 10:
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
    const platform::DWORD mask = platform::GetLogicalDrives();
    // Probing a drive without a medium must not bring up a system error box.
    const platform::UINT oldMode = platform::SetErrorMode(platform::SEM_FAILCRITICALERRORS);
    for (int n = 0; n < 26; ++n) {
        if ((mask & (platform::DWORD{1} << n)) == 0)
            continue;
        const char letter = static_cast<char>('A' + n);
        const std::string root = std::string(1, letter) + ":/";
        const platform::UINT type = platform::GetDriveTypeA(root.c_str());
        if (type != platform::DRIVE_REMOVABLE && type != platform::DRIVE_CDROM)
            continue;
        const platform::HANDLE ring = OpenKeyRing(root + kKeyRingName);
        if (ring != platform::INVALID_HANDLE_VALUE) {
            platform::CloseHandle(ring);
            letters.push_back(letter);
        }
    }
    platform::SetErrorMode(oldMode);
    return letters;
}

int ScanKeyDrives(platform::HWND window) {
    ResetList(window, KeyDriveCombo);
    ResetList(window, KeyRingCombo);
    AppState& app = App();
    app.ringDriveCount = 0;
    const std::string letters = FindKeyRingDrives();
    for (const char letter : letters) {
        InsertItem(window, KeyDriveCombo, static_cast<std::size_t>(app.ringDriveCount),
                   std::string(1, letter));
        ++app.ringDriveCount;
    }
    if (app.ringDriveCount == 0)
        return 0;
    SelectItem(window, KeyDriveCombo, 0);
    // Item 0 is the first letter: what ReadKeyRing would read back from the list, also when
    // there is no window to hold it.
    return ReadKeyRingOfDrive(std::string_view(letters).substr(0, 1), window);
}

int ReadKeyRing(platform::HWND window) {
    char letter[kRingRootText] = {};
    platform::GetDlgItemTextA(window, KeyDriveCombo, letter, sizeof letter);
    return ReadKeyRingOfDrive(letter, window);
}

int ReadKeyRingOfDrive(std::string_view letter, platform::HWND window) {
    ResetList(window, KeyRingCombo);
    AppState& app = App();
    app.ringRoot.Assign(letter);
    app.ringRoot.Append(":/");
    const std::string path = std::string(app.ringRoot.View()) + kKeyRingName;
    platform::HANDLE file = OpenKeyRing(path);
    if (file == platform::INVALID_HANDLE_VALUE) {
        app.ringCount = 0;
        return 0;
    }
    KeyRingParser parser;
    char piece[4096];
    std::uint64_t total = 0;
    for (;;) {
        platform::DWORD got = 0;
        if (!platform::ReadFile(file, piece, sizeof piece, &got) || got == 0)
            break;
        total += got;
        // A ring that grows while it is read is refused like one that was too large.
        if (total > kMaxKeyRingSize) {
            platform::CloseHandle(file);
            app.ringCount = 0;
            return 0;
        }
        FeedKeyRing(parser, std::string_view(piece, got));
    }
    platform::CloseHandle(file);

    const KeyRingContent& content = parser.content;
    if (content.tableMade) {
        for (auto& slot : app.ringEntries) slot.Clear();
        for (std::size_t i = 0; i < content.fileNames.size(); ++i) {
            app.ringEntries[i].Assign(content.fileNames[i]);
        }
    }
    for (std::size_t i = 0; i < content.displayNames.size(); ++i) {
        InsertItem(window, KeyRingCombo, i, content.displayNames[i]);
    }
    app.ringCount = static_cast<std::int32_t>(content.fileNames.size());
    if (app.ringCount == 0)
        return 0;
    SelectItem(window, KeyRingCombo, 0);
    app.ringSelection = 0;
    SelectRingEntry();
    return 1;
}

void SelectRingEntry() {
    AppState& app = App();
    const int selection = app.ringSelection;
    if (selection < 0 || static_cast<std::size_t>(selection) >= kMaxRingEntries)
        return;
    const std::string_view entry = app.ringEntries[selection].View();
    PathText candidate;
    const bool whole = candidate.Assign(app.ringRoot.View()) && candidate.Append(entry);
    if (whole && CanOpenForReading(candidate.c_str())) {
        app.keySpec = candidate.View();
    } else {
        app.keySpec = entry;
    }
}

}  // namespace tandrix
