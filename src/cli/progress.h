// Progress of work that takes time: on a terminal, once it has taken longer than about a
// second, a line "TITLE  42%" redrawn in place, and ended at 100%.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cli/cli.h"

namespace tandrix::cli {

// Runs work on a thread of its own (on this one when no thread can be made), showing title
// and percent() on stderr meanwhile, unless --quiet or stderr is no terminal.
void RunShowingProgress(const Console& console, const std::string& title,
                        std::function<void()> work, const std::function<int()>& percent);

// done of total as a whole percent, 0 while total is unknown.
int Percent(std::uint64_t done, std::uint64_t total);

}  // namespace tandrix::cli
