// The help texts, laid out from the command table.
#include <string>

#include "cli/commands.h"

namespace tandrix::cli {

namespace {

// ProgramHelp and CommandHelp both end with this table and put the blank line before it
// themselves.
constexpr char kStatusTable[] =
    "Exit status (docs/exit-status.md, tandrix-cli(1)):\n"
    "  0  success\n"
    "  1  the input cannot be read or was refused\n"
    "  2  no usable key (none given, empty, changed since it was measured, cannot be\n"
    "     opened), or a question about the key the window would ask was not accepted\n"
    "  3  out of memory\n"
    "  4  the output cannot be written, or an overwrite was refused\n"
    "  5  a usage error\n";

// A label and its text side by side: the text starts at column, its later lines too; a
// label that reaches the column is parted from its text by three spaces.
std::string Row(const std::string& label, const char* text, std::size_t column) {
    std::string row = "  " + label;
    // At least two spaces part label and text. With column 17, a label of 13 characters makes a
    // row of 15 and gets two spaces; one of 14 makes 16, leaves room for one only, and gets the
    // three spaces, so its text starts at 19.
    row += row.size() + 2 <= column ? std::string(column - row.size(), ' ') : "   ";
    for (const char* c = text; *c != '\0'; ++c) {
        row += *c;
        // Row ends the line itself, so a text that ended in a newline would leave a line of blanks
        // behind it.
        if (*c == '\n')
            row += std::string(column, ' ');
    }
    return row + "\n";
}

// Both columns count from the start of the line, so they include the two spaces Row puts before a
// label.
constexpr std::size_t kOptionColumn = 26;
constexpr std::size_t kCommandColumn = 17;

std::string OptionRows(const std::vector<Option>& options) {
    std::string rows;
    for (const Option& o : options) {
        // A null shortName leaves out the short form and its comma; the long name then starts the
        // label.
        std::string label = o.shortName != nullptr ? std::string(o.shortName) + ", " : "";
        label += o.name;
        if (o.argument != nullptr)
            label += std::string(" ") + o.argument;
        rows += Row(label, o.help, kOptionColumn);
    }
    return rows;
}

// A command's own operands win, even when they are an empty string. Only null operands are made up
// from the action names, as in "a|b|c"; with no actions either the result is empty and ProgramHelp
// shows the bare name.
std::string Operands(const Command& command) {
    if (command.operands != nullptr)
        return command.operands;
    std::string actions;
    for (const Action& a : command.actions)
        actions += (actions.empty() ? "" : "|") + std::string(a.name);
    return actions;
}

}  // namespace

std::string ProgramHelp() {
    std::string text =
        "Usage: tandrix-cli SUBCOMMAND [OPTIONS] ...\n"
        "The tools of the Tandrix window as commands; every file written is byte for byte "
        "what\n"
        "the window writes.\n"
        "\n"
        "Subcommands:\n";
    for (const Command& command : Commands()) {
        const std::string operands = Operands(command);
        text += Row(operands.empty() ? command.name : command.name + (" " + operands),
                    command.summary, kCommandColumn);
    }
    return text +
           "\n"
           "tandrix-cli SUBCOMMAND --help (or tandrix-cli help [SUBCOMMAND]) describes each.\n"
           "tandrix-cli --version prints the version.\n"
           "Messages, and the text of every question the window would ask, are single lines on\n"
           "stderr; results (paths written, analyses) go to stdout.\n"
           "\n" +
           kStatusTable;
}

std::string CommandHelp(const Command& command) {
    std::string text = "Usage: tandrix-cli " + std::string(command.name) + " " + command.usage +
                       "\n" + command.about;
    // Nothing is put between about and the rows, so about has to end its own line. The "Options:"
    // heading comes only with key options; for a command without them, any heading over the rows
    // has to be the end of about.
    if (!command.keyOptions.empty())
        text += "\nKey (one of):\n" + OptionRows(command.keyOptions) + "Options:\n";
    for (const Action& a : command.actions) {
        const std::string label =
            a.operands != nullptr ? a.name + (" " + std::string(a.operands)) : a.name;
        text += Row(label, a.help, kOptionColumn);
    }
    return text + OptionRows(command.options) + OptionRows(CommonOptions()) + "\n" + kStatusTable;
}

}  // namespace tandrix::cli
