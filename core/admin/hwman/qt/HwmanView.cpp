/*
 * Implements the scrolling view that owns and draws a CHWMANDoc and acts as its DocumentHost. It
 * paints through FigurePainter with the current DPI, scroll offset and focus state, and turns left
 * clicks and a few keys into selection and zoom changes on the document. The document calls back
 * into the host methods to repaint, beep, show the wait cursor, set the title, quit the
 * application or ask for the shutdown strategy. The drawing is measured in hundredths of an inch,
 * with y negative below the top, so each conversion scales by Dpi()/100 and flips the sign of y.
 * Anything that can change the document's extents runs ResetScrollSizes before the repaint, so the
 * scroll ranges match the new drawing.
 */
#include "HwmanView.h"

#include "AttributesDialog.h"
#include "CommPathDialog.h"
#include "FigurePainter.h"
#include "ScreenFit.h"
#include "ShutdownDialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>

#include <cmath>

namespace hwman {

// services_ is declared before doc_, so the document is built from the view's own copy of the
// services, which is already initialised; the document gets this view as its host.
HwmanView::HwmanView(const FigureServices& services, panelaid::WindowSettings& windows, PathResources& resources,
                     panelaid::Launcher& launcher, QWidget* parent)
    : QAbstractScrollArea(parent),
      services_(services),
      resources_(resources),
      launcher_(launcher),
      doc_(std::make_unique<CHWMANDoc>(services_, windows, *this)) {
    // Strong focus lets clicks and Tab give the view focus, so keyPressEvent receives the zoom and
    // selection keys and the painter can show the focus state.
    setFocusPolicy(Qt::StrongFocus);
    // The viewport is filled white before each paint, so FigurePainter draws on a white
    // background.
    QPalette p = viewport()->palette();
    p.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(p);
    viewport()->setAutoFillBackground(true);
    // The window's normal size shows the whole drawing.
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    // The document must be set up before the scroll sizes are computed, because viewportSizeHint
    // reads its extents.
    doc_->OnNewDocument();
    ResetScrollSizes();
}

HwmanView::~HwmanView() = default;

// The horizontal logical DPI is used for both axes.
double HwmanView::Dpi() const { return logicalDpiX(); }

QPoint HwmanView::Scroll() const { return {horizontalScrollBar()->value(), verticalScrollBar()->value()}; }

QPoint HwmanView::ToDevice(int x, int y) const { return FigurePainter::ToDevice(x, y, Dpi(), Scroll()); }

// The extents are in hundredths of an inch. For example, a width of 1200 at 96 DPI gives
// lround(1200 * 96 / 100) = 1152 pixels.
QSize HwmanView::viewportSizeHint() const {
    return {static_cast<int>(std::lround(doc_->Width() * Dpi() / 100.0)),
            static_cast<int>(std::lround(doc_->Height() * Dpi() / 100.0))};
}

// Each range is the drawing size minus the viewport, clamped at 0 so a smaller drawing does not
// scroll. For example, h = 1152 with a 400-pixel viewport gives a range of 0..752, a page step of
// 400 and a single step of 11 (at least 1).
void HwmanView::ResetScrollSizes() {
    const QSize drawing = viewportSizeHint();
    const int w = drawing.width();
    const int h = drawing.height();
    horizontalScrollBar()->setRange(0, std::max(0, w - viewport()->width()));
    verticalScrollBar()->setRange(0, std::max(0, h - viewport()->height()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    verticalScrollBar()->setPageStep(viewport()->height());
    horizontalScrollBar()->setSingleStep(std::max(1, w / 100));
    verticalScrollBar()->setSingleStep(std::max(1, h / 100));
}

void HwmanView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    // The extents-changed flag is cleared on each paint, so UpdateAllViews only reacts to changes
    // made since the last draw.
    doc_->ClearExtentsChanged();
    // The painter is given the screen size; when the widget has no screen yet, 640x480 is used
    // instead.
    const QSize screenSize = screen() != nullptr ? screen()->size() : QSize(640, 480);
    FigurePainter(painter, Dpi(), Scroll(), hasFocus(), screenSize).Draw(*doc_);
}

void HwmanView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    ResetScrollSizes();
}

void HwmanView::UpdateAllViews(int hint) {
    // UpdateBeeps turns the hint into a number of beeps, and each one goes through the services'
    // Beep callback.
    for (int beeps = doc_->UpdateBeeps(hint); beeps > 0; --beeps) services_.Beep();
    if (doc_->ExtentsChanged()) ResetScrollSizes();
    viewport()->update();
}

void HwmanView::BeginWait() { QApplication::setOverrideCursor(Qt::WaitCursor); }
void HwmanView::EndWait() { QApplication::restoreOverrideCursor(); }

void HwmanView::SetTitle(const std::string& title) {
    if (onTitle_) onTitle_(title);
}

void HwmanView::Abort(int code) {
    // The exit is queued, so it runs after the current event handler and the document call that
    // asked for it have returned.
    QMetaObject::invokeMethod(qApp, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
}

// On Cancel this returns false and leaves *choice unwritten.
bool HwmanView::AskShutdownStrategy(int initial, int* choice) {
    ShutdownDialog dialog(initial, this, help_);
    if (panelaid::ExecOnScreen(dialog) != QDialog::Accepted) return false;
    *choice = dialog.Choice();
    return true;
}

// Creating and deleting paths are refused while the database is initializing, but Attributes only
// needs a selected path and stays on.
bool HwmanView::CreateEnabled() const { return doc_->Local() != nullptr && !services_.db.Initializing(); }
bool HwmanView::DeleteEnabled() const { return doc_->SelectedPath() != nullptr && !services_.db.Initializing(); }
bool HwmanView::AttributesEnabled() const { return doc_->SelectedPath() != nullptr; }

// On Accept, the form's destination and result go to CreatePath; on Cancel, the document is laid
// out again. Either way, the scroll ranges and picture are refreshed afterwards.
void HwmanView::CreateCommPath() {
    if (!CreateEnabled()) return;
    CommPathForm form(*doc_->Local(), resources_, services_);
    CommPathDialog dialog(form, this, help_);
    if (panelaid::ExecOnScreen(dialog) == QDialog::Accepted) {
        bool created = false;
        LRect repaint;
        doc_->CreatePath(form.Destination(), form.Result(), &created, &repaint);
    } else {
        doc_->Layout();
    }
    ResetScrollSizes();
    viewport()->update();
}

void HwmanView::DeleteCommPath() {
    if (!DeleteEnabled()) return;
    LRect repaint;
    doc_->DeleteSelectedPath(&repaint);
    ResetScrollSizes();
    viewport()->update();
}

void HwmanView::PathAttributes() {
    CHWMANNetwork* path = doc_->SelectedPath();
    if (path == nullptr) return;
    AttributesDialog dialog(*path, doc_->Local()->Name(), this, help_);
    panelaid::ExecOnScreen(dialog);
}

// A nonzero return from StartDetached is treated as failure and reported through Say.
void HwmanView::ViewLog() {
    if (launcher_.StartDetached({services_.db.RootDir() + "/bin/eventvwr"}) != 0)
        services_.Say("Error Starting EventViewer.");
}

// ZoomKey returns 1 only when the zoom actually changed. Zooming out also moves the vertical
// scroll bar up one page before the new layout is made. The repaint runs for every key, so
// selection moves by Space, Up or Down also show.
void HwmanView::Key(int key) {
    if (doc_->ZoomKey(key) == 1) {
        if (key == kKeySubtract) verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
        doc_->Layout();
        ResetScrollSizes();
    }
    viewport()->update();
}

void HwmanView::ClickAt(const QPoint& d) {
    CHWMANSystem* local = doc_->Local();
    if (local == nullptr) return;
    const QPoint s = Scroll();
    // The device point plus the scroll offset is scaled to hundredths of an inch, and y is
    // negated. For example, a click at (96, 48) with no scroll at 96 DPI selects at (100, -50).
    const int x = static_cast<int>(std::lround((d.x() + s.x()) * 100.0 / Dpi()));
    const int y = -static_cast<int>(std::lround((d.y() + s.y()) * 100.0 / Dpi()));
    local->ClickSelect(x, y, services_);
    viewport()->update();
}

void HwmanView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) ClickAt(event->position().toPoint());
}

void HwmanView::keyPressEvent(QKeyEvent* event) {
    // Qt keys are mapped onto the Windows-style codes the document expects; every other key goes
    // to the scroll area, so its own scrolling keys still work.
    switch (event->key()) {
    case Qt::Key_Plus: Key(kKeyAdd); return;
    case Qt::Key_Minus: Key(kKeySubtract); return;
    case Qt::Key_Space: Key(kKeySpace); return;
    case Qt::Key_Up: Key(kKeyUp); return;
    case Qt::Key_Down: Key(kKeyDown); return;
    default: QAbstractScrollArea::keyPressEvent(event);
    }
}

// The painter draws differently with and without focus, so gaining focus needs a repaint.
void HwmanView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

// Losing focus needs a repaint for the same reason.
void HwmanView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

}  // namespace hwman
