// The calls that read and set a window's or control's state: text, numbers, checks, enabled,
// visible, place and size, and the values kept with SetWindowLongPtrA.
#include <cstdio>
#include <string>

#include "platform/window/dialog_manager_internal.h"

namespace platform::window {
namespace {

// Reads and changes the state of windows and controls for the Win32-style calls. Each call looks
// up its window in the model on the window thread, and the setters that affect the display store
// the new value first and then tell the backend which aspect changed. Results start out as the
// failure value, so an unknown handle needs no handling of its own. The integer calls sit on top
// of the text: SetDlgItemInt formats and passes on to SetDlgItemTextA, while GetDlgItemInt reads
// the text and has ParseInt accept or reject it as a whole.
bool ParseInt(const std::string& text, bool isSigned, long long* value) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    // A minus sign is taken only for signed reads. In an unsigned read "-5" fails at the digit
    // test below.
    if (isSigned && i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    // Rejects empty text, text of spaces only and a lone minus sign.
    if (i == text.size())
        return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
        v = v * 10 + (text[i] - '0');
        // Checked after every digit, so v never gets past 42949672959 and a long row of digits
        // cannot overflow it.
        if (v > 0xFFFFFFFFLL)
            return false;
    }
    if (negative)
        v = -v;
    // The signed range is lopsided: "-2147483648" passes and "2147483648" fails, though an
    // unsigned read accepts the latter.
    if (isSigned && (v > 0x7FFFFFFFLL || v < -0x80000000LL))
        return false;
    *value = v;
    return true;
}

}  // namespace

}  // namespace platform::window

namespace platform {

using namespace platform::window;
using WindowModel = platform::window::Window;

BOOL SetDlgItemTextA(HWND dialog, int controlId, const char* text) {
    BOOL ok = FALSE;
    RunOnWindowThread(dialog, [&] {
        if (WindowModel* c = Control(dialog, controlId)) {
            SetText(c, text ? text : "", true);
            ok = TRUE;
        }
    });
    return ok;
}

UINT GetDlgItemTextA(HWND dialog, int controlId, char* text, int maxCount) {
    int n = 0;
    // Done before the lookup, so the caller gets an empty string even when the control does not
    // exist.
    if (text != nullptr && maxCount > 0)
        text[0] = '\0';
    RunOnWindowThread(dialog, [&] {
        if (WindowModel* c = Control(dialog, controlId))
            n = CopyOut(TextOfWindow(c), text, maxCount);
    });
    return static_cast<UINT>(n);
}

BOOL SetDlgItemInt(HWND dialog, int controlId, UINT value, BOOL isSigned) {
    // The longest result, "-2147483648", takes 11 characters and the terminator.
    char buffer[16];
    // The same bits print differently: 0xFFFFFFFF becomes "-1" when signed and "4294967295" when
    // not.
    if (isSigned) {
        std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(value));
    } else {
        std::snprintf(buffer, sizeof buffer, "%u", value);
    }
    return SetDlgItemTextA(dialog, controlId, buffer);
}

UINT GetDlgItemInt(HWND dialog, int controlId, BOOL* translated, BOOL isSigned) {
    std::string text;
    bool found = false;
    RunOnWindowThread(dialog, [&] {
        if (WindowModel* c = Control(dialog, controlId)) {
            text = TextOfWindow(c);
            found = true;
        }
    });
    // Parsing works on the copied text, so it needs no window thread.
    long long value = 0;
    const bool ok = found && ParseInt(text, isSigned != FALSE, &value);
    if (translated != nullptr)
        *translated = ok ? TRUE : FALSE;
    // A negative number comes back as its unsigned bits, "-5" as 4294967291, and the caller casts
    // it to int. Zero can mean failure or a real "0"; only translated tells them apart.
    return ok ? static_cast<UINT>(value) : 0;
}

BOOL CheckDlgButton(HWND dialog, int controlId, UINT check) {
    BOOL ok = FALSE;
    RunOnWindowThread(dialog, [&] {
        WindowModel* c = Control(dialog, controlId);
        // Any other class of control is left alone and gives FALSE.
        if (c != nullptr && c->cls == ControlClass::Button) {
            SetCheck(c, check);
            ok = TRUE;
        }
    });
    return ok;
}

