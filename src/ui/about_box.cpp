/*
 * Runs the about box and fills its two pages. AboutCommand starts the modal dialog unless a job or
 * an open box forbids it, and AboutProc then handles the box's messages until the Close button
 * ends it. Every change of page goes through ShowAboutPage, which sets selector, button and text
 * together. The aboutOpen flag in the shared application state is raised when the box initialises
 * and lowered by Close.
 */
#include "ui/about_box.h"

#include <string>

#include "platform/shell.h"
#include "platform/window/dialog.h"
#include "system/system_description.h"
#include "ui/about_settings.h"
#include "ui/app_state.h"
#include "ui/control_ids.h"
#include "ui/main_window.h"

namespace tandrix {
namespace {

using namespace platform;

constexpr const char* kOpenDirsTooltip =
    "Opens the directory where the program was installed as well as the directory where the "
    "program data is stored.";

void Open(const char* target) {
    // Nothing is reported: a folder or address that cannot be opened leaves the box as it was.
    ShellExecuteA(nullptr, nullptr, target, nullptr, nullptr, SW_SHOWNORMAL);
}

std::string SystemDescription() {
    char text[600];
    DescribeSystem(text);
    return text;
}

// Lines end in "\r\n" because a multi-line edit control breaks only there. Any page number but
// that of the diagnostics gives the folders.
std::string PageText(int page) {
    if (page == kDiagnosticsPage)
        return SystemDescription() + "\r\n\r\n";
    return "Location of program:\r\n" + std::string(App().programDir.View()) +
           "\r\n\r\nWhere program stores user data:\r\n" + std::string(App().dataDir.View());
}

INT_PTR AboutProc(HWND box, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    switch (message) {
        case WM_INITDIALOG: {
            App().aboutOpen = 1;
            SetDlgItemTextA(box, MailAddressEdit, supportMailAddress);
            HWND combo = GetDlgItem(box, PageCombo);
            // The insert positions are the page constants, so the selector's index can be used as
            // a page number without a table. Position 0 must be filled before 1, since an entry
            // cannot be inserted past the end of the list.
            SendMessageA(combo, CB_INSERTSTRING, kProgDirsPage,
                         reinterpret_cast<LPARAM>("Prog Dirs"));
            SendMessageA(combo, CB_INSERTSTRING, kDiagnosticsPage,
                         reinterpret_cast<LPARAM>("Diagnostics"));
            // Comes after the inserts, because it selects an entry that must already exist.
            ShowAboutPage(box, kProgDirsPage);
            return TRUE;
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case AboutCloseButton:
                    // Lowered before the dialog ends, since AboutCommand refuses to open another
                    // box while it is set.
                    App().aboutOpen = 0;
                    EndDialog(box, AboutCloseButton);
                    break;
                case PageActionButton:
                    Open(App().programDir.c_str());
                    Open(App().dataDir.c_str());
                    ShowAboutPage(box, kProgDirsPage);
                    break;
                case MailButton:
                    // The description is built afresh here, so the mail does not depend on which
                    // page is on show.
                    Open(MailLink(supportMailAddress, SystemDescription()).c_str());
                    break;
                case SiteButton: {
                    // The address is taken from the field as shown; a text longer than 599
                    // characters would be cut to fit.
                    char address[600] = {};
                    GetDlgItemTextA(box, SiteAddressEdit, address, sizeof address);
                    Open(address);
                    break;
                }
                case PageCombo:
                    // Any notification of the selector shows the page it has selected.
                    ShowAboutPage(box, static_cast<int>(SendMessageA(GetDlgItem(box, PageCombo),
                                                                     CB_GETCURSEL, 0, 0)));
                    break;
                default:
                    // Esc arrives as identifier 2 and, like every other, does nothing.
                    break;
            }
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

// Can be called with any page already on show, since it sets every part that differs between the
// pages. The mail address is not among them; it is filled once, at WM_INITDIALOG.
void ShowAboutPage(HWND box, int page) {
    // Only the two pages exist; a selector without a selection shows the first.
    if (page != kDiagnosticsPage)
        page = kProgDirsPage;
    // Pixels of the client area: the text area grows to end just above the page selector.
    MoveWindow(GetDlgItem(box, InfoTextEdit), 5, 190, 290, 140, TRUE);
    // Needed when the call does not come from the selector, as at opening or after "Open Dirs";
    // otherwise the selector could disagree with the text.
    SendMessageA(GetDlgItem(box, PageCombo), CB_SETCURSEL, static_cast<WPARAM>(page), 0);
    SetDlgItemTextA(box, SiteAddressEdit, siteAddress);
    HWND action = GetDlgItem(box, PageActionButton);
    if (page == kProgDirsPage) {
        ShowWindow(action, SW_SHOW);
        SetDlgItemTextA(box, PageActionButton, "Open Dirs");
        SetTooltip(box, PageActionButton, kOpenDirsTooltip);
    } else {
        ShowWindow(action, SW_HIDE);
    }
    SetDlgItemTextA(box, InfoTextEdit, PageText(page).c_str());
}

// Only subject and body are encoded; the address goes in as given. A system description of
// "Windows XP" makes the body "v1400%20Windows%20XP%20".
std::string MailLink(std::string_view address, std::string_view systemDescription) {
    // Encoded so that the blanks, commas and brackets of the description survive every
    // mail program's reading of the link.
    auto encoded = [](std::string_view text) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::string out;
        for (const char c : text) {
            // Where char is signed, a byte above 0x7F would be negative and the shift below would
            // index outside kHex. As unsigned, 0xE9 splits into 14 and 9 and becomes "%E9".
            const auto byte = static_cast<unsigned char>(c);
            const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                    (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                                    byte == '_' || byte == '~';
            if (unreserved) {
                out += c;
            } else {
                out += '%';
                out += kHex[byte >> 4];
                out += kHex[byte & 0xF];
            }
        }
        return out;
    };
    return "mailto:" + std::string(address) + "?subject=" + encoded("Tandrix") +
           "&body=" + encoded("v1400 " + std::string(systemDescription) + " ");
}

void AboutCommand(HWND mainWindow) {
    if (App().jobProgress.load() != 0 || App().aboutOpen != 0)
        return;
    // The dialog is started by template number alone, so the template has to be registered under
    // that number first.
    RegisterDialogTemplate(&kAboutTemplate);
    DialogBoxParamA(App().instanceHandle, MAKEINTRESOURCEA(kAboutDialogTemplate), mainWindow,
                    AboutProc, 0);
}

}  // namespace tandrix
