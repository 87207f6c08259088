// Fonts and metrics: the template's and CreateFontA's fonts as Qt fonts, the faces of the
// original platform mapped to their equivalents here, and the dialog base units.
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <algorithm>

#include "platform/window/qt/qt_backend.h"
#include "platform/window/qt/qt_backend_internal.h"

namespace platform::qt {

QFont QtBackend::TemplateFont(const DialogTemplate& t) const {
    QFont font(MappedFamily(t.fontFace));
    font.setPointSizeF(t.fontPoints > 0 ? t.fontPoints : 8);
    return font;
}

QFont QtBackend::MapFont(const window::FontSpec& spec) const {
    QFont font(MappedFamily(spec.face.c_str()));
    if (spec.height < 0) {
        font.setPixelSize(-spec.height);
    } else if (spec.height > 0) {
        // A positive height is the whole character cell; find the largest size whose cell
        // is no taller.
        int size = spec.height;
        font.setPixelSize(size);
        while (size > 1 && QFontMetrics(font).height() > spec.height) font.setPixelSize(--size);
    }
    if (spec.weight > 0)
        font.setWeight(QFont::Weight(std::clamp(spec.weight, 100, 900)));
    font.setItalic(spec.italic);
    font.setUnderline(spec.underline);
    font.setStrikeOut(spec.strikeOut);
    return font;
}

void QtBackend::BaseUnits(const DialogTemplate& t, int* x, int* y) {
    if (!Ensure()) {
        *x = window::kReferenceBaseX;
        *y = window::kReferenceBaseY;
        return;
    }
    // As the original computes them: the average width of the 52 letters, rounded, and the
    // font's height.
    const QFontMetrics metrics(TemplateFont(t));
    const int width =
        metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    *x = (width + 26) / 52;
    *y = metrics.height();
}

QString MappedFamily(const char* face) {
    const QString name = face != nullptr ? QString::fromUtf8(face) : QString();
    // Metric-compatible equivalents where Debian has them (fonts-liberation).
    if (name.compare("Arial", Qt::CaseInsensitive) == 0)
        return "Liberation Sans";
    if (name.compare("Times New Roman", Qt::CaseInsensitive) == 0)
        return "Liberation Serif";
    if (name.compare("Courier New", Qt::CaseInsensitive) == 0)
        return "Liberation Mono";
    if (name.isEmpty() || name.startsWith("MS Sans Serif", Qt::CaseInsensitive) ||
        name.startsWith("MS Shell Dlg", Qt::CaseInsensitive)) {
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }
    return name;
}

}  // namespace platform::qt
