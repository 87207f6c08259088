/*
 * Carries out what commands have in common: writing messages and results, parsing options before a
 * command starts, and settling paths, inputs and output targets. RunCommand is the way in; it
 * parses the words, deals with help and usage errors itself, and only then calls the command's run
 * function. That function uses the other helpers here, which print the reason for a refusal
 * themselves and hand back a status or false, so a caller stops without adding a message. Messages
 * go to stderr through Line and results to stdout through WriteResult, which keeps the two streams
 * separate for scripts.
 */
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/option_names.h"
#include "cli/run_state.h"
#include "cli/system_reason.h"
#include "core/exit_status.h"
#include "core/host_path.h"
#include "core/shown_text.h"
#include "engine/input_loader.h"
#include "engine/job_messages.h"
#include "keys/key_messages.h"
#include "platform/files.h"
#include "platform/link_trust.h"
#include "platform/process.h"
#include "platform/terminal.h"

namespace tandrix::cli {

void Line(const std::string& text) {
    // The text is an argument and not the format, so a percent sign in a file name is printed as
    // it is. The newline is added after ShownText has run and is not part of what it converts.
    std::fprintf(stderr, "%s\n", ShownText(text).c_str());
    std::fflush(stderr);
}

void Note(const Console& console, const std::string& text) {
    if (console.verbose)
        Line(text);
}

void Warning(const Console& console, const std::string& text) {
    if (!console.quiet)
        Line(text);
}

namespace {

// A script is given the bytes themselves, which it may open; a terminal is not given a
// name's controls to act on.
std::string ForStandardOutput(const std::string& text) {
    // Asked once and remembered, so all results of a run are treated alike.
    static const bool terminal = platform::StandardOutputIsTerminal();
    return terminal ? ShownText(text) : text;
}

void WriteResult(const std::string& line) {
    std::fprintf(stdout, "%s\n", line.c_str());
    // Stdout to a pipe or a file is usually buffered; flushing lets a reader have each result as
    // soon as it is made.
    std::fflush(stdout);
}

}  // namespace

void Result(const std::string& text) {
    WriteResult(ForStandardOutput(text));
}

void Result(const std::vector<std::string>& fields) {
    std::string line;
    for (const std::string& field : fields) {
        if (!line.empty())
            line += '\t';
        line += ForStandardOutput(field);
    }
    WriteResult(line);
}

void JsonResult(const std::string& json) {
    WriteResult(json);
}

int UsageError(const std::string& name, const std::string& text) {
    Line("tandrix-cli " + name + ": " + text + " (see tandrix-cli " + name + " --help)");
    // Usage errors share this status, the 5 that cli.h promises, whatever the constant's name
    // suggests.
    return kExitNoWindow;
}

int RunCommand(const Command& command, const Words& words) {
    Arguments parsed;
    std::string error;
    // Parsing comes first, so a wrong option is reported even when --help stands beside it.
    if (!ParseArguments(words, OptionsOf(command), parsed, error))
        return UsageError(command.name, error);
    // Checked ahead of the remaining rules, so help appears whatever else was given, an empty
    // output folder included. The text goes to stdout because here it is the result asked for.
    if (parsed.Has("--help")) {
        std::fputs(CommandHelp(command).c_str(), stdout);
        return kExitSuccess;
    }
    // An empty folder would be taken as the root: a script's unset variable, not a choice.
    if (const std::string* output = parsed.Value(kOutputOption);
        output != nullptr && output->empty())
        return UsageError(command.name, std::string("option ") + kOutputOption + " needs a folder");
    // The two are independent: with both given, warnings are dropped while notes still appear.
    Console console;
    console.quiet = parsed.Has("--quiet");
    console.verbose = parsed.Has("--verbose");
    return command.run(parsed, console);
}

// A path without a slash is returned whole, and one that ends in a slash gives an empty string:
// "a/b" gives "b", "a/" gives "".
std::string LastPathPart(const std::string& path) {
    const std::size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string GivenPath(const std::string& path) {
    const std::string host = HostPath(path);
    // An empty path stays empty and does not turn into the current folder.
    if (host.empty() || host[0] == '/')
        return host;
    char folder[kPathText] = {};
    const std::uint32_t length = platform::GetCurrentDirectoryA(sizeof folder, folder);
    // Zero means the call failed, and a length that reaches the buffer's size means the folder did
    // not fit. The path is then returned still relative.
    if (length == 0 || length >= sizeof folder)
        return host;
    std::string joined(folder, length);
    // The root folder already ends in a slash; others need one added.
    if (joined.back() != '/')
        joined += '/';
    if (host == ".")
        return joined;
    // In /home/u, "./a.txt" and "a.txt" both become /home/u/a.txt. A leading ".." is kept and not
    // resolved: "../a" becomes /home/u/../a.
    return joined + (host.rfind("./", 0) == 0 ? host.substr(2) : host);
}

int MeasureInputFor(const std::string& path, MeasuredInput& measured) {
    // Only measured: what it reads goes no further than this.
    const RunStateHandle state = NewRunState();
    const InputOutcome outcome = ReadInput(*state, *state, GivenPath(path).c_str());
    switch (outcome.refusal) {
        case InputRefusal::kNone:
            break;
        case InputRefusal::kEmpty:
            Line("File Read Error with \"" + outcome.path + "\": the file is empty.");
            return kExitInputRefused;
        case InputRefusal::kTooLarge:
            Line("File Read Error with \"" + outcome.path +
                 "\": the file is 4 GB or larger, which is too large to EnCrypt.");
            return kExitInputRefused;
        case InputRefusal::kReadError:
            Line(WithReason(InputRefusalText(outcome), ReasonPathCannotBeRead(outcome.path)));
            return kExitInputRefused;
        default:
            Line(InputRefusalText(outcome));
            return kExitInputRefused;
    }
    if (outcome.container) {
        // A container's data length is not measured by loading it, so it cannot size a key.
        Line("\"" + outcome.path +
             "\" is a Tandrix container; --for takes the file to be EnCrypted.");
        return kExitInputRefused;
    }
    // Filled in only once every refusal is ruled out, so after a non-zero status measured is as
    // the caller left it.
    measured.path = outcome.path;
    measured.dataLength = outcome.dataLength;
    measured.folder = outcome.outputDir;
    return kExitSuccess;
}

std::string OutputFolder(const Arguments& parsed, const std::string& fallback) {
    const std::string* given = parsed.Value(kOutputOption);
    return given != nullptr ? GivenPath(*given) : fallback;
}

bool TakeOutputFolder(const Arguments& parsed, const std::string& fallback, std::string& folder) {
    folder = OutputFolder(parsed, fallback);
    // A folder of exactly kCapacity characters still fits. The folder has been assigned by now, so
    // on false the caller's string holds the refused path.
    if (folder.size() > PathText::kCapacity) {
        Line(PathTooLongText(folder));
        return false;
    }
    return true;
}

bool OutputMayBeWritten(const std::string& target, const Arguments& parsed,
                        std::string_view existsText) {
    // Tested before --force is considered, so forcing replaces a file but does not get past a
    // refused link.
    if (const std::optional<platform::RefusedLink> link =
            platform::FindRefusedLink(target.c_str())) {
        Line(RefusedLinkText(*link));
        return false;
    }
    if (!OutputNameTaken(target) || parsed.Has(kForceOption))
        return true;
    RefuseTakenOutput(target, existsText);
    return false;
}

void RefuseTakenOutput(const std::string& target, std::string_view existsText) {
    Line(std::string(existsText) + " \"" + target + "\" (refused; --force replaces it)");
}

bool KeyFileWritten(const WrittenKeyFile& written) {
    switch (written.result) {
        case KeyFileWrite::kWritten:
            return true;
        case KeyFileWrite::kPathTooLong:
            Line(PathTooLongText(written.path));
            break;
        case KeyFileWrite::kWriteFailed:
            Line(KeyFileWriteErrorText(written.path));
            break;
        case KeyFileWrite::kSourceFailed:
            Line(kKeyNoRandomText);
            break;
        case KeyFileWrite::kNoMemory:
            Line(kKeyNoMemoryText);
            break;
        case KeyFileWrite::kLinkRefused:
            // The link is dereferenced unchecked: whoever sets kLinkRefused must also set
            // refusedLink.
            Line(RefusedLinkText(*written.refusedLink));
            break;
    }
    return false;
}

}  // namespace tandrix::cli
