/*
 * Makes outside text printable on a terminal by walking it one UTF-8 character at a time.
 * ShownText asks for the length at each position; 0 means the byte is escaped alone, otherwise the
 * decoded code point decides between an escape and a verbatim copy. Decoding does no checking of
 * its own, so its length must come from Utf8CharacterLength.
 */
#include "core/shown_text.h"

#include <cstdio>

namespace tandrix {

namespace {

unsigned char ByteAt(std::string_view text, std::size_t at) {
    return static_cast<unsigned char>(text[at]);
}

void AppendEscape(std::string& shown, const char* format, unsigned value) {
    char escaped[16];
    std::snprintf(escaped, sizeof escaped, format, value);
    shown += escaped;
}

}  // namespace

std::size_t Utf8CharacterLength(std::string_view text, std::size_t at) {
    if (at >= text.size())
        return 0;
    const unsigned char lead = ByteAt(text, at);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;  // the range of the byte after the lead
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    // The size test stands first because it keeps the read of the second byte inside the text; a
    // character cut off at the end gives 0.
    if (at + length > text.size() || ByteAt(text, at + 1) < low || ByteAt(text, at + 1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (ByteAt(text, at + i) < 0x80 || ByteAt(text, at + i) > 0xBF)
            return 0;
    }
    return length;
}

char32_t Utf8CodePoint(std::string_view text, std::size_t at, std::size_t length) {
    // Indexed by length to drop the lead byte's marker bits: E2 82 AC starts as 0x2, becomes 0x82,
    // then 0x20AC.
    static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t point = ByteAt(text, at) & kLeadBits[length];
    for (std::size_t i = 1; i < length; ++i) point = point << 6 | (ByteAt(text, at + i) & 0x3Fu);
    return point;
}

bool CouldSteerATerminal(char32_t codePoint) {
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F) ||
           (codePoint >= 0x202A && codePoint <= 0x202E) ||
           (codePoint >= 0x2066 && codePoint <= 0x2069);
}

std::string ShownText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8CharacterLength(text, at);
        if (length == 0) {
            AppendEscape(shown, "\\x%02x", ByteAt(text, at));
            ++at;
            continue;
        }
        const char32_t point = Utf8CodePoint(text, at, length);
        // Doubling keeps a literal backslash apart from one that starts an escape.
        if (point == '\\') {
            shown += "\\\\";
        } else if (CouldSteerATerminal(point)) {
            AppendEscape(shown, point < 0x80 ? "\\x%02x" : "\\u%04x", static_cast<unsigned>(point));
        } else {
            shown.append(text.substr(at, length));
        }
        at += length;
    }
    return shown;
}

}  // namespace tandrix
