// Text from outside (a file's name, a container's description, a key path) as a terminal is
// shown it, so that it can neither break a line, command the terminal nor reorder what is
// shown around it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tandrix {

// The length of the UTF-8 character that starts at text[at], or 0 when none does (a
// continuation byte, an overlong form, a surrogate, a cut sequence, a byte of no UTF-8).
std::size_t Utf8CharacterLength(std::string_view text, std::size_t at);

// The code point of the valid UTF-8 character of length bytes (Utf8CharacterLength) at
// text[at].
char32_t Utf8CodePoint(std::string_view text, std::size_t at, std::size_t length);

// Whether a terminal acts on the code point instead of showing it: the C0 controls (the tab
// among them), DEL, the C1 controls, and the bidirectional embeddings, overrides and isolates
// (U+202A to U+202E, U+2066 to U+2069), which turn the text shown after them around.
bool CouldSteerATerminal(char32_t codePoint);

// text with every byte of no UTF-8 character and the controls below U+0080 as \xHH, the
// other code points a terminal acts on as \uHHHH, and a backslash as \\, so that what is
// shown reads back as one text; every other character, UTF-8 letters of any script, stays as
// it is.
std::string ShownText(std::string_view text);

}  // namespace tandrix
