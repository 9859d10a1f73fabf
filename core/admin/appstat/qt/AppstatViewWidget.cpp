/*
 * Paints the document's trees and hands Qt's mouse, key and focus events to the view logic, which
 * works only in document coordinates. Painting shifts the painter by minus the scroll position,
 * clicks add the scroll position, and RepaintRect subtracts it. The scroll bars are set by hand
 * from the scroll size given through SetScrollSizes and from the viewport's size, and are set
 * again on each resize. Drawing an entry also stores its hit rectangle from the font's metrics, so
 * an entry's hit test holds only after a paint at the current zoom.
 */
#include "AppstatViewWidget.h"

#include "AppstatBitmaps.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace appstat {

namespace {

// Turns the edge-based Rect into Qt's origin-and-size form.
QRect ToQt(const Rect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

// Sans faces follow Arial as fallbacks. The size is clamped because setPixelSize needs a positive
// value.
QFont ArialFont(const QFont& base, int pixels) {
    QFont font(base);
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setWeight(QFont::Normal);
    font.setPixelSize(std::max(1, pixels));
    return font;
}

// The bitmap scales with the zoom; at zoom 50 it is half of kSystemBitmapSize. The name's top is
// Top() plus NameOffset, and the ascent is added because drawText at a point takes the baseline.
// The entry's hit rectangle is then placed from the hit word's width and the font's height.
void DrawEntry(QPainter& painter, CAPPSTATSystem& entry, int zoom) {
    const int size = kSystemBitmapSize * zoom / 100;
    painter.drawPixmap(QRect(entry.Left(), entry.Top(), size, size), AppstatBitmap(entry.Bitmap()));
    painter.setFont(ArialFont(painter.font(), CAPPSTATSystem::NameFontHeight(zoom)));
    const QFontMetrics metrics(painter.font());
    const int textTop = entry.Top() + CAPPSTATSystem::NameOffset(zoom);
    painter.drawText(QPoint(entry.Left(), textTop + metrics.ascent()), QString::fromStdString(entry.Name()));
    entry.PlaceHit(zoom, metrics.horizontalAdvance(QString::fromStdString(entry.HitWord())), metrics.height());
}

// Paint clears the repaint mark first. The tag goes into a strip one label line high that ends 2
// pixels above the box, centred, and TextDontClip lets a long tag run past the box's width. The
// previous font is put back before the frame and the bitmap.
void DrawTree(QPainter& painter, CAPPSTATRootResource& tree, int zoom, bool viewHasFocus) {
    tree.SetRepaint(false);
    const QFont previous = painter.font();
    const Rect box = tree.Box();
    painter.setFont(ArialFont(previous, CAPPSTATRootResource::LabelFontHeight(zoom)));
    const int textHeight = QFontMetrics(painter.font()).height();
    painter.setPen(Qt::black);
    painter.drawText(QRect(box.left, box.top - textHeight - 2, box.Width(), textHeight),
                     Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                     QString::fromStdString(tree.Tag()));
    painter.setFont(previous);
    const QRect hit = ToQt(tree.Hit());
    if (tree.FocusMark() && viewHasFocus) {
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // A stroked QRect covers one pixel more than its size, so the frame is shrunk by one to
        // stay inside the hit rectangle.
        painter.drawRect(hit.adjusted(0, 0, -1, -1));
        painter.setPen(Qt::black);
    }
    // Inset by one so the grey fill leaves the dotted frame visible.
    if (tree.Selected()) painter.fillRect(hit.adjusted(1, 1, -1, -1), QColor(0xC0, 0xC0, 0xC0));
    // At zoom 150 the 72 by 48 bitmap draws 108 by 72.
    painter.drawPixmap(QRect(box.left, box.top, kTreeBitmapWidth * zoom / 100, kTreeBitmapHeight * zoom / 100),
                       AppstatBitmap(tree.Bitmap()));
    // A collapsed tree draws no entries and no connectors.
    if (!tree.Expanded()) return;
    for (const auto& entry : tree.Entries()) {
        DrawEntry(painter, *entry, zoom);
        // DrawEntry changed the font; it is put back for each entry.
        painter.setFont(previous);
        const int x = tree.ConnectorX();
        // At zoom 100 the corner sits 24 pixels below the entry's top, half its 48-pixel bitmap
        // height. The line runs down from the box's bottom and then across to the entry.
        const int y = CAPPSTATRootResource::ConnectorY(*entry, zoom);
        painter.drawLine(x, box.bottom, x, y);
        painter.drawLine(x, y, entry->Left(), y);
    }
}

}  // namespace

AppstatViewWidget::AppstatViewWidget(CAPPSTATDoc& doc, QWidget* parent)
    : QAbstractScrollArea(parent), doc_(doc), logic_(doc, *this) {
    // Keys need the focus, and StrongFocus lets both Tab and clicks give it.
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(true);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(palette);
    // The window's normal size shows the whole scroll size.
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    // The logic is already built with this surface, so its first update can set the scroll sizes
    // here.
    logic_.OnInitialUpdate();
}

QSize AppstatViewWidget::viewportSizeHint() const { return QSize(scrollWidth_, scrollHeight_); }

void AppstatViewWidget::DrawTrees(QPainter& painter, CAPPSTATDoc& doc, bool viewHasFocus) {
    for (const auto& tree : doc.Trees()) DrawTree(painter, *tree, doc.Zoom(), viewHasFocus);
}

QPoint AppstatViewWidget::ScrollPosition() const {
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void AppstatViewWidget::RepaintRect(const Rect& logical) {
    const QPoint at = ScrollPosition();
    // Document coordinates become viewport coordinates.
    viewport()->update(ToQt(logical.Moved(-at.x(), -at.y())));
}

void AppstatViewWidget::RepaintAll() { viewport()->update(); }

void AppstatViewWidget::SetScrollSizes(int width, int height) {
    scrollWidth_ = width;
    scrollHeight_ = height;
    UpdateScrollBars();
}

void AppstatViewWidget::UpdateScrollBars() {
    const QSize page = viewport()->size();
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    // With a scroll width of 900 and a 760-wide page, the range is 0 to 140. Contents that fit
    // give a range of 0.
    h->setRange(0, std::max(0, scrollWidth_ - page.width()));
    v->setRange(0, std::max(0, scrollHeight_ - page.height()));
    h->setPageStep(page.width());
    v->setPageStep(page.height());
    // A line is a tenth of a page, as the scroll views of the other consoles.
    h->setSingleStep(std::max(1, page.width() / 10));
    v->setSingleStep(std::max(1, page.height() / 10));
}

Rect AppstatViewWidget::Visible() const {
    const QPoint at = ScrollPosition();
    const QSize page = viewport()->size();
    return Rect{at.x(), at.y(), at.x() + page.width(), at.y() + page.height()};
}

void AppstatViewWidget::ScrollTo(int x, int y) {
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
}

void AppstatViewWidget::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QPoint at = ScrollPosition();
    // From here on the trees are drawn in document coordinates.
    painter.translate(-at.x(), -at.y());
    DrawTrees(painter, doc_, hasFocus());
}

void AppstatViewWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The page size changed, so the ranges and steps follow it.
    UpdateScrollBars();
}

