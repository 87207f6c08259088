// What the parts of the desktop integration share: the file helpers (desktop_files.cpp) and
// the step each part takes of bringing the desktop in line with an association, which
// ApplyFileAssociation (desktop_integration.cpp) runs in order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop_integration.h"

namespace platform::desktop {

// desktop_files.cpp

std::optional<std::string> ReadWholeFile(const std::string& path);
std::string FolderOf(const std::string& path);

enum class Written { kUnchanged, kWritten, kFailed };

// Replaces the file's content through the replace helper, so that a reader never sees half a
// file and a failed write leaves the old one. A file that already holds the content is not
// touched. A symbolic link is followed, so the file it names is replaced, unless another
// account could have planted it (link_trust.h); a new file gets the default mode under the
// umask.
Written WriteIfChanged(const std::string& path, std::string_view content);

// Runs a helper program with its output discarded and waits for it; no shell is involved.
// A helper that is not installed is not an error.
void RunHelper(const std::vector<std::string>& arguments);

// The desktop ID without ".desktop": the name of the entry's package, icon and folder.
std::string BaseName(std::string_view desktopId);

// The lines of a text, without their line breaks; a last line without one counts too.
std::vector<std::string> SplitLines(std::string_view text);
std::string_view TrimBlanks(std::string_view text);

// desktop_mime_package.cpp: the type's MIME package in the user's data folder, and the MIME
// database rebuilt when the package changed or has no cache yet. True when a system data
// folder has the package: the user's copy is then removed instead.
bool InstallMimePackage(const KnownType& type, const std::string& dataHome);

// desktop_entry.cpp

// The arguments of a command text in the program's form; none when a quote is not closed.
std::vector<std::string> CommandArguments(std::string_view command);
// The desktop entry's Exec value for the arguments; empty when they name no program.
std::string ExecOfArguments(const std::vector<std::string>& arguments);
// The program an Exec value starts: its first argument, unescaped by the desktop entry's
// string rules and then by the Exec rules. Empty when there is none.
std::string ExecProgram(std::string_view exec);

struct EntryInstalled {
    bool ready = true;         // the entry the default application names is in place
    bool systemEntry = false;  // the package's own entry serves, so the user has none
};
// The program's desktop entry for the command's arguments (a program and "%1"), with the
// desktop folder's cache rebuilt when the entry changed or the cache is missing.
EntryInstalled InstallDesktopEntry(const KnownType& type, const std::vector<std::string>& arguments,
                                   const std::string& dataHome);

// desktop_mimeapps.cpp: the type's default application in the user's mimeapps.list.
void InstallDefaultApplication(const KnownType& type);

// desktop_icons.cpp: every size of an icon resource found for the program, into the user's
// icon theme under the picture's name there.
void InstallIconSizes(const std::string& programFile, int resourceId, const std::string& dataHome);
// Every size of the icon resource taken out of the user's icon theme, where the package's
// theme has it instead.
void RemoveIconSizes(int resourceId, const std::string& dataHome);

}  // namespace platform::desktop
