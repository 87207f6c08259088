// The system's reason for a failure the domain reports without one, found again by the CLI
// where it can ask for it without touching the file: a line that says "No such file or
// directory" is one a user can act on.
#pragma once

#include <string>

namespace tandrix::cli {

// Why path cannot be read ("No such file or directory", "Permission denied", "Is a
// directory"), or empty when it can be.
std::string ReasonPathCannotBeRead(const std::string& path);
// Why no file can be made in folder ("Permission denied", "No such file or directory"), or
// empty when one can be.
std::string ReasonFolderCannotBeWritten(const std::string& folder);
// text, then ": reason." when there is a reason; else text and otherwise as it stands.
std::string WithReason(const std::string& text, const std::string& reason,
                       const std::string& otherwise = "");

}  // namespace tandrix::cli
