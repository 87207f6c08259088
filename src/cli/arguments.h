// The words after a subcommand: options, with or without a value, and the rest.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace tandrix::cli {

// An option as its command declares it: what parses it and what its help line says.
struct Option {
    const char* name;       // "--key-file"
    const char* shortName;  // "-k", or null
    const char* argument;   // what its value is called, "FILE"; null when it takes none
    const char* help;       // its help, lines parted by '\n'
};

struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;
    std::set<std::string> flags;

    bool Has(const std::string& name) const {
        return flags.count(name) != 0 || values.count(name) != 0;
    }
    const std::string* Value(const std::string& name) const {
        const auto found = values.find(name);
        return found == values.end() ? nullptr : &found->second;
    }
};

// "--name value", "--name=value" and a short name with a separate value; "--" ends the
// options. False with a usage text in error for an unknown option, a missing value or an
// option given twice.
bool ParseArguments(const std::vector<std::string>& words, const std::vector<Option>& options,
                    Arguments& parsed, std::string& error);

}  // namespace tandrix::cli
