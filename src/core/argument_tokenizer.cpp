#include <string>

#include "core/command_line.h"

namespace tandrix {

namespace {

constexpr char kBlank = ' ';
constexpr char kTab = '\t';
constexpr char kQuote = '"';
// Stands for a blank inside a quoted stretch while the line is split at blanks.
constexpr char kQuotedBlank = static_cast<char>(254);

}  // namespace

int GetArgumentOf(std::string_view commandLine, int n, PathText& out) {
    std::size_t quotes = 0;
    for (const char c : commandLine) {
        if (c == kQuote)
            ++quotes;
    }
    if (quotes % 2 != 0)
        return kArgumentOddQuotes;

    // The whole line is worked on as a string of its own length: no fixed-size copy, so a
    // long command line is neither cut nor overrun.
    std::string line(commandLine);
    bool quoted = false;
    for (char& c : line) {
        if (c == kTab)
            c = kBlank;
        if (c == kQuote) {
            quoted = !quoted;
        } else if (quoted && c == kBlank) {
            c = kQuotedBlank;
        }
    }

    std::size_t at = line.find_first_not_of(kBlank);
    if (at == std::string::npos || n < 0) {
        out.Clear();
        return kArgumentMissing;
    }
    // Walk to the start of run n. Blanks after the last run stand for one empty argument.
    std::size_t runEnd = line.find(kBlank, at);
    for (int i = 0; i < n; ++i) {
        if (runEnd == std::string::npos) {
            out.Clear();
            return kArgumentMissing;
        }
        at = line.find_first_not_of(kBlank, runEnd);
        if (at == std::string::npos) {
            if (i + 1 == n) {
                out.Clear();
                return kArgumentEmpty;
            }
            out.Clear();
            return kArgumentMissing;
        }
        runEnd = line.find(kBlank, at);
    }
    const std::string_view run = std::string_view(line).substr(
        at, runEnd == std::string::npos ? std::string::npos : runEnd - at);

    std::string argument;
    argument.reserve(run.size());
    for (const char c : run) {
        if (c == kQuote)
            continue;
        argument += c == kQuotedBlank ? kBlank : c;
    }
    if (argument.size() > PathText::kCapacity) {
        out.Clear();
        return kArgumentTooLong;
    }
    out = argument;
    return argument.empty() ? kArgumentEmpty : kArgumentPresent;
}

}  // namespace tandrix
