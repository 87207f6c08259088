/*
 * Finds the system's error text by trying the file operation again: an open for reading, or the
 * creation of a probe file. An empty string means that the try succeeded, and WithReason then uses
 * the caller's fallback.
 */
#include "cli/system_reason.h"

#include "platform/file_ranges.h"
#include "platform/files.h"
#include "platform/unique_handle.h"

namespace tandrix::cli {

std::string ReasonPathCannotBeRead(const std::string& path) {
    const platform::UniqueHandle file(
        platform::CreateFileA(path.c_str(), platform::GENERIC_READ,
                              platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE,
                              platform::OPEN_EXISTING, platform::FILE_ATTRIBUTE_NORMAL));
    return file ? std::string() : platform::LastErrorText();
}

std::string ReasonFolderCannotBeWritten(const std::string& folder) {
    std::string prefix = folder;
    // "out" and "out/" both lead to "out/.tandrix-probe-".
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    prefix += ".tandrix-probe-";
    char name[4096] = {};
    platform::MakeTemporaryName(prefix.c_str(), name, sizeof name);
    // CREATE_NEW fails on a name that exists, so the deletion below removes only a file made here.
    platform::UniqueHandle file(platform::CreateFileA(name, platform::GENERIC_WRITE, 0,
                                                      platform::CREATE_NEW,
                                                      platform::FILE_ATTRIBUTE_OWNER_ONLY));
    if (!file)
        return platform::LastErrorText();
    // Closed first: a file that a handle holds is not deleted.
    file.reset();
    platform::DeleteFileA(name);
    return {};
}

// "Cannot read" with "Permission denied" gives "Cannot read: Permission denied."; otherwise is
// then dropped.
std::string WithReason(const std::string& text, const std::string& reason,
                       const std::string& otherwise) {
    return reason.empty() ? text + otherwise : text + ": " + reason + ".";
}

}  // namespace tandrix::cli
