/*
 * Turns text of any bytes into one quoted JSON string, walking it a UTF-8 character at a time and
 * copying, escaping or replacing each.
 */
#include "cli/json.h"

#include <cstdio>

#include "core/shown_text.h"

namespace tandrix::cli {

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const std::size_t length = Utf8CharacterLength(text, i);
        if (length == 0) {
            out += "\\ufffd";
            // Only the one bad byte is skipped, so a valid character right after it is still
            // found.
            ++i;
            continue;
        }
        const char32_t point = Utf8CodePoint(text, i, length);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (CouldSteerATerminal(point)) {
            char escaped[16];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(point));
            out += escaped;
        } else {
            out.append(text, i, length);
        }
        i += length;
    }
    return out + "\"";
}

}  // namespace tandrix::cli
