// Whether one absolute path lies in the tree of another, judged part by part, so that
// "/media/stick2" is not below "/media/stick". Both paths are taken as they stand: resolve
// links and ".." first where they matter.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The part of path below parent ("" for parent itself, path itself below "/"), or nothing
// when path is not in parent's tree.
inline std::optional<std::string> PathBelow(std::string_view path, std::string_view parent) {
    if (parent == "/")
        return std::string(path == "/" ? std::string_view() : path);
    if (path.substr(0, parent.size()) != parent)
        return std::nullopt;
    if (path.size() == parent.size())
        return std::string();
    if (path[parent.size()] != '/')
        return std::nullopt;
    return std::string(path.substr(parent.size()));
}

// Whether path is parent or lies below it.
inline bool LiesUnder(std::string_view path, std::string_view parent) {
    return PathBelow(path, parent).has_value();
}

}  // namespace platform
