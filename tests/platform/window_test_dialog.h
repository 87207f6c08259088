// A dialog with one control of every kind, a procedure that records what reaches it, and a
// fixture that runs it on a window thread of its own while the test acts as the user.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/dialog.h"
#include "platform/window/headless/driver.h"
#include "support/process_state_fixture.h"

namespace tandrix::test {

using namespace platform;
namespace driver = platform::headless;

inline constexpr int kTestTemplate = 900;
inline constexpr int kPlainTemplate = 901;  // no system menu, no drops
enum TestControl {
    kNameEdit = 101,      // edit, tab stop
    kNumberEdit = 102,    // digits only, tab stop
    kReadOnlyEdit = 103,  // read-only, tab stop
    kNotesEdit = 104,     // multi-line, no tab stop
    kRadioA = 111,        // automatic radio buttons, a group of three
    kRadioB = 112,
    kRadioC = 113,
    kOtherRadio = 114,  // a group of its own, after the label
    kCheck = 121,       // automatic check box, tab stop
    kCombo = 131,       // drop-down list, tab stop
    kProgress = 141,
    kOkButton = IDOK,          // default push button
    kCancelButton = IDCANCEL,  // push button
    kOtherButton = 151,        // push button, tab stop
};

inline constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
inline constexpr DialogControl kTestControls[] = {
    {ControlClass::Edit, kNameEdit, "", 10, 10, 100, 12, kChild | WS_TABSTOP | ES_AUTOHSCROLL},
    {ControlClass::Edit, kNumberEdit, "", 10, 25, 40, 12, kChild | WS_TABSTOP | ES_NUMBER},
    {ControlClass::Edit, kReadOnlyEdit, "fixed", 10, 40, 100, 12,
     kChild | WS_TABSTOP | ES_READONLY},
    {ControlClass::Edit, kNotesEdit, "", 10, 55, 100, 30, kChild | ES_MULTILINE},
    {ControlClass::Button, kRadioA, "A", 120, 10, 30, 10, kChild | WS_GROUP | BS_AUTORADIOBUTTON},
    {ControlClass::Button, kRadioB, "B", 120, 22, 30, 10, kChild | BS_AUTORADIOBUTTON},
    {ControlClass::Button, kRadioC, "C", 120, 34, 30, 10, kChild | BS_AUTORADIOBUTTON},
    {ControlClass::Static, -1, "Label", 120, 46, 30, 8, kChild | WS_GROUP},
    {ControlClass::Button, kOtherRadio, "Other", 120, 58, 30, 10,
     kChild | WS_GROUP | BS_AUTORADIOBUTTON},
    {ControlClass::Button, kCheck, "Check", 160, 10, 40, 10,
     kChild | WS_GROUP | WS_TABSTOP | BS_AUTOCHECKBOX},
    {ControlClass::ComboBox, kCombo, "", 160, 25, 60, 80,
     kChild | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL},
    {ControlClass::ProgressBar, kProgress, "", 10, 90, 100, 10, kChild | PBS_SMOOTH},
    {ControlClass::Button, kOkButton, "OK", 120, 90, 40, 14,
     kChild | WS_TABSTOP | BS_DEFPUSHBUTTON},
    {ControlClass::Button, kCancelButton, "Cancel", 165, 90, 40, 14,
     kChild | WS_TABSTOP | BS_PUSHBUTTON},
    {ControlClass::Button, kOtherButton, "Other", 210, 90, 40, 14,
     kChild | WS_TABSTOP | BS_PUSHBUTTON},
    {ControlClass::Static, -1, "", 230, 10, 20, 20, kChild | SS_ICON, 0, 500},
};

inline const DialogTemplate kTestDialog = {
    kTestTemplate,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME | DS_CENTER,
    WS_EX_ACCEPTFILES,
    0,
    0,
    260,
    110,
    "Test Dialog",
    "MS Sans Serif",
    8,
    1,
    kTestControls,
    sizeof kTestControls / sizeof kTestControls[0],
};

inline const DialogTemplate kPlainDialog = {
    kPlainTemplate,
    WS_POPUP | WS_CAPTION | DS_MODALFRAME,
    0,
    0,
    0,
    260,
    110,
    "Plain Dialog",
    "MS Sans Serif",
    8,
    1,
    kTestControls,
    sizeof kTestControls / sizeof kTestControls[0],
};

// What reached the procedure, in order.
struct Event {
    UINT message = 0;
    int id = 0;     // WM_COMMAND: the control; WM_TIMER: the timer; WM_SYSCOMMAND: the command
    WORD code = 0;  // WM_COMMAND: the notification
    bool operator==(const Event&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Event& e) {
    return out << "{msg " << e.message << ", id " << e.id << ", code " << e.code << "}";
}

// The procedure's state, one per test. Hooks run on the window thread.
struct Recorder {
    std::mutex mutex;
    std::vector<Event> events;
    std::thread::id procThread;
    std::function<void(HWND)> onInit;
    std::function<void(HWND, WPARAM)> onCommand;
    std::function<void(HWND, WPARAM)> onTimer;
    std::function<void(HWND, HDROP)> onDrop;
    INT_PTR initAnswer = TRUE;
    bool endOnCancel = true;
    bool handleSysCommand = false;

