// The texts and limits of starting a job and loading its input, shared by the window's
// prompts and the command-line program's stderr lines, so both say the same.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/input_loader.h"

namespace tandrix {

// Longest key string a job takes; a longer one is cut, since its bytes are the key.
inline constexpr std::size_t kKeyStringLimit = 289;
inline constexpr std::size_t kDescriptionLimit = 299;

inline constexpr char kOutputExistsText[] = "Output File name already exists.";
inline constexpr char kKeyNameTooLongText[] =
    "The key file's path is too long to be stored in the container. Seal the file without it?";

inline constexpr char kVersionErrorText[] =
    "Tandrix file version error. You need to use the same version of Tandrix that encrypted "
    "the file.";
inline constexpr char kInputEmptyText[] = "The file is empty: there is nothing to EnCrypt.";
inline constexpr char kInputTooLargeText[] =
    "The file is 4 GB or larger, which is too large to EnCrypt.";
// Sealing an input whose container, header included, would reach 4 GiB: loading refuses such
// a container, so it could never be opened.
inline constexpr char kSealTooLargeText[] =
    "The file is too large to EnCrypt in Classic mode: with its header the Tandrix file would "
    "reach 4 GB, too large to DeCrypt. XOR mode can EnCrypt it.";
inline constexpr char kContainerTooLargeText[] =
    "Tandrix file error. The file is 4 GB or larger, which is too large to DeCrypt.";
inline constexpr char kContainerTooShortText[] =
    "Tandrix file error. The file is shorter than its header, so it is damaged or incomplete.";
inline constexpr char kUnusableStoredNameText[] =
    "Tandrix file error. The file name stored in the file is not usable.";

// A path too long for its field: refused, since a cut path would name another file.
std::string PathTooLongText(std::string_view path);

// What the window says of a refused input; empty for an input that was read.
std::string InputRefusalText(const InputOutcome& outcome);

}  // namespace tandrix
