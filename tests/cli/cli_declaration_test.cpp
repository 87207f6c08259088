// --help, the man page and the bash completion as shipped name the commands, options and actions of
// tandrix-cli's command table, and nothing else: a command or option added, renamed or
// dropped in one place only fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "cli/commands.h"
#include "support/program_runner.h"

namespace tandrix::cli {
namespace {

using Names = std::set<std::string>;

std::string ReadPackagingFile(const std::string& folder, const std::string& name) {
    std::ifstream in(folder + "/" + name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The man page with roff's escaped hyphens as the hyphens they show, and without its
// changes of font.
std::string ManPage() {
    const std::string hyphens = std::regex_replace(
        ReadPackagingFile(TANDRIX_GENERATED_PACKAGING, "tandrix-cli.1"), std::regex(R"(\\-)"), "-");
    return std::regex_replace(hyphens, std::regex(R"(\\f[BIRP])"), "");
}

std::string Completion() {
    return ReadPackagingFile(TANDRIX_PACKAGING, "tandrix-cli.bash");
}

Names WordsOf(const std::string& text) {
    std::istringstream in(text);
    Names words;
    for (std::string word; in >> word;) words.insert(word);
    return words;
}

// The text between the first start and the end that follows it (or the text's end when end
// is empty); a failure when start is missing.
std::string Between(const std::string& text, const std::string& start, const std::string& end) {
    const std::size_t from = text.find(start);
    if (from == std::string::npos) {
        ADD_FAILURE() << "no " << start;
        return "";
    }
    const std::size_t begin = from + start.size();
    const std::size_t until = end.empty() ? std::string::npos : text.find(end, begin);
    return text.substr(begin, until == std::string::npos ? std::string::npos : until - begin);
}

std::string Section(const std::string& man, const std::string& name) {
    return Between(man, "\n.SH " + name + "\n", "\n.SH ");
}

// The first group of the first match of pattern in text; a failure when none matches.
std::string Captured(const std::string& text, const std::string& pattern) {
    std::smatch match;
    if (!std::regex_search(text, match, std::regex(pattern))) {
        ADD_FAILURE() << "nothing matches " << pattern;
        return "";
    }
    return match[1];
}

// Every long and short option named in text: a word of its own that starts with a hyphen.
Names OptionsIn(const std::string& text) {
    Names options;
    const std::regex option(R"((?:^|[^\w-])(--?[a-z][a-z-]*))");
    for (std::sregex_iterator i(text.begin(), text.end(), option), end; i != end; ++i)
        options.insert((*i)[1]);
    return options;
}

Names CommandNames() {
    Names names;
    for (const Command& command : Commands()) names.insert(command.name);
    return names;
}

Names ActionNames(const Command& command) {
    Names names;
    for (const Action& action : command.actions) names.insert(action.name);
    return names;
}

Names LongNames(const std::vector<Option>& options) {
    Names names;
    for (const Option& option : options) names.insert(option.name);
    return names;
}

// The options' long and short names, of those that take a value when valuesOnly.
Names AllNames(const std::vector<Option>& options, bool valuesOnly) {
    Names names;
    for (const Option& option : options) {
        if (valuesOnly && option.argument == nullptr)
            continue;
        names.insert(option.name);
        if (option.shortName != nullptr)
            names.insert(option.shortName);
    }
    return names;
}

Names EveryOption(bool valuesOnly) {
    Names names = AllNames(ProgramOptions(), valuesOnly);
    for (const Command& command : Commands()) names.merge(AllNames(OptionsOf(command), valuesOnly));
    return names;
}

// The first words of a help's rows (two spaces, then a word): the names of its options, and
// of its commands or actions.
struct HelpRows {
    Names options;
    Names words;
};

HelpRows RowsOf(const std::string& help) {
    HelpRows rows;
    std::istringstream in(help);
    const std::regex optionRow(R"(  (-[a-z]), (--[a-z-]+)\b.*|  (--[a-z-]+)\b.*)");
    const std::regex wordRow(R"(  ([a-z][a-z-]*)\b.*)");
    for (std::string line; std::getline(in, line);) {
        std::smatch match;
        if (std::regex_match(line, match, optionRow)) {
            for (int group = 1; group <= 3; ++group) {
                if (match[group].matched)
                    rows.options.insert(match[group]);
            }
        } else if (std::regex_match(line, match, wordRow)) {
            rows.words.insert(match[1]);
        }
    }
    return rows;
}

TEST(CliDeclarationTest, HelpListsTheCommandsAndEachOnesOptionsAndActions) {
    const test::ProgramRun program = test::RunProgram(TANDRIX_CLI_EXE, {"--help"});
    EXPECT_EQ(RowsOf(program.out).words, CommandNames());
    EXPECT_NE(program.out.find(std::string("tandrix-cli ") + kHelpWord + " [SUBCOMMAND]"),
              std::string::npos);
    for (const Command& command : Commands()) {
        const test::ProgramRun run = test::RunProgram(TANDRIX_CLI_EXE, {command.name, "--help"});
        const HelpRows rows = RowsOf(run.out);
        EXPECT_EQ(rows.options, AllNames(OptionsOf(command), false)) << command.name;
        EXPECT_EQ(rows.words, ActionNames(command)) << command.name;
    }
}

TEST(CliDeclarationTest, ManPageNamesTheCommandsInItsSynopsisAndSubcommands) {
    const std::string man = ManPage();
    const std::string subcommands = Section(man, "SUBCOMMANDS");
    Names described;
    const std::regex item(R"(\.TP\n\.B ([a-z-]+)\n)");
    for (std::sregex_iterator i(subcommands.begin(), subcommands.end(), item), end; i != end; ++i)
        described.insert((*i)[1]);
    EXPECT_EQ(described, CommandNames());

    // The help word stands in the synopsis as a command does.
    const std::string synopsis = Section(man, "SYNOPSIS");
    Names synopsised;
    const std::regex line(R"(\.B tandrix-cli ([a-z-]+))");
    for (std::sregex_iterator i(synopsis.begin(), synopsis.end(), line), end; i != end; ++i)
        synopsised.insert((*i)[1]);
    Names commandsAndHelp = CommandNames();
    commandsAndHelp.insert(kHelpWord);
    EXPECT_EQ(synopsised, commandsAndHelp);
}

TEST(CliDeclarationTest, ManPageNamesEveryOptionAndNoOther) {
    EXPECT_EQ(OptionsIn(ManPage()), EveryOption(false));
}

TEST(CliDeclarationTest, ManPageDescribesEachAction) {
    const std::string subcommands = Section(ManPage(), "SUBCOMMANDS");
    for (const Command& command : Commands()) {
        if (command.actions.empty())
            continue;
        // The command's own item, up to the next one.
        const std::string item =
            Between(subcommands, std::string(".TP\n.B ") + command.name + "\n", "\n.TP\n");
        Names bold;
        const std::regex boldWord(R"((?:^|\n)\.BR? ([a-z-]+))");
        for (std::sregex_iterator i(item.begin(), item.end(), boldWord), end; i != end; ++i)
            bold.insert((*i)[1]);
        for (const std::string& action : ActionNames(command))
            EXPECT_EQ(bold.count(action), 1u) << command.name << " " << action;
    }
}

TEST(CliDeclarationTest, CompletionOffersTheCommandsAndTheProgramOptions) {
    const std::string completion = Completion();
    EXPECT_EQ(WordsOf(Captured(completion, R"(local subcommands="([^"]*)\")")), CommandNames());
    Names programWords = LongNames(ProgramOptions());
    programWords.insert(kHelpWord);
    EXPECT_EQ(WordsOf(Captured(completion, R"(compgen -W "\$subcommands ([^"]*)\")")),
              programWords);
}

TEST(CliDeclarationTest, CompletionOffersEachCommandItsOptions) {
    const std::string completion = Completion();
    const std::string key = Captured(completion, R"(local key="([^"]*)\")");
    const std::string common = Captured(completion, R"(local common="([^"]*)\")");
    Names listed;
    const std::regex item(R"(\n\s*([a-z-]+)\) options="([^"]*)\")");
    for (std::sregex_iterator i(completion.begin(), completion.end(), item), end; i != end; ++i) {
        const std::string name = (*i)[1];
        listed.insert(name);
        const Command* command = FindCommand(name);
        if (command == nullptr)
            continue;
        std::string options = (*i)[2];
        options = std::regex_replace(options, std::regex(R"(\$key\b)"), key);
        options = std::regex_replace(options, std::regex(R"(\$common\b)"), common);
        EXPECT_EQ(WordsOf(options), LongNames(OptionsOf(*command))) << name;
    }
    EXPECT_EQ(listed, CommandNames());
}

// After an option that takes a value, the completion offers what the value is (a file, a
// folder, a ring entry) or nothing: never option names.
TEST(CliDeclarationTest, CompletionKnowsEveryOptionThatTakesAValue) {
    const std::string afterOption = Between(Completion(), "case $prev in\n", "esac");
    Names patterns;
    const std::regex pattern(R"(\n\s*([^\n()]*)\)\n)");
    const std::string lines = "\n" + afterOption;
    for (std::sregex_iterator i(lines.begin(), lines.end(), pattern), end; i != end; ++i)
        patterns.merge(OptionsIn((*i)[1]));
    EXPECT_EQ(patterns, EveryOption(true));
}

TEST(CliDeclarationTest, CompletionOffersEachCommandItsActions) {
    const std::string completion = Completion();
    for (const Command& command : Commands()) {
        if (command.actions.empty())
            continue;
        EXPECT_EQ(
            WordsOf(Captured(completion, std::string(R"(\$\{words\[1\]\} == )") + command.name +
                                             R"( \]\].*\n.*compgen -W "([^"]*)\")")),
            ActionNames(command))
            << command.name;
    }
}

}  // namespace
}  // namespace tandrix::cli
