/*
 * Walks the document's systems, drawing the first as the local one. Each box is filled by its
 * state, its bitmap, name and state word are drawn, and the box is outlined. For the local system
 * the path lines are re-placed and each line, label and the bus are drawn before that outline.
 * Positions and pen widths go through ToDevice and Scaled, while fonts are built from a logical
 * height by FontOfHeight. Measure converts pixel sizes back to logical units, so label fitting and
 * drawing agree.
 */
#include "FigurePainter.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <cmath>
#include <map>

namespace hwman {

namespace {

// The label height -24 at dpi 96 gives 24 * 96 / 100 = 23.04, so 23 pixels. The sign of the height
// is dropped.
QFont FontOfHeight(int logicalHeight, double dpi) {
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif, QFont::PreferQuality);
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(std::abs(logicalHeight) * dpi / 100.0))));
    return f;
}

}  // namespace

FigurePainter::FigurePainter(QPainter& painter, double dpi, QPoint scroll, bool viewHasFocus, QSize screen)
    : painter_(painter), dpi_(dpi), scroll_(scroll), focus_(viewHasFocus), screen_(screen) {}

// x = 100, y = 200 at dpi 96 with scroll (10, 5) gives (96 - 10, -192 - 5) = (86, -197). The y is
// negated because logical y grows upward.
QPoint FigurePainter::ToDevice(int x, int y, double dpi, QPoint scroll) {
    return {static_cast<int>(std::lround(x * dpi / 100.0)) - scroll.x(),
            static_cast<int>(std::lround(-y * dpi / 100.0)) - scroll.y()};
}

QPoint FigurePainter::ToDevice(int x, int y) const { return ToDevice(x, y, dpi_, scroll_); }

// The result never drops below one pixel, so thin lines stay visible at low dpi.
int FigurePainter::Scaled(int logical) const {
    return std::max(1, static_cast<int>(std::lround(logical * dpi_ / 100.0)));
}

QColor FigurePainter::SystemColor(SystemState state) {
    switch (state) {
    case SystemState::Alive: return QColor(0, 255, 0);
    case SystemState::Dead: return QColor(255, 0, 0);
    default: return QColor(0, 0, 0);
    }
}

QColor FigurePainter::PathColor(int status) {
    if (status == kPathAlive) return QColor(0, 255, 0);
    if (status == kPathDead) return QColor(255, 0, 0);
    return QColor(0xC0, 0xC0, 0xC0);
}

void FigurePainter::Line(int x1, int y1, int x2, int y2, const QColor& color, int width) {
    painter_.setPen(QPen(color, Scaled(width), Qt::SolidLine, Qt::FlatCap));
    painter_.drawLine(ToDevice(x1, y1), ToDevice(x2, y2));
}

void FigurePainter::Outline(const LRect& r, const QColor& color, int width, bool dotted) {
    painter_.setPen(QPen(color, dotted ? 1 : Scaled(width), dotted ? Qt::DotLine : Qt::SolidLine));
    painter_.setBrush(Qt::NoBrush);
    // The rectangle is normalized so it is valid whichever way its logical corners map.
    painter_.drawRect(QRect(ToDevice(r.left, r.top), ToDevice(r.right, r.bottom)).normalized());
}

void FigurePainter::Fill(const LRect& r, const QColor& color) {
    painter_.fillRect(QRect(ToDevice(r.left, r.top), ToDevice(r.right, r.bottom)).normalized(), color);
}

void FigurePainter::TextAt(const std::string& text, int x, int y, int fontHeight) {
    const QFont f = FontOfHeight(fontHeight, dpi_);
    painter_.setFont(f);
    painter_.setPen(Qt::black);
    const QFontMetrics m(f);
    const QString t = QString::fromStdString(text);
    const QPoint at = ToDevice(x, y);
    // The text is centred by half its advance, and its baseline sits a descent above y, so the
    // text's bottom rests on y.
    painter_.drawText(at.x() - m.horizontalAdvance(t) / 2, at.y() - m.descent(), t);
}

void FigurePainter::Draw(const CHWMANDoc& doc) {
    painter_.setRenderHint(QPainter::Antialiasing, false);
    bool local = true;
    for (const auto& system : doc.Systems()) {
        DrawSystem(*system, doc.Zoom(), local);
        local = false;
    }
}

