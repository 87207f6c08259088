// The about box (template 1025): the product, the support and site addresses, and the two
// information pages "Prog Dirs" and "Diagnostics".
#pragma once

#include <string>
#include <string_view>

#include "platform/types.h"
#include "platform/window/dialog_template.h"

namespace tandrix {

// Controls of template 1025.
inline constexpr int AboutCloseButton = 1;
inline constexpr int PageActionButton = 3;
inline constexpr int MailAddressEdit = 850;
inline constexpr int SiteAddressEdit = 851;
inline constexpr int MailButton = 1000;
inline constexpr int SiteButton = 1002;
inline constexpr int PageCombo = 1003;
inline constexpr int InfoTextEdit = 1015;

inline constexpr int kProgDirsPage = 0;
inline constexpr int kDiagnosticsPage = 1;

extern const platform::DialogTemplate kAboutTemplate;

// The main window's About command: runs the box as a modal dialog owned by the main window
// and returns when it closes; does nothing while a job is under way or the box is open.
void AboutCommand(platform::HWND mainWindow);

// Puts a page on show in the open box (0 "Prog Dirs", 1 "Diagnostics").
void ShowAboutPage(platform::HWND box, int page);

// The support mail: to the address, subject "Tandrix", the body naming the version and the
// system. Subject and body are percent-encoded, every byte but letters, digits and "-._~".
std::string MailLink(std::string_view address, std::string_view systemDescription);

}  // namespace tandrix
