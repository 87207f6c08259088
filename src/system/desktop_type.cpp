#include "system/desktop_type.h"

namespace tandrix {

namespace {

constexpr platform::desktop::KnownType kContainerType[] = {{
    .extension = ".tdx",
    .mimeType = "application/x-tandrix",
    .magic = "TNDX1300",
    .comment = "Tandrix container",
    .desktopId = "org.tandrix.Tandrix.desktop",
    .programName = "Tandrix",
    .genericName = "XOR File Encrypter",
    .programComment = "Encrypts and decrypts files with a key file or a key string",
    // The words a desktop's search finds the program by.
    .keywords = "encrypt;decrypt;XOR;key;one-time pad;container;",
    // The class part of the main window's WM_CLASS, so that a taskbar ties the window to the
    // desktop entry.
    .windowClass = "Tandrix",
    .launcherName = "tandrix",
}};

}  // namespace

void DescribeTypesToDesktop() {
    platform::desktop::SetKnownTypes(kContainerType);
}

}  // namespace tandrix
