// File services beyond the original platform's 32-bit calls, for files of any size that are
// changed in place: 64-bit sizes and positions, data and hole ranges of sparse files, removing
// a file's front without copying, a lock file waited for a bounded time, and flushing a
// folder. A port would use GetFileSizeEx, overlapped offsets, FSCTL_QUERY_ALLOCATED_RANGES,
// LockFileEx with a retry loop and FlushFileBuffers on a folder handle (see docs/platform.md).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/system_error.h"
#include "platform/types.h"

namespace platform {

// The calls on files; each handle call below is made of the one of its name.

// Copies length bytes from source at sourceAt to target at targetAt inside the kernel, *copied
// saying how many were; an error when not all were (also where the kernel cannot copy between
// the two files: the caller copies the rest itself). One Write for the fault switch.
SystemError CopyFileRange(File& source, std::uint64_t sourceAt, File& target,
                          std::uint64_t targetAt, std::uint64_t length, std::uint64_t* copied);
SystemError CopyFileMode(const File& source, File& target);
SystemError SetFileSize(File& file, std::uint64_t size);
// EOPNOTSUPP (or EINVAL) where the file system cannot, the file unchanged.
SystemError CollapseFileFront(File& file, std::uint64_t length);
// 0 where the file system cannot collapse ranges.
std::uint32_t CollapseBlockOf(const File& file);
SystemError ZeroFileRange(File& file, std::uint64_t offset, std::uint64_t length);
struct DataRun {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};
Result<DataRun> NextFileData(const File& file, std::uint64_t offset);
Result<bool> FileHasHoles(const File& file);
// The lock file at path (created 0600), its exclusive lock taken within wait; *busy when the
// wait ran out on another holder.
File::Opened OpenLockFile(std::string_view path, std::chrono::milliseconds wait, bool* busy);

// The handle calls.

// The file's size; FALSE for a handle that is no open file.
BOOL GetFileSizeEx(HANDLE file, std::uint64_t* size);

// Read and write at a position without moving the file pointer. They count as ReadFile and
// WriteFile for the fault switch; a read past the end answers fewer bytes and success.
BOOL ReadFileAt(HANDLE file, std::uint64_t offset, void* buffer, DWORD toRead, DWORD* read);
BOOL WriteFileAt(HANDLE file, std::uint64_t offset, const void* buffer, DWORD toWrite,
                 DWORD* written);

// Copies length bytes from source at sourceAt to target at targetAt inside the kernel
// (copy_file_range), without a buffer of the caller's. Counts as one WriteFile for the fault
// switch and honours its byte limit. FALSE when not all of them were copied, *copied saying
// how many were: also where the kernel cannot copy between the two files, so the caller copies
// the rest itself.
BOOL CopyFileRangeEx(HANDLE source, std::uint64_t sourceAt, HANDLE target, std::uint64_t targetAt,
                     std::uint64_t length, std::uint64_t* copied);

// Gives target the permission bits of source, so that a file that takes the other's name keeps
// what its owner allowed.
BOOL CopyFileMode(HANDLE source, HANDLE target);

// Makes the file size bytes long: longer with a hole that reads as zeros, or cut.
BOOL SetFileSizeEx(HANDLE file, std::uint64_t size);

// Removes the first length bytes of the file, the rest moving to its start, without copying
// them. FALSE, and the file unchanged, where the file system cannot (it needs length to be a
// multiple of its block size and shorter than the file), so the caller copies instead.
BOOL CollapseFileFront(HANDLE file, std::uint64_t length);

// The block in which CollapseFileFront removes a file's front, in *block; FALSE (and 0) where
// the file system cannot collapse ranges (tmpfs, vfat, btrfs), or tests switched it off. A
// collapse may still fail where the answer is TRUE (ext4 files without extents).
BOOL CollapseBlockOf(HANDLE file, DWORD* block);

// The size above which a key store's cut is rounded to the file system's block: normal, or in a
// test build the size that the TANDRIX_TEST_ROUNDED_CUT_ABOVE switch gives, so that tests walk
// that cut on small stores.
std::uint64_t RoundedCutAbove(std::uint64_t normal);

// Whether the last failed call of this thread failed for want of space (a full file system, a
// quota), so that the caller may try a way that needs less.
bool LastErrorWasNoSpace();

// Makes length bytes from offset read as zeros, freeing their space, the size unchanged.
// FALSE where the file system cannot; the caller then writes zeros.
BOOL ZeroFileRange(HANDLE file, std::uint64_t offset, std::uint64_t length);

// The first run of data at or after offset: [*dataStart, *dataEnd). Both are the file's size
// when only a hole (or nothing) follows. A file system that keeps no holes answers one run to
// the end.
BOOL NextFileData(HANDLE file, std::uint64_t offset, std::uint64_t* dataStart,
                  std::uint64_t* dataEnd);

// Whether the file has a hole anywhere, one at its end too: parts never written, which read as
// zeros. A file system that keeps no holes answers FALSE in *holes. FALSE for a handle that is
// no open file.
BOOL FileHasHoles(HANDLE file, BOOL* holes);

// Opens (or creates, mode 0600) the lock file at path and takes its exclusive lock, waiting at
// most waitMilliseconds for another holder, in this process or another, to let it go. The lock
// goes with the handle. INVALID_HANDLE_VALUE when the file cannot be opened, or when the wait
// ran out: then *busy is TRUE.
HANDLE CreateLockFile(const char* path, DWORD waitMilliseconds, BOOL* busy);

// The system's reason why the last failed call of this thread failed, in its words
// ("Permission denied"). A port would use GetLastError and FormatMessage.
std::string LastErrorText();

// Flushes the folder that holds path, so that a file created, renamed or removed there
// survives a power failure.
BOOL FlushFolderOfFile(const char* path);

// A name for a new file that no other call of any process has been given: prefix, then random
// letters and digits, then ".tmp". The file is not created.
void MakeTemporaryName(const char* prefix, char* name, DWORD size);

}  // namespace platform
