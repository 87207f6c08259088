// tandrix-cli: the window's tools as commands (cli/commands.h declares them). Each command
// runs on its parsed options and answers the process's exit status (docs/exit-status.md).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "keys/key_file.h"

namespace tandrix::cli {

using Words = std::vector<std::string>;

// How a subcommand reports: stdout carries results only, stderr one line per message. A run
// that succeeds is silent on stderr unless it warns or --verbose asks for its notes.
struct Console {
    bool quiet = false;    // no warnings, no progress
    bool verbose = false;  // the notes too: the window's report of a finished job
};

// One line on stderr, shown as a terminal may show it (core/shown_text.h): refusals, errors
// and the window's prompt texts.
void Line(const std::string& text);
// One line on stderr with --verbose only: what the window would report of a success.
void Note(const Console& console, const std::string& text);
// One line on stderr unless --quiet: a success that did not go as asked.
void Warning(const Console& console, const std::string& text);
// One line on stdout: the text itself to a pipe or a file, shown when stdout is a terminal.
void Result(const std::string& text);
// One line of fields parted by tabs, each given as Result gives a text, so that the tabs
// between them stay.
void Result(const std::vector<std::string>& fields);
// One line of JSON on stdout as it stands: its strings escape whatever could steer a
// terminal.
void JsonResult(const std::string& json);

// A usage error of a subcommand: one line and status 5.
int UsageError(const std::string& name, const std::string& text);

// The last part of a path: what is after its last '/'.
std::string LastPathPart(const std::string& path);

// A path given on the command line as the window's file dialogs give one: a relative path
// joined to the current folder; drive paths become host paths.
std::string GivenPath(const std::string& path);

// The input that --for names, measured as the window measures a loaded input: its size and
// the folder beside it. Answers 0, or the status after saying why not.
struct MeasuredInput {
    std::string path;  // the host path
    std::uint32_t dataLength = 0;
    std::string folder;
};
int MeasureInputFor(const std::string& path, MeasuredInput& measured);

// The output folder -o names, or fallback.
std::string OutputFolder(const Arguments& parsed, const std::string& fallback);
// The same; false (after saying so) when it does not fit.
bool TakeOutputFolder(const Arguments& parsed, const std::string& fallback, std::string& folder);

// Whether an output may be written at target: not through a link of another account (its
// notice is the line), and over a name in use only with --force (else the line is
// existsText, the path and how to force it).
bool OutputMayBeWritten(const std::string& target, const Arguments& parsed,
                        std::string_view existsText);

// Says that target is in use and was left as it is: existsText, the path and how to force it.
void RefuseTakenOutput(const std::string& target, std::string_view existsText);
// Whether "KeyFile.txt" was written; says why not when it was not.
bool KeyFileWritten(const WrittenKeyFile& written);

// The commands' run functions, which cli/commands.cpp names.
int Seal(const Arguments& parsed, const Console& console);
int Open(const Arguments& parsed, const Console& console);
int Xor(const Arguments& parsed, const Console& console);
int Analyse(const Arguments& parsed, const Console& console);
int Generate(const Arguments& parsed, const Console& console);
int Rings(const Arguments& parsed, const Console& console);
int KeyStore(const Arguments& parsed, const Console& console);
int Ledger(const Arguments& parsed, const Console& console);

}  // namespace tandrix::cli
