/*
 * Gives tests disposable folders, whole-file reads and writes, and comparisons of folder trees.
 * TempFolder owns its folder from constructor to destructor. TakeSnapshot turns a tree into a
 * sorted map by way of ReadBytes, and SnapshotDifferences compares two such maps, so a test takes
 * one before and one after the step it checks. Most lookups treat a missing file or folder as
 * empty, whereas a failed write or a folder that cannot be created is reported.
 */
#include "support/files.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/file_ranges.h"
#include "platform/files.h"
#include "platform/unique_handle.h"

namespace tandrix::test {

std::uint32_t CollapseBlockIn(const std::string& folder) {
    const std::string probe = folder + "/.collapse-probe";
    // 131072 bytes are written, so a block smaller than that leaves data behind the cut.
    WriteBytes(probe, std::string(1u << 17, 'p'));
    platform::UniqueHandle file(
        platform::CreateFileA(probe.c_str(), platform::GENERIC_READ | platform::GENERIC_WRITE, 0,
                              platform::OPEN_EXISTING, 0));
    platform::DWORD block = 0;
    // The steps stop at the first failure, and block counts only when the trial cut itself
    // succeeded.
    const bool collapses = file && platform::CollapseBlockOf(file.get(), &block) &&
                           platform::CollapseFileFront(file.get(), block);
    file.reset();
    std::filesystem::remove(probe);
    return collapses ? block : 0;
}

TempFolder::TempFolder(std::string_view label) {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the X characters in place, so pattern
    // holds the real folder name afterwards.
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/tandrix-" + std::string(label) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // With an error code remove_all reports failure there instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> NamesBesides(const std::vector<std::string>& folders,
                                      const std::vector<std::string>& expected) {
    std::vector<std::string> found;
    for (const std::string& folder : folders) {
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error))
            continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            // Only the bare name is compared, one level deep. A leftover present in two folders is
            // listed twice.
            if (std::find(expected.begin(), expected.end(), name) == expected.end())
                found.push_back(name);
        }
    }
    return found;
}

void WriteBytes(const std::string& path, std::string_view bytes) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code ignored;
    if (!parent.empty())
        std::filesystem::create_directories(parent, ignored);
    // A parent folder that could not be made shows up here as a failed open, which the check below
    // reports. ASSERT_TRUE returns from this function alone; the caller carries on.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

std::string ReadBytes(const std::string& path) {
    // Reading runs to the end of the stream rather than by file size, which also suits /proc
    // files, whose reported size is 0.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

Snapshot TakeSnapshot(const std::string& folder) {
    Snapshot snapshot;
    std::error_code ignored;
    // A folder that cannot be opened gives the end iterator at once, hence an empty snapshot.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Lexically: relative() would follow a link and name what it points to.
        const std::string name = it->path().lexically_relative(folder).string();
        // Links are tested first because is_directory follows them and would record a link to a
        // folder as "/".
        if (it->is_symlink(ignored))
            snapshot[name] = "-> " + std::filesystem::read_symlink(it->path(), ignored).string();
        else
            snapshot[name] = it->is_directory() ? "/" : ReadBytes(it->path().string());
    }
    return snapshot;
}

std::string SnapshotDifferences(const Snapshot& want, const Snapshot& got) {
    std::string out;
    // Missing and changed names come first in map order, then the new ones. With want {a, b} and
    // got {b, c}, b's bytes differing, the result is " missing:a changed:b new:c".
    for (const auto& [name, bytes] : want) {
        const auto it = got.find(name);
        if (it == got.end())
            out += " missing:" + name;
        else if (it->second != bytes)
            out += " changed:" + name;
    }
    for (const auto& [name, bytes] : got)
        if (want.count(name) == 0)
            out += " new:" + name;
    return out;
}

}  // namespace tandrix::test
