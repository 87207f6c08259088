// The command line's arguments: each as the process was given it, and the tokenizer for a
// command line that arrives as one text.
#pragma once

#include <string>
#include <string_view>

#include "core/key_selection.h"

namespace tandrix {

// GetArgument status codes.
inline constexpr int kArgumentPresent = 1;    // exists and is not empty
inline constexpr int kArgumentMissing = 2;    // no argument with this number; out is empty
inline constexpr int kArgumentOddQuotes = 3;  // odd number of double quotes; out untouched
inline constexpr int kArgumentEmpty = 4;      // exists but is empty; out is empty
// The argument does not fit the 600-byte text; out is empty. It is refused rather than cut,
// since a cut path names another file. Every caller treats it like any status but 1.
inline constexpr int kArgumentTooLong = 5;

// Argument n of the process (0 is the program as started) into out: argv[n] exactly as it
// was given, since a file name may hold quotes, tabs and blanks. Never answers 3.
int GetArgument(int n, PathText& out);
// The tokenizer over a command-line text, with the quote and blank rules of a command line
// that arrives as one text.
int GetArgumentOf(std::string_view commandLine, int n, PathText& out);

// A path given on the command line, which is relative to the folder the program was started
// in, made absolute from that folder; an absolute path, a drive path and an empty text stay
// as they are, and so does every path when the folder cannot be read.
std::string FromStartingFolder(const std::string& given);

}  // namespace tandrix
