// Basic types of the platform layer. The names follow the system calls the program was
// designed against, so that code above this layer reads like the calls it makes.
#pragma once

#include <cstdint>

namespace platform {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = unsigned int;
using BOOL = int;
using SIZE_T = std::size_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using INT_PTR = std::intptr_t;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// An open file, thread or other kernel object of this layer.
struct KernelObject;
using HANDLE = KernelObject*;
// The value CreateFileA answers on failure (all bits set, as callers compare against it).
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~std::uintptr_t{0});

// A module (the running program). Its value is only compared and passed along.
struct Module;
using HMODULE = Module*;
using HINSTANCE = HMODULE;

// A window or control of the dialog manager (platform/window).
struct Window;
using HWND = Window*;

// 100-nanosecond units since 1 January 1601, low half first.
struct FILETIME {
    DWORD dwLowDateTime = 0;
    DWORD dwHighDateTime = 0;
};

}  // namespace platform
