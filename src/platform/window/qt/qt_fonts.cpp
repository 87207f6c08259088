// Fonts and metrics: the template's and CreateFontA's fonts as Qt fonts, the faces of the
// original platform mapped to their equivalents here, and the dialog base units.
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "platform/window/qt/qt_backend.h"
#include "platform/window/qt/qt_backend_internal.h"

namespace platform::qt {

namespace {

double TemplatePoints(const DialogTemplate& t) {
    return t.fontPoints > 0 ? t.fontPoints : 8;
}

// The desktop's general font size (qt6ct, KDE, or the application's own setting).
double DesktopPoints() {
    const QFont desktop = QGuiApplication::font();
    if (desktop.pointSizeF() > 0)
        return desktop.pointSizeF();
    return desktop.pixelSize() * 72.0 / 96.0;
}

// Pixels per 4 dialog units across and 8 down: the average width of the 52 letters and the
// font's height. The original rounds the width, which at some sizes leaves the controls
// narrower than their captions; the windows here scale by the exact average.
QPointF UnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int width =
        metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return QPointF(width / 52.0, metrics.height());
}

}  // namespace

QFont QtBackend::TemplateFont(const DialogTemplate& t, double points) const {
    QFont font(MappedFamily(t.fontFace));
    font.setPointSizeF(points);
    return font;
}

double QtBackend::DialogPoints(const Window* d) const {
    // A desktop font larger than the template's counts, so the whole window grows with it;
    // a window that would not fit the screen so takes the largest size that does, down to
    // the template's own.
    const DialogTemplate& t = *d->dialogTemplate;
    const double least = TemplatePoints(t);
    double points = std::max(least, DesktopPoints());
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return points;
    const QSize area = screen->availableGeometry().size();
    for (; points > least; points = std::max(least, points - 0.5)) {
        const QPointF units = UnitsOf(TemplateFont(t, points));
        // The frame around the client area: about two lines of the font for the title bar
        // and the borders.
        const QSizeF needs(d->rect.right * units.x() / window::kReferenceBaseX,
                           d->rect.bottom * units.y() / window::kReferenceBaseY + 2 * units.y());
        if (needs.width() <= area.width() && needs.height() <= area.height())
            break;
    }
    return points;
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
    const QPointF units = UnitsOf(TemplateFont(t, std::max(TemplatePoints(t), DesktopPoints())));
    *x = qRound(units.x());
    *y = qRound(units.y());
}

QPointF QtBackend::Scale(const Window* d, double points) const {
    const QPointF units = UnitsOf(TemplateFont(*d->dialogTemplate, points));
    return QPointF(units.x() / window::kReferenceBaseX, units.y() / window::kReferenceBaseY);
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
