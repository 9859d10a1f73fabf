// The three consoles, a second hierarchy view and the kit's sheet on an X
// server, over the fakes: each window opens as it does for an administrator
// (nothing here sizes or moves it), its picture is saved as a PNG in the
// given directory, and its layout is checked by widget geometry: the window
// and every button of it wholly on the screen, every text, list and control
// whole inside the window, no label showing its '&', the figures and trees
// the views draw inside the views, and each path label between the boxes it
// joins. Run at each screen size an administrator may have, without and with
// a window manager (--window-manager: each window's frame is waited for, and
// the frame, title bar included, must lie on the screen). The consoles open
// once as on a first start, then once more with a placement saved on a larger
// screen (pictures in OUTDIR/saved).
// usage: console_screens OUTDIR [--window-manager] (exit 0 when every check holds)
#include "AppstatConsole.h"
#include "E2eChecks.h"
#include "EventLogTable.h"
#include "FakeConsoleDatabase.h"
#include "FakeLauncher.h"
#include "FakeMessageBoxes.h"
#include "FakeScriptRunner.h"
#include "FakeSettingsStore.h"
#include "ConsoleActions.h"
#include "HiermanMainWindow.h"
#include "HwmanWindow.h"
#include "FakeConsoleParts.h"
#include "PanelaidLibrary.h"
#include "QtWait.h"
#include "ScreenFit.h"
#include "TestPaths.h"
#include "WidgetGeometry.h"
#include "panelaid.h"

#include <QApplication>
#include <QDialog>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>

namespace {

using e2e::Check;

std::string Joined(const std::vector<std::string>& faults) {
    std::string all;
    for (const std::string& f : faults) all += "\n    " + f;
    return all;
}

std::string Text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// Whether a window manager draws the frames (--window-manager).
bool g_framed = false;

// A placement saved on a screen larger than any this test runs on (1600 x
// 1200): off the smaller screens' right and bottom, larger than they are.
const panelaid::WindowPlacement kSavedOnLarger{0, 380, 260, 1180, 880};

void SavePlacement(panelaid::FakeSettingsStore& store, const char* program) {
    const int shown = 1;
    store.WriteText(program, "Window", panelaid::WindowSettings::FormatPlacement(kSavedOnLarger, &shown, &shown));
}

// The window with the frame the window manager drew around it, as the
// manager last told it.
QRect Framed(const QWidget& window) {
    const QWindow* native = window.windowHandle();
    return native != nullptr ? window.geometry().marginsAdded(native->frameMargins()) : window.frameGeometry();
}

// Under a window manager: waits until the window's frame is known and the
// window no longer waits to be placed again by it, then until the frame lies
// on the screen (a placement the manager has still to carry out).
void WaitForFrame(const QWidget& window, const std::string& name) {
    if (!g_framed) return;
    const auto known = [&] {
        const QWindow* native = window.windowHandle();
        return native != nullptr && !native->frameMargins().isNull() &&
               window.findChild<QObject*>(QStringLiteral("screenFitFrameWatch"), Qt::FindDirectChildrenOnly) ==
                   nullptr;
    };
    Check(panelaid::WaitForEvents(known, 10000), name + ": the window manager drew its frame");
    const QRect screen = window.screen()->availableGeometry();
    panelaid::WaitForEvents([&] { return screen.contains(Framed(window)); }, 3000);
}

// The window with its frame, and each button it shows, wholly inside the
// screen's available area.
void CheckOnScreen(const QWidget& window, const std::string& name) {
    WaitForFrame(window, name);
    const QRect screen = window.screen()->availableGeometry();
    Check(screen.contains(Framed(window)),
          name + ": the window with its frame (" + Text(Framed(window)) + ") lies on the " + Text(screen) + " screen");
    std::vector<std::string> off;
    for (const QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(&window) || b->window() != &window) continue;
        const QRect at(b->mapToGlobal(QPoint(0, 0)), b->size());
        if (!screen.contains(at)) off.push_back(panelaid::WidgetName(b) + " at " + Text(at));
    }
    Check(off.empty(), name + ": every button on the screen" + Joined(off));
}

// The window's widget checks once its layout has settled, and its picture.
void CheckWindow(QWidget& window, const std::filesystem::path& png, const std::string& name) {
    panelaid::WaitForEvents([&] { return panelaid::CutOrOutside(window).empty(); }, 3000);
    CheckOnScreen(window, name);
    const std::vector<std::string> cut = panelaid::CutOrOutside(window);
    Check(cut.empty(), name + ": every text, list and control whole inside the window" + Joined(cut));
    const std::vector<std::string> amps = panelaid::LiteralAmpersands(window);
    Check(amps.empty(), name + ": no label shows a literal '&'" + Joined(amps));
    Check(window.grab().save(QString::fromStdString(png.string())), name + ": picture saved as " + png.string());
}

