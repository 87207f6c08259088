/*
 * Turns the text of the kernel's mount table into entries. ReadMountTable fetches the text whole,
 * and ParseMountTable cuts it into lines, splits these at blanks and only then decodes the
 * escapes. That order matters: a decoded path may itself hold blanks, which would shift the fields
 * after it.
 */
#include "platform/mount_table.h"

#include <fstream>
#include <iterator>
#include <optional>

#include "platform/test_hooks.h"

namespace platform {

namespace {

std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && line[at] == ' ') ++at;
        if (at >= line.size())
            break;
        const std::size_t end = line.find(' ', at);
        const std::size_t stop = end == std::string_view::npos ? line.size() : end;
        fields.push_back(line.substr(at, stop - at));
        at = stop;
    }
    return fields;
}

}  // namespace

std::string DecodeMountField(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // An escape needs three digits after the backslash; anything shorter or not octal is
        // copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const char a = field[i + 1];
            const char b = field[i + 2];
            const char c = field[i + 3];
            // A first digit up to 3 keeps the value within one byte: "\377" is 255.
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank.
                out.push_back(static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

std::vector<MountEntry> ParseMountTable(std::string_view mountinfo) {
    std::vector<MountEntry> entries;
    std::size_t at = 0;
    while (at < mountinfo.size()) {
        const std::size_t end = mountinfo.find('\n', at);
        const std::size_t stop = end == std::string_view::npos ? mountinfo.size() : end;
        const std::string_view line = mountinfo.substr(at, stop - at);
        at = stop + 1;

        const std::vector<std::string_view> fields = SplitFields(line);
        // Six fixed fields and the "-" are the least a usable line holds.
        if (fields.size() < 7)
            continue;
        // The optional fields, none or several, start at index 6, so the file system type is found
        // only by its place after the "-".
        std::size_t dash = 6;
        while (dash < fields.size() && fields[dash] != "-") ++dash;
        if (dash + 1 >= fields.size())
            continue;
        entries.push_back(MountEntry{
            std::string(fields[2]), DecodeMountField(fields[3]), DecodeMountField(fields[4]),
            std::string(fields[dash + 1]),
            dash + 2 < fields.size() ? DecodeMountField(fields[dash + 2]) : std::string()});
    }
    return entries;
}

std::string ReadMountTable() {
    const std::optional<test_hooks::MountSources> fake = test_hooks::FakeMounts();
    std::ifstream in(fake ? fake->mountinfo : std::string(kMountTable));
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace platform
