// The view's window offscreen: a click selects a root, a drag moves a tree to
// another group, numpad minus stores the zoom, and paint draws the icons.
#include "HiermanViewWidget.h"
#include "IconPainter.h"
#include "QtStatusDisplay.h"
#include "QtTestApp.h"
#include "QtWait.h"
#include "ViewFontChooser.h"

#include "FakeConsoleParts.h"

#include <QApplication>
#include <QColorDialog>
#include <QFontDialog>
#include <QTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMainWindow>
#include <QStatusBar>
#include <QWindow>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <variant>

namespace hierman {
namespace {

// Counts the paint events of the object it is installed on; returning false lets each event go on,
// so the object still paints as usual.
struct PaintCounter : QObject {
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
};

// Each test gets a fresh view of system SYSA, shown and laid out over a fake database with three
// instances, where c1 depends on H1. The db, store, status and bar used below come from
// FakeConsoleParts.
class ViewWidget : public testing::Test, protected FakeConsoleParts {
protected:
    void SetUp() override {
        panelaid::TestApp();
        for (const char* tag : {"H1", "H2", "c1"}) {
            panelaid::FakeConsoleDatabase::Instance i;
            i.tag = tag;
            // Only H2 gets the state "OSU"; H1 and c1 get "ISP", so H2's cell shows a different
            // icon from H1's.
            i.state = std::string(tag) == "H2" ? "OSU" : "ISP";
            db.AddInstance("SYSA", i);
        }
        db.AddDependency("SYSA", "H1", "c1");
        widget = std::make_unique<HiermanViewWidget>(Services(), "SYSA");
        widget->resize(640, 640);
        widget->show();
        // Laying out the view here places the roots before any test runs. The tests rely on H1 at
        // (0,1) and H2 at (0,3).
        widget->Logic().UpdateView(false);
    }
    // The centre of a cell in viewport coordinates, which is where the synthetic mouse events
    // below are aimed.
    QPoint Centre(int column, int row) const { return widget->CellRect(column, row).center(); }
    // Sends the event straight to the viewport, so it is handled before this returns. The changed
    // button is always the left one; buttons carries what is still held, so a release passes
    // NoButton.
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), widget->viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(widget->viewport(), &event);
    }

    std::unique_ptr<HiermanViewWidget> widget;
};

TEST_F(ViewWidget, AClickSelectsARoot) {
    Mouse(QEvent::MouseButtonPress, Centre(0, 3), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, Centre(0, 3), Qt::NoButton);
    ASSERT_NE(widget->Logic().FindRoot("H2"), nullptr);
    EXPECT_TRUE(widget->Logic().FindRoot("H2")->selected);
    EXPECT_FALSE(widget->Logic().FindRoot("H1")->selected);
    // The click also moves the keyboard focus to the clicked cell.
    EXPECT_EQ(widget->Logic().Focus(), (CellPos{0, 3}));
}

