// JSON output of the subcommands that offer --json.
#pragma once

#include <string>

namespace tandrix::cli {

// A JSON string of text. A file name is bytes, JSON text is UTF-8, so a byte of no UTF-8
// character is given as U+FFFD; what could steer a terminal (controls, DEL, C1 controls,
// the bidirectional controls) is given as its escape, which means the same to a reader.
std::string JsonString(const std::string& text);

}  // namespace tandrix::cli
