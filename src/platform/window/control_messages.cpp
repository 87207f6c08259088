// Messages to controls and tooltips (SendMessageA), and the text and check state that the
// other calls set through the same helpers.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "platform/window/dialog_manager_internal.h"

namespace platform::window {
namespace {

// The messages every control kind answers; false for any other message.
bool CommonMessage(Window* c, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // The return value tells only whether the message was handled. The answer travels in result,
    // since 0 is a valid answer too, such as the length of an empty text.
    switch (message) {
        case WM_SETTEXT:
            SetText(c, lParam ? reinterpret_cast<const char*>(lParam) : "", true);
            *result = TRUE;
            return true;
        case WM_GETTEXT:
            *result =
                CopyOut(TextOfWindow(c), reinterpret_cast<char*>(lParam), static_cast<int>(wParam));
            return true;
        // The length leaves out the terminator: for "abc" it is 3, and WM_GETTEXT needs a wParam
        // of 4 to copy all of it.
        case WM_GETTEXTLENGTH:
            *result = static_cast<LRESULT>(TextOfWindow(c).size());
            return true;
        case WM_SETFONT: {
            const FontSpec* spec = FontFromHandle(reinterpret_cast<HFONT>(wParam));
            // The control holds its own copy of the spec, so it does not depend on the font object
            // staying alive. A handle without a spec clears the font.
            c->font = spec ? std::make_shared<const FontSpec>(*spec) : nullptr;
            Draw(c, Aspect::Font);
            *result = 0;
            return true;
        }
        case WM_GETFONT:
            *result = 0;
            return true;
        default:
            return false;
    }
}

LRESULT ButtonMessage(Window* c, UINT message, WPARAM wParam) {
    switch (message) {
        case BM_GETCHECK:
            return c->check;
        case BM_SETCHECK:
            SetCheck(c, static_cast<UINT>(wParam));
            return 0;
        case BM_CLICK:
            InputClick(c);
            return 0;
        default:
            return 0;
    }
}

// CB_ADDSTRING (at the end, or in order for a sorted list) and CB_INSERTSTRING (at wParam).
LRESULT ComboInsert(Window* c, UINT message, WPARAM wParam, LPARAM lParam) {
    const int count = static_cast<int>(c->items.size());
    std::string text = lParam ? reinterpret_cast<const char*>(lParam) : "";
    // -1 stands for the end of the list, both for CB_ADDSTRING and for a CB_INSERTSTRING whose
    // wParam is -1.
    int index = message == CB_ADDSTRING ? -1 : static_cast<int>(wParam);
    if (message == CB_ADDSTRING && (c->style & CBS_SORT)) {
        index = 0;
        // Stops at the first item not less than text, by byte order, so a duplicate lands before
        // its equal: "b" added to a, b, c gets index 1. CB_INSERTSTRING skips this search even in
        // a sorted list.
        while (index < count && c->items[static_cast<std::size_t>(index)] < text) {
            ++index;
        }
    }
    if (index == -1)
        index = count;
    // An index equal to count appends; with three items, 3 is accepted and 4 is refused.
    if (index < 0 || index > count)
        return CB_ERR;
    c->items.insert(c->items.begin() + index, std::move(text));
    // Keeps the same item selected when one is inserted at or before it: selection 1 becomes 2
    // after an insert at 1. With no selection, -1 is below any index and stays.
    if (c->selection >= index)
        ++c->selection;
    Draw(c, Aspect::Items);
    return index;
}

LRESULT ComboMessage(Window* c, UINT message, WPARAM wParam, LPARAM lParam) {
    const int count = static_cast<int>(c->items.size());
    switch (message) {
        case CB_RESETCONTENT:
            c->items.clear();
            // The selection must go with the items, or it would point into an empty list.
            c->selection = -1;
            Draw(c, Aspect::Items);
            return TRUE;
        case CB_ADDSTRING:
        case CB_INSERTSTRING:
            return ComboInsert(c, message, wParam, lParam);
        case CB_GETCOUNT:
            return count;
        case CB_GETCURSEL:
            return c->selection;
        case CB_SETCURSEL: {
            const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
            const bool valid = index >= 0 && index < count;
            // A bad index also clears the selection. Passing -1 to clear it on purpose therefore
            // answers CB_ERR as well.
            c->selection = valid ? index : -1;
            Draw(c, Aspect::Selection);
            return valid ? index : CB_ERR;
        }
        case CB_GETLBTEXTLEN:
            if (static_cast<int>(wParam) < 0 || static_cast<int>(wParam) >= count)
                return CB_ERR;
            return static_cast<LRESULT>(c->items[wParam].size());
        case CB_GETLBTEXT: {
            if (static_cast<int>(wParam) < 0 || static_cast<int>(wParam) >= count)
                return CB_ERR;
            const std::string& item = c->items[wParam];
            char* out = reinterpret_cast<char*>(lParam);
            if (out == nullptr)
                return CB_ERR;
            // The message carries no buffer size: the caller must provide room for
            // CB_GETLBTEXTLEN's answer plus one byte for the terminator.
            std::memcpy(out, item.c_str(), item.size() + 1);
            return static_cast<LRESULT>(item.size());
        }
        default:
            return 0;
    }
}

LRESULT ProgressMessage(Window* c, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case PBM_SETPOS: {
            const int old = c->progress;
            // A position outside the range is pulled to its nearest end: 150 in 0 to 100 is stored
            // as 100.
            c->progress = std::clamp(static_cast<int>(wParam), c->rangeMin, c->rangeMax);
            Draw(c, Aspect::Progress);
            return old;
        }
        case PBM_GETPOS:
            return c->progress;
        case PBM_SETRANGE: {
            // The old range is packed before the fields change, minimum in the low word and
            // maximum in the high word.
            const LRESULT old =
                MAKELPARAM(static_cast<WORD>(c->rangeMin), static_cast<WORD>(c->rangeMax));
            c->rangeMin = LOWORD(static_cast<std::uintptr_t>(lParam));
            c->rangeMax = HIWORD(static_cast<std::uintptr_t>(lParam));
            // The position must stay inside the new range: 80 becomes 50 when the maximum drops to
            // 50.
            c->progress = std::clamp(c->progress, c->rangeMin, c->rangeMax);
            Draw(c, Aspect::Progress);
            return old;
        }
        default:
            return 0;
    }
}

LRESULT ControlMessage(Window* c, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // Text and font messages are settled here first, so the class handlers below need no cases for
    // them.
    if (CommonMessage(c, message, wParam, lParam, &result))
        return result;
    switch (c->cls) {
        case ControlClass::Button:
            return ButtonMessage(c, message, wParam);
        case ControlClass::ComboBox:
            return ComboMessage(c, message, wParam, lParam);
        case ControlClass::ProgressBar:
            return ProgressMessage(c, message, wParam, lParam);
        default:
            return 0;
    }
}

// The text is stored on the tool's own window, not on the tooltip window, which is why the first
// parameter is unused. Answers FALSE when the tool cannot be found.
LRESULT TooltipMessage(Window*, UINT message, WPARAM, LPARAM lParam) {
    if (message != TTM_ADDTOOLA || lParam == 0)
        return FALSE;
    const auto* info = reinterpret_cast<const TOOLINFOA*>(lParam);
    // With TTF_IDISHWND the tool is the window whose handle is in uId; without it, the window in
    // hwnd gets the tooltip.
    Window* tool = (info->uFlags & TTF_IDISHWND) ? FromHandle(ToHandle<HWND>(info->uId))
                                                 : FromHandle(info->hwnd);
    if (tool == nullptr)
        return FALSE;
    // A second registration for the same tool replaces the first: the text given last shows.
    tool->tooltip = info->lpszText != nullptr ? info->lpszText : "";
    tool->hasTooltip = true;
    Draw(tool, Aspect::Tooltip);
    return TRUE;
}

}  // namespace

