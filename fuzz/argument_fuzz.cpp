// Any command line: GetArgument never crashes and never hands out more than its text holds;
// and every argv element comes back from GetArgument exactly as it was.
#include <cstdint>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "fuzz_support.h"
#include "platform/process.h"
#include "ui/app_state.h"

namespace {

using tandrix::fuzzing::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // The bytes as a command line of their own: a C string, so up to the first zero byte.
    const std::string line = bytes.substr(0, bytes.find('\0'));
    for (int n = -1; n < 8; ++n) {
        tandrix::PathText out;
        out = "untouched";
        const int status = tandrix::GetArgumentOf(line, n, out);
        Check(status >= tandrix::kArgumentPresent && status <= tandrix::kArgumentTooLong,
              "status code");
        Check(out.Length() <= tandrix::PathText::kCapacity, "argument fits its text");
        if (status == tandrix::kArgumentOddQuotes) {
            Check(out.View() == "untouched", "odd quotes leave the text");
        } else if (status != tandrix::kArgumentPresent) {
            Check(out.Empty(), "no argument, no text");
        } else {
            Check(!out.Empty() && out.View().find('"') == std::string_view::npos,
                  "an argument has no quotes");
        }
    }

    // The bytes as argv, split at zero bytes. Every element comes back exactly as it was,
    // whatever it holds (quotes, tabs, blanks, byte 254): a file name is one argument.
    std::vector<std::string> args;
    std::string current;
    for (const char c : bytes) {
        if (c == '\0') {
            args.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    args.push_back(current);
    if (args.size() > 16)
        args.resize(16);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    platform::InitialiseProcess(static_cast<int>(args.size()), argv.data());
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& expected = args[i];
        tandrix::PathText out;
        const int status = tandrix::GetArgument(static_cast<int>(i), out);
        if (expected.size() > tandrix::PathText::kCapacity) {
            Check(status == tandrix::kArgumentTooLong && out.Empty(), "too long is refused");
        } else if (expected.empty()) {
            Check(status == tandrix::kArgumentEmpty && out.Empty(), "empty argument");
        } else {
            Check(status == tandrix::kArgumentPresent && out.View() == expected,
                  "argument comes back as it was");
        }
    }
    tandrix::PathText out;
    Check(tandrix::GetArgument(static_cast<int>(args.size()), out) == tandrix::kArgumentMissing,
          "no argument past the last");
    return 0;
}
