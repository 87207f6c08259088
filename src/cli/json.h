// JSON output of the subcommands that offer --json.
#pragma once

#include <string>

namespace tandrix::cli {

// A JSON string of text; a file name is bytes, JSON text is UTF-8, so a byte of no UTF-8
// character is given as U+FFFD.
std::string JsonString(const std::string& text);

}  // namespace tandrix::cli
