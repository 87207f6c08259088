/*
 * Sorts command words into flags, option values and positional words, using a table of options
 * supplied by the caller. It stops at the first mistake with a message in error, leaving in parsed
 * whatever was taken before it.
 */
#include "cli/arguments.h"

namespace tandrix::cli {

namespace {

// The result points into the caller's table and is null for an unknown word.
const Option* Find(const std::vector<Option>& options, const std::string& word) {
    for (const Option& spec : options) {
        if (word == spec.name || (spec.shortName != nullptr && word == spec.shortName))
            return &spec;
    }
    return nullptr;
}

}  // namespace

bool ParseArguments(const std::vector<std::string>& words, const std::vector<Option>& options,
                    Arguments& parsed, std::string& error) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // An empty word or a lone "-" counts as positional, as does everything after "--".
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            parsed.positional.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = word;
        std::string value;
        bool inlineValue = false;
        const std::size_t equals = word.find('=');
        // Only long options split at "=": "--name=4" gives "--name" and "4", while "-n=4" is
        // looked up whole.
        if (word.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = word.substr(0, equals);
            value = word.substr(equals + 1);
            inlineValue = true;
        }
        const Option* spec = Find(options, name);
        if (spec == nullptr) {
            error = "unknown option " + name;
            return false;
        }
        // Filed under the long name, so the short and long spellings together count as given
        // twice.
        const std::string key = spec->name;
        if (parsed.Has(key)) {
            error = "option " + key + " given twice";
            return false;
        }
        if (spec->argument == nullptr) {
            if (inlineValue) {
                error = "option " + key + " takes no value";
                return false;
            }
            parsed.flags.insert(key);
            continue;
        }
        if (!inlineValue) {
            if (i + 1 >= words.size()) {
                error = "option " + key + " needs a value";
                return false;
            }
            // The next word is taken whatever it looks like, even one starting with "-".
            value = words[++i];
        }
        parsed.values[key] = value;
    }
    return true;
}

}  // namespace tandrix::cli
