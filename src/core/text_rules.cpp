/*
 * Splits paths at the separator and does small ASCII, search and decimal conversions. The
 * functions taking char* edit the caller's zero-terminated buffer in place and never lengthen it.
 * Those taking string_view leave their input alone; NamePart and RightChars return views that live
 * only as long as that text.
 */
#include "core/text_rules.h"

#include <cstring>

namespace tandrix {

void DirectoryPart(char* path) {
    char* last = std::strrchr(path, kPathSeparator);
    if (last != nullptr)
        last[1] = '\0';
}

std::string_view NamePart(std::string_view path) {
    const std::size_t last = path.rfind(kPathSeparator);
    if (last == std::string_view::npos)
        return path;
    return path.substr(last + 1);
}

void StripExtension(char* name) {
    char* dot = std::strrchr(name, '.');
    if (dot != nullptr)
        *dot = '\0';
}

std::string_view RightChars(std::string_view text, std::size_t n) {
    if (text.size() <= n)
        return text;
    return text.substr(text.size() - n);
}

void LowerAscii(char* text) {
    for (char* p = text; *p != '\0'; ++p) {
        if (*p >= 'A' && *p <= 'Z')
            *p = static_cast<char>(*p - 'A' + 'a');
    }
}

std::string LowerAscii(std::string_view text) {
    std::string lowered(text);
    LowerAscii(lowered.data());
    return lowered;
}

int FindText(int start, std::string_view text, std::string_view pattern) {
    // Equal lengths also give -1, even for identical texts.
    if (pattern.size() >= text.size())
        return -1;
    // For a 5-byte text and a 2-byte pattern this is 4, the last 1-based start at which the
    // pattern still fits; start 5 gives -2.
    const std::size_t lastStart = text.size() - pattern.size() + 1;
    if (start < 1 || static_cast<std::size_t>(start) > lastStart)
        return -2;
    const std::size_t found = text.find(pattern, static_cast<std::size_t>(start) - 1);
    if (found == std::string_view::npos)
        return 0;
    return static_cast<int>(found) + 1;
}

std::string FormatDecimal(std::uint32_t value) {
    const auto asSigned = static_cast<std::int32_t>(value);
    // The magnitude of the most negative value does not fit a signed word, so work unsigned.
    std::uint32_t magnitude = asSigned < 0 ? 0u - value : value;
    // Ten digits and a sign are the most needed, filled from the end since the lowest digit comes
    // first.
    char digits[12];
    std::size_t at = sizeof digits;
    do {
        digits[--at] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (asSigned < 0)
        digits[--at] = '-';
    return std::string(digits + at, sizeof digits - at);
}

std::int32_t ParseDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && text.front() == '\x02') {
        negative = true;
        text.remove_prefix(1);
    }
    // Unsigned arithmetic wraps like the 32-bit word it stands for, without overflow faults.
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c == '\0')
            break;
        // A byte below '0' wraps around instead of being refused: "1/" gives 10 + (47 - 48) = 9.
        value = value * 10u + (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) - 48u);
    }
    if (negative)
        value = 0u - value;
    return static_cast<std::int32_t>(value);
}

std::string MidText(std::string_view text, std::size_t start, std::size_t count) {
    // substr throws when start is past the end; a count that runs over the end is merely cut.
    if (start >= text.size())
        return std::string();
    return std::string(text.substr(start, count));
}

}  // namespace tandrix
