/*
 * Draws the CHiermanView grid in a scroll area whose scroll-bar values are whole cells, not
 * pixels, and turns mouse, key and focus events into calls on that logic. The logic calls back
 * through the ViewSurface overrides (RepaintCell, ScrollIntoView, CloseDocument) to repaint,
 * scroll or close. CellAt and CellRect convert between viewport pixels and grid positions by the
 * icon size plus the scroll offsets. Press, move and release share dragStart_, dragging_ and
 * moved_, so a release only drops after a press the logic accepted.
 */
#include "HiermanViewWidget.h"

#include "ContextHelp.h"
#include "IconPainter.h"
#include "QtStatusDisplay.h"
#include "ViewFontChooser.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace hierman {

// The white fill clears the viewport before each paint, so paintEvent only draws cells; with mouse
// tracking off, move events arrive only while a button is held.
HiermanViewWidget::HiermanViewWidget(ViewServices services, std::string title, QWidget* parent)
    : QAbstractScrollArea(parent), title_(std::move(title)), logic_(services, *this) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(true);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(palette);
    viewport()->setMouseTracking(false);
    UpdateScrollBars();
}

// A negative coordinate gives -1 before the offset is added, because integer division would turn
// -5/32 into 0 and put a point left of the viewport in the first visible column. With 32-pixel
// icons and the horizontal bar at 3, x = 70 gives 70/32 + 3 = 5.
CellPos HiermanViewWidget::CellAt(const QPoint& point) const {
    const int size = logic_.IconSize();
    const int x = point.x() < 0 ? -1 : point.x() / size;
    const int y = point.y() < 0 ? -1 : point.y() / size;
    return {x + horizontalScrollBar()->value(), y + verticalScrollBar()->value()};
}

// The inverse of CellAt: a cell scrolled out of sight gets coordinates outside the viewport, e.g.
// column 2 with the bar at 3 and 32-pixel icons starts at x = -32.
QRect HiermanViewWidget::CellRect(int column, int row) const {
    const int size = logic_.IconSize();
    return QRect((column - horizontalScrollBar()->value()) * size, (row - verticalScrollBar()->value()) * size, size,
                 size);
}

void HiermanViewWidget::RepaintCell(int column, int row) {
    // Tags are drawn across their group: the text's area goes too.
    const QRect cell = CellRect(column, row);
    viewport()->update(cell.x(), cell.y(), cell.width() * kViewGroupWidth, cell.height());
}

void HiermanViewWidget::RepaintAll() {
    UpdateScrollBars();
    viewport()->update();
}

// Whoever listens to closeRequested does the closing; the widget does not delete itself.
void HiermanViewWidget::CloseDocument() { emit closeRequested(); }

// Steps the bars one cell at a time until the cell is among the whole cells shown, stopping at the
// range ends so a cell past them cannot loop forever. With 10 visible columns and the bar at 4,
// column 15 moves it to 5, then 6, where 15 < 6 + 10.
void HiermanViewWidget::ScrollIntoView(int column, int row) {
    const int size = logic_.IconSize();
    const int visibleColumns = std::max(1, viewport()->width() / size);
    const int visibleRows = std::max(1, viewport()->height() / size);
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    while (column < h->value() && h->value() > h->minimum()) h->setValue(h->value() - 1);
    while (column >= h->value() + visibleColumns && h->value() < h->maximum()) h->setValue(h->value() + 1);
    while (row < v->value() && v->value() > v->minimum()) v->setValue(v->value() - 1);
    while (row >= v->value() + visibleRows && v->value() < v->maximum()) v->setValue(v->value() + 1);
}

void HiermanViewWidget::IconSizeChanged(int) { UpdateScrollBars(); }

// The ranges count cells and end at the last column and row, so the view can scroll until that
// cell sits at the top-left; one step is one cell. They do not depend on the viewport or icon
// size.
void HiermanViewWidget::UpdateScrollBars() {
    horizontalScrollBar()->setRange(0, kGridColumns - 1);
    verticalScrollBar()->setRange(0, kGridRows - 1);
    horizontalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setSingleStep(1);
}

// Bar values are cell indices that paintEvent reads directly, so any scroll repaints the whole
// viewport and the pixel deltas are not used.
void HiermanViewWidget::scrollContentsBy(int, int) { viewport()->update(); }

// When AnswerContextHelp takes the event it is consumed, and the help id of the cell under the
// point is emitted; other events go on to the base class.
bool HiermanViewWidget::viewportEvent(QEvent* event) {
    if (panelaid::AnswerContextHelp(event, [this](QPoint at) { emit helpRequested(logic_.HelpHitTest(CellAt(at))); })) return true;
    return QAbstractScrollArea::viewportEvent(event);
}

void HiermanViewWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

// Returning true tells Qt the key was handled, so focus does not move along the chain; the machine
// bar receives it instead.
bool HiermanViewWidget::focusNextPrevChild(bool) {
    emit machineBarFocusRequested();
    return true;
}

