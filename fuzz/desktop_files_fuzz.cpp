// The desktop files the integration reads back. Any mimeapps.list: setting the default
// application keeps, in their order, every line that is not an entry for the type, adds no
// more than the entry and its group, and a second setting changes nothing. Any desktop
// entry's Exec value: reading its program never crashes; and any program with its arguments,
// written as an Exec value, reads back as that program.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/desktop_integration.h"
#include "platform/desktop_integration_internal.h"

namespace {

using tandrix::fuzzing::Check;
using tandrix::fuzzing::Reader;

constexpr std::string_view kTypes[] = {"application/x-tandrix-container", "text/plain", "a"};

bool IsEntryFor(std::string_view line, std::string_view mimeType) {
    const std::size_t equals = line.find('=');
    return equals != std::string_view::npos &&
           platform::desktop::TrimBlanks(line.substr(0, equals)) == mimeType;
}

void CheckMimeApps(std::string_view list, std::string_view mimeType) {
    const std::string desktopId = "tandrix-container.desktop";
    const std::string entry = std::string(mimeType) + "=" + desktopId;
    const std::string once = platform::desktop::SetDefaultApplication(list, mimeType, desktopId);
    const std::vector<std::string> before = platform::desktop::SplitLines(list);
    const std::vector<std::string> after = platform::desktop::SplitLines(once);
    std::size_t at = 0;
    for (const std::string& line : before) {
        if (IsEntryFor(line, mimeType))
            continue;
        while (at < after.size() && after[at] != line) ++at;
        Check(at < after.size(), "every line of the user's that is not the type's is kept");
        ++at;
    }
    Check(after.size() <= before.size() + 3, "no more than the entry and its group are added");
    bool hasEntry = false;
    for (const std::string& line : after) hasEntry = hasEntry || line == entry;
    Check(hasEntry, "the entry is there");
    Check(platform::desktop::SetDefaultApplication(once, mimeType, desktopId) == once,
          "a second setting changes nothing");
}

void CheckExec(Reader in) {
    (void)platform::desktop::ExecProgram(in.Rest());
    std::vector<std::string> arguments;
    while (in.Left() > 0 && arguments.size() < 6) {
        std::string argument(in.Take(in.Byte() % 40));
        arguments.push_back(argument);
    }
    const std::string exec = platform::desktop::ExecOfArguments(arguments);
    if (exec.empty())
        return;
    Check(platform::desktop::ExecProgram(exec) == arguments.front(),
          "an Exec value's program reads back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    CheckMimeApps(bytes, kTypes[data[0] % 3]);
    CheckExec(Reader(data, size));
    return 0;
}
