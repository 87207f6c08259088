// The known types, and an association brought to the desktop one part after another: the
// MIME package, the desktop entry with the program's icon, the default application in
// mimeapps.list, and the type's icon.
#include "platform/desktop_integration.h"

#include <mutex>

#include "platform/desktop_integration_internal.h"
#include "platform/user_folders.h"

namespace platform::desktop {

namespace {

std::mutex g_knownTypesMutex;
std::span<const KnownType> g_knownTypes;

}  // namespace

void SetKnownTypes(std::span<const KnownType> types) {
    std::lock_guard lock(g_knownTypesMutex);
    g_knownTypes = types;
}

std::span<const KnownType> KnownTypes() {
    std::lock_guard lock(g_knownTypesMutex);
    return g_knownTypes;
}

const KnownType* FindKnownType(std::string_view extension) {
    for (const KnownType& type : KnownTypes()) {
        if (extension.size() != type.extension.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < extension.size() && same; ++i) {
            char c = extension[i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            same = c == type.extension[i];
        }
        if (same)
            return &type;
    }
    return nullptr;
}

void ApplyFileAssociation(const KnownType& type, const FileAssociation& association) {
    if (association.className.empty())
        return;
    const std::string dataHome = user_folders::DataHome();
    if (dataHome.empty())
        return;

    // Where the installed package describes the type and runs this program, the user keeps
    // nothing of ours: a copy would outlive the package, and the user's mimeapps.list is
    // left to the user while the package's entry answers.
    const bool systemType = InstallMimePackage(type, dataHome);

    const std::vector<std::string> arguments = CommandArguments(association.command);
    if (!ExecOfArguments(arguments).empty()) {
        const EntryInstalled entry = InstallDesktopEntry(type, arguments, dataHome);
        if (entry.systemEntry)
            RemoveIconSizes(500, dataHome);
        else
            InstallIconSizes(arguments.front(), 500, dataHome);
        if (entry.ready && !entry.systemEntry && !association.userApplication.empty())
            InstallDefaultApplication(type);
    }

    std::string iconProgram;
    int iconId = 0;
    if (!ParseIconText(association.iconText, &iconProgram, &iconId))
        return;
    if (systemType)
        RemoveIconSizes(iconId, dataHome);
    else
        InstallIconSizes(iconProgram, iconId, dataHome);
}

}  // namespace platform::desktop
