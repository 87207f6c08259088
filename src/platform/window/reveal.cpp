// Masked edits (ES_PASSWORD) and their show/hide control: whether the user sees the text is
// a state of the model, so that every backend shows the same and the headless driver can
// read it. The text itself is the edit's as ever; revealing changes only how it is drawn.
#include "platform/window/dialog_manager_internal.h"

namespace platform::window {

bool IsMaskedEdit(const Window* control) {
    return control != nullptr && IsEdit(control) && (control->style & ES_PASSWORD) != 0;
}

bool InputToggleReveal(Window* edit) {
    if (!AcceptsInput(edit) || !IsMaskedEdit(edit))
        return false;
    edit->revealed = !edit->revealed;
    Draw(edit, Aspect::Reveal);
    return true;
}

}  // namespace platform::window
