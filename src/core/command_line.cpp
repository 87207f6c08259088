#include "core/command_line.h"

#include <string_view>

#include "platform/process.h"

namespace tandrix {

int GetArgument(int n, PathText& out) {
    const char* argument = platform::GetProcessArgument(n);
    if (argument == nullptr) {
        out.Clear();
        return kArgumentMissing;
    }
    const std::string_view text(argument);
    if (text.size() > PathText::kCapacity) {
        out.Clear();
        return kArgumentTooLong;
    }
    out = text;
    return text.empty() ? kArgumentEmpty : kArgumentPresent;
}

}  // namespace tandrix
