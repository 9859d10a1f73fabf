#include "ScreenFit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <QFontMetrics>
#include <QPointer>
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

// Platforms without a window manager: no frame is ever drawn there.
bool FramesDrawn() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// The frame the window manager drew around a shown window; none while not
// known (not yet drawn, or no manager).
QMargins OwnFrame(QWidget& window) {
    return window.windowHandle() != nullptr ? window.windowHandle()->frameMargins() : QMargins();
}

// The frame to count, and whether it is the window's own: its own where the
// platform knows it (once shown, or from its creation on some platforms),
// else the one around the window it opens over (the same manager draws
// both), else a typical one.
struct FrameToCount {
    QMargins frame;
    bool own = false;
};
FrameToCount FrameGuess(QWidget& window, QWidget* reference) {
    window.winId();  // the native window, whose frame the platform may know already
    const QMargins own = OwnFrame(window);
    if (!own.isNull() || !FramesDrawn()) return {own, true};
    if (reference != nullptr) {
        const QMargins around = OwnFrame(*reference);
        if (!around.isNull()) return {around, false};
    }
    return {TypicalFrame(), false};
}

// What the window's layout and caption ask for, without the
// two-thirds-of-the-screen bound Qt puts on a window it sizes itself.
QSize NormalSize(QWidget& window) {
    window.ensurePolished();
    QLayout* layout = window.layout();
    if (layout != nullptr) layout->activate();
    QSize size = window.sizeHint();
    size.setWidth(std::max(size.width(), CaptionWidth(window)));
    if (layout != nullptr && layout->hasHeightForWidth()) size.setHeight(layout->totalHeightForWidth(size.width()));
    return size.expandedTo(window.minimumSize()).boundedTo(window.maximumSize());
}

void Place(QWidget& window, const QRect& wanted, QScreen* screen, const FrameToCount& frame);

// A window placed before its own frame was known (under a window manager
// that draws the frame once the window is mapped): once the frame is known,
// the window is placed again if its frame sticks out of the screen. The
// frame comes with no move or resize of the window: it is looked for on the
// native window's expose, move and resize. The manager may still move the
// window as it takes it on, so the window is looked at again on each of
// those for a short while after its frame is first known.
class FrameWatch : public QObject {
public:
    FrameWatch(QWidget& window, QWindow& native) : QObject(&window), window_(window), native_(&native) {
        setObjectName(QString::fromLatin1(kName));
        native.installEventFilter(this);
    }
    static constexpr const char* kName = "screenFitFrameWatch";
    static constexpr int kSettleMs = 1500;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (watched != native_ || (type != QEvent::Expose && type != QEvent::Move && type != QEvent::Resize))
            return false;
        if (native_->frameMargins().isNull()) return false;
        if (!known_) {
            known_ = true;
            QTimer::singleShot(kSettleMs, this, [this] {
                if (native_ != nullptr) native_->removeEventFilter(this);
                deleteLater();
            });
        }
        // Placed once the event is done with: a window is not moved from
        // within its own expose; one look for all that come at once.
        if (!lookQueued_) {
            lookQueued_ = true;
            QMetaObject::invokeMethod(this, [this] { Recheck(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void Recheck() {
        lookQueued_ = false;
        const QMargins frame = OwnFrame(window_);
        QScreen* screen = window_.screen();
        if (screen != nullptr && !screen->availableGeometry().contains(window_.geometry().marginsAdded(frame)))
            Place(window_, window_.geometry(), screen, {frame, true});
    }

    QWidget& window_;
    QPointer<QWindow> native_;
    bool known_ = false;
    bool lookQueued_ = false;
};

void Place(QWidget& window, const QRect& wanted, QScreen* screen, const FrameToCount& frame) {
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    window.setGeometry(FitWithin(wanted, window.minimumSize(), frame.frame, screen->availableGeometry()));
    if (!frame.own && window.windowHandle() != nullptr &&
        window.findChild<QObject*>(QString::fromLatin1(FrameWatch::kName), Qt::FindDirectChildrenOnly) == nullptr)
        new FrameWatch(window, *window.windowHandle());
}

}  // namespace

QMargins TypicalFrame() { return {4, 32, 4, 4}; }

int CaptionWidth(const QWidget& window) {
    if (window.windowTitle().isEmpty()) return 0;
    QFont title = QApplication::font();
    title.setBold(true);
    const QFontMetrics metrics(title);
    // The icon, minimize, maximize and close, each about a title bar's
    // height wide, and the label's own padding.
    const int button = metrics.height() + 10;
    return metrics.horizontalAdvance(window.windowTitle()) + 4 * button + 2 * metrics.averageCharWidth();
}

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
    QWidget* reference = Reference(window);
    QScreen* screen = reference != nullptr ? reference->screen() : window.screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const FrameToCount frame = FrameGuess(window, reference);
    // The window with its frame centred.
    QRect outer(QPoint(0, 0), NormalSize(window).grownBy(frame.frame));
    outer.moveCenter(reference != nullptr ? reference->frameGeometry().center()
                                          : screen->availableGeometry().center());
    Place(window, outer.marginsRemoved(frame.frame), screen, frame);
}

void FitToScreen(QWidget& window, const QRect& wanted) {
    Place(window, wanted, QGuiApplication::screenAt(wanted.center()), FrameGuess(window, Reference(window)));
}

int ExecOnScreen(QDialog& dialog) {
    FitToScreen(dialog);
    return dialog.exec();
}

}  // namespace panelaid
