// The default application of a type in the user's mimeapps.list, set with every other line
// of the list kept, and only where no program the desktop finds is the default already.
#include <unistd.h>

#include <algorithm>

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

// The desktop IDs the type's first entry in the [Default Applications] group names, in order.
std::vector<std::string> NamedDefaults(std::string_view mimeApps, std::string_view mimeType) {
    bool inGroup = false;
    for (const std::string& line : SplitLines(mimeApps)) {
        const std::string_view text = TrimBlanks(line);
        if (!text.empty() && text.front() == '[') {
            inGroup = text == kDefaultGroup;
            continue;
        }
        if (!inGroup || EntryKey(text) != mimeType)
            continue;
        std::vector<std::string> ids;
        std::string_view value = text.substr(text.find('=') + 1);
        while (!value.empty()) {
            const std::size_t end = std::min(value.find(';'), value.size());
            if (const std::string_view id = TrimBlanks(value.substr(0, end)); !id.empty())
                ids.emplace_back(id);
            value.remove_prefix(std::min(end + 1, value.size()));
        }
        return ids;
    }
    return {};
}

// Whether an entry of the ID lies in the folder; a '-' of the ID may stand for a subfolder.
bool EntryUnder(const std::string& folder, std::string_view id) {
    if (access((folder + "/" + std::string(id)).c_str(), F_OK) == 0)
        return true;
    for (std::size_t dash = id.find('-'); dash != std::string_view::npos;
         dash = id.find('-', dash + 1)) {
        if (EntryUnder(folder + "/" + std::string(id.substr(0, dash)), id.substr(dash + 1)))
            return true;
    }
    return false;
}

// Whether the desktop finds an entry of the ID, in the user's applications or the system's.
bool EntryFound(std::string_view id) {
    if (const std::string home = user_folders::DataHome();
        !home.empty() && EntryUnder(home + "/applications", id))
        return true;
    for (const std::string& folder : user_folders::DataDirs()) {
        if (EntryUnder(folder + "/applications", id))
            return true;
    }
    return false;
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
    if (!old && access(listPath.c_str(), F_OK) == 0)
        return;
    // A program the desktop finds is the user's choice, or ours already; only a default that
    // names nothing installed is replaced.
    for (const std::string& id : NamedDefaults(old.value_or(""), type.mimeType)) {
        if (EntryFound(id))
            return;
    }
    WriteIfChanged(listPath,
                   SetDefaultApplication(old.value_or(""), type.mimeType, type.desktopId));
}

}  // namespace platform::desktop
