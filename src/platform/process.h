// Process services: command line, module, search, clock, memory, threads, exit.
#pragma once

#include "platform/types.h"

namespace platform {

// Called once by main() before anything asks for the command line or the module.
void InitialiseProcess(int argc, char** argv);

// argv joined by single blanks; an argument that is empty or holds a blank or tab is put
// between double quotes.
const char* GetCommandLineA();
// Element n of argv exactly as main received it (0 is the program as started), or null past
// the last. Linux hands the program its arguments already separated, so nothing is split or
// joined again.
const char* GetProcessArgument(int n);
HMODULE GetModuleHandleA(const char* moduleName);
// The full path of the running program's file (/proc/self/exe, links resolved) and a
// terminator into buffer; answers its length. A buffer too small gets nothing and the size
// needed (terminator included) is answered; 0 when the path cannot be read. Only the
// program's own module (null) is known.
DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD bufferLength);
// Looks for fileName in the folder of the running program first, then the current folder,
// then PATH. Writes the full path into buffer and answers its length, or 0 when not found
// (buffer untouched), or the needed size when the buffer is too small.
DWORD SearchPathA(const char* path, const char* fileName, const char* extension, DWORD bufferLength,
                  char* buffer, char** filePart);
// Milliseconds since an arbitrary start, wrapping at 2^32.
DWORD GetTickCount();

// Writes the current folder and a terminator into buffer and answers its length; 0 on
// failure, or the size needed (terminator included) when the buffer is too small.
DWORD GetCurrentDirectoryA(DWORD bufferLength, char* buffer);

inline constexpr UINT GMEM_FIXED = 0x0;
inline constexpr UINT GMEM_ZEROINIT = 0x40;
using HGLOBAL = void*;
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
HGLOBAL GlobalFree(HGLOBAL block);

using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);
// Starts a thread; the handle may be closed at once, the thread goes on.
HANDLE CreateThread(LPTHREAD_START_ROUTINE start, void* parameter, DWORD* threadId);
inline constexpr DWORD INFINITE = 0xFFFFFFFFu;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
DWORD WaitForSingleObject(HANDLE thread, DWORD milliseconds);
// Closes a thread's handle as it closes a file's (also declared in files.h).
BOOL CloseHandle(HANDLE object);

[[noreturn]] void ExitProcess(UINT exitCode);

}  // namespace platform
