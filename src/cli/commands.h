// The commands of tandrix-cli, each declared once: its name, help and options, and the
// function that runs it. Dispatch, --help and the parsing of options all read this table.
#pragma once

#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/cli.h"

namespace tandrix::cli {

// A word a command takes in place of its first operand, as keystore takes status or fill.
struct Action {
    const char* name;      // "take"
    const char* operands;  // what follows it on its help line, "--for FILE"; or null
    const char* help;      // lines parted by '\n'
};

struct Command {
    const char* name;
    const char* operands;  // beside the name in the program's help; null: its actions
    const char* summary;   // its line in the program's help
    const char* usage;     // what follows "Usage: tandrix-cli NAME "
    const char* about;     // the help's lines between the usage and the options
    std::vector<Action> actions;
    std::vector<Option> keyOptions;  // shown under "Key (one of):"
    std::vector<Option> options;     // besides the key and the common options
    int (*run)(const Arguments& parsed, const Console& console);
};

// The commands, in the order the program's help lists them.
const std::vector<Command>& Commands();
// null when no command has this name.
const Command* FindCommand(const std::string& name);
// The options every command takes after its own.
const std::vector<Option>& CommonOptions();
// The options of the program itself, given in place of a command.
const std::vector<Option>& ProgramOptions();
// The word that, in place of a command, asks for the program's help or (followed by a
// command's name) the command's, as --help does.
inline constexpr char kHelpWord[] = "help";
// Every option a command takes, its key options first, the common ones last.
std::vector<Option> OptionsOf(const Command& command);

// The program's help, and a command's.
std::string ProgramHelp();
std::string CommandHelp(const Command& command);

// Runs a command on the words after its name: its options parsed, --help shown, an empty
// --output refused. Answers the status to end with.
int RunCommand(const Command& command, const Words& words);

}  // namespace tandrix::cli