// Opens a console's modal dialog, checks it as a window once it is up, and
// closes it.
void CheckDialog(const std::function<void()>& open, const std::filesystem::path& png, const std::string& name) {
    bool seen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        poll.stop();
        seen = true;
        CheckWindow(*dialog, png, name);
        dialog->reject();
    });
    poll.start();
    open();
    Check(seen, name + ": the dialog opened");
}

struct NoDevices : hwman::PathResources {
    std::vector<std::string> SerialPorts() override { return {}; }
    bool SerialUsable(const std::string&) override { return false; }
    std::vector<int> BaudRates(const std::string&) override { return {}; }
    std::vector<hwman::VolumeInfo> Volumes() override { return {}; }
    bool VolumeUsable(const std::string&, std::string*) override { return false; }
};

void Hardware(const std::filesystem::path& out, bool saved) {
    panelaid::FakeConsoleDatabase db{"SYSA"};
    db.AddSystem("", "SYSA");
    db.AddSystem("", "SYSB");
    hwman::AddTestPath(db, "SYSB", "TCPIP:1500", 'l', 10, "ALIVE");
    hwman::AddTestPath(db, "SYSB", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9XYZ12-if00-port0", 'y', 9, "DEAD", 38400);
    panelaid::FakeMessageBoxes boxes;
    panelaid::FakeLauncher launcher;
    panelaid::FakeSettingsStore store;
    if (saved) SavePlacement(store, "HWMAN");
    panelaid::WindowSettings windows{store, boxes};
    NoDevices resources;
    hwman::HwmanWindow w(hwman::HwmanParts{db, boxes, launcher, windows, resources, [] { return 1; },
                                           [](bool) { return 1; }, 10000});
    Check(w.Start(), "hwman starts");
    w.View().viewport()->repaint();
    CheckWindow(w.Shell(), out / "hwman.png", "hwman");
    if (saved) return;
    // The drawn figures: the boxes inside the drawing, each label between
    // the two boxes it joins and inside the view.
    const hwman::CHWMANSystem& local = *w.Doc().Local();
    // The drawing of two systems is about 8 inches wide: a screen 1024
    // pixels wide shows it whole, a smaller one scrolls to its far edge.
    const QRect view = w.View().viewport()->rect();
    const QRect reach = view.adjusted(0, 0, w.View().horizontalScrollBar()->maximum(),
                                      w.View().verticalScrollBar()->maximum());
    const bool wide = w.Shell().screen()->availableGeometry().width() >= 1024;
    bool inside = true;
    for (const auto& s : w.Doc().Systems()) {
        const QRect box = QRect(w.View().ToDevice(s->rect.left, s->rect.top),
                                w.View().ToDevice(s->rect.right, s->rect.bottom)).normalized();
        inside = inside && (wide ? view : reach).contains(box);
    }
    Check(inside, wide ? "hwman: the system boxes inside the view" : "hwman: the system boxes within the view's scroll");
    CheckDialog([&] { w.View().CreateCommPath(); }, out / "hwman-commpath.png", "hwman comm path dialog");
    CheckDialog([&] { w.View().ShutdownStrategy(); }, out / "hwman-shutdown.png", "hwman shutdown strategy dialog");
    // A click on the first path's label selects it.
    if (!local.Paths().empty()) {
        const auto& first = local.Paths().front();
        w.View().ClickAt(QRect(w.View().ToDevice(first->hot.left, first->hot.top),
                               w.View().ToDevice(first->hot.right, first->hot.bottom)).normalized().center());
    }
    Check(w.View().AttributesEnabled(), "hwman: a click on a path's label selects it");
    CheckDialog([&] { w.View().PathAttributes(); }, out / "hwman-attributes.png", "hwman path attributes dialog");
    for (const auto& p : local.Paths()) {
        const bool between = p->hot.left > local.rect.right && p->hot.right < p->Destination()->rect.left;
        const QRect label = QRect(w.View().ToDevice(p->hot.left, p->hot.top),
                                  w.View().ToDevice(p->hot.right, p->hot.bottom)).normalized();
        Check(between && view.contains(label), "hwman: the label of " + p->LabelText() + " between the boxes");
    }
}

void ApplicationStatus(const std::filesystem::path& out, bool saved) {
    panelaid::FakeConsoleDatabase db{"SYSA"};
    db.AddSystem("", "SYSA");
    db.AddSystem("", "SYSB");
    const auto hierarchy = [&](const std::string& tag, const std::string& own, const std::string& backup) {
        panelaid::FakeConsoleDatabase::Instance i;
        i.tag = tag;
        i.state = own;
        db.AddInstance("", i);
        db.AddEquivalency("", "SYSA", tag, "SYSB", tag);
        i.state = backup;
        db.AddInstance("SYSB", i);
    };
    hierarchy("H1a", "ISP", "OSU");
    hierarchy("H2a", "OSU", "ISP");
    hierarchy("SQLServer.0", "ISP", "OSF");
    panelaid::FakeMessageBoxes boxes;
    panelaid::FakeLauncher launcher;
    panelaid::FakeSettingsStore store;
    if (saved) SavePlacement(store, "APPSTAT");
    panelaid::WindowSettings windows{store, boxes};
    appstat::AppstatConsole console(
        panelaid::ShellServices{db, boxes, launcher, [] { return 1; }, [](bool) { return 1; }}, windows);
    Check(console.Start(), "appstat starts");
    console.View().viewport()->repaint();
    CheckWindow(console.Shell(), out / "appstat.png", "appstat");
    if (saved) return;
    const appstat::Rect visible = console.View().Visible();
    bool inside = !console.Doc().Trees().empty();
    for (const auto& tree : console.Doc().Trees()) {
        inside = inside && visible.Holds(tree->Hit());
        for (const auto& e : tree->Entries()) inside = inside && visible.Holds(e->Hit());
    }
    Check(inside, "appstat: every tree and its rows inside the view");
}

void Hierarchy(const std::filesystem::path& out, bool saved) {
    hierman::FakeConsoleParts parts;
    if (saved) SavePlacement(parts.store, "HIERMAN");
    panelaid::FakeScriptRunner runner;
    parts.db.AddSystem("", "SYSA");
    parts.db.AddSystem("", "SYSB");
    panelaid::PathDefinition path;
    path.system = "SYSB";
    parts.db.AddPath("", path, "ALIVE");
    for (const char* tag : {"H1a", "H2a"}) {
        panelaid::FakeConsoleDatabase::Instance i;
        i.tag = tag;
        parts.db.AddInstance("SYSA", i);
    }
    hierman::HiermanMainWindow window(
        parts.Services(), hierman::FrameServices{parts.boxes, [] { return 1; }, [](bool) { return 0; }, [] { return false; }},
        [] { return 1; }, runner);
    window.RestoreSettings();
    window.show();
    window.OpenSystem("SYSA");
    CheckWindow(window, out / "hierman.png", "hierman");
    if (saved) return;

    // A second view, as a double click on SYSB in the machine bar opens it:
    // inside the area the views share, below the first one's title.
    auto* area = window.findChild<QMdiArea*>();
    const hierman::CMatrixCell* sysb = window.Bar().Buttons().FindRoot("SYSB");
    Check(sysb != nullptr, "hierman: SYSB has a button in the machine bar");
    if (area == nullptr || sysb == nullptr) return;
    window.Bar().ButtonDown({sysb->column, sysb->row});
    window.Bar().DoubleClick();
    const QList<QMdiSubWindow*> views = area->subWindowList();
    Check(views.size() == 2 && views[1]->windowTitle() == QStringLiteral("SYSB"), "hierman: SYSB opened in a second view");
    if (views.size() != 2) return;
    const QRect inside = area->viewport()->rect();
    std::vector<std::string> out_of_area;
    for (const QMdiSubWindow* v : views)
        if (!inside.contains(v->geometry())) out_of_area.push_back(v->windowTitle().toStdString() + " at " + Text(v->geometry()));
    Check(out_of_area.empty(), "hierman: each view inside the frame's " + Text(inside) + Joined(out_of_area));
    const QPoint first = views[0]->geometry().topLeft();
    const QPoint second = views[1]->geometry().topLeft();
    Check(second.x() > first.x() && second.y() > first.y() &&
              second.y() - first.y() <= views[0]->widget()->mapTo(views[0], QPoint(0, 0)).y() + 8,
          "hierman: the second view cascaded just below the first one's title (" + Text(views[0]->geometry()) +
              ", " + Text(views[1]->geometry()) + ")");
    CheckWindow(window, out / "hierman-second-view.png", "hierman with a second view");
    CheckDialog([&] { window.Actions().Confirm("Bring H1a in service on SYSA?", "H1a"); }, out / "hierman-confirm.png",
                "hierman confirmation dialog");
    hierman::AttributeSheetData data;
    data.application = "database";
    data.type = "dbguard";
    data.tag = "H1a";
    data.system = "SYSA";
    data.otherSystem = "SYSB";
    CheckDialog([&] { window.Actions().ShowAttributes(data); }, out / "hierman-attributes.png",
                "hierman attributes sheet");
}

// The event viewer's table over a log longer and wider than the screen.
void EventViewer(const std::filesystem::path& out) {
    std::vector<eventvwr::EventRow> rows;
    for (int i = 0; i < 60; ++i)
        rows.push_back({"12/13/2026 08:" + std::to_string(10 + i % 50) + ":00", "hvmanager", "Information", "None",
                        std::to_string(4000 + i),
                        "The communication path TCPIP:1500 to SYSB came ALIVE after it had been DEAD for " +
                            std::to_string(i) + " heartbeats; the path administrator keeps it."});
    eventvwr::EventLogTable table(rows);
    panelaid::FitToScreen(table);
    table.show();
    table.scrollToBottom();
    CheckWindow(table, out / "eventvwr.png", "eventvwr");
}

// The kit through panelaid's loader, as the hierarchy console calls it.
void Kit(const std::filesystem::path& out, const std::filesystem::path& root) {
    panelaid::FakeConsoleDatabase db{"NODE1", root.string()};
    panelaid::FakeMessageBoxes boxes;
    panelaid::LibraryParts parts;
    parts.db = &db;
    parts.boxes = &boxes;
    panelaid::PanelaidLibrary::Get().UseParts(parts);
    const std::string install = std::string("bash ") + HV_SOURCE_DIR + "/scripts/install-dbguard.sh --test-admin " +
                                root.string() + " " + HV_DBGUARD_KIT_DIR + " >/dev/null";
    Check(std::system(install.c_str()) == 0, "the kit installed under " + root.string());
    const std::filesystem::path control = root / "admin/kit/dbguard/standin";
    std::ofstream(control / "getrootdir.out") << root.string() << "\n";
    std::ofstream(control / "sqlconfg.out") << "Active\n";
    std::ofstream(control / "getsqldb.out") << "D: pubs northwind \nE: sales\nF: orders stock archive\n";
    RecoveryKitControlBlock block;
    block.m_pid = "4242";
    block.m_machine = "NODE1";
    block.m_kit = "dbguard";
    block.m_primarySystems = {"NODE1", "NODE2"};
    block.m_secondarySystems = {"NODE2", "NODE1"};
    bool shown = false;
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
        QWidget* sheet = QApplication::activeModalWidget();
        if (sheet == nullptr) return;
        poll->stop();
        poll->deleteLater();
        auto* tabs = sheet->findChild<QTabBar*>(QStringLiteral("tabs"));
        auto* password = sheet->findChild<QLineEdit*>(QStringLiteral("password"));
        for (const char* button : {"close", "help"}) {
            auto* b = sheet->findChild<QPushButton*>(QString::fromLatin1(button));
            Check(b != nullptr && b->isVisible(), std::string("kit: the sheet shows its ") + button + " button");
        }
        if (tabs != nullptr && password != nullptr) {
            CheckWindow(*sheet, out / "kit-cluster.png", "kit cluster page");
            password->setText(QStringLiteral("pw"));
            Q_EMIT password->textEdited(password->text());
            tabs->setCurrentIndex(1);
            shown = panelaid::WaitForEvents([&] { return tabs->currentIndex() == 1; }, 10000);
            auto* databases = sheet->findChild<QListWidget*>(QStringLiteral("databases"));
            Check(shown && databases != nullptr && databases->isVisible() && databases->count() == 6,
                  "kit: the active/active page lists the six databases");
            CheckWindow(*sheet, out / "kit-activeactive.png", "kit active/active page");
        }
        if (auto* close = sheet->findChild<QPushButton*>(QStringLiteral("close"))) close->click();
    });
    poll->start();
    CreateHierarchy(&block);
    Check(shown, "kit: the sheet reached its active/active page");
    panelaid::PanelaidLibrary::Get().UseParts({});
}

}  // namespace

int main(int argc, char** argv) {
    const bool argumentsOk = argc == 2 || (argc == 3 && std::string(argv[2]) == "--window-manager");
    if (!argumentsOk) {
        std::fprintf(stderr, "usage: console_screens OUTDIR [--window-manager]\n");
        return 64;
    }
    g_framed = argc == 3;
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out / "saved");
    char sys[] = "/tmp/hvscrXXXXXX";
    if (::mkdtemp(sys) == nullptr) return 70;
    ::setenv("HV_SYSTEM_DIR", sys, 1);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    std::printf("screen %dx%d%s\n", screen.width(), screen.height(), g_framed ? " with a window manager" : "");
    Hardware(out, false);
    ApplicationStatus(out, false);
    Hierarchy(out, false);
    EventViewer(out);
    const std::filesystem::path root = std::filesystem::path(sys) / "root";
    std::filesystem::create_directories(root);
    Kit(out, root);
    // Started again with the placement each console saved on a larger screen.
    Hardware(out / "saved", true);
    ApplicationStatus(out / "saved", true);
    Hierarchy(out / "saved", true);
    std::error_code ignored;
    std::filesystem::remove_all(sys, ignored);
    return e2e::Finish();
}
