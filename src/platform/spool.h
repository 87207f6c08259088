// A pipe's bytes held where a reader that must know their length first can find them, and a
// private folder for what a command writes to standard output. Not calls of the original
// platform, whose program never read a pipe.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The folder temporary files go to: $TMPDIR when it is set, else /tmp.
std::string TemporaryFolder();

// A folder of the user's own (mode 0700) in TemporaryFolder(), made by the first Make; when
// this goes, the files in it go and then the folder.
class PrivateFolder {
  public:
    PrivateFolder() = default;
    // Whether the folder is there (made now or before).
    bool Make();
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

enum class SpoolResult { kSpooled, kTooLarge, kCannotRead, kCannotWrite };

// An unnamed file (mode 0600, linked into no folder) in TemporaryFolder(), open while this
// lives, and the name at which a link to it may be opened as any file.
class Spool {
  public:
    Spool() = default;
    ~Spool();
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;
    // Copies what the pipe or FIFO at path (standard input when null) delivers, to its end,
    // into the spool. kTooLarge once more than limit bytes came; the reason of a failure is
    // the system's words.
    SpoolResult Fill(const char* path, std::uint64_t limit);
    // Makes a symbolic link at linkPath that opens the spool; false when it cannot.
    bool LinkAt(const std::string& linkPath) const;
    std::uint64_t size() const { return size_; }
    const std::string& reason() const { return reason_; }

  private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::string reason_;
};

// Whether path names a FIFO (after its links).
bool IsPipe(const char* path);

// Writes the whole file at path to standard output; false, with the system's words in
// reason, when it cannot be read or written.
bool CopyToStandardOutput(const std::string& path, std::string& reason);

}  // namespace platform
