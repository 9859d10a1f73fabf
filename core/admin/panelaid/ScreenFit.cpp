#include "ScreenFit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWindow>
#include <QWidget>

#include <algorithm>

namespace panelaid {

namespace {

// The window a window without a place of its own opens over.
QWidget* Reference(const QWidget& window) {
    if (QWidget* parent = window.parentWidget()) return parent->window();
    QWidget* active = QApplication::activeWindow();
    return active != &window ? active : nullptr;
}

QMargins FrameOf(const QWidget& window) {
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

// The window manager's frame: the window's own where the platform knows it
// (once shown, or from its creation on some platforms), else the one around
// the window it opens over (the same manager draws both); none known before
// the first window shows.
QMargins FrameGuess(QWidget& window, const QWidget* reference) {
    window.winId();  // the native window, whose frame the platform may know already
    const QMargins own = window.windowHandle() != nullptr ? window.windowHandle()->frameMargins() : QMargins();
    if (!own.isNull() || reference == nullptr) return own;
    return FrameOf(*reference);
}

// What the window's layout asks for, without the two-thirds-of-the-screen
// bound Qt puts on a window it sizes itself.
QSize NormalSize(QWidget& window) {
    window.ensurePolished();
    QLayout* layout = window.layout();
    if (layout != nullptr) layout->activate();
    QSize size = window.sizeHint();
    if (layout != nullptr && layout->hasHeightForWidth()) size.setHeight(layout->totalHeightForWidth(size.width()));
    return size.expandedTo(window.minimumSize()).boundedTo(window.maximumSize());
}

void Place(QWidget& window, const QRect& wanted, QScreen* screen, const QMargins& frame);

// A window placed before its frame was known (the first window under a
// window manager that draws the frame once the window is mapped): once the
// frame shows, the window is placed again if the frame sticks out.
class FrameWatch : public QObject {
public:
    explicit FrameWatch(QWidget& window) : QObject(&window), window_(window) {
        setObjectName(QString::fromLatin1(kName));
        window.installEventFilter(this);
    }
    static constexpr const char* kName = "screenFitFrameWatch";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &window_ || (event->type() != QEvent::Move && event->type() != QEvent::Resize))
            return false;
        const QMargins frame = FrameOf(window_);
        if (frame.isNull()) return false;
        window_.removeEventFilter(this);
        deleteLater();
        QScreen* screen = window_.screen();
        if (screen != nullptr && !screen->availableGeometry().contains(window_.frameGeometry()))
            Place(window_, window_.geometry(), screen, frame);
        return false;
    }

private:
    QWidget& window_;
};

void Place(QWidget& window, const QRect& wanted, QScreen* screen, const QMargins& frame) {
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    window.setGeometry(FitWithin(wanted, window.minimumSize(), frame, screen->availableGeometry()));
    if (frame.isNull() &&
        window.findChild<QObject*>(QString::fromLatin1(FrameWatch::kName), Qt::FindDirectChildrenOnly) == nullptr)
        new FrameWatch(window);
}

}  // namespace

QRect FitWithin(const QRect& wanted, QSize least, const QMargins& frame, const QRect& available) {
    const QRect room = available.marginsRemoved(frame);
    const int width = std::max(std::min(wanted.width(), room.width()), least.width());
    const int height = std::max(std::min(wanted.height(), room.height()), least.height());
    const auto inside = [](int at, int length, int low, int roomLength) {
        return std::max(std::min(at, low + roomLength - length), low);
    };
    return {inside(wanted.left(), width, room.left(), room.width()),
            inside(wanted.top(), height, room.top(), room.height()), width, height};
}

void FitToScreen(QWidget& window) {
    const QWidget* reference = Reference(window);
    QScreen* screen = reference != nullptr ? reference->screen() : window.screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    QRect wanted(QPoint(0, 0), NormalSize(window));
    wanted.moveCenter(reference != nullptr ? reference->geometry().center() : screen->availableGeometry().center());
    Place(window, wanted, screen, FrameGuess(window, reference));
}

void FitToScreen(QWidget& window, const QRect& wanted) {
    Place(window, wanted, QGuiApplication::screenAt(wanted.center()), FrameGuess(window, Reference(window)));
}

int ExecOnScreen(QDialog& dialog) {
    FitToScreen(dialog);
    return dialog.exec();
}

}  // namespace panelaid
