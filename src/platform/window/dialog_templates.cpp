// Dialog templates: the registry of templates by number, and a dialog's model made from its
// template (dialog units become reference pixels, the template's font the default font).
#include <mutex>
#include <string>

#include "platform/window/dialog_manager_internal.h"

namespace platform::window {
namespace {

// MulDiv with rounding, as dialog units are mapped.
int Scale(int value, int numerator, int denominator) {
    // Widened before multiplying, so the product of two ints cannot overflow.
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    // Rounds to nearest, halves away from zero. Integer division truncates towards zero, so a
    // negative product is negated first and rounded like a positive one. Scale(8, 96, 72) gives
    // (768 + 36) / 72 = 11.
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : -((-product + half) / denominator));
}

RECT DialogUnitsToReference(short x, short y, short cx, short cy) {
    RECT r;
    r.left = Scale(x, kReferenceBaseX, 4);
    r.top = Scale(y, kReferenceBaseY, 8);
    // The size is scaled apart from the position, so controls of equal width stay equal wherever
    // they stand. With a base of 6, x = 1 and cx = 1 each become 2 and right is 4; scaling their
    // sum would give 3.
    r.right = r.left + Scale(cx, kReferenceBaseX, 4);
    r.bottom = r.top + Scale(cy, kReferenceBaseY, 8);
    return r;
}

}  // namespace

FontSpec EffectiveFont(const Window* control) {
    if (control->font)
        return *control->font;
    FontSpec spec;
    // A dialog's own dialog pointer is itself, so this finds the template for dialogs and controls
    // alike. Without one, the FontSpec defaults are returned.
    const DialogTemplate* t = control->dialog ? control->dialog->dialogTemplate : nullptr;
    if (t != nullptr) {
        spec.face = t->fontFace != nullptr ? t->fontFace : "";
        // Points at 96 dots per inch, as a character height (a negative height).
        spec.height = -Scale(t->fontPoints, 96, 72);
        spec.weight = FW_NORMAL;
        spec.charSet = static_cast<DWORD>(t->fontCharset);
    }
    return spec;
}

// Keeps the pointer t, which must not be null and must outlive the dialog, since EffectiveFont
// reads the font from it later.
Window* NewDialogFromTemplate(const DialogTemplate* t, DLGPROC procedure) {
    Window* d = NewWindow(WindowKind::Dialog);
    d->dialog = d;
    d->dialogTemplate = t;
    d->procedure = procedure;
    d->style = t->style;
    d->exStyle = t->exStyle;
    d->text = t->title != nullptr ? t->title : "";
    // Only the size comes from the template here; the rectangle starts at 0, 0 whatever the
    // template's x and y are.
    d->rect = DialogUnitsToReference(0, 0, t->cx, t->cy);
    d->topmost = (t->style & DS_SYSMODAL) || (t->exStyle & WS_EX_TOPMOST);
    d->hasSystemMenu = (t->style & WS_SYSMENU) != 0;
    StandardSystemMenu(d);
    for (std::size_t i = 0; i < t->controlCount; ++i) {
        const DialogControl& tc = t->controls[i];
        Window* c = NewWindow(WindowKind::Control);
        c->dialog = d;
        c->cls = tc.kind;
        c->id = tc.id;
        c->style = tc.style;
        c->exStyle = tc.exStyle;
        c->iconResource = tc.iconResource;
        // A combo box starts with empty text even if its template gives some.
        c->text = tc.text != nullptr && tc.kind != ControlClass::ComboBox ? tc.text : "";
        // The two bits work in opposite senses: a style of 0 makes a control that is enabled but
        // hidden.
        c->enabled = !(tc.style & WS_DISABLED);
        c->visible = (tc.style & WS_VISIBLE) != 0;
        c->rect = DialogUnitsToReference(tc.x, tc.y, tc.cx, tc.cy);
        // Template order must be kept, because FirstTabStop and GroupOf walk this list by
        // position.
        d->controls.push_back(c);
    }
    return d;
}

}  // namespace platform::window

namespace platform {

using namespace platform::window;

// Stores the pointer without copying, so the template must stay alive while it can be looked up.
void RegisterDialogTemplate(const DialogTemplate* dialogTemplate) {
    if (dialogTemplate == nullptr)
        return;
    std::lock_guard lock(TheModel().templateMutex);
    TheModel().templates[dialogTemplate->resourceId] = dialogTemplate;
}

const DialogTemplate* FindDialogTemplate(int resourceId) {
    std::lock_guard lock(TheModel().templateMutex);
    // Uses find because indexing would add a null entry for each unknown number asked for.
    auto it = TheModel().templates.find(resourceId);
    return it == TheModel().templates.end() ? nullptr : it->second;
}

}  // namespace platform
