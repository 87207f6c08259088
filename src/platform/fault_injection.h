// A test switch that makes platform calls fail as real faults would: the Nth read, write,
// file creation, rename, allocation or flush from now, or every write once a number of bytes has
// been written. Process-wide and thread-safe; off until armed, and Reset() turns it off.
// Defined in test builds only (platform/testing/, see platform/test_hooks.h): the program's
// file calls ask a switch that is always off and takes no lock.
//
// A failing call does nothing to the file system and answers as a real failure does:
// CreateFileA INVALID_HANDLE_VALUE, ReadFile/WriteFile/MoveFileExA/FlushFileBuffers FALSE,
// GlobalAlloc null.
#pragma once

#include <cstdint>
#include <string>

namespace platform::faults {

enum class Operation {
    Read,    // ReadFile
    Write,   // WriteFile
    Create,  // CreateFileA, any access and disposition
    Rename,  // MoveFileExA
    Alloc,   // GlobalAlloc
    Flush,   // FlushFileBuffers, FlushFolderOfFile: the data stays in the cache, not on the disk
};

// The nth call of op from now fails (1 = the next call); the calls before and after it
// succeed. A second FailNth for the same op replaces the first.
void FailNth(Operation op, int n);

// Writes succeed until this many bytes have been written in total from now; the write that
// crosses the limit writes only the bytes up to it, reports them in *written and fails, and
// every later write fails without writing (a full disk).
void FailWriteAfterBytes(std::uint64_t bytes);

// Every look at what stands at a path that begins with prefix (GuardOf of file_guard.h,
// GetFileAttributesA) fails
// with the error number error (EIO, EACCES) until Reset(), as on a medium that fails to read
// or a folder that may not be searched.
void FailLooksUnder(const std::string& prefix, int error);

// Every CreateFileA that would make a new file at path fails with the error number error
// (ENOSPC) until Reset(), as a file system without room for one more file there would fail it.
void FailNewFileAt(const std::string& path, int error);

// How many calls of op were made since the last Reset() (failed and injected ones too), so
// a test can run an operation once, count its steps, then fail each step in turn.
std::uint64_t Calls(Operation op);

// The nth platform file call from now (any call of files.h, file_ranges.h or
// replace_file.h that touches a file) ends the process with SIGKILL before it does anything,
// as a crash at that point would. 0 turns it off.
void EndProcessAtFileCall(std::uint64_t n);

// The nth platform file call from now fails before it does anything, with the error number
// error (EIO, ENOSPC) in errno, as a failing medium or a full disk would fail it: a call that
// answers a handle answers INVALID_HANDLE_VALUE, the others FALSE (GuardOf: cannot look). The
// calls before and after it succeed. 0 turns it off.
void FailFileCall(std::uint64_t n, int error);

// How many platform file calls were made since the last Reset().
std::uint64_t FileCalls();

// Turns every armed fault off and sets the call counts to 0.
void Reset();

}  // namespace platform::faults
