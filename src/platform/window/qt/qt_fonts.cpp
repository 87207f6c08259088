// Fonts and metrics: the template's and CreateFontA's fonts as Qt fonts, the faces of the
// original platform mapped to their equivalents here, and the dialog base units.
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <algorithm>

#include "platform/window/qt/qt_backend.h"
#include "platform/window/qt/qt_backend_internal.h"

namespace platform::qt {

namespace {

double TemplatePoints(const DialogTemplate& t) {
    return t.fontPoints > 0 ? t.fontPoints : 8;
}

// Pixels per 4 dialog units across and 8 down, as the original computes them: the average
// width of the 52 letters, rounded, and the font's height.
QPoint UnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int width =
        metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return QPoint((width + 26) / 52, metrics.height());
}

}  // namespace

QFont QtBackend::TemplateFont(const DialogTemplate& t, double points) const {
    QFont font(MappedFamily(t.fontFace));
    font.setPointSizeF(points);
    return font;
}

double QtBackend::DialogPoints(const Window* d) const {
    return TemplatePoints(*d->dialogTemplate);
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
    const QPoint units = UnitsOf(TemplateFont(t, TemplatePoints(t)));
    *x = units.x();
    *y = units.y();
}

QPointF QtBackend::Scale(const Window* d, double points) const {
    const QPoint units = UnitsOf(TemplateFont(*d->dialogTemplate, points));
    return QPointF(double(units.x()) / window::kReferenceBaseX,
                   double(units.y()) / window::kReferenceBaseY);
}

QString DialogFamily() {
    // The desktop's family as fontconfig draws it; a monospace face cuts the templates'
    // labels, so that one, like no family at all, gives way to Liberation Sans.
    const QFont desktop = QGuiApplication::font();
    if (desktop.family().isEmpty() || QFontInfo(desktop).fixedPitch())
        return "Liberation Sans";
    return desktop.family();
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
        return DialogFamily();
    }
    return name;
}

}  // namespace platform::qt
