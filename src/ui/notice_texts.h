// The texts of the notices and questions of ours, beyond those the program's own design
// gives. Each fits the prompt's message area (210 x 34 dialog units) in the small font: it
// says first what is wrong, and a long path in it is shortened in its middle on the screen.
// Where no window can show a notice (a run without a display writes it to stderr), the path
// is written whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tandrix {

inline constexpr char kUnusableNameText[] =
    "Tandrix file error. The file name stored in the file is not usable.";
inline constexpr char kTooShortText[] =
    "Tandrix file error. The file is shorter than its header, so it is damaged or incomplete.";
inline constexpr char kContainerTooLargeText[] =
    "Tandrix file error. The file is 4 GB or larger, which is too large to DeCrypt.";
inline constexpr char kKeyNameTooLongText[] =
    "The key file's path is too long to be stored in the container. Seal the file without it?";
inline constexpr char kKeyFileExistsText[] =
    "KeyFile.txt already exists in the output folder. Replace it?";
inline constexpr char kKeyNoMemoryText[] =
    "Cannot create Keyfile. There is not enough memory for a key of this size. Try closing a "
    "few programs and try again.";
inline constexpr char kKeyNoRandomText[] =
    "Cannot create Keyfile. The Crypto routine did not deliver random data.";
inline constexpr char kKeyStoreCannotReadText[] =
    "The KeyStore could not be read. Nothing was taken from it.";
inline constexpr char kKeyStoreCannotWriteText[] =
    "The KeyStore could not be written. Nothing was taken from it.";

// At most this many characters of a path are shown; a longer one keeps its start and its
// end around "...".
inline constexpr std::size_t kShownPathLength = 60;

// The path as shown: whole when it is short enough, else cut in its middle (between
// characters, never inside one).
std::string ShortenedPath(std::string_view path);

// A notice with a path in it: the text shown in a prompt and the one written out.
struct PathNotice {
    std::string shown;
    std::string written;
    // The one for here: shown when a window can be shown, else written.
    const std::string& ForHere() const;
};

// A path too long for its field (599 characters).
PathNotice PathTooLongNotice(std::string_view path);
// A key file that could not be written.
PathNotice KeyFileNotWrittenNotice(std::string_view path);
// A key file written from the KeyStore that could not be removed again.
PathNotice KeyFileNotRemovedNotice(std::string_view path);
// Argument n of the command line is longer than its field.
std::string ArgumentTooLongNotice(int n);

}  // namespace tandrix
