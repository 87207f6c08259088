// The icons of the program and its type: the pictures an icon text names, found beside the
// program or in the package's theme, and installed into the user's hicolor theme.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/desktop_integration_internal.h"

namespace platform::desktop {

namespace {

std::string IconNameOfType(std::string_view mimeType) {
    std::string name(mimeType);
    for (char& c : name) {
        if (c == '/')
            c = '-';
    }
    return name;
}

// Icon themes are looked up by the time their folder last changed; a new picture touches
// the theme's folder so that running programs look again, as the icon tools do.
bool InstallIcon(const std::string& source, const std::string& target,
                 const std::string& themeFolder) {
    const std::optional<std::string> picture = ReadWholeFile(source);
    if (!picture)
        return false;
    const Written written = WriteIfChanged(target, *picture);
    if (written == Written::kWritten)
        utimensat(AT_FDCWD, themeFolder.c_str(), nullptr, 0);
    return written != Written::kFailed;
}

// The sizes the icons come in: the picture's folder in the hicolor theme and the suffix of
// its file name beside the program ("500.svg", "500.png", "500-48.png").
struct IconSizeName {
    IconSize size;
    const char* themeFolder;
    const char* fileSuffix;
};
constexpr IconSizeName kIconSizes[] = {
    {IconSize::kScalable, "scalable", ".svg"},
    {IconSize::k256, "256x256", ".png"},
    {IconSize::k48, "48x48", "-48.png"},
};

const IconSizeName& NameOf(IconSize size) {
    for (const IconSizeName& name : kIconSizes) {
        if (name.size == size)
            return name;
    }
    return kIconSizes[0];
}

std::string Extension(IconSize size) {
    return size == IconSize::kScalable ? ".svg" : ".png";
}

// The context and name an icon resource has in the hicolor theme, where the package installs
// it: the program's icon under the desktop entry's name, the container type's under the MIME
// type's. Empty for a resource the package does not install.
std::string HicolorPicture(int resourceId, IconSize size) {
    const std::span<const KnownType> types = KnownTypes();
    if (types.empty())
        return {};
    const KnownType& type = types.front();
    switch (resourceId) {
        case 500:
            return "apps/" + BaseName(type.desktopId) + Extension(size);
        case 502:
            return "mimetypes/" + IconNameOfType(type.mimeType) + Extension(size);
        default:
            return {};
    }
}

std::string HicolorSizeFolder(const std::string& dataHome, IconSize size) {
    return dataHome + "/icons/hicolor/" + NameOf(size).themeFolder + "/";
}

}  // namespace

bool ParseIconText(std::string_view iconText, std::string* programFile, int* resourceId) {
    const std::size_t comma = iconText.rfind(',');
    if (comma == std::string_view::npos || comma == 0 || comma + 1 >= iconText.size()) {
        return false;
    }
    int index = 0;
    for (char c : iconText.substr(comma + 1)) {
        if (c < '0' || c > '9' || index > 1000)
            return false;
        index = index * 10 + (c - '0');
    }
    *programFile = std::string(iconText.substr(0, comma));
    *resourceId = 500 + index;
    return true;
}

std::string FindIconFile(std::string_view programFile, int resourceId, IconSize size) {
    const std::string folder = FolderOf(std::string(programFile));
    const std::string name = std::to_string(resourceId) + NameOf(size).fileSuffix;
    // Beside the program, in the source tree of a build folder (build/src/tandrix), or in the
    // theme of the prefix the package installs the program under (<prefix>/lib/tandrix).
    std::vector<std::string> candidates = {folder + "/icons/" + name,
                                           folder + "/../../packaging/icons/" + name};
    if (const std::string picture = HicolorPicture(resourceId, size); !picture.empty())
        candidates.push_back(HicolorSizeFolder(folder + "/../../share", size) + picture);
    for (const std::string& candidate : candidates) {
        if (access(candidate.c_str(), R_OK) == 0)
            return candidate;
    }
    return {};
}

void RemoveIconSizes(int resourceId, const std::string& dataHome) {
    bool removed = false;
    for (const IconSizeName& name : kIconSizes) {
        const std::string picture = HicolorPicture(resourceId, name.size);
        if (!picture.empty())
            removed =
                unlink((HicolorSizeFolder(dataHome, name.size) + picture).c_str()) == 0 || removed;
    }
    if (removed)
        utimensat(AT_FDCWD, (dataHome + "/icons/hicolor").c_str(), nullptr, 0);
}

void InstallIconSizes(const std::string& programFile, int resourceId, const std::string& dataHome) {
    for (const IconSizeName& name : kIconSizes) {
        const std::string picture = HicolorPicture(resourceId, name.size);
        const std::string source = FindIconFile(programFile, resourceId, name.size);
        if (picture.empty() || source.empty())
            continue;
        InstallIcon(source, HicolorSizeFolder(dataHome, name.size) + picture,
                    dataHome + "/icons/hicolor");
    }
}

}  // namespace platform::desktop