// Setting the state the control already has draws nothing.
void SetCheck(Window* control, UINT check) {
    if (control->check == check)
        return;
    control->check = check;
    Draw(control, Aspect::Check);
}

// The text is stored before drawing and notifying, so whoever reacts to EN_CHANGE reads the new
// one. Unlike SetCheck there is no comparison: setting an equal text draws and notifies again.
void SetText(Window* window, const std::string& text, bool notify) {
    window->text = text;
    Draw(window, Aspect::Text);
    // A single-line edit reports a text set by the program too; a multi-line one does not.
    if (notify && IsEdit(window) && !(window->style & ES_MULTILINE))
        Notify(window, EN_CHANGE);
}

std::string TextOfWindow(const Window* w) {
    if (IsCombo(w)) {
        // Covers both no selection (-1) and an index past the items; either way the combo box's
        // text is empty.
        if (w->selection >= 0 && static_cast<std::size_t>(w->selection) < w->items.size()) {
            return w->items[static_cast<std::size_t>(w->selection)];
        }
        return std::string();
    }
    return w->text;
}

int CopyOut(const std::string& text, char* out, int maxCount) {
    if (out == nullptr || maxCount <= 0)
        return 0;
    // One place is kept for the terminator: "Hello" with maxCount 4 copies "Hel" and answers 3,
    // and maxCount 1 gives an empty string and 0.
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(maxCount - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return static_cast<int>(n);
}

}  // namespace platform::window

namespace platform {

using namespace platform::window;
using WindowModel = platform::window::Window;

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    RunOnWindowThread(window, [&] {
        // The handle is looked up on the window thread, not before the call is carried over, so a
        // window that closed in the meantime is found missing and the answer stays 0.
        WindowModel* w = FromHandle(window);
        if (w == nullptr)
            return;
        switch (w->kind) {
            case WindowKind::Dialog:
                // A dialog's three text messages are answered here and do not reach SendToDialog;
                // other messages do.
                if (message == WM_SETTEXT) {
                    SetText(w, lParam ? reinterpret_cast<const char*>(lParam) : "", false);
                    result = TRUE;
                } else if (message == WM_GETTEXT) {
                    result =
                        CopyOut(w->text, reinterpret_cast<char*>(lParam), static_cast<int>(wParam));
                } else if (message == WM_GETTEXTLENGTH) {
                    result = static_cast<LRESULT>(w->text.size());
                } else {
                    result = SendToDialog(w, message, wParam, lParam);
                }
                break;
            case WindowKind::Control:
                result = ControlMessage(w, message, wParam, lParam);
                break;
            case WindowKind::Tooltip:
                result = TooltipMessage(w, message, wParam, lParam);
                break;
        }
    });
    return result;
}

}  // namespace platform
