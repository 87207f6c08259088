// tandrix-cli's options, parsed against a command's declaration. Any words: every option that
// is accepted is one the command declares, with a value exactly when it takes one; and the
// options accepted, written out again (in the "--name=value" form and in the "--name value"
// form, the operands after "--"), parse to the same.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "fuzz_support.h"

namespace {

using tandrix::cli::Arguments;
using tandrix::cli::Option;
using tandrix::fuzzing::Check;

const Option* Declared(const std::vector<Option>& options, const std::string& name) {
    for (const Option& option : options) {
        if (name == option.name)
            return &option;
    }
    return nullptr;
}

bool Same(const Arguments& a, const Arguments& b) {
    return a.positional == b.positional && a.values == b.values && a.flags == b.flags;
}

// The words, split at zero bytes; a word "\1" followed by one byte stands for a declared
// name (long or short, the long one with "=" now and then), so that the fuzzer meets them.
std::vector<std::string> Words(std::string_view bytes, const std::vector<Option>& options) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at <= bytes.size() && words.size() < 24) {
        const std::size_t end = std::min(bytes.find('\0', at), bytes.size());
        std::string word(bytes.substr(at, end - at));
        if (word.size() >= 2 && word[0] == '\1' && !options.empty()) {
            const auto pick = static_cast<std::uint8_t>(word[1]);
            const Option& option = options[pick % options.size()];
            const std::string rest = word.substr(2);
            if ((pick & 0x80) != 0 && option.shortName != nullptr)
                word = option.shortName;
            else
                word = std::string(option.name) + ((pick & 0x40) != 0 ? "=" + rest : "");
        }
        words.push_back(word);
        at = end + 1;
    }
    return words;
}

void CheckRoundTrip(const Arguments& parsed, const std::vector<Option>& options, bool inline_) {
    std::vector<std::string> words;
    for (const std::string& flag : parsed.flags) words.push_back(flag);
    for (const auto& [name, value] : parsed.values) {
        if (inline_) {
            words.push_back(name + "=" + value);
        } else {
            words.push_back(name);
            words.push_back(value);
        }
    }
    words.emplace_back("--");
    words.insert(words.end(), parsed.positional.begin(), parsed.positional.end());
    Arguments again;
    std::string error;
    Check(tandrix::cli::ParseArguments(words, options, again, error),
          "written out again, the options are accepted");
    Check(Same(again, parsed), "written out again, the options parse to the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& commands = tandrix::cli::Commands();
    if (size == 0 || commands.empty())
        return 0;
    const tandrix::cli::Command& command = commands[data[0] % commands.size()];
    const std::vector<Option> options = tandrix::cli::OptionsOf(command);
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    Arguments parsed;
    std::string error;
    if (!tandrix::cli::ParseArguments(Words(bytes, options), options, parsed, error)) {
        Check(!error.empty(), "a refusal says why");
        return 0;
    }
    for (const std::string& flag : parsed.flags) {
        const Option* option = Declared(options, flag);
        Check(option != nullptr && option->argument == nullptr,
              "a flag accepted is declared, without a value");
    }
    for (const auto& entry : parsed.values) {
        const Option* option = Declared(options, entry.first);
        Check(option != nullptr && option->argument != nullptr,
              "a value accepted is of a declared option that takes one");
    }
    CheckRoundTrip(parsed, options, true);
    CheckRoundTrip(parsed, options, false);
    return 0;
}