TEST_F(ViewWidget, ADragMovesATreeToAnotherGroup) {
    // Expanding H1 first shows its child c1 at (1,2), so the drag below has to carry a whole tree
    // rather than a lone root.
    widget->Logic().DoubleClick({0, 1});
    ASSERT_NE(widget->Logic().Get(1, 2), nullptr);
    Mouse(QEvent::MouseButtonPress, Centre(0, 1), Qt::LeftButton);
    Mouse(QEvent::MouseMove, Centre(3, 8), Qt::LeftButton);
    // The drag runs from H1's cell across to column 9 of the next group; the cursor is checked
    // while it is still under way, before the release.
    Mouse(QEvent::MouseMove, Centre(9, 8), Qt::LeftButton);
    // The drag shows our own cursor at the icons' size.
    EXPECT_EQ(widget->viewport()->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(widget->viewport()->cursor().pixmap().size(), QSize(32, 32));
    Mouse(QEvent::MouseButtonRelease, Centre(9, 8), Qt::NoButton);
    CMatrixCell* h1 = widget->Logic().FindRoot("H1");
    ASSERT_NE(h1, nullptr);
    // The tree lands at (8,9), and c1 is still H1's child, so the tree moved as one unit.
    EXPECT_EQ((CellPos{h1->column, h1->row}), (CellPos{8, 9}));
    EXPECT_EQ(widget->Logic().Parent(widget->Logic().FindCell("c1")), h1);
}

TEST_F(ViewWidget, NumpadMinusStoresTheZoom) {
    // KeypadModifier is what marks this as numpad minus. One step takes the icons from 32 to 24
    // pixels, and the stored zoom value is 1 for that step, not the pixel size.
    QKeyEvent minus(QEvent::KeyPress, Qt::Key_Minus, Qt::KeypadModifier, QStringLiteral("-"));
    QApplication::sendEvent(widget.get(), &minus);
    EXPECT_EQ(widget->Logic().IconSize(), 24);
    const auto* stored = store.Find("HIERMAN", "Zoom");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(std::get<std::uint32_t>(*stored), 1u);
    // The same key without the keypad modifier leaves the zoom where it was.
    QKeyEvent plainMinus(QEvent::KeyPress, Qt::Key_Minus, Qt::NoModifier, QStringLiteral("-"));
    QApplication::sendEvent(widget.get(), &plainMinus);
    EXPECT_EQ(widget->Logic().IconSize(), 24);
}

TEST_F(ViewWidget, PaintDrawsEachIconAtItsCell) {
    // grab() renders the viewport through its paint code into an image, without needing a real
    // screen.
    const QImage shot = widget->viewport()->grab().toImage();
    // Collapsed H1, which has a child, shows the in-service summary icon; H2's state gives the
    // out-of-service icon.
    struct Case { CellPos cell; int icon; } cases[] = {{{0, 1}, kIconSummaryInService}, {{0, 3}, kIconOutOfService}};
    for (const auto& c : cases) {
        const QImage icon = IconPixmap(c.icon, 32).toImage();
        const QRect rect = widget->CellRect(c.cell.column, c.cell.row);
        // A pixel inside the state disc, off the summary's plus.
        const QPoint centre(10, 10);
        // Each case compares one pixel of the cell against the same pixel of the 32-pixel icon
        // drawn on its own.
        EXPECT_EQ(shot.pixelColor(rect.topLeft() + centre).rgb(), icon.pixelColor(centre).rgb())
            << c.cell.column << "," << c.cell.row;
    }
    // Cell (10,10) holds nothing, so the background there is plain white.
    EXPECT_EQ(shot.pixelColor(widget->CellRect(10, 10).center()).rgb(), QColor(Qt::white).rgb());
}

// Each paint shows its text in the status bar while it draws, then gives
// the bar back what it showed: an action's text, or a text shown outside the
// status stack (a script's progress).
TEST_F(ViewWidget, APaintShowsItsTextInTheStatusBarWhileItDraws) {
    // The scope pushes the action's text onto the status stack for the rest of the test. The check
    // at the end expects that push to be the only held text.
    const panelaid::StatusScope action(status, &bar, "Bringing selected resource(s) in service...");
    // The first round has no progress text, since the empty string is skipped. The second round
    // shows one outside the stack. Each grab must add exactly two texts: its own, then whatever
    // the bar showed before it.
    for (const char* progress : {"", "Removing H2 from service on SYSB"}) {
        if (*progress != '\0') bar.ShowText(progress);
        const std::string shown = bar.Last();
        // Only the texts added by this round's grab are compared.
        const std::size_t before = bar.Texts().size();
        widget->viewport()->grab();
        const std::vector<std::string> texts = bar.Texts();
        EXPECT_EQ(std::vector<std::string>(texts.begin() + static_cast<long>(before), texts.end()),
                  (std::vector<std::string>{"Re-painting window for machine SYSA", shown}));
    }
    EXPECT_EQ(status.HeldTexts(), 1u);  // the action's own push only
}

// The view's paint shows its text on a real status bar of the same window
// without painting the bar from inside the paint (that would draw parts of
// the window twice): the bar paints afterwards, with the text it showed
// before the paint.
TEST_F(ViewWidget, APaintLeavesTheStatusBarToItsOwnPaint) {
    // A real main window with a QtStatusDisplay over its status bar. setCentralWidget hands the
    // view to the window, which deletes it.
    QMainWindow window;
    panelaid::QtStatusDisplay display(window.statusBar());
    ViewServices services = Services();
    services.bar = &display;
    auto* view = new HiermanViewWidget(services, "SYSA");
    window.setCentralWidget(view);
    view->Logic().UpdateView(false);
    PaintCounter barPaints;
    window.statusBar()->installEventFilter(&barPaints);
    window.resize(640, 480);
    window.show();
    // Waiting for the first bar paint lets later counts start from a settled window.
    ASSERT_TRUE(panelaid::WaitForEvents([&] { return window.windowHandle()->isExposed() && barPaints.paints > 0; }));
    display.ShowText("Ready");
    // Whatever the show left to paint is painted now.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const int before = barPaints.paints;
    // repaint() paints synchronously, so any bar paint triggered from inside the view's paint
    // would already show in the count here.
    view->viewport()->repaint();
    EXPECT_EQ(barPaints.paints, before) << "the bar was painted from inside the view's paint";
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Ready"));
    // The bar's own paint has to arrive later, through the event loop.
    EXPECT_TRUE(panelaid::WaitForEvents([&] { return barPaints.paints > before; }))
        << "the bar's own paint never came";
}

// The first grab may load data. The second must not add any list calls, so painting draws only
// from what is already loaded.
TEST_F(ViewWidget, APaintReadsNothingFromTheDatabaseAndAnExpandChangesTheIcon) {
    using Op = panelaid::FakeConsoleDatabase::Op;
    widget->viewport()->grab();
    const int reads = db.Calls(Op::InstanceList) + db.Calls(Op::DependencyList);
    widget->viewport()->grab();
    EXPECT_EQ(db.Calls(Op::InstanceList) + db.Calls(Op::DependencyList), reads);
    // Expanded, H1 shows its own state instead of its tree's summary.
    widget->Logic().DoubleClick({0, 1});
    const QImage shot = widget->viewport()->grab().toImage();
    const QPoint inside(10, 10);
    EXPECT_EQ(shot.pixelColor(widget->CellRect(0, 1).topLeft() + inside).rgb(),
              IconPixmap(kIconInService, 32).toImage().pixelColor(inside).rgb());
}

// Ctrl+F opens a font dialog and a colour dialog modally. Because sendEvent blocks inside them, a
// 10 ms timer answers whichever dialog is active, and both must have been answered once.
TEST_F(ViewWidget, CtrlFTakesTheFontAndColourDialogsChoice) {
    int answered = 0;
    ViewFont given;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* fonts = qobject_cast<QFontDialog*>(modal)) {
            // The installed fonts decide what the dialog can hold: take
            // whatever it shows after asking for a bold face.
            QFont bold = fonts->currentFont();
            bold.setBold(true);
            fonts->setCurrentFont(bold);
            // The expected value is converted with the widget's logical DPI, so the height
            // compares in the same units the view stores.
            given = ViewFontOf(fonts->currentFont(), widget->logicalDpiY());
            fonts->accept();
            ++answered;
        } else if (auto* colours = qobject_cast<QColorDialog*>(modal)) {
            colours->setCurrentColor(QColor(0, 0, 255));
            colours->accept();
            ++answered;
        }
    });
    answer.start(10);
    QKeyEvent ctrlF(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier, QStringLiteral("f"));
    QApplication::sendEvent(widget.get(), &ctrlF);
    answer.stop();
    EXPECT_EQ(answered, 2);
    EXPECT_EQ(widget->Logic().Font().face, given.face);
    EXPECT_EQ(widget->Logic().Font().height, given.height);
    // A weight below 700 is stored as 0. For example, a face that stays at weight 400 expects 0,
    // while a bold 700 is kept as 700.
    EXPECT_EQ(widget->Logic().Font().weight, given.weight < 700 ? 0 : given.weight);
    EXPECT_EQ(widget->Logic().TextColour(), 0x0000FFu);

    // Both dialogs cancelled: the font and colour stay.
    const ViewFont before = widget->Logic().Font();
    // This timer rejects any modal dialog, so both Ctrl+F dialogs are cancelled and the font and
    // colour must stay as they were.
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
    });
    cancel.start(10);
    QApplication::sendEvent(widget.get(), &ctrlF);
    cancel.stop();
    EXPECT_EQ(widget->Logic().Font(), before);
    EXPECT_EQ(widget->Logic().TextColour(), 0x0000FFu);
}

