/*
 * Copies a process argument into a fixed-size path text with a status code, and makes a relative
 * path absolute by joining it to the current directory.
 */
#include "core/command_line.h"

#include <string>
#include <string_view>

#include "core/text_rules.h"
#include "platform/process.h"

namespace tandrix {

int GetArgument(int n, PathText& out) {
    const char* argument = platform::GetProcessArgument(n);
    if (argument == nullptr) {
        out.Clear();
        return kArgumentMissing;
    }
    const std::string_view text(argument);
    // 599 bytes still fit; from 600 on the assignment below would cut the text silently.
    if (text.size() > PathText::kCapacity) {
        out.Clear();
        return kArgumentTooLong;
    }
    out = text;
    return text.empty() ? kArgumentEmpty : kArgumentPresent;
}

std::string FromStartingFolder(const std::string& given) {
    const bool drivePath = given.size() >= 2 && given[1] == ':';
    if (given.empty() || given[0] == kPathSeparator || drivePath)
        return given;
    char folder[kPathText];
    const platform::DWORD length = platform::GetCurrentDirectoryA(sizeof folder, folder);
    // A length of 600 or more means the folder did not fit, so the buffer is not used.
    if (length == 0 || length >= sizeof folder)
        return given;
    std::string path(folder, length);
    if (path.back() != kPathSeparator)
        path += kPathSeparator;
    return path + given;
}

}  // namespace tandrix
