// The default application of a type in the user's mimeapps.list, set with every other line
// of the list kept.
#include <unistd.h>

#include "platform/desktop_integration_internal.h"
#include "platform/user_folders.h"

namespace platform::desktop {

namespace {

constexpr std::string_view kDefaultGroup = "[Default Applications]";

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string result;
    for (const std::string& line : lines) {
        result += line;
        result += '\n';
    }
    return result;
}

// The key of a "key=value" line; empty for any other line.
std::string_view EntryKey(std::string_view line) {
    const std::size_t equals = line.find('=');
    return equals == std::string_view::npos ? std::string_view()
                                            : TrimBlanks(line.substr(0, equals));
}

// The lines with the first entry for mimeType in the [Default Applications] group replaced
// by entry and any later ones dropped; placed tells whether there was one, and groupEnd
// where a missing entry goes (after the group's last entry; 0 when there is no group).
std::vector<std::string> ReplaceDefaultEntry(const std::vector<std::string>& lines,
                                             std::string_view mimeType, const std::string& entry,
                                             bool* placed, std::size_t* groupEnd) {
    std::vector<std::string> out;
    bool inGroup = false;
    bool sawGroup = false;
    for (const std::string& line : lines) {
        const std::string_view text = TrimBlanks(line);
        if (!text.empty() && text.front() == '[') {
            inGroup = text == kDefaultGroup;
            if (inGroup && !sawGroup) {
                sawGroup = true;
                *groupEnd = out.size() + 1;
            }
            out.push_back(line);
            continue;
        }
        if (inGroup && EntryKey(line) == mimeType) {
            // The first entry for the type becomes ours; later ones would only contradict it.
            if (!*placed)
                out.push_back(entry);
            *placed = true;
            *groupEnd = out.size();
            continue;
        }
        out.push_back(line);
        if (inGroup && !text.empty())
            *groupEnd = out.size();
    }
    return out;
}

}  // namespace

std::string SetDefaultApplication(std::string_view mimeApps, std::string_view mimeType,
                                  std::string_view desktopId) {
    const std::string entry = std::string(mimeType) + "=" + std::string(desktopId);
    bool placed = false;
    std::size_t groupEnd = 0;
    std::vector<std::string> out =
        ReplaceDefaultEntry(SplitLines(mimeApps), mimeType, entry, &placed, &groupEnd);
    if (!placed) {
        if (groupEnd != 0) {
            out.insert(out.begin() + static_cast<std::ptrdiff_t>(groupEnd), entry);
        } else {
            if (!out.empty() && !TrimBlanks(out.back()).empty())
                out.emplace_back();
            out.emplace_back(kDefaultGroup);
            out.push_back(entry);
        }
    }
    return JoinLines(out);
}

void InstallDefaultApplication(const KnownType& type) {
    const std::string configHome = user_folders::ConfigHome();
    if (configHome.empty())
        return;
    const std::string listPath = configHome + "/mimeapps.list";
    // A list that exists but cannot be read is left alone rather than replaced.
    const std::optional<std::string> old = ReadWholeFile(listPath);
    if (old || access(listPath.c_str(), F_OK) != 0)
        WriteIfChanged(listPath,
                       SetDefaultApplication(old.value_or(""), type.mimeType, type.desktopId));
}

}  // namespace platform::desktop
