// Windows and dialogs open wholly on their screen: the plain placement rule,
// then windows placed on the offscreen screen.
#include "ScreenFit.h"
#include "QtTestApp.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QScreen>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace panelaid {
namespace {

TEST(ScreenFit, AWindowKeepsWhatFitsAndIsBoundedAndMovedOntoTheRoom) {
    const QRect screen(0, 0, 800, 600);
    const QRect belowPanel(0, 24, 800, 576);
    struct Case {
        const char* what;
        QRect wanted;
        QSize least;
        QMargins frame;
        QRect available;
        QRect placed;
    } cases[] = {
        {"fits as it is", {100, 100, 400, 300}, {}, {}, screen, {100, 100, 400, 300}},
        {"larger than the screen", {0, 0, 1200, 900}, {}, {}, screen, {0, 0, 800, 600}},
        {"over the bottom-right edge", {600, 500, 400, 300}, {}, {}, screen, {400, 300, 400, 300}},
        {"over the top-left edge", {-50, -20, 400, 300}, {}, {}, screen, {0, 0, 400, 300}},
        {"its frame counted", {0, 0, 800, 600}, {}, {4, 30, 4, 4}, screen, {4, 30, 792, 566}},
        {"below a panel", {10, 0, 300, 200}, {}, {}, belowPanel, {10, 24, 300, 200}},
        {"saved on a larger screen", {900, 700, 500, 400}, {}, {}, screen, {300, 200, 500, 400}},
        // Its layout cannot go smaller: the title bar's corner stays in sight.
        {"least larger than the room", {-10, -10, 900, 700}, {850, 650}, {0, 20, 0, 0}, screen, {0, 20, 850, 650}},
    };
    for (const auto& c : cases) EXPECT_EQ(FitWithin(c.wanted, c.least, c.frame, c.available), c.placed) << c.what;
}

// A dialog whose layout asks for `wanted` and can go down to 50 x 50.
struct LargeDialog : QDialog {
    explicit LargeDialog(QSize wanted, QWidget* parent = nullptr) : QDialog(parent), wanted_(wanted) {
        auto* body = new QWidget;
        body->setMinimumSize(50, 50);
        (new QVBoxLayout(this))->addWidget(body);
    }
    QSize sizeHint() const override { return wanted_; }
    QSize wanted_;
};

TEST(ScreenFit, AWindowOpensInItsNormalSizeBoundedByTheScreen) {
    TestApp();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Qt alone would give a window at most two thirds of the screen.
    const QSize normal(screen.width() * 9 / 10, screen.height() * 9 / 10);
    LargeDialog fits(normal);
    FitToScreen(fits);
    EXPECT_EQ(fits.size(), normal);
    EXPECT_EQ(fits.geometry().center(), screen.center());

    LargeDialog large(QSize(screen.width() * 2, screen.height() * 2));
    FitToScreen(large);
    large.show();
    EXPECT_TRUE(screen.contains(large.frameGeometry()));
    EXPECT_GT(large.width(), screen.width() * 9 / 10);
}

TEST(ScreenFit, ADialogOpensCentredOverItsOwnersWindowAndOnTheScreen) {
    TestApp();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    owner.setGeometry(screen.left() + 100, screen.top() + 100, 300, 200);
    owner.show();
    LargeDialog over(QSize(200, 100), &owner);
    FitToScreen(over);
    EXPECT_EQ(over.geometry().center(), owner.geometry().center());

    // The owner at the screen's corner: the dialog moves onto the screen.
    owner.move(screen.right() - 150, screen.bottom() - 100);
    LargeDialog corner(QSize(400, 300), &owner);
    FitToScreen(corner);
    corner.show();
    EXPECT_TRUE(screen.contains(corner.frameGeometry()));
}

// A window manager draws the caption in a bold face beside the title bar's
// icon and buttons: a small dialog with a long caption is widened to show it
// whole, within the screen; one that cannot grow keeps its size.
TEST(ScreenFit, ADialogIsWideEnoughForItsCaptionInABoldTitleFont) {
    TestApp();
    const QString caption = QStringLiteral("Serial Port Communication Path Attributes");
    QFont bold = QApplication::font();
    bold.setBold(true);
    LargeDialog small(QSize(120, 80));
    small.setWindowTitle(caption);
    FitToScreen(small);
    EXPECT_EQ(small.width(), CaptionWidth(small));
    EXPECT_GT(small.width(), QFontMetrics(bold).horizontalAdvance(caption) + 60);

    LargeDialog fixed(QSize(120, 80));
    fixed.setWindowTitle(caption);
    fixed.setFixedSize(120, 80);
    FitToScreen(fixed);
    EXPECT_EQ(fixed.size(), QSize(120, 80));
}

}  // namespace
}  // namespace panelaid
