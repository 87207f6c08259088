// The open-file dialog's filter list and the matching of file names against its patterns.
#include <cctype>
#include <string>
#include <vector>

#include "platform/window/dialog_manager_internal.h"

namespace platform::window {
namespace {

// Splits an open-file filter into display names and patterns, and tests file names against those
// patterns. ParseFilter fills two parallel lists; MatchesPatterns takes one pattern entry, cuts it
// at semicolons and hands the pieces to GlobMatch until one fits. GlobMatch must consume the whole
// name and ignores case.
bool GlobMatch(const char* pattern, const char* name) {
    if (*pattern == '\0')
        return *name == '\0';
    if (*pattern == '*') {
        // Tries the star against nothing, then one more character each time. For "*.txt" and
        // "a.txt" the second try leaves ".txt" on both sides and matches.
        for (const char* rest = name;; ++rest) {
            if (GlobMatch(pattern + 1, rest))
                return true;
            if (*rest == '\0')
                return false;
        }
    }
    if (*name == '\0')
        return false;
    if (*pattern != '?' && std::tolower(static_cast<unsigned char>(*pattern)) !=
                               std::tolower(static_cast<unsigned char>(*name))) {
        return false;
    }
    return GlobMatch(pattern + 1, name + 1);
}

}  // namespace

void ParseFilter(const char* filter, std::vector<std::string>* names,
                 std::vector<std::string>* patterns) {
    names->clear();
    patterns->clear();
    if (filter == nullptr)
        return;
    // Strings lie end to end and an empty one ends the list: "Text\0*.txt\0\0" gives one pair.
    // Both halves are pushed together, so an index fits both lists.
    const char* p = filter;
    while (*p != '\0') {
        std::string name = p;
        p += name.size() + 1;
        if (*p == '\0')
            break;  // a name without a pattern ends the list
        std::string pattern = p;
        p += pattern.size() + 1;
        names->push_back(std::move(name));
        patterns->push_back(std::move(pattern));
    }
}

bool MatchesPatterns(const std::string& name, const std::string& patterns) {
    std::size_t start = 0;
    while (start <= patterns.size()) {
        std::size_t end = patterns.find(';', start);
        if (end == std::string::npos)
            end = patterns.size();
        std::string one = patterns.substr(start, end - start);
        while (!one.empty() && one.front() == ' ') one.erase(one.begin());
        // "*.*" means every file, also one without a dot, as on the original platform.
        if (one == "*.*" || one == "*")
            return true;
        // An empty piece, as in "*.c;;*.h", is skipped; GlobMatch would let it match an empty
        // name.
        if (!one.empty() && GlobMatch(one.c_str(), name.c_str()))
            return true;
        // After the last piece this passes the size and ends the loop: "a;b" starts at 0, 2, then
        // 4.
        start = end + 1;
    }
    return false;
}

}  // namespace platform::window