QPixmap FigurePainter::SystemBitmap(int number) {
    // Each bitmap is loaded once per number and kept for every later painter. Other numbers return
    // a null pixmap before the cache is touched.
    static std::map<int, QPixmap> cache;
    if (number != kBitmapAlive && number != kBitmapNotAlive) return QPixmap();
    auto it = cache.find(number);
    if (it == cache.end())
        it = cache.emplace(number, QPixmap(QStringLiteral(":/hwman/bitmaps/%1.xpm").arg(number))).first;
    return it->second;
}

void FigurePainter::DrawSystem(CHWMANSystem& s, int zoom, bool local) {
    Fill(s.rect, SystemColor(s.state));
    const QPixmap bitmap = SystemBitmap(s.BitmapNumber());
    if (!bitmap.isNull()) {
        const LRect at = s.BitmapPlace(bitmap.width(), bitmap.height(), screen_.width(), screen_.height(), zoom);
        painter_.drawPixmap(QRect(ToDevice(at.left, at.top), ToDevice(at.right, at.bottom)).normalized(), bitmap);
    }
    // Zoom 100 gives 0 - 24 = -24 and zoom 40 gives 60/10 - 24 = -18. Because FontOfHeight drops
    // the sign, a lower zoom gives a smaller font.
    const int nameHeight = static_cast<int>(static_cast<unsigned>(100 - zoom) / 10u) - 24;
    const int middle = (s.rect.left + s.rect.right) / 2;
    TextAt(s.Name(), middle, s.rect.top, nameHeight);
    // An UNKNOWN system shows its name again where the state word would be.
    const std::string word = s.state == SystemState::Alive  ? "Alive"
                             : s.state == SystemState::Dead ? "Dead"
                                                            : s.Name();
    TextAt(word, middle, s.rect.bottom + 4, nameHeight);
    if (local) {
        // Lines are re-placed on every draw so they follow the boxes. The outline comes after
        // them, so it is drawn over lines that start on the local box's edge.
        s.PlaceLines();
        for (const auto& p : s.Paths()) DrawPath(*p, zoom);
        if (s.busTop != s.busBottom) Line(s.busX, s.busTop, s.busX, s.busBottom, QColor(0, 0, 0), 3);
    }
    Outline(s.rect, QColor(0, 0, 0), 1);
    s.redraw = false;
}

TextSize FigurePainter::Measure(const std::string& text, int fontHeight) const {
    const QFontMetrics m(FontOfHeight(fontHeight, dpi_));
    // For example, 96 pixels at dpi 96 is 100 logical units, the units FitLabel works in.
    return {static_cast<int>(std::lround(m.horizontalAdvance(QString::fromStdString(text)) * 100.0 / dpi_)),
            static_cast<int>(std::lround(m.height() * 100.0 / dpi_))};
}

void FigurePainter::DrawLabel(CHWMANNetwork& p, int zoom) {
    const int fontHeight = CHWMANNetwork::LabelFontHeight(zoom);
    const std::string text =
        p.FittedLabel([this](const std::string& t, int h) { return Measure(t, h); }, fontHeight);
    // The label's size in logical units fits the hot rectangle to it.
    p.FitLabel(Measure(text, fontHeight));
    TextAt(text, (p.x1 + p.x2) / 2, p.y1, fontHeight);
}

void FigurePainter::DrawPath(CHWMANNetwork& p, int zoom) {
    const QColor color = PathColor(p.status);
    // The rectangles are reset from the line and the label fitted before the hot and selection
    // rectangles are filled or outlined.
    p.ComputeRectangles();
    DrawLabel(p, zoom);
    if (p.selected)
        Fill(p.selection, QColor(0xC0, 0xC0, 0xC0));
    else
        Outline(p.hot, QColor(255, 255, 255), 2);
    const int middle = (p.x1 + p.x2) / 2;
    // When x1 < x2, the two strokes overlap by 20 units around the middle and together cover the
    // whole line.
    Line(middle - 10, p.y1, p.x2, p.y2, color, 3);
    Line(middle + 10, p.y1, p.x1, p.y1, color, 3);
    // The label is drawn a second time so it sits over the strokes.
    DrawLabel(p, zoom);
    if (p.focused && focus_) Outline(p.hot, QColor(0, 0, 0), 1, true);
    p.redraw = false;
}

}  // namespace hwman
