/*
 * Turns a command line into one exit status. main protects and initialises the process, passes the
 * words after the program name to Dispatch, and flushes standard output before it ends the
 * process, because a buffered write may fail only then. Dispatch tries help, then the version,
 * then the command table, so a command that shared a name with one of those options would not be
 * reached.
 */
#include <cstdio>
#include <string>

#include "cli/cli.h"
#include "cli/commands.h"
#include "core/exit_status.h"
#include "core/product_version.h"
#include "platform/process.h"
#include "platform/secret_memory.h"

namespace {

// Whether word is the program option of this name or its short name.
bool IsProgramOption(const std::string& word, const std::string& name) {
    // The short name counts only where the option declares one; a name that ProgramOptions() does
    // not list matches no word.
    for (const tandrix::cli::Option& option : tandrix::cli::ProgramOptions()) {
        if (name == option.name)
            return word == option.name || (option.shortName != nullptr && word == option.shortName);
    }
    return false;
}

int Dispatch(const tandrix::cli::Words& words) {
    using namespace tandrix::cli;
    // Help that nobody asked for goes to stderr with a status of its own, which keeps it out of
    // captured results; requested help goes to stdout.
    if (words.empty()) {
        std::fputs(ProgramHelp().c_str(), stderr);
        return tandrix::kExitNoWindow;
    }
    const std::string& word = words[0];
    if (IsProgramOption(word, "--help") || word == kHelpWord) {
        // An unknown word after help falls back to the program's help, still with success.
        const Command* command = words.size() > 1 ? FindCommand(words[1]) : nullptr;
        std::fputs((command != nullptr ? CommandHelp(*command) : ProgramHelp()).c_str(), stdout);
        return tandrix::kExitSuccess;
    }
    if (IsProgramOption(word, "--version")) {
        std::printf("tandrix-cli %s\n", tandrix::kProductVersion);
        return tandrix::kExitSuccess;
    }
    if (const Command* command = FindCommand(word))
        return RunCommand(*command, Words(words.begin() + 1, words.end()));
    Line("tandrix-cli: unknown subcommand " + word + " (see tandrix-cli --help)");
    return tandrix::kExitNoWindow;
}

}  // namespace

int main(int argc, char** argv) {
    platform::ProtectProcessMemory();
    platform::InitialiseProcess(argc, argv);
    const tandrix::cli::Words words(argv + 1, argv + argc);
    int status = Dispatch(words);
    // A script that keeps the results must not take a run whose results were lost for one
    // that worked.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        tandrix::cli::Line("tandrix-cli: the results cannot be written to standard output.");
        // A command that already failed keeps its own, more telling status.
        if (status == tandrix::kExitSuccess)
            status = tandrix::kExitOutputFailed;
    }
    platform::ExitProcess(static_cast<platform::UINT>(status));
}
