// The shell association carried over to the Linux desktop of the current user: a MIME
// package, a desktop entry, the default application and the icons, all under the XDG base
// directories. The registry layer calls ApplyFileAssociation whenever a value of a known
// type's association is written (registry.h); nothing else needs to. The parts live in
// desktop_mime_package.cpp, desktop_entry.cpp, desktop_mimeapps.cpp and desktop_icons.cpp.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace platform::desktop {

// A file type and the program that opens it, as the desktop files describe them. The layer
// that owns the product fills it in (system/desktop_type.h); nothing here names the product.
struct KnownType {
    std::string_view extension;  // with its dot, lower case
    std::string_view mimeType;
    std::string_view magic;      // bytes at offset 0 that identify the type
    std::string_view comment;    // the type's name for people
    std::string_view desktopId;  // the desktop entry of the program that opens it
    // The program, in its desktop entry: its Name, GenericName, Comment and Keywords (a list
    // ending in ';'), the class part of its main window's WM_CLASS (StartupWMClass), and the
    // file name of the launcher link made for a program whose path needs quotes.
    std::string_view programName;
    std::string_view genericName;
    std::string_view programComment;
    std::string_view keywords;
    std::string_view windowClass;
    std::string_view launcherName;
};

// The known types; the registry layer carries over the association of these only. Empty
// until SetKnownTypes; the first is the program's own, whose names its icons take in the
// icon theme. The types and their texts must last as long as the process.
void SetKnownTypes(std::span<const KnownType> types);
std::span<const KnownType> KnownTypes();
const KnownType* FindKnownType(std::string_view extension);

// The registry's view of one extension's association, read after a write.
struct FileAssociation {
    std::string extension;
    std::string className;        // the extension key's default value, or empty
    std::string command;          // the class's verb command ("\"prog\" \"%1\""), or empty
    std::string iconText;         // the class's DefaultIcon ("prog,2"), or empty
    std::string userApplication;  // the per-user choice of application, or empty
};

// Brings the user's desktop files in line with the association: the MIME package once the
// extension names a class, the desktop entry once the class has a command, the default
// application once the user's choice is set as well, the type's icon once the class names
// one. A file whose content would not change is left untouched; update-mime-database runs
// only when the package changed or the database has no cache yet. Failures are silent: a
// missing helper program or an unwritable folder leave the desktop as it was.
void ApplyFileAssociation(const KnownType& type, const FileAssociation& association);

// The pieces, for tests.

// The desktop entry's Exec value for a command text in the program's form: arguments
// separated by blanks, each optionally between double quotes, "%1" standing for the file.
// Arguments are quoted and escaped by the desktop-entry rules, "%1" becomes %f. Empty when
// the command names no program or leaves a quote open (a program path holding a quote).
std::string DesktopExecValue(std::string_view commandText);

// The content of mimeapps.list with mimeType's default application set to desktopId in the
// [Default Applications] group; every other line is kept as it was.
std::string SetDefaultApplication(std::string_view mimeApps, std::string_view mimeType,
                                  std::string_view desktopId);

// The resource number and program file of an icon text "program,index" (index 0 is
// resource 500). False when the text has no index.
bool ParseIconText(std::string_view iconText, std::string* programFile, int* resourceId);

// The sizes an icon is installed in: the drawing, and pictures of 256 and 48 pixels.
enum class IconSize { kScalable, k256, k48 };

// The picture of an icon resource of a program file in one size: an SVG file, or a PNG file
// for the fixed sizes, beside it or where the package puts it (in the icon theme, under the
// names of the first known type); empty when there is none.
std::string FindIconFile(std::string_view programFile, int resourceId,
                         IconSize size = IconSize::kScalable);

}  // namespace platform::desktop