    void Add(Event e) {
        std::lock_guard lock(mutex);
        events.push_back(e);
    }
    std::vector<Event> Take() {
        driver::Settle();
        std::lock_guard lock(mutex);
        std::vector<Event> out;
        out.swap(events);
        return out;
    }
    // Only the WM_COMMAND events.
    std::vector<Event> Commands() {
        std::vector<Event> out;
        for (const Event& e : Take()) {
            if (e.message == WM_COMMAND)
                out.push_back(e);
        }
        return out;
    }
};

inline Recorder* g_recorder = nullptr;

inline INT_PTR RecordingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    Recorder& r = *g_recorder;
    switch (message) {
        case WM_INITDIALOG:
            r.procThread = std::this_thread::get_id();
            if (r.onInit)
                r.onInit(dialog);
            r.Add({WM_INITDIALOG, 0, 0});
            return r.initAnswer;
        case WM_COMMAND:
            r.Add({WM_COMMAND, LOWORD(wParam), HIWORD(wParam)});
            if (r.onCommand)
                r.onCommand(dialog, wParam);
            if (LOWORD(wParam) == IDCANCEL && r.endOnCancel)
                EndDialog(dialog, IDCANCEL);
            if (LOWORD(wParam) == IDOK)
                EndDialog(dialog, IDOK);
            return TRUE;
        case WM_TIMER:
            r.Add({WM_TIMER, static_cast<int>(wParam), 0});
            if (r.onTimer)
                r.onTimer(dialog, wParam);
            return TRUE;
        case WM_DROPFILES:
            r.Add({WM_DROPFILES, 0, 0});
            if (r.onDrop)
                r.onDrop(dialog, reinterpret_cast<HDROP>(wParam));
            return TRUE;
        case WM_SYSCOMMAND:
            r.Add({WM_SYSCOMMAND, static_cast<int>(wParam), 0});
            if (!r.handleSysCommand)
                return FALSE;
            DefWindowProcA(dialog, message, wParam, lParam);
            return TRUE;
        case WM_CLOSE:
            r.Add({WM_CLOSE, 0, 0});
            return FALSE;
        case WM_DESTROY:
            r.Add({WM_DESTROY, 0, 0});
            return TRUE;
        default:
            return FALSE;
    }
}

class WindowTest : public test::ProcessStateTest {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/tandrix-window-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        g_recorder = &recorder_;
        RegisterDialogTemplate(&kTestDialog);
        RegisterDialogTemplate(&kPlainDialog);
    }
    void TearDown() override {
        // A dialog a failed test left open is closed, so its thread can end.
        for (HWND d : driver::OpenDialogs()) EndDialog(d, 0);
        if (answer_.valid())
            answer_.wait();
        g_recorder = nullptr;
        std::filesystem::remove_all(dir_);
    }

    // Opens the dialog on a window thread of its own; answers its handle once it is open.
    HWND Open(int templateId = kTestTemplate, HWND owner = nullptr) {
        answer_ = std::async(std::launch::async, [templateId, owner] {
            return DialogBoxParamA(nullptr, MAKEINTRESOURCEA(templateId), owner, RecordingProc, 0);
        });
        HWND dialog = driver::WaitForDialog(templateId);
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }
    INT_PTR Result() { return answer_.get(); }

    std::string File(const std::string& name, const std::string& content = "x") {
        const std::string path = dir_ + "/" + name;
        FILE* f = std::fopen(path.c_str(), "w");
        std::fputs(content.c_str(), f);
        std::fclose(f);
        return path;
    }

    Recorder recorder_;
    std::string dir_;
    std::future<INT_PTR> answer_;
};

}  // namespace tandrix::test
