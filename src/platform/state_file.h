// Files of a private state folder that several processes share: a lock over the folder, and
// reads, appends and rewrites that reach the disk before they answer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform::state_file {

// An exclusive lock on the file at path (made 0600 when missing), held until destruction;
// waits while another process holds it.
class FolderLock {
  public:
    explicit FolderLock(const std::string& path);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool Held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

enum class Read { kOk, kMissing, kFailed };

// The whole file into bytes (a link is not followed).
Read ReadWhole(const std::string& path, std::vector<std::uint8_t>& bytes);

// Adds bytes at the end of the file, made 0600 when missing, and flushes it (and its folder
// when it was made).
bool AppendFlushed(const std::string& path, std::span<const std::uint8_t> bytes);

// Makes the file hold bytes alone, in one step: a new file takes its name.
bool ReplaceFlushed(const std::string& path, std::span<const std::uint8_t> bytes);

// Makes a file that must not exist yet, 0600, holding bytes; false when it exists.
bool CreateFlushed(const std::string& path, std::span<const std::uint8_t> bytes);

// Renames from to to, flushing the folder.
bool MoveAside(const std::string& from, const std::string& to);

}  // namespace platform::state_file
