#include "ui/prompt_box.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/shown_text.h"
#include "platform/shell.h"
#include "platform/window/dialog.h"
#include "ui/app_state.h"
#include "ui/control_ids.h"
#include "ui/prompt_template.h"

namespace tandrix {
namespace {

using namespace platform;

// One box's own request, fonts and answer; it lives on the asker's stack for as long as the
// box is open.
struct PromptRequest {
    const char* text = "";
    const char* caption1 = "";
    const char* caption2 = "";
    bool smallText = false;
    const char* about = "";
    HFONT largeFont = nullptr;
    HFONT smallFont = nullptr;
    int answer = 2;
};

// Shared by every prompt; only ever switched back on. Touched only on the window thread.
int promptTopmost = 1;

HFONT MakePromptFont(int height) {
    return CreateFontA(height, 0, 0, 0, 50, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Arial");
}

PromptRequest* RequestOf(HWND box) {
    return reinterpret_cast<PromptRequest*>(GetWindowLongPtrA(box, DWLP_USER));
}

void Answer(HWND box, int answer) {
    PromptRequest* request = RequestOf(box);
    if (request == nullptr)
        return;
    request->answer = answer;
    request->text = "";
    request->caption1 = "";
    request->caption2 = "";
    request->about = "";
    request->smallText = false;
    DeleteObject(request->largeFont);
    DeleteObject(request->smallFont);
    request->largeFont = nullptr;
    request->smallFont = nullptr;
    promptTopmost = 1;
    EndDialog(box, 0);
}

int Height(const RECT& r) {
    return r.bottom - r.top;
}

// The message area grows to show the whole text, the buttons moving down with it, while the
// box stays within two thirds of the screen's height; a longer text scrolls.
void FitMessage(HWND box) {
    HWND message = GetDlgItem(box, PromptTextEdit);
    RECT area;
    RECT whole;
    RECT screen;
    if (!GetWindowRect(message, &area) || !GetWindowRect(box, &whole))
        return;
    int grow = GetTextHeight(message) - Height(area);
    if (GetWorkArea(box, &screen))
        grow = std::min(grow, Height(screen) * 2 / 3 - Height(whole));
    if (grow <= 0)
        return;
    MoveWindow(message, area.left, area.top, area.right - area.left, Height(area) + grow, TRUE);
    for (int id : {PromptButton1, PromptButton2}) {
        HWND button = GetDlgItem(box, id);
        RECT r;
        if (GetWindowRect(button, &r))
            MoveWindow(button, r.left, r.top + grow, r.right - r.left, Height(r), TRUE);
    }
    MoveWindow(box, 0, 0, whole.right - whole.left, Height(whole) + grow, TRUE);
}

INT_PTR PromptProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            auto* request = reinterpret_cast<PromptRequest*>(lParam);
            SetWindowLongPtrA(box, DWLP_USER, lParam);
            if (promptTopmost == 1) {
                SetWindowPos(box, HWND_TOPMOST, 0, 0, 0, 0,
                             SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
            }
            SetDlgItemTextA(box, PromptTextEdit, request->text);
            SetAccessibleDescription(box, request->about);
            SetDlgItemTextA(box, PromptButton1, request->caption1);
            SetDlgItemTextA(box, PromptButton2, request->caption2);
            if (*request->caption2 == '\0')
                ShowWindow(GetDlgItem(box, PromptButton2), SW_HIDE);
            request->largeFont = MakePromptFont(20);
            request->smallFont = MakePromptFont(16);
            const auto large = reinterpret_cast<WPARAM>(request->largeFont);
            const auto small = reinterpret_cast<WPARAM>(request->smallFont);
            SendMessageA(GetDlgItem(box, PromptButton1), WM_SETFONT, large, TRUE);
            SendMessageA(GetDlgItem(box, PromptButton2), WM_SETFONT, large, TRUE);
            SendMessageA(GetDlgItem(box, PromptTextEdit), WM_SETFONT,
                         request->smallText ? small : large, TRUE);
            FitMessage(box);
            return TRUE;
        }
        case WM_COMMAND:
            // Only the identifier counts; Esc arrives as identifier 2.
            if (LOWORD(wParam) == PromptButton1)
                Answer(box, 1);
            if (LOWORD(wParam) == PromptButton2)
                Answer(box, 2);
            return TRUE;
        default:
            return FALSE;
    }
}

// Without a window system a prompt can only be written out, shown as a terminal may show
// the names in it; it is taken as acknowledged.
int PromptWithoutWindow(const char* text) {
    std::fprintf(stderr, "%s\n", ShownText(text != nullptr ? text : "").c_str());
    return 1;
}

}  // namespace

int ShowPrompt(const char* text, const char* caption1, const char* caption2, bool smallText,
               HWND owner, const char* about) {
    if (!WindowSystemAvailable())
        return PromptWithoutWindow(text);
    RegisterDialogTemplate(&kPromptTemplate);
    PromptRequest request;
    request.text = text != nullptr ? text : "";
    request.caption1 = caption1 != nullptr ? caption1 : "";
    request.caption2 = caption2 != nullptr ? caption2 : "";
    request.smallText = smallText;
    request.about = about != nullptr ? about : "";
    const INT_PTR result =
        DialogBoxParamA(App().instanceHandle, MAKEINTRESOURCEA(kPromptDialogTemplate), owner,
                        PromptProc, reinterpret_cast<LPARAM>(&request));
    // A box that could not be made at all is reported like one without a window system.
    if (result == -1)
        return PromptWithoutWindow(text);
    return request.answer;
}

void ShowPromptWithHelp(const char* text, HWND owner) {
    if (ShowPrompt(text, "OK", "Open ReadMe", true, owner) == 2)
        OpenHelp(owner);
}

void OpenHelp(HWND owner) {
    PathText path;
    path.Assign(App().programDir.View());
    if (!path.Append("ReadMe.htm"))
        return;
    // A missing guide (2) stays silent as before; only an opener that found no program speaks.
    if (ShellResult(ShellExecuteA(nullptr, nullptr, path.c_str(), nullptr, nullptr,
                                  SW_SHOWNORMAL)) == SE_ERR_NOASSOC) {
        const std::string text =
            "The ReadMe could not be opened: no program to show it was found. It is at " +
            std::string(path.View()) + ".";
        ShowPrompt(text.c_str(), "OK", "", true, owner);
    }
}

}  // namespace tandrix
