// An open file of this layer: read and written through spans, sized and positioned in 64 bits,
// every failure answered with the system's reason. The file calls of files.h and
// file_ranges.h are made of these, so the fault switch (fault_injection.h) and the change
// recorder (file_log.h) see both kinds of caller alike.
//
// Paths are host paths; one that starts with a drive letter and a colon is resolved through
// the drive table (drives.h). kExclusive sharing is a lock that every other open file, in
// this process or another, runs into (see docs/platform.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/system_error.h"

namespace platform {

// kQuery neither reads nor writes: for the size, the kind, the times and the lock.
enum class FileAccess { kQuery, kRead, kWrite, kReadWrite };
// What other opens of the file may do meanwhile: kExclusive keeps every other open out, the
// others admit opens that share too.
enum class FileSharing { kExclusive, kRead, kWrite, kReadWrite };
enum class FileDisposition {
    kCreateNew,         // fails when the file exists
    kCreateAlways,      // creates, or empties the file there
    kOpenExisting,      // fails when it is missing
    kOpenAlways,        // opens, or creates
    kTruncateExisting,  // empties the file there; fails when it is missing
};
// The permissions of a file that an open creates.
enum class NewFileMode {
    kOrdinary,   // what the umask leaves of read and write for all
    kReadOnly,   // no write permission; the open that creates it may still write
    kOwnerOnly,  // read and write by the owner only, for key material
    kOwnerReadOnly,
};
enum class FileKind { kUnknown, kRegular, kDevice, kPipe };

// A point in time, as the file system keeps it.
struct FileTime {
    std::int64_t seconds = 0;  // since 1970-01-01 UTC
    std::int64_t nanoseconds = 0;

    friend bool operator==(const FileTime&, const FileTime&) = default;
};
struct FileTimes {
    FileTime created;  // the last write where the file system keeps no birth time
    FileTime accessed;
    FileTime written;
};

// How many bytes a read or write moved, and why it stopped short when it failed. A read
// answers fewer bytes and no error only at the end of the file; a write that failed part way
// answers the bytes that it wrote.
struct Transfer {
    std::size_t bytes = 0;
    SystemError error;

    bool ok() const { return !error.failed(); }
};

class File {
  public:
    struct Opened;

    // No file: every call fails with EBADF.
    File() = default;
    // Takes over an open descriptor of the platform's own (a replacement, a lock file).
    File(int descriptor, bool canRead, bool canWrite)
        : fd_(descriptor), canRead_(canRead), canWrite_(canWrite) {}
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    ~File();

    // Only files and devices open: a path that names a folder, a pipe or a socket fails
    // (EISDIR, or EINVAL). Its lock is taken before a file is emptied, so a file that another
    // open holds is never emptied.
    static Opened Open(std::string_view path, FileAccess access, FileSharing sharing,
                       FileDisposition disposition, NewFileMode mode = NewFileMode::kOrdinary);
    // An existing file opened to be read; kExclusive keeps writers and other readers out while
    // it is measured and read.
    static Opened OpenToRead(std::string_view path, FileSharing sharing = FileSharing::kExclusive);

    bool IsOpen() const { return fd_ >= 0; }
    explicit operator bool() const { return IsOpen(); }
    bool CanRead() const { return canRead_; }
    bool CanWrite() const { return canWrite_; }

    // From the position, which moves past what was read or written.
    Transfer Read(std::span<std::byte> into);
    Transfer Write(std::span<const std::byte> bytes);
    // At offset; the position stays.
    Transfer ReadAt(std::uint64_t offset, std::span<std::byte> into);
    Transfer WriteAt(std::uint64_t offset, std::span<const std::byte> bytes);

    Result<std::uint64_t> Size() const;
    Result<std::uint64_t> Position() const;
    // A position past the end is allowed; a write there leaves a hole before it.
    SystemError SeekTo(std::uint64_t position);
    // Cuts or extends the file at the position.
    SystemError EndHere();
    // The data and the size on the disk.
    SystemError Flush();
    FileKind Kind() const;
    Result<FileTimes> Times() const;
    // A null time stays as it is. A creation time cannot be set on Linux.
    SystemError SetTimes(const FileTime* accessed, const FileTime* written);

    // Closes the file; a failure here may mean written data never reached the disk.
    SystemError Close();
    // The descriptor, for the platform's calls that have no method here; -1 when closed.
    int Descriptor() const { return fd_; }

  private:
    int fd_ = -1;
    bool canRead_ = false;
    bool canWrite_ = false;
};

struct File::Opened {
    File file;
    SystemError error;

    bool ok() const { return !error.failed(); }
};

// The bytes at data, for the reads and writes of a File.
inline std::span<std::byte> BytesOf(void* data, std::size_t size) {
    return {static_cast<std::byte*>(data), size};
}
inline std::span<const std::byte> BytesOf(const void* data, std::size_t size) {
    return {static_cast<const std::byte*>(data), size};
}

}  // namespace platform
