// The view's window offscreen: keys act on release (auto-repeat ignored), a
// double click selects and toggles, the focused tree is scrolled into sight
// only when hidden, and the bitmaps land on the computed boxes.
#include "AppstatBitmaps.h"
#include "AppstatParts.h"
#include "AppstatViewWidget.h"
#include "QtTestApp.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace appstat {
namespace {

// Fixture that builds the document and its view over AppstatParts' fakes. Each test calls Open
// first, because doc and widget stay null until then.
class ViewWidget : public testing::Test, protected AppstatParts {
protected:
    // Each tree t<i> is a one-resource hierarchy on SYSA in state ISP, backed by SYSB in state
    // OSU. The document is created, given OnNewDocument and loaded before the widget is built on
    // it. OnUpdate runs after show, so the view lays out at its shown 420 x 320 size.
    void Open(int trees) {
        panelaid::TestApp();
        for (int i = 0; i < trees; ++i) AddHierarchy(std::string("t").append(std::to_string(i)), "ISP", "OSU");
        doc = std::make_unique<CAPPSTATDoc>(Services(), host);
        doc->OnNewDocument();
        doc->Load();
        widget = std::make_unique<AppstatViewWidget>(*doc);
        widget->resize(420, 320);
        widget->show();
        widget->Logic().OnUpdate();
    }
    // sendEvent delivers the event directly, outside the event loop, so its effect can be checked
    // as soon as Key returns. autoRepeat marks the synthetic events that a held key produces.
    void Key(QEvent::Type type, int key, bool autoRepeat = false,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(type, key, modifiers, QString(), autoRepeat);
        QCoreApplication::sendEvent(widget.get(), &event);
    }
    // A whole keystroke. Keys act on release, so Press, not a bare KeyPress, is what moves the
    // focus or runs a command.
    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        Key(QEvent::KeyPress, key, false, modifiers);
        Key(QEvent::KeyRelease, key, false, modifiers);
    }
    // Gives (-1, -1) when no tree holds the focus, so a comparison never dereferences null.
    GridPlace Focus() const {
        CAPPSTATRootResource* f = doc->FocusedTree();
        return f ? GridPlace{f->Column(), f->Row()} : GridPlace{-1, -1};
    }
    // The position is in viewport coordinates, and the global position is mapped from the viewport
    // so both agree. The event goes to the viewport with the left button as both the button and
    // the held buttons.
    void Mouse(QEvent::Type type, const QPoint& at) {
        QMouseEvent event(type, QPointF(at), widget->viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget->viewport(), &event);
    }
    QPoint Scroll() const { return widget->ScrollPosition(); }

    std::unique_ptr<CAPPSTATDoc> doc;
    std::unique_ptr<AppstatViewWidget> widget;
};

