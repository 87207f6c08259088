#include "platform/link_trust.h"

#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "platform/drives.h"
#include "platform/files_internal.h"

namespace platform {
namespace {

// Symbolic links followed before giving up, as the kernel does.
constexpr int kMaxLinks = 40;

std::string OwnerName(uid_t uid) {
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return found->pw_name;
    return std::to_string(uid);
}

// The kernel's protected_symlinks rule, with a group share counted as a shared folder too.
bool MayFollow(const struct stat& link, const struct stat& folder) {
    const bool shared =
        (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// Puts the parts of path on top of pending, the first part last so that it is taken next. A
// trailing slash names a folder, never a file: it becomes a last part ".".
void PushParts(std::string_view path, std::vector<std::string>& pending) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    if (!path.empty() && path.back() == '/')
        parts.emplace_back(".");
    pending.insert(pending.end(), parts.rbegin(), parts.rend());
}

std::string Joined(const std::string& folder, const std::string& name) {
    std::string joined = folder;
    if (joined != "/")
        joined += '/';
    return joined += name;
}

}  // namespace

WalkedPath WalkWrittenPath(const std::string& path) {
    WalkedPath walked;
    if (path.empty())
        return walked;
    std::vector<std::string> pending;
    PushParts(path, pending);
    if (path[0] != '/') {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd) == nullptr)
            return walked;
        PushParts(cwd, pending);
    }
    // Always a real folder, free of links.
    std::string folder = "/";
    int links = 0;
    while (!pending.empty()) {
        const std::string part = std::move(pending.back());
        pending.pop_back();
        const bool last = pending.empty();
        if (part == "." || part == "..") {
            if (last)
                return walked;
            if (part == ".." && folder != "/")
                folder = FolderOfHostPath(folder);
            continue;
        }
        const std::string here = Joined(folder, part);
        struct stat info {};
        if (::lstat(here.c_str(), &info) != 0) {
            // Only the last part may be missing: it is the file to be made.
            if (last && errno == ENOENT)
                walked.file = here;
            return walked;
        }
        if (S_ISLNK(info.st_mode)) {
            struct stat folderInfo {};
            if (::stat(folder.c_str(), &folderInfo) != 0)
                return walked;
            if (!MayFollow(info, folderInfo)) {
                walked.refused = RefusedLink{here, OwnerName(info.st_uid)};
                return walked;
            }
            char target[PATH_MAX];
            const ssize_t length = ::readlink(here.c_str(), target, sizeof target - 1);
            if (length <= 0 || ++links > kMaxLinks)
                return walked;
            const std::string_view to(target, static_cast<std::size_t>(length));
            if (to[0] == '/')
                folder.erase(1);  // every folder starts at the root
            PushParts(to, pending);
            continue;
        }
        if (last) {
            walked.file = here;
            return walked;
        }
        if (!S_ISDIR(info.st_mode))
            return walked;
        folder = here;
    }
    return walked;
}

std::optional<RefusedLink> FindRefusedLink(const char* path) {
    if (path == nullptr || path[0] == '\0')
        return std::nullopt;
    return WalkWrittenPath(ResolvePath(path)).refused;
}

}  // namespace platform
