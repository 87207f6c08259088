#include "core/directories.h"

#include <cctype>
#include <string>

#include "core/text_rules.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/special_folders.h"
#include "platform/unique_handle.h"

namespace tandrix {

namespace {

// A drive path is answered for its root ("E:/"); a host path for the mount that holds it.
std::string DriveTypeQueryPath(std::string_view directory) {
    if (directory.size() >= 2 && std::isalpha(static_cast<unsigned char>(directory[0])) &&
        directory[1] == ':') {
        return std::string(directory.substr(0, 3));
    }
    return std::string(directory);
}

bool MarkerBesideProgram(std::string_view programDir) {
    const std::string marker = std::string(programDir) + kDataMarkerName;
    // Only its presence counts; its content is never read.
    const platform::UniqueHandle file(
        platform::CreateFileA(marker.c_str(), platform::GENERIC_READ, platform::FILE_SHARE_READ,
                              platform::OPEN_EXISTING, platform::FILE_ATTRIBUTE_NORMAL));
    return file.valid();
}

}  // namespace

void LocateDirectories(ProgramDirectories& app) {
    // The running program's own file, never one found by its name: a file named like the
    // program in the current folder or on PATH is somebody else's.
    char found[kPathText] = {};
    const platform::DWORD length = platform::GetModuleFileNameA(nullptr, found, sizeof found);
    // A path that does not fit is not taken in part: the program then counts as not found.
    if (length == 0 || length >= sizeof found)
        found[0] = '\0';
    app.programDir = std::string_view(found);
    DirectoryPart(app.programDir);
    app.programName = NamePart(found);
    app.dataDir = app.programDir.View();

    const std::string root = DriveTypeQueryPath(app.programDir.View());
    if (platform::GetDriveTypeA(root.c_str()) == platform::DRIVE_REMOVABLE)
        return;
    if (!MarkerBesideProgram(app.programDir.View()))
        return;

    // The application-data folder is created when missing: a fresh account may have none,
    // while the two folders below it are created one level at a time.
    char appData[platform::MAX_SPECIAL_PATH] = {};
    if (!platform::SHGetSpecialFolderPathA(nullptr, appData, platform::CSIDL_APPDATA,
                                           platform::TRUE)) {
        // Without the folder the data stays beside the program rather than under the root.
        return;
    }
    std::string folder = appData;
    folder += kPathSeparator;
    folder += "Orvantek";
    const std::string company = folder;
    folder += kPathSeparator;
    folder += "Tandrix";
    folder += kPathSeparator;
    // A folder too long for its text is not cut into the name of another one.
    if (folder.size() > PathText::kCapacity)
        return;
    // A folder that already exists is no error; the creations are not checked.
    platform::CreateDirectoryA(company.c_str());
    platform::CreateDirectoryA(folder.substr(0, folder.size() - 1).c_str());
    app.dataDir = folder;
}

}  // namespace tandrix
