/*
 * Converts between the view's ViewFont, whose height is stored as a negative pixel count, and
 * QFont, and runs the font and then the colour dialog for a view.
 */
#include "ViewFontChooser.h"

#include "ScreenFit.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QWidget>

#include <cmath>

namespace hierman {

QFont QtFontOf(const ViewFont& font) {
    QFont qt(QString::fromStdString(font.face));
    // abs accepts either sign, and max keeps a zero height at one pixel.
    qt.setPixelSize(std::max(1, std::abs(font.height)));
    // Weights below 700 draw as Normal and heavier ones are capped at 900, so 600 draws as Normal.
    qt.setWeight(font.weight >= 700 ? QFont::Weight(std::min(font.weight, 900)) : QFont::Normal);
    qt.setItalic(font.italic);
    qt.setUnderline(font.underline);
    qt.setStrikeOut(font.strikeOut);
    qt.setStyleStrategy(QFont::PreferQuality);
    return qt;
}

ViewFont ViewFontOf(const QFont& font, double dotsPerInch) {
    ViewFont out;
    out.face = font.family().toStdString();
    // A font sized in points is converted at the given DPI: 12 pt at 96 dpi gives lround(16.0) =
    // 16, stored as -16.
    const int pixels = font.pixelSize() > 0 ? font.pixelSize()
                                            : static_cast<int>(std::lround(font.pointSizeF() * dotsPerInch / 72.0));
    out.height = -std::max(1, pixels);
    out.weight = font.weight();
    out.italic = font.italic();
    out.underline = font.underline();
    out.strikeOut = font.strikeOut();
    return out;
}

void ChooseViewFont(CHiermanView& view, QWidget* parent) {
    const ViewFont before = view.Font();
    QFontDialog fonts(QtFontOf(before), parent);
    const bool ok = panelaid::ExecOnScreen(fonts) == QDialog::Accepted;
    // A cancelled font dialog keeps the old font, but the colour dialog still opens; a cancel
    // there keeps the old colour.
    const ViewFont font = ok ? ViewFontOf(fonts.selectedFont(), parent ? parent->logicalDpiY() : 96.0) : before;
    QColorDialog colours(QColor::fromRgb(view.TextColour()), parent);
    const bool coloured = panelaid::ExecOnScreen(colours) == QDialog::Accepted && colours.selectedColor().isValid();
    // The mask drops the alpha byte, leaving only the RGB value.
    view.TakeFontChoice(font, coloured ? colours.selectedColor().rgb() & 0xFFFFFFu : view.TextColour());
}

}  // namespace hierman