void HiermanViewWidget::paintEvent(QPaintEvent* event) {
    // The status text comes and goes with the paint; the bar paints it later.
    const panelaid::QtStatusDisplay::Painting painting;
    const CHiermanView::PaintStatus status(logic_);
    QPainter painter(viewport());
    const int size = logic_.IconSize();
    const CellPos first{horizontalScrollBar()->value(), verticalScrollBar()->value()};
    // One extra column and row cover partial cells at the right and bottom edges: a 100-pixel
    // viewport with 32-pixel icons draws 100/32 + 1 = 4 columns.
    const int columns = viewport()->width() / size + 1;
    const int rows = viewport()->height() / size + 1;
    painter.setFont(QtFontOf(logic_.Font()));
    painter.setPen(QColor::fromRgb(logic_.TextColour()));
    for (int r = first.row; r < first.row + rows && r < kGridRows; ++r)
        for (int c = first.column; c < first.column + columns && c < kGridColumns; ++c) {
            CMatrixCell* cell = logic_.Get(c, r);
            if (!cell) continue;
            const QRect rect = CellRect(c, r);
            // A resource's text reaches across its group, so a cell is skipped only when its whole
            // text area misses the damaged region; testing the icon alone would leave a repainted
            // text half drawn.
            const QRect textArea(rect.x(), rect.y(), rect.width() * kViewGroupWidth, rect.height() * 3);
            if (!event->region().intersects(textArea)) continue;
            // The drawing order sets the layering: the selection mark lies under the icon, and the
            // focus mark goes over icon and text.
            if (cell->selected) painter.drawPixmap(rect.topLeft(), IconPixmap(kIconSelectionMark, size));
            // The cached icon: the update at each tick keeps it in step with
            // the database, so a paint reads nothing from it.
            const int icon = cell->icon != 0 ? cell->icon : logic_.IconOf(cell);
            painter.drawPixmap(rect.topLeft(), IconPixmap(icon, size));
            // Only resources get text, starting just right of the icon across the group's
            // remaining columns.
            if (cell->IsResource())
                painter.drawText(QRect(rect.right() + 1, rect.y(), rect.width() * (kViewGroupWidth - 1), rect.height()),
                                 Qt::AlignVCenter | Qt::AlignLeft, QString::fromStdString(cell->text));
            if (cell->focusMark) painter.drawPixmap(rect.topLeft(), IconPixmap(kIconFocusMark, size));
        }
}

// dragStart_ is recorded even when ButtonDown refuses the cell; move and release ignore it then
// because dragging_ is false.
void HiermanViewWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragStart_ = CellAt(event->position().toPoint());
    moved_ = false;
    dragging_ = logic_.ButtonDown(dragStart_);
}

void HiermanViewWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    const QPoint point = event->position().toPoint();
    const CellPos over = CellAt(point);
    // Nothing happens until the pointer leaves the start cell; after that moved_ keeps the cursor
    // updating, even back over it.
    if (!moved_ && over == dragStart_) return;
    moved_ = true;
    const QRect area = viewport()->rect();
    // Numbers the viewport's quadrants 1 to 4 (top-left, top-right, bottom-left, bottom-right):
    // (300, 50) in a 400×300 viewport gives 1 + 1 + 0 = 2. Points outside the viewport get a
    // quarter too, with contains false.
    const int quarter = 1 + (point.x() >= area.width() / 2 ? 1 : 0) + (point.y() >= area.height() / 2 ? 2 : 0);
    const int cursor = logic_.DragCursor(over, area.contains(point), quarter);
    viewport()->setCursor(DragCursor(cursor, logic_.IconSize()));
}

void HiermanViewWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging_) return;
    dragging_ = false;
    viewport()->unsetCursor();
    const QPoint point = event->position().toPoint();
    const CellPos release = CellAt(point);
    // A release on the start cell only ends the drag and restores the cursor; Drop is also told
    // whether the release was inside the viewport.
    if (release != dragStart_) logic_.Drop(dragStart_, release, viewport()->rect().contains(point));
}

void HiermanViewWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) logic_.DoubleClick(CellAt(event->position().toPoint()));
}

void HiermanViewWidget::keyPressEvent(QKeyEvent* event) {
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    // Ctrl+F is checked before the other keys and opens the font and colour choice.
    if (event->key() == Qt::Key_F && (event->modifiers() & Qt::ControlModifier)) {
        ChooseViewFont(logic_, this);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left: logic_.KeyArrow(NavKey::Left); return;
    case Qt::Key_Up: logic_.KeyArrow(NavKey::Up); return;
    case Qt::Key_Right: logic_.KeyArrow(NavKey::Right); return;
    case Qt::Key_Down: logic_.KeyArrow(NavKey::Down); return;
    case Qt::Key_Return:
    case Qt::Key_Enter: logic_.DoubleClick(logic_.Focus()); return;
    case Qt::Key_Space: logic_.ButtonDown(logic_.Focus()); return;
    // Plus and minus zoom only from the keypad; the main-keyboard keys are consumed with no
    // effect.
    case Qt::Key_Plus:
        if (keypad) logic_.Zoom(+1);
        return;
    case Qt::Key_Minus:
        if (keypad) logic_.Zoom(-1);
        return;
    default: break;
    }
    const QString text = event->text();
    // Only a single ASCII letter goes to Letter; anything else, including other letters, falls to
    // the base class.
    if (text.size() == 1 && text[0].isLetter() && text[0].unicode() < 128) {
        logic_.Letter(static_cast<char>(text[0].unicode()));
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void HiermanViewWidget::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The mark follows keyboard focus, set on focus in and cleared on focus out.
    logic_.SetFocusMark();
}

void HiermanViewWidget::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    logic_.ClearFocusMark();
}

}  // namespace hierman