UINT IsDlgButtonChecked(HWND dialog, int controlId) {
    UINT check = BST_UNCHECKED;
    RunOnWindowThread(dialog, [&] {
        WindowModel* c = Control(dialog, controlId);
        if (c != nullptr && c->cls == ControlClass::Button)
            check = c->check;
    });
    return check;
}

BOOL SetWindowTextA(HWND window, const char* text) {
    BOOL ok = FALSE;
    RunOnWindowThread(window, [&] {
        if (WindowModel* w = FromHandle(window)) {
            SetText(w, text ? text : "", true);
            ok = TRUE;
        }
    });
    return ok;
}

BOOL SetAccessibleDescription(HWND window, const char* text) {
    BOOL ok = FALSE;
    RunOnWindowThread(window, [&] {
        if (WindowModel* w = FromHandle(window)) {
            w->accessibleDescription = text ? text : "";
            // A box reads it as it shows; a control's description is drawn with its tooltip.
            if (w->kind == WindowKind::Control)
                Draw(w, Aspect::Tooltip);
            ok = TRUE;
        }
    });
    return ok;
}

int GetWindowTextA(HWND window, char* text, int maxCount) {
    int n = 0;
    if (text != nullptr && maxCount > 0)
        text[0] = '\0';
    RunOnWindowThread(window, [&] {
        if (WindowModel* w = FromHandle(window))
            n = CopyOut(TextOfWindow(w), text, maxCount);
    });
    return n;
}

// Counts bytes without a terminator, so a buffer for the whole text needs one more.
int GetWindowTextLengthA(HWND window) {
    int n = 0;
    RunOnWindowThread(window, [&] {
        if (WindowModel* w = FromHandle(window))
            n = static_cast<int>(TextOfWindow(w).size());
    });
    return n;
}

BOOL EnableWindow(HWND window, BOOL enable) {
    BOOL wasDisabled = FALSE;
    RunOnWindowThread(window, [&] {
        WindowModel* w = FromHandle(window);
        if (w == nullptr)
            return;
        // Read before the flag changes, since the caller is owed the earlier state. It is the
        // effective state: a dialog behind a modal box counts as disabled even if its own flag is
        // set.
        wasDisabled = IsEnabledNow(w) ? FALSE : TRUE;
        // Compares the window's own flag, so enabling an already enabled window moves no focus and
        // draws nothing.
        if (w->enabled != (enable != FALSE)) {
            w->enabled = enable != FALSE;
            // The model moves the focus first, so that a backend never picks a place of its own.
            KeepFocusOnUsableControl(w);
            Draw(w, Aspect::Enabled);
        }
    });
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND window) {
    BOOL enabled = FALSE;
    RunOnWindowThread(window, [&] {
        WindowModel* w = FromHandle(window);
        enabled = w != nullptr && IsEnabledNow(w);
    });
    return enabled;
}

BOOL ShowWindow(HWND window, int command) {
    BOOL wasVisible = FALSE;
    RunOnWindowThread(window, [&] {
        WindowModel* w = FromHandle(window);
        if (w == nullptr)
            return;
        wasVisible = w->visible ? TRUE : FALSE;
        // Minimising and restoring a dialog leave its visible flag as it was. For a control these
        // two commands fall through and simply show it.
        if (w->IsDialog() && (command == SW_MINIMIZE || command == SW_RESTORE)) {
            SetMinimised(w, command == SW_MINIMIZE);
            return;
        }
        const bool show = command != SW_HIDE;
        if (w->visible != show) {
            w->visible = show;
            // The focus is settled before the backend hears of the change, as in EnableWindow.
            KeepFocusOnUsableControl(w);
            Draw(w, Aspect::Visible);
        }
    });
    return wasVisible;
}

BOOL IsWindowVisible(HWND window) {
    BOOL visible = FALSE;
    RunOnWindowThread(window, [&] {
        WindowModel* w = FromHandle(window);
        // Only the window's own flag counts, so a visible control in a hidden or minimised dialog
        // still gives TRUE.
        visible = w != nullptr && w->visible;
    });
    return visible;
}

LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
    LONG_PTR old = 0;
    RunOnWindowThread(window, [&] {
        WindowModel* w = FromHandle(window);
        // Only these two slots can be written; any other index stores nothing and returns 0.
        if (w == nullptr || (index != GWLP_USERDATA && index != DWLP_USER))
            return;
        // The first access creates the slot with 0, so 0 is also the old value of a slot never
        // set.
        old = w->longs[index];
        w->longs[index] = value;
    });
    return old;
}

LONG_PTR GetWindowLongPtrA(HWND window, int index) {
    LONG_PTR value = 0;
    RunOnWindowThread(window, [&] {
        WindowModel* w = FromHandle(window);
        if (w == nullptr)
            return;
        // Uses find and not the index operator, so that reading does not add an entry.
        auto it = w->longs.find(index);
        if (it != w->longs.end())
            value = it->second;
    });
    return value;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
    BOOL ok = FALSE;
    RunOnWindowThread(window, [&] {
        WindowModel* w = FromHandle(window);
        if (w == nullptr)
            return;
        // A dialog keeps only its size, and x and y are ignored. With 10, 20, 100, 50 a control
        // gets {10, 20, 110, 70} and a dialog {0, 0, 100, 50}.
        w->rect = w->IsDialog() ? RECT{0, 0, width, height} : RECT{x, y, x + width, y + height};
        Draw(w, Aspect::Rect);
        ok = TRUE;
    });
    return ok;
}

int GetTextHeight(HWND control) {
    int height = 0;
    RunOnWindowThread(control, [&] {
        const WindowModel* w = FromHandle(control);
        window::Backend* backend = window::CurrentBackend();
        // A result of 0 covers a dialog, an unknown handle, no backend, and a backend that cannot
        // tell.
        if (w != nullptr && !w->IsDialog() && backend != nullptr)
            height = backend->TextHeight(w);
    });
    return height;
}

BOOL GetWorkArea(HWND dialog, RECT* area) {
    BOOL ok = FALSE;
    RunOnWindowThread(dialog, [&] {
        const WindowModel* w = FromHandle(dialog);
        window::Backend* backend = window::CurrentBackend();
        if (w != nullptr && w->IsDialog() && backend != nullptr && area != nullptr)
            ok = backend->WorkArea(w, area) ? TRUE : FALSE;
    });
    return ok;
}

// Returns the model's rectangle. For a control that is relative to its dialog's client area, not
// to the screen as in Win32.
BOOL GetWindowRect(HWND window, RECT* rect) {
    BOOL ok = FALSE;
    RunOnWindowThread(window, [&] {
        WindowModel* w = FromHandle(window);
        if (w == nullptr || rect == nullptr)
            return;
        *rect = w->rect;
        ok = TRUE;
    });
    return ok;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    BOOL ok = FALSE;
    RunOnWindowThread(window, [&] {
        WindowModel* w = FromHandle(window);
        if (w == nullptr)
            return;
        // Any known window gives TRUE, even when nothing below applies to it.
        ok = TRUE;
        if (w->IsDialog() && (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST)) {
            const bool topmost = insertAfter == HWND_TOPMOST;
            if (w->topmost != topmost) {
                w->topmost = topmost;
                Draw(w, Aspect::Topmost);
            }
        }
        // Only controls are moved or sized here; for a dialog the position and size arguments have
        // no effect.
        if (w->kind == WindowKind::Control && !((flags & SWP_NOMOVE) && (flags & SWP_NOSIZE))) {
            RECT r = w->rect;
            // Moving comes first and keeps the size, then sizing measures from the new corner.
            // From {10, 10, 60, 30}, a move to 20, 40 gives {20, 40, 70, 60}, and a size of 80 by
            // 25 then gives {20, 40, 100, 65}.
            if (!(flags & SWP_NOMOVE)) {
                r = RECT{x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
            }
            if (!(flags & SWP_NOSIZE)) {
                r.right = r.left + cx;
                r.bottom = r.top + cy;
            }
            w->rect = r;
            Draw(w, Aspect::Rect);
        }
    });
    return ok;
}

}  // namespace platform