// Every listed icon is drawn at each of the three sizes with at least one non-transparent pixel.
// Drag cursors 1 to 5 take the size given, with the hot spot in the middle; at 24 pixels that is
// (12,12).
TEST(IconResources, EveryIconCursorAndToolButtonIsDrawn) {
    panelaid::TestApp();
    for (int pixels : {32, 24, 16}) {
        for (int icon : {130, 131, 132, 133, 134, 135, 136, 137, 140, 141, 142}) {
            const QImage image = IconPixmap(icon, pixels).toImage();
            ASSERT_EQ(image.size(), QSize(pixels, pixels)) << icon << "@" << pixels;
            // Something is drawn: not every pixel is transparent.
            bool drawn = false;
            for (int y = 0; y < pixels && !drawn; ++y)
                for (int x = 0; x < pixels && !drawn; ++x) drawn = image.pixelColor(x, y).alpha() != 0;
            EXPECT_TRUE(drawn) << icon << "@" << pixels;
        }
        for (int cursor = 1; cursor <= 5; ++cursor) {
            const QCursor shape = DragCursor(cursor, pixels);
            EXPECT_EQ(shape.pixmap().size(), QSize(pixels, pixels));
            EXPECT_EQ(shape.hotSpot(), QPoint(pixels / 2, pixels / 2));
        }
    }
    // ResourceNumber maps some ids at a given size to other numbers and leaves 144 at 16
    // unchanged. IconPixmap still draws 144 at full size.
    EXPECT_EQ(ResourceNumber(130, 24), 161);
    EXPECT_EQ(ResourceNumber(143, 16), 160);
    EXPECT_EQ(ResourceNumber(144, 16), 144);
    EXPECT_EQ(IconPixmap(144, 32).size(), QSize(32, 32));
    // Each listed command has a tool-button icon; 32781 has none.
    for (int command : {32771, 32772, 32773, 32774, 32775, 32776, 32782, 32783, 0xE140, 0xE145})
        EXPECT_FALSE(ToolButtonIcon(command).isNull()) << command;
    EXPECT_TRUE(ToolButtonIcon(32781).isNull());
}

}  // namespace
}  // namespace hierman
