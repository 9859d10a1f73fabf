// The hardware console offscreen on the fakes: the picture's boxes and lines
// at their computed places, the comm-path dialog driven to a new path, the
// refresh held off while it is open, the dialogs' layouts, and the end when
// the service goes.
#include "AttributesDialog.h"
#include "CommPathDialog.h"
#include "FakeConsoleDatabase.h"
#include "FakeLauncher.h"
#include "FakeMessageBoxes.h"
#include "FakeSettingsStore.h"
#include "FigurePainter.h"
#include "HwmanWindow.h"
#include "QtTestApp.h"
#include "QtWait.h"
#include "ShutdownDialog.h"
#include "TestPaths.h"
#include "TempSystemDir.h"
#include "WidgetGeometry.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFont>
#include <QFontMetrics>
#include <QPushButton>
#include <QImage>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>

#include <gtest/gtest.h>

namespace hwman {
namespace {

using Op = panelaid::FakeConsoleDatabase::Op;


// Path resources in which only the listed serial ports exist and are usable, with a fixed baud
// list and no volumes. ports starts empty, so a serial path is refused until a test fills it.
struct NoDevices : PathResources {
    std::vector<std::string> SerialPorts() override { return ports; }
    bool SerialUsable(const std::string& p) override { return std::find(ports.begin(), ports.end(), p) != ports.end(); }
    std::vector<int> BaudRates(const std::string&) override { return {1200, 1800, 2400, 4800, 7200, 9600}; }
    std::vector<VolumeInfo> Volumes() override { return {}; }
    bool VolumeUsable(const std::string&, std::string*) override { return false; }
    std::vector<std::string> ports;
};

class HwmanWindowTest : public ::testing::Test {
protected:
    // SYSA is the database's local system, and SYSB is added with state 'D' (drawn red below).
    // SYSB gets two paths: a TCPIP one at port 1500 and one on a serial device at 9600 baud.
    HwmanWindowTest() {
        panelaid::TestApp();
        db_.AddSystem("", "SYSA");
        db_.AddSystem("", "SYSB", 'D');
        AddPath("TCPIP:1500", 'l', 99, "ALIVE");
        AddPath("/dev/ttyS0", 'y', 69, "DEAD", 9600);
    }
    void AddPath(const std::string& device, char type, int priority, const std::string& state, int baud = 0) {
        AddTestPath(db_, "SYSB", device, type, priority, state, baud);
    }
    // The service check reads service_, so a test can set it to 0 to make the service vanish. The
    // start-stop callback always returns 1, and the refresh runs every 20 ms.
    std::unique_ptr<HwmanWindow> Make() {
        auto w = std::make_unique<HwmanWindow>(HwmanParts{db_, boxes_, launcher_, windows_, resources_,
                                                          [this] { return service_; },
                                                          [](bool) { return 1; }, 20});
        w->Shell().resize(900, 700);
        return w;
    }

