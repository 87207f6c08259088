// File services: open, read, write, seek, size, times, attributes, folders.
//
// Paths are host paths; a path that starts with a drive letter and a colon is resolved
// through the drive table (drives.h). Share mode 0 is an exclusive lock that every other
// handle, in this process or another, runs into (see docs/platform.md).
#pragma once

#include "platform/file.h"
#include "platform/types.h"

namespace platform {

// Access rights.
inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;

// Share modes.
inline constexpr DWORD FILE_SHARE_READ = 0x1;
inline constexpr DWORD FILE_SHARE_WRITE = 0x2;

// Dispositions.
inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;

// Attributes.
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
// Not an attribute of the original platform: a file created with it may be read and written
// by its owner only, for key material. A port would give the file an owner-only access list.
inline constexpr DWORD FILE_ATTRIBUTE_OWNER_ONLY = 0x00100000;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

// Seek origins.
inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;
inline constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
// What GetFileSize answers for a handle it cannot measure.
inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

// What GetFileType answers. FILE_TYPE_DISK is a regular file only; a device of either kind
// is FILE_TYPE_CHAR, since its size says nothing of how many bytes it delivers.
inline constexpr DWORD FILE_TYPE_UNKNOWN = 0;
inline constexpr DWORD FILE_TYPE_DISK = 1;
inline constexpr DWORD FILE_TYPE_CHAR = 2;
inline constexpr DWORD FILE_TYPE_PIPE = 3;

// MoveFileExA flags.
inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
// The rename is on the disk when the call returns (the folder is flushed too).
inline constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

HANDLE CreateFileA(const char* path, DWORD access, DWORD shareMode, DWORD disposition,
                   DWORD attributes);
BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written);
// distanceHigh may be null (a 32-bit signed distance). Answers the new position's low half,
// or INVALID_SET_FILE_POINTER.
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);
BOOL SetEndOfFile(HANDLE file);
// Answers the low 32 bits of the size; the high half goes to *sizeHigh when it is not null.
DWORD GetFileSize(HANDLE file, DWORD* sizeHigh);
// FILE_TYPE_UNKNOWN for a handle that is no open file.
DWORD GetFileType(HANDLE file);
BOOL GetFileTime(HANDLE file, FILETIME* created, FILETIME* accessed, FILETIME* written);
// A null time is left as it is.
BOOL SetFileTime(HANDLE file, const FILETIME* created, const FILETIME* accessed,
                 const FILETIME* written);
BOOL FlushFileBuffers(HANDLE file);
// The File behind a handle, for callers that hold a handle (a replacement) and use the File
// calls on it; valid while the handle is open. A closed File, whose calls fail, for a handle
// that is no open file.
File& FileOfHandle(HANDLE file);
// A time of the file system as the handle calls answer it.
FILETIME ToFileTime(const FileTime& time);

DWORD GetFileAttributesA(const char* path);
// Creates one folder level; fails when it exists or its parent is missing.
BOOL CreateDirectoryA(const char* path);
BOOL DeleteFileA(const char* path);
BOOL MoveFileExA(const char* from, const char* to, DWORD flags);
BOOL CloseHandle(HANDLE object);

// Whether two paths name the same existing file (same device and inode). Not a call of the
// original platform; a port would compare volume serial and file index.
BOOL IsSameFile(const char* pathA, const char* pathB);

}  // namespace platform