// The whole viewport is repainted from the new scroll position instead of moving pixels.
void AppstatViewWidget::scrollContentsBy(int, int) { viewport()->update(); }

void AppstatViewWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint() + ScrollPosition();
    logic_.OnClick(at.x(), at.y());
}

void AppstatViewWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint() + ScrollPosition();
    logic_.OnDoubleClick(at.x(), at.y());
}

// Only the keypad's plus and minus zoom; the main keyboard's plus and minus fall through to the
// base class.
ViewKey AppstatViewWidget::KeyOf(const QKeyEvent& event) {
    const bool keypad = (event.modifiers() & Qt::KeypadModifier) != 0;
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return ViewKey::Enter;
    // The focus texts tell the user to press TAB to select: Tab does what
    // Space does, and stays in the view.
    case Qt::Key_Space:
    case Qt::Key_Tab: return ViewKey::Space;
    case Qt::Key_Left: return ViewKey::Left;
    case Qt::Key_Right: return ViewKey::Right;
    case Qt::Key_Up: return ViewKey::Up;
    case Qt::Key_Down: return ViewKey::Down;
    case Qt::Key_Plus: return keypad ? ViewKey::ZoomIn : ViewKey::Other;
    case Qt::Key_Minus: return keypad ? ViewKey::ZoomOut : ViewKey::Other;
    default: return ViewKey::Other;
    }
}

// The keys act on release; their presses must not scroll the area.
void AppstatViewWidget::keyPressEvent(QKeyEvent* event) {
    if (KeyOf(*event) == ViewKey::Other) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void AppstatViewWidget::keyReleaseEvent(QKeyEvent* event) {
    const ViewKey key = KeyOf(*event);
    if (key == ViewKey::Other) {
        QAbstractScrollArea::keyReleaseEvent(event);
        return;
    }
    event->accept();
    // A held key repeats press and release; only the real release counts.
    if (event->isAutoRepeat()) return;
    logic_.OnKeyUp(key);
}

bool AppstatViewWidget::focusNextPrevChild(bool next) {
    // Tab selects in the view (see KeyOf); Shift+Tab still leaves it.
    if (next) return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void AppstatViewWidget::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The focus frame is drawn only while hasFocus() holds, so the logic hears of each gain and
    // each loss.
    logic_.OnFocusChange();
}

void AppstatViewWidget::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    logic_.OnFocusChange();
}

}  // namespace appstat
