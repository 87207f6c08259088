#include <cstdio>
#include <string>

#include "cli/cli.h"
#include "core/exit_status.h"
#include "platform/process.h"
#include "platform/secret_memory.h"

namespace {

int Dispatch(const tandrix::cli::Words& words) {
    using namespace tandrix::cli;
    if (words.empty()) {
        std::fputs(HelpText(""), stderr);
        return tandrix::kExitNoWindow;
    }
    const std::string& command = words[0];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(HelpText(words.size() > 1 && HelpText(words[1]) != nullptr ? words[1] : ""),
                   stdout);
        return tandrix::kExitSuccess;
    }
    if (command == "--version") {
        std::printf("tandrix-cli %s\n", TANDRIX_VERSION);
        return tandrix::kExitSuccess;
    }
    const Words rest(words.begin() + 1, words.end());
    struct Subcommand {
        const char* name;
        int (*run)(const Words&);
    };
    static const Subcommand subcommands[] = {
        {"seal", Seal},         {"open", Open},         {"xor", Xor},    {"analyse", Analyse},
        {"generate", Generate}, {"keystore", KeyStore}, {"rings", Rings}};
    for (const Subcommand& s : subcommands) {
        if (command == s.name)
            return s.run(rest);
    }
    Line("tandrix-cli: unknown subcommand " + command + " (see tandrix-cli --help)");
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
        if (status == tandrix::kExitSuccess)
            status = tandrix::kExitOutputFailed;
    }
    platform::ExitProcess(static_cast<platform::UINT>(status));
}