    hvtest::TempSystemDir sys_;
    panelaid::FakeConsoleDatabase db_{"SYSA"};
    panelaid::FakeMessageBoxes boxes_;
    panelaid::FakeLauncher launcher_;
    panelaid::FakeSettingsStore store_;
    panelaid::WindowSettings windows_{store_, boxes_};
    NoDevices resources_;
    // The value the shell's service check sees; nonzero means the service is there.
    int service_ = 1;
};

// The layout's rectangles, converted through ToDevice, must land on the colours that FigurePainter
// drew there.
TEST_F(HwmanWindowTest, BoxesAndLinesArePaintedWhereTheLayoutPutThem) {
    auto w = Make();
    ASSERT_TRUE(w->Start());
    ASSERT_EQ(w->Doc().Systems().size(), 2u);
    const QImage image = w->View().viewport()->grab().toImage();
    const CHWMANSystem& a = *w->Doc().Systems()[0];
    const CHWMANSystem& b = *w->Doc().Systems()[1];
    // Inside each box, clear of its texts: the state colours.
    const auto inside = [&](const LRect& r) { return w->View().ToDevice(r.left + 10, (r.top + r.bottom) / 2 + 20); };
    EXPECT_EQ(image.pixelColor(inside(a.rect)), QColor(0, 255, 0));
    EXPECT_EQ(image.pixelColor(inside(b.rect)), QColor(255, 0, 0));
    // Each line a quarter of the way along: the path's status colour.
    ASSERT_EQ(a.Paths().size(), 2u);
    for (const auto& p : a.Paths()) {
        // A point one eighth of the way along the path's horizontal span, at its start height.
        const QPoint at = w->View().ToDevice(p->x1 + (p->x2 - p->x1) / 8, p->y1);
        EXPECT_EQ(image.pixelColor(at), FigurePainter::PathColor(p->status)) << p->LabelText();
    }
    // The title set by the document (the local system's name) comes before the console title.
    EXPECT_EQ(w->Shell().windowTitle(), QStringLiteral("SYSA - Holdervane: Hardware Administration"));
}

TEST_F(HwmanWindowTest, TheDialogMakesASocketPathAndHoldsTheRefreshOffWhileOpen) {
    auto w = Make();
    ASSERT_TRUE(w->Start());
    // Waiting until the refresh timer is armed ensures that a refresh would fall due while the
    // dialog is open.
    ASSERT_TRUE(panelaid::WaitForEvents([&] { return w->Shell().Frame().TimerArmed(); }));
    int stampsWhileOpen = -1;
    int stampsAtOpen = -1;
    QString proposedPort;
    int wakes = 0;
    // The modal dialog's exec blocks trigger(), so this zero-delay timer runs inside the dialog's
    // event loop, once the dialog is active.
    QTimer::singleShot(0, &w->Shell(), [&] {
        auto* dialog = qobject_cast<CommPathDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        stampsAtOpen = db_.Calls(Op::Stamp);
        auto* poll = new QTimer(dialog);
        QObject::connect(poll, &QTimer::timeout, dialog, [&, dialog, poll] {
            // The poll waits until a refresh has been requested and then 20 more wakes (about 100
            // ms), so a refresh that was going to run during the dialog would have.
            if (!w->Shell().Frame().RefreshRequested() || ++wakes < 20) return;
            poll->stop();
            stampsWhileOpen = db_.Calls(Op::Stamp);
            proposedPort = dialog->findChild<QLineEdit*>(QStringLiteral("port"))->text();
            // The destination is typed in lower case and must still match SYSB.
            dialog->findChild<QComboBox*>(QStringLiteral("destination"))->setCurrentText(QStringLiteral("sysb"));
            dialog->accept();
        });
        poll->start(5);
    });
    // Runs the Create command; it returns only after the callback above has accepted the dialog.
    w->Shell().Action(32778)->trigger();
    EXPECT_EQ(stampsWhileOpen, stampsAtOpen) << "a refresh ran while the dialog was open";
    // With one path already on port 1500, the dialog proposes 1510.
    EXPECT_EQ(proposedPort, QStringLiteral("1510"));
    panelaid::Records paths;
    ASSERT_TRUE(db_.NetworkList(nullptr, "SYSB", &paths));
    ASSERT_EQ(paths.size(), 3u);
    // The new path is the third record for SYSB, with the proposed port.
    EXPECT_EQ(panelaid::SplitRecord(paths[2])[1], "TCPIP:1510");
    EXPECT_EQ(panelaid::SplitRecord(paths[2])[7], "94");
    EXPECT_EQ(w->Doc().Local()->Paths().size(), 3u);
    // The waiting refresh runs once the dialog is gone.
    const int after = db_.Calls(Op::Stamp);
    ASSERT_TRUE(panelaid::WaitForEvents([&] { return db_.Calls(Op::Stamp) > after; }));
}

// From the toolbar the button's hover tip ends while the dialog is open (the
// dialog takes the pointer); the dialog's text stays, as from the menu.
TEST_F(HwmanWindowTest, TheDialogsStatusTextOutlastsTheToolbarButtonsTip) {
    auto w = Make();
    ASSERT_TRUE(w->Start());
    w->Shell().show();
    QWidget* button = w->Shell().ToolBar()->widgetForAction(w->Shell().Action(32778));
    ASSERT_NE(button, nullptr);
    std::string whileOpen, afterTip;
    QTimer::singleShot(0, &w->Shell(), [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        whileOpen = w->Shell().statusBar()->currentMessage().toStdString();
        // An empty status tip is what a button sends when the pointer leaves it.
        QStatusTipEvent tipEnds{QString()};
        QApplication::sendEvent(button, &tipEnds);
        afterTip = w->Shell().statusBar()->currentMessage().toStdString();
        static_cast<QDialog*>(dialog)->reject();
    });
    // A hover tip shows first, as if the pointer rested on the button before the click.
    QStatusTipEvent tip(w->Shell().Action(32778)->statusTip());
    QApplication::sendEvent(button, &tip);
    static_cast<QAbstractButton*>(button)->click();
    // The dialog's own status text replaces the hover tip and survives the tip ending.
    EXPECT_EQ(whileOpen, "Creating Socket Comm Path");
    EXPECT_EQ(afterTip, "Creating Socket Comm Path");
    EXPECT_EQ(w->Shell().statusBar()->currentMessage().toStdString(), "Ready") << "Cancel's text";
}

TEST_F(HwmanWindowTest, TheConsoleClosesWhenTheServiceGoes) {
    auto w = Make();
    ASSERT_TRUE(w->Start());
    // The shell's service check now sees 0, so the next refresh closes the window after a message.
    service_ = 0;
    ASSERT_TRUE(panelaid::WaitForEvents([&] { return !w->Shell().isVisible(); }));
    ASSERT_FALSE(boxes_.Shown().empty());
    EXPECT_EQ(boxes_.Shown().back().text,
              "Holdervane does not appear to be running.\nHoldervane: Hardware Administration will close now.");
}

TEST_F(HwmanWindowTest, WhileInitialisingCreateAndDeleteAreOffAndStopRefuses) {
    auto w = Make();
    ASSERT_TRUE(w->Start());
    // A path is selected directly on the model; the enable states change only when the shell
    // re-reads them on its timer, hence the wait.
    w->Doc().Local()->Paths()[0]->selected = true;
    ASSERT_TRUE(panelaid::WaitForEvents([&] { return w->Shell().Action(32779)->isEnabled(); }));
    // Initializing turns off Create (32778) and Delete (32779) but not Attributes (32780).
    db_.SetInitializing(true);
    ASSERT_TRUE(panelaid::WaitForEvents([&] {
        return !w->Shell().Action(32778)->isEnabled() && !w->Shell().Action(32779)->isEnabled();
    }));
    EXPECT_TRUE(w->Shell().Action(32780)->isEnabled()) << "attributes stay on";
    // Stop (32775) shows a refusal and leaves the window open.
    w->Shell().Action(32775)->trigger();
    EXPECT_EQ(boxes_.Shown().back().text,
              "You cannot stop Holdervane while it is initializing.\nPlease wait for initialization to complete and "
              "try again.");
    EXPECT_TRUE(w->Shell().isVisible());
}

TEST_F(HwmanWindowTest, ZoomingOutLaysOutAgainAndScrollsAPageUp) {
    auto w = Make();
    ASSERT_TRUE(w->Start());
    // A small window makes the drawing taller than the viewport, so the vertical bar gets a range.
    w->Shell().resize(300, 200);
    ASSERT_TRUE(panelaid::WaitForEvents([&] { return w->View().verticalScrollBar()->maximum() > 0; }));
    QScrollBar* v = w->View().verticalScrollBar();
    v->setValue(v->maximum());
    const int before = v->value();
    // Two systems: each box is zoom * 175 / 100 wide.
    EXPECT_EQ(w->Doc().Local()->rect.Width(), 140);
    w->View().Key(kKeySubtract);
    EXPECT_EQ(w->Doc().Zoom(), 60);
    EXPECT_EQ(w->Doc().Local()->rect.Width(), 105);
    // Zooming out scrolls one page up from the bottom, or to 0 if less than a page remains.
    EXPECT_EQ(v->value(), std::max(0, before - v->pageStep()));
    w->View().Key(kKeyAdd);
    EXPECT_EQ(w->Doc().Zoom(), 80);
    EXPECT_EQ(w->Doc().Local()->rect.Width(), 140);
}

// The window and every dialog show their texts and controls whole, inside
// themselves, with no label showing its '&'.
TEST_F(HwmanWindowTest, WindowAndDialogsShowEveryControlWhole) {
    // A long serial device name checks that the attributes dialog's device field fits it.
    AddTestPath(db_, "SYSB", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9XYZ12-if00-port0", 'y', 9, "DEAD", 9600);
    auto w = Make();
    ASSERT_TRUE(w->Start());
    const auto whole = [](QWidget& window, const char* name) {
        window.show();
        // The layout may need some events to settle, so the check waits up to 2000 ms before
        // asserting.
        panelaid::WaitForEvents([&] { return panelaid::CutOrOutside(window).empty(); }, 2000);
        EXPECT_EQ(panelaid::CutOrOutside(window), std::vector<std::string>{}) << name;
        EXPECT_EQ(panelaid::LiteralAmpersands(window), std::vector<std::string>{}) << name;
    };
    whole(w->Shell(), "the window");
    // A beep-less copy of the services for dialogs built outside the view.
    FigureServices s{db_, boxes_, w->Shell().Status(), nullptr};
    // One serial port is available, so the serial controls are populated.
    resources_.ports = {"/dev/ttyS1"};
    CommPathForm form(*w->Doc().Local(), resources_, s);
    CommPathDialog dialog(form);
    whole(dialog, "the comm path dialog");
    for (const auto& p : w->Doc().Local()->Paths()) {
        AttributesDialog attributes(*p, "SYSA");
        whole(attributes, p->Type().c_str());
        // The caption fits, and the device shows whole from its first
        // character (a serial port's leading '/').
        QFont title = attributes.font();
        title.setBold(true);
        // The caption is measured in the dialog's font made bold.
        EXPECT_GT(attributes.width(), QFontMetrics(title).horizontalAdvance(attributes.windowTitle()))
            << "the caption in a title bar's bold face: " << p->Type();
        for (const char* name : {"port", "serialPort", "volume"}) {
            const auto* device = attributes.findChild<QLineEdit*>(QString::fromUtf8(name));
            // Each attributes dialog shows only the device field of its own type, so hidden ones
            // are skipped.
            if (!device->isVisibleTo(&attributes)) continue;
            EXPECT_EQ(device->cursorPosition(), 0) << name;
            EXPECT_GT(device->contentsRect().width(), device->fontMetrics().horizontalAdvance(device->text()))
                << device->text().toStdString();
        }
    }
    ShutdownDialog strategy(1, nullptr, [](int) {});
    whole(strategy, "the shutdown strategy dialog");
}

// At 800 pixels every button shows its picture on the bar, About and Context
// Help too, none behind the extension chevron.
TEST_F(HwmanWindowTest, TheToolbarShowsEveryButtonsPictureAt800Pixels) {
    auto w = Make();
    ASSERT_TRUE(w->Start());
    w->Shell().resize(800, 600);
    w->Shell().show();
    QToolBar& bar = *w->Shell().ToolBar();
    // Ten toolbar entries, including the zero gaps, become ten actions.
    EXPECT_EQ(bar.actions().size(), 10);
    panelaid::WaitForEvents([&] { return panelaid::ToolbarFaults(bar).empty(); }, 2000);
    EXPECT_EQ(panelaid::ToolbarFaults(bar), std::vector<std::string>{});
}

TEST_F(HwmanWindowTest, DialogLayoutsFollowTheType) {
    auto w = Make();
    ASSERT_TRUE(w->Start());
    FigureServices s{db_, boxes_, w->Shell().Status(), nullptr};
    {
        CommPathForm form(*w->Doc().Local(), resources_, s);
        CommPathDialog dialog(form);
        // A socket path hides the serial rows, so the dialog is 30 pixels short of its full
        // height.
        EXPECT_EQ(dialog.height(), dialog.FullHeight() - 30);
        auto* type = dialog.findChild<QComboBox*>(QStringLiteral("type"));
        type->setCurrentText(QStringLiteral("Serial Port"));
        // With no serial port, choosing Serial Port shows a message and puts the type back to
        // Socket.
        EXPECT_EQ(type->currentText(), QStringLiteral("Socket")) << "no port: the type goes back";
        EXPECT_EQ(boxes_.Shown().back().text, "No Serial Port available for configuring\nSerial port(TTY) CommPath.");
    }
    resources_.ports = {"/dev/ttyS1"};
    {
        CommPathForm form(*w->Doc().Local(), resources_, s);
        CommPathDialog dialog(form);
        auto* type = dialog.findChild<QComboBox*>(QStringLiteral("type"));
        type->setCurrentText(QStringLiteral("Serial Port"));
        // With a port available, the serial type shows the full dialog with 9600 baud and priority
        // 64 proposed.
        EXPECT_EQ(dialog.height(), dialog.FullHeight());
        EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("baud"))->currentText(), QStringLiteral("9600"));
        EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("priority"))->text(), QStringLiteral("64"));
    }
    for (const auto& p : w->Doc().Local()->Paths()) {
        AttributesDialog attributes(*p, "SYSA");
        const bool serial = p->Type() == kSerialPort;
        // Attributes for a non-serial path are 29 pixels short, and the baud field is hidden.
        EXPECT_EQ(attributes.height(), attributes.FullHeight() - (serial ? 0 : 29));
        EXPECT_EQ(attributes.findChild<QLineEdit*>(QStringLiteral("baud"))->isVisibleTo(&attributes), serial);
        EXPECT_EQ(attributes.windowTitle().toStdString(),
                  serial ? "Serial Port Communication Path Attributes" : "Socket Communication Path Attributes");
    }
    ShutdownDialog on(1, nullptr, [&](int id) { w->Shell().Frame().ShowHelp(id); });
    on.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Help)->click();
    // The Help button goes through the window's ShowHelp to the launcher with the dialog's help
    // context.
    EXPECT_EQ(launcher_.help, std::vector<std::string>{"/nonexistent/admin/help/hvntmain.hlp#3006"}) << "the dialog's help context";
    // An initial value of 1 checks Switchover, and clicking No Switchover makes Choice 0.
    EXPECT_TRUE(on.findChild<QRadioButton*>(QStringLiteral("switchover"))->isChecked());
    EXPECT_EQ(on.Choice(), 1);
    on.findChild<QRadioButton*>(QStringLiteral("noSwitchover"))->click();
    EXPECT_EQ(on.Choice(), 0);
}

}  // namespace
}  // namespace hwman
