// The small text and path rules every part uses to split and join paths. Paths split and
// join on the host separator, '/'; the rule names are kept from the program's design.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text.h"

namespace tandrix {

inline constexpr char kPathSeparator = '/';

// Keeps everything up to and including the last separator; a text without one is unchanged.
void DirectoryPart(char* path);
template <std::size_t N>
void DirectoryPart(Text<N>& path) {
    DirectoryPart(path.Buffer());
}

// The text after the last separator; a text without one is its own name part.
std::string_view NamePart(std::string_view path);

// Removes the last '.' and everything after it; a text without '.' is unchanged.
void StripExtension(char* name);
template <std::size_t N>
void StripExtension(Text<N>& name) {
    StripExtension(name.Buffer());
}

// Appends the separator unless the text ends with one; an empty text becomes "/".
// False (and the text unchanged) when there is no room for it.
// On Linux the separator, and so what this appends, is "/", whatever the name says.
template <std::size_t N>
bool EnsureTrailingBackslash(Text<N>& path) {
    const std::string_view view = path.View();
    if (!view.empty() && view.back() == kPathSeparator)
        return true;
    if (view.size() >= Text<N>::kCapacity)
        return false;
    return path.Append(std::string_view(&kPathSeparator, 1));
}

// The last n characters, or the whole text when it is shorter.
std::string_view RightChars(std::string_view text, std::size_t n);

// "A" to "Z" become "a" to "z"; every other byte stays.
void LowerAscii(char* text);
template <std::size_t N>
void LowerAscii(Text<N>& text) {
    LowerAscii(text.Buffer());
}
std::string LowerAscii(std::string_view text);

// 1-based position of pattern in text at or after start; 0 when absent; -1 when pattern
// is not shorter than text; -2 when start is below 1 or past the last possible position.
int FindText(int start, std::string_view text, std::string_view pattern);

// Decimal digits; a leading '-' when the value, read as signed 32-bit, is negative.
std::string FormatDecimal(std::uint32_t value);

// value * 10 + (byte - 48) for every byte, unvalidated; a first byte 2 makes it negative.
std::int32_t ParseDecimal(std::string_view text);

// count bytes from 0-based index start (the caller keeps them inside the text).
std::string MidText(std::string_view text, std::size_t start, std::size_t count);

}  // namespace tandrix