TEST_F(ViewWidget, KeysActOnReleaseAndHeldKeysOnce) {
    Open(9);
    Key(QEvent::KeyPress, Qt::Key_Right);
    EXPECT_EQ(doc->FocusedTree(), nullptr) << "a press does nothing";
    Key(QEvent::KeyRelease, Qt::Key_Right);
    EXPECT_EQ(Focus(), (GridPlace{0, 0}));
    // Held: the repeats come as press and release pairs marked auto-repeat.
    Key(QEvent::KeyPress, Qt::Key_Right);
    // Five repeat pairs, then one real release. Only the final release, the one not marked
    // auto-repeat, acts, so the focus moves a single step from (0,0) to (1,0).
    for (int i = 0; i < 5; ++i) {
        Key(QEvent::KeyRelease, Qt::Key_Right, true);
        Key(QEvent::KeyPress, Qt::Key_Right, true);
    }
    Key(QEvent::KeyRelease, Qt::Key_Right);
    EXPECT_EQ(Focus(), (GridPlace{1, 0})) << "moved once";
    EXPECT_EQ(Scroll(), QPoint(0, 0)) << "presses never scroll the area";
    // (1,1) is grid place 3, so the focused tree is t3, which names the status text below.
    Press(Qt::Key_Down);
    EXPECT_EQ(Focus(), (GridPlace{1, 1}));

    Press(Qt::Key_Space);
    CAPPSTATRootResource* focused = doc->FocusedTree();
    EXPECT_TRUE(focused->Selected());
    EXPECT_EQ(painter.Last(), "t3 - this application has been selected.");
    Press(Qt::Key_Tab);
    EXPECT_FALSE(focused->Selected()) << "Tab, as the focus texts say, flips the selection";
    Press(Qt::Key_Tab);
    EXPECT_TRUE(focused->Selected());
    Press(Qt::Key_Return);
    EXPECT_FALSE(focused->Expanded()) << "Enter toggles the selected trees";
    // The zoom moves in steps of 10 and stops at 100, so keypad minus gives 90 and keypad plus
    // returns to 100.
    Press(Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(doc->Zoom(), 90);
    Press(Qt::Key_Minus);
    EXPECT_EQ(doc->Zoom(), 90) << "only the keypad's minus zooms";
    Press(Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(doc->Zoom(), 100);
}

TEST_F(ViewWidget, DoubleClickSelectsAndToggles) {
    Open(3);
    const Rect box = doc->Trees()[2]->Box();
    const QPoint inside(box.left + 5, box.top + 5);
    // With three trees, t2 sits at (0,1), so its box starts at (50, 275). A point 5 pixels inside
    // that corner hits t2.
    Mouse(QEvent::MouseButtonDblClick, inside);
    EXPECT_TRUE(doc->Trees()[2]->Selected());
    EXPECT_FALSE(doc->Trees()[2]->Expanded());
    EXPECT_TRUE(doc->Trees()[2]->FocusMark());
    Mouse(QEvent::MouseButtonPress, inside);
    EXPECT_FALSE(doc->Trees()[2]->Selected()) << "a click flips the selection";
    EXPECT_FALSE(doc->Trees()[2]->Expanded());
    // The box's right edge is at 50 + 72 = 122, so x = 152 falls short of column 1's box, which
    // starts at 50 + 117 = 167, and hits no tree.
    Mouse(QEvent::MouseButtonPress, QPoint(box.right + 30, box.top));
    EXPECT_TRUE(doc->Trees()[2]->FocusMark()) << "a click beside every box changes nothing";
}

// Twenty-five trees fill a 5 x 5 grid. Column 2's box spans x 284 to 356 and fits the 420-pixel
// window. Column 3 starts at 50 + 3 * 117 = 401 and ends at 473, past the right edge. Row 2 starts
// at y = 50 + 2 * 225 = 500, below the 320-pixel height.
TEST_F(ViewWidget, FocusedTreeScrollsIntoSightOnlyWhenHidden) {
    Open(25);
    Press(Qt::Key_Right);  // the first tree takes the focus
    Press(Qt::Key_Right);
    Press(Qt::Key_Right);
    EXPECT_EQ(Scroll(), QPoint(0, 0)) << "(2,0) shows";
    Press(Qt::Key_Right);  // (3,0) reaches past the right edge
    EXPECT_GT(Scroll().x(), 0);
    EXPECT_EQ(Scroll().y(), 0);
    EXPECT_TRUE(widget->Visible().Holds(doc->FocusedTree()->Hit()));
    const QPoint before = Scroll();
    Press(Qt::Key_Left);
    EXPECT_EQ(Scroll(), before) << "(2,0) still shows";
    Press(Qt::Key_Down);
    Press(Qt::Key_Down);
    EXPECT_GT(Scroll().y(), 0);
    EXPECT_TRUE(widget->Visible().Holds(doc->FocusedTree()->Hit()));
    // Resetting both bars hides the focused tree at (2,2) again. Space then acts on that tree, and
    // the view brings it back into sight.
    widget->verticalScrollBar()->setValue(0);
    widget->horizontalScrollBar()->setValue(0);
    Press(Qt::Key_Space);  // the focused tree is hidden: into sight by its corner
    EXPECT_TRUE(widget->Visible().Holds(doc->FocusedTree()->Hit()));
}

TEST_F(ViewWidget, BitmapsAtTheComputedBoxes) {
    // Marking SYSB down in the local database makes each tree's backup dead. A tree in service
    // here with its backup dead reads as Unprotected.
    db.AddSystem("", "SYSB", 'D');
    Open(2);
    doc->Trees()[1]->SetExpanded(false);
    for (int zoom : {100, 80}) {
        if (zoom == 80) {
            // Two keypad minus presses take the zoom from 100 through 90 to 80.
            Press(Qt::Key_Minus, Qt::KeypadModifier);
            Press(Qt::Key_Minus, Qt::KeypadModifier);
        }
        const QImage image = widget->viewport()->grab().toImage();
        const CAPPSTATRootResource& tree = *doc->Trees()[0];
        // The tree's bitmap (its backup SYSB is down: Unprotected): the
        // local machine's face at a quarter across.
        ASSERT_EQ(tree.State(), TreeState::Unprotected);
        const QImage unprotectedImage = AppstatBitmap(kBitmapUnprotected).toImage();
        // Offsets scale with integer division. At zoom 80, 18 * 80 / 100 = 14 and 24 * 80 / 100 =
        // 19. The check assumes the bitmap's colour at (18, 24) survives scaling.
        const QPoint face(tree.Box().left + 18 * zoom / 100, tree.Box().top + 24 * zoom / 100);
        EXPECT_EQ(image.pixelColor(face), unprotectedImage.pixelColor(18, 24)) << zoom;
        // The entries: SYSA active, SYSB down.
        const auto& entries = tree.Entries();
        ASSERT_EQ(entries.size(), 2u);
        const int mid = 24 * zoom / 100;
        EXPECT_EQ(image.pixelColor(entries[0]->Left() + mid, entries[0]->Top() + mid),
                  AppstatBitmap(kBitmapActive).toImage().pixelColor(24, 24)) << zoom;
        EXPECT_EQ(image.pixelColor(entries[1]->Left() + mid, entries[1]->Top() + mid),
                  AppstatBitmap(kBitmapDownSystem).toImage().pixelColor(24, 24)) << zoom;
        EXPECT_FALSE(entries[1]->Hit().Empty()) << "drawing measures the row";
        // A collapsed tree draws no rows below its box.
        const CAPPSTATRootResource& closed = *doc->Trees()[1];
        // The column is sampled every 3 pixels, from 2 below the collapsed box down to 60 * zoom /
        // 100 below it (48 at zoom 80), at x = 30 * zoom / 100 into the box (24 at zoom 80).
        for (int y = closed.Box().bottom + 2; y < closed.Box().bottom + 60 * zoom / 100; y += 3)
            EXPECT_EQ(image.pixelColor(closed.Box().left + 30 * zoom / 100, y), QColor(Qt::white)) << y;
    }
}

TEST(Bitmaps, EveryNumberHasItsSize) {
    panelaid::TestApp();
    // 72 x 48 matches the width and height of a tree's box at zoom 100.
    for (int n : {157, 162, 163, 164}) EXPECT_EQ(AppstatBitmap(n).size(), QSize(48, 48)) << n;
    for (int n : {158, 159, 160, 161}) EXPECT_EQ(AppstatBitmap(n).size(), QSize(72, 48)) << n;
    EXPECT_TRUE(AppstatBitmap(165).isNull());
    EXPECT_NE(AppstatBitmap(157).toImage().pixelColor(24, 24), AppstatBitmap(163).toImage().pixelColor(24, 24));
}

}  // namespace
}  // namespace appstat
