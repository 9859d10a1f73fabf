// The kit through the real loader: the entries' results, the windows gone
// and the library unloaded after each call, and the sheet driven as a user
// drives it over the stand-ins.
#include "KitFixture.h"

#include "DesktopLauncher.h"
#include "KitLoader.h"
#include "QtClick.h"
#include "QtWait.h"
#include "WidgetGeometry.h"

#include <QFont>
#include <QLabel>
#include <QScreen>

namespace dbguard {
namespace {

// Status 4, the result tag unchanged and no dialog are what the entry gives when there is nothing
// to offer. Afterwards the kit must be unmapped.
TEST_F(KitLibrary, EnumerateWithNothingToOfferGivesFourWithoutAWindow) {
    AddHierarchy("SQLServer.9", "NODE3");  // backed by another system: not offered
    block_.m_resultTag = "kept";
    EnumHierarchy(&block_);
    EXPECT_EQ(block_.m_status, 4);
    EXPECT_EQ(block_.m_resultTag, "kept");
    EXPECT_FALSE(KitMapped());
}

// Two tags are backed by NODE2 and one by NODE3; only the NODE2 pair is offered, sorted. OK takes
// index 0, which after sorting is SQLServer.1, though SQLServer.5 was added first. Cancel gives 2
// and New gives 4, both keeping the tag.
TEST_F(KitLibrary, EnumerateOffersTheSortedTagsAndAnswersCancelAndOk) {
    AddHierarchy("SQLServer.5", "NODE2");
    AddHierarchy("SQLServer.1", "NODE2");
    AddHierarchy("SQLServer.3", "NODE3");
    struct Case {
        const char* button;
        int status;
        const char* tag;
    } cases[] = {{"cancel", 2, "kept"}, {"ok", 1, "SQLServer.1"}, {"new", 4, "kept"}};
    for (const Case& c : cases) {
        block_.m_resultTag = "kept";
        Strings offered;
        WhenDialogUp([&offered, &c](QWidget* dialog) {
            auto* tags = Child<QComboBox>(dialog, "tags");
            for (int i = 0; tags != nullptr && i < tags->count(); ++i)
                offered.push_back(tags->itemText(i).toStdString());
            if (auto* b = Child<QPushButton>(dialog, c.button)) b->click();
        });
        EnumHierarchy(&block_);
        EXPECT_EQ(offered, (Strings{"SQLServer.1", "SQLServer.5"})) << c.button;
        EXPECT_EQ(block_.m_status, c.status) << c.button;
        EXPECT_EQ(block_.m_resultTag, c.tag) << c.button;
        // Every case must leave no window behind and the kit unloaded.
        EXPECT_EQ(QApplication::topLevelWidgets().size(), 0) << c.button;
        EXPECT_FALSE(KitMapped());
    }
}

// A sheet closed without applying still gives status 1, and getrootdir is the only script it runs
// on opening.
TEST_F(KitLibrary, CreateClosedAtOnceGivesOneAndLeavesNothing) {
    Control("getrootdir.out", root_.Path() + "\n");
    WhenDialogUp([](QWidget* sheet) {
        // Escape does nothing; Close ends the sheet.
        qobject_cast<QDialog*>(sheet)->reject();
        sheet->close();
        // QDialog's close goes through reject, which the sheet makes do nothing, so the sheet is
        // still shown.
        EXPECT_TRUE(sheet->isVisible());
        Child<QPushButton>(sheet, "close")->click();
    });
    CreateHierarchy(&block_);
    EXPECT_EQ(block_.m_status, 1);
    EXPECT_EQ(Journal(), (Strings{"getrootdir [-d] [NODE1] password=unset cmdline=clean"}));
    EXPECT_EQ(QApplication::topLevelWidgets().size(), 0);
    EXPECT_FALSE(KitMapped());
}

// Help goes to the consoles' help file through their launcher; a help that
// cannot be shown is told in a box captioned with the loading program's title.
TEST_F(KitLibrary, HelpOpensTheConsolesHelpFileOrSaysWhyNot) {
    Control("getrootdir.out", root_.Path() + "\n");
    // Set to check that the failure box is captioned with the loading program's name; reset at the
    // end so later tests see none.
    QCoreApplication::setApplicationName(QStringLiteral("Holdervane: Hierarchy Administration"));
    launcher_.helpFailure = "Help cannot be shown.\n\nThe help file x does not exist.";
    WhenDialogUp([](QWidget* sheet) {
        Child<QPushButton>(sheet, "help")->click();
        Child<QPushButton>(sheet, "close")->click();
    });
    CreateHierarchy(&block_);
    // The help context reaches the launcher as "#518" after the help file.
    EXPECT_EQ(launcher_.help, Strings{"admin/help/hvntmain.hlp#518"});
    const auto shown = boxes_.Shown();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().caption, "Holdervane: Hierarchy Administration");
    EXPECT_EQ(shown.back().text, launcher_.helpFailure);
    QCoreApplication::setApplicationName(QString());
}

// Help asked for from the sheet, whose viewer fails only after the sheet is
// closed and the kit unloaded: the box that says why still comes, in the
// loading program's title, from code that is still loaded.
TEST_F(KitLibrary, HelpWhoseViewerFailsAfterTheKitIsUnloadedIsStillTold) {
    Control("getrootdir.out", root_.Path() + "\n");
    std::filesystem::create_directories(root_.Path() + "/admin/help");
    std::ofstream(root_.Path() + "/admin/help/hvntmain.hlp") << "help\n";
    const std::string viewer = root_.Path() + "/slow-viewer";
    const std::string go = root_.Path() + "/viewer-may-end";
    // The viewer waits for the go file and then exits 4. The go file is made only after the entry
    // returned and the kit is unmapped, so the box telling the failure must come from code outside
    // the kit.
    std::ofstream(viewer) << "#!/bin/sh\nwhile [ ! -e " << go << " ]; do sleep 0.05; done\nexit 4\n";
    // Sets the owner's bits only, which makes the script executable by its owner.
    std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);
    panelaid::DesktopLauncher launcher(db_, viewer);
    panelaid::LibraryParts parts;
    parts.db = &db_;
    parts.boxes = &boxes_;
    parts.launcher = &launcher;
    panelaid::PanelaidLibrary::Get().UseParts(parts);
    QCoreApplication::setApplicationName(QStringLiteral("Holdervane: Hierarchy Administration"));
    WhenDialogUp([](QWidget* sheet) {
        Child<QPushButton>(sheet, "help")->click();
        Child<QPushButton>(sheet, "close")->click();
    });
    CreateHierarchy(&block_);
    ASSERT_FALSE(KitMapped());
    // The kit is gone while one viewer still runs.
    ASSERT_EQ(launcher.ViewersRunning(), 1u);
    const size_t before = boxes_.Shown().size();
    std::ofstream(go) << "";
    // Events are pumped for up to 30 s so the viewer's end can be noticed.
    EXPECT_TRUE(panelaid::WaitForEvents([&] { return boxes_.Shown().size() > before; }, 30000));
    const auto shown = boxes_.Shown();
    ASSERT_GT(shown.size(), before);
    EXPECT_EQ(shown.back().caption, "Holdervane: Hierarchy Administration");
    EXPECT_NE(shown.back().text.find("(exit code 4)"), std::string::npos) << shown.back().text;
    QCoreApplication::setApplicationName(QString());
}

class ThrowingDatabase : public FakeConsoleDatabase {
public:
    // Throws on the first RootDir read, before any window can open.
    std::string RootDir() override { throw std::runtime_error("database gone"); }
};

TEST_F(KitLibrary, AnExceptionInTheCreateEntryGivesFour) {
    ThrowingDatabase db;
    panelaid::LibraryParts parts;
    parts.db = &db;
    parts.boxes = &boxes_;
    panelaid::PanelaidLibrary::Get().UseParts(parts);
    // Starts at 99 so that a 4 shows the entry itself set it.
    block_.m_status = 99;
    panelaid::KitLoader::Run(root_.Path(), &block_, panelaid::KitOperation::Create);
    EXPECT_EQ(block_.m_status, 4);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), 0);
    EXPECT_FALSE(KitMapped());
}

// The sheet driven as a user drives it: the cluster page applied, the
// hierarchy page filled and applied, the sheet closed.

TEST_F(KitSheetOnScreen, ActiveStandbyHierarchyWithDependencies) {
    // Standby brings the active/standby page. The variables make pipeguard create pipe.7 and
    // addrguard choose ip.3, so the two buttons list those dependencies in click order.
    Control("sqlconfg.out", "Standby\n");
    ::setenv("PIPEGUARD_CREATE", "pipe.7", 1);
    ::setenv("ADDRGUARD_CHOOSE", "ip.3", 1);
    // Queued answer to the one box expected before apply goes on.
    boxes_.Answer(panelaid::BoxAnswer::Ok);  // the switchover warning
    bool reached = false;
    Strings dependencies;
    WhenDialogUp([&](QWidget* sheet) {
        reached = ApplyCluster(sheet, kPassword);
        QWidget* page = Page(sheet, "activeStandbyPage");
        EXPECT_TRUE(page->isVisible());
        EXPECT_EQ(Child<QLineEdit>(page, "tag")->text().toStdString(), "SQLServer.0");
        Child<QPushButton>(page, "namedPipe")->click();
        Child<QPushButton>(page, "tcpip")->click();
        auto* list = Child<QListWidget>(page, "dependencies");
        for (int i = 0; i < list->count(); ++i) dependencies.push_back(list->item(i)->text().toStdString());
        Child<QPushButton>(page, "apply")->click();
    });
    CreateHierarchy(&block_);
    ::unsetenv("ADDRGUARD_CHOOSE");
    EXPECT_TRUE(reached);
    EXPECT_EQ(dependencies, (Strings{"pipe.7", "ip.3"}));
    EXPECT_EQ(block_.m_status, 1);
    // Only ascreate receives the password; the Create runs before and after it show it unset, and
    // the tag argument becomes SQLServer.0.
    EXPECT_EQ(Journal(), (Strings{
                             "getrootdir [-d] [NODE1] password=unset cmdline=clean",
                             "sqlconfg [NODE1] [NODE2] password=unset cmdline=clean",
                             "Create [NODE1] [NODE2] [.PreCreate] [4242] password=unset cmdline=clean",
                             "ascreate [NODE1] [NODE2] [SQLServer.0] [sa] [] [Y] [N] [Y] [pipe.7] [ip.3] "
                             "password=match cmdline=clean",
                             "Create [NODE1] [NODE2] [SQLServer.0] [4242] password=unset cmdline=clean",
                             "Create [NODE1] [NODE2] [.PostCreate] [4242] password=unset cmdline=clean",
                         }));
    const auto shown = boxes_.Shown();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().text, "SQL Hierarchy creation was successful for SQLServer.0.");
    EXPECT_EQ(QApplication::topLevelWidgets().size(), 0);
    EXPECT_FALSE(KitMapped());
}

TEST_F(KitSheetOnScreen, ActiveActiveHierarchiesForTheChosenDatabases) {
    // The volume lines give three databases in order: pubs and north on D, alone on E. The login
    // holds a blank and must arrive as one argument.
    Control("sqlconfg.out", "Active\n");
    Control("getsqldb.out", "D: pubs north \nE: alone\n");
    Control("aacreate.rc", "0");
    Strings databases;
    WhenDialogUp([&](QWidget* sheet) {
        Type(Child<QLineEdit>(sheet, "login"), "db admin");
        EXPECT_TRUE(ApplyCluster(sheet, kPassword));
        QWidget* page = Page(sheet, "activeActivePage");
        auto* list = Child<QListWidget>(page, "databases");
        for (int i = 0; i < list->count(); ++i) databases.push_back(list->item(i)->text().toStdString());
        // Deselecting "alone" through its volume leaves pubs and north.
        auto* volumes = Child<QListWidget>(page, "volumes");
        volumes->setCurrentRow(1, QItemSelectionModel::Deselect);
        EXPECT_FALSE(list->item(2)->isSelected());
        Child<QCheckBox>(page, "bringInService")->setChecked(false);
        Child<QPushButton>(page, "apply")->click();
        Child<QPushButton>(sheet, "close")->click();
    });
    CreateHierarchy(&block_);
    EXPECT_EQ(databases, (Strings{"pubs", "north", "alone"}));
    const Strings journal = Journal();
    ASSERT_EQ(journal.size(), 7u) << ::testing::PrintToString(journal);
    EXPECT_EQ(journal[2], "getsqldb [NODE1] [NODE2] [db admin] [] password=match cmdline=clean");
    EXPECT_EQ(journal[4], "aacreate [NODE1] [NODE2] [SQLServer.0] [pubs] [db admin] [] [Y] [N] [N] "
                          "password=match cmdline=clean");
    EXPECT_EQ(journal[5], "aacreate [NODE1] [NODE2] [SQLServer.0] [north] [db admin] [] [Y] [N] [N] "
                          "password=match cmdline=clean");
    EXPECT_EQ(block_.m_status, 1);
}

TEST_F(KitSheetOnScreen, APasswordUpToItsLimitArrivesWholeAndALongerOneRunsNothing) {
    std::string kilobyte;
    while (kilobyte.size() < 1024) kilobyte += "a 'b\" \\c";
    kilobyte.resize(1024);
    struct Case {
        std::string password;
        bool reached;
    } cases[] = {{kilobyte, true}, {kilobyte + "x", false}, {"two\nlines", false}};
    Control("sqlconfg.out", "Active\n");
    for (const Case& c : cases) {
        Control("password", c.password);
        // Removed each round so each case counts only its own runs.
        std::filesystem::remove(root_.Path() + "/admin/kit/dbguard/standin/journal");
        // Starts opposite to the expectation, so a step that never ran fails the case.
        bool reached = !c.reached;
        WhenDialogUp([&](QWidget* sheet) {
            reached = ApplyCluster(sheet, c.password);
            Child<QPushButton>(sheet, "close")->click();
        });
        CreateHierarchy(&block_);
        EXPECT_EQ(reached, c.reached) << c.password.size();
        const Strings journal = Journal();
        if (c.reached) {
            ASSERT_EQ(journal.size(), 3u);
            EXPECT_EQ(journal[2], "getsqldb [NODE1] [NODE2] [sa] [] password=match cmdline=clean");
        } else {
            EXPECT_EQ(journal.size(), 1u) << c.password.size();  // getrootdir only
        }
    }
}

TEST_F(KitSheetOnScreen, BadServerAnswersKeepTheClusterPage) {
    std::string many;
    // 10,000 lines, twice the 5000 accepted.
    for (int i = 0; i < 10000; ++i) many.append("V").append(std::to_string(i)).append(" db").append(std::to_string(i)).append("\n");
    struct Case {
        const char* name;
        std::string sqlconfg, getsqldb;
        bool reached;
        const char* message;
        const char* failing = nullptr;  // the script that exits 3
        bool existing = false;          // a database-server hierarchy exists on the primary
    } cases[] = {
        {"sqlconfg prints nothing", "", "", false, nullptr},
        {"unknown first line", "Passive\n", "", false, nullptr},
        {"sqlconfg fails", "Active\n", "D: pubs\n", false, nullptr, "sqlconfg.rc"},
        {"getsqldb fails", "Active\n", "D: pubs\n", false, nullptr, "getsqldb.rc"},
        {"standby with a hierarchy", "Standby\n", "", false, nullptr, nullptr, true},
        {"getsqldb prints blank lines", "Active\n", "\n\n\n", true, nullptr},
        {"getsqldb prints a 100 KB line", "Active\n", "V " + std::string(100 * 1024, 'd') + "\n", false,
         "The database list of getsqldb cannot be used: a line is longer than 65536 characters."},
        {"getsqldb prints 10,000 lines", "Active\n", many, false,
         "The database list of getsqldb cannot be used: more than 5000 lines."},
    };
    for (const Case& c : cases) {
        Control("sqlconfg.out", c.sqlconfg);
        Control("getsqldb.out", c.getsqldb);
        // Both exit codes are rewritten each round so an earlier case's failure does not carry
        // over.
        for (const std::string rc : {"sqlconfg.rc", "getsqldb.rc"})
            Control(rc, c.failing != nullptr && rc == c.failing ? "3" : "0");
        if (c.existing) AddHierarchy("SQLServer.0", "NODE2");
        const std::size_t before = boxes_.Shown().size();
        // Start values the step must overwrite; an unrun step shows as a failure.
        bool reached = true;
        int listed = -1;
        WhenDialogUp([&](QWidget* sheet) {
            reached = ApplyCluster(sheet, "pw");
            listed = Child<QListWidget>(Page(sheet, "activeActivePage"), "databases")->count();
            Child<QPushButton>(sheet, "close")->click();
        });
        CreateHierarchy(&block_);
        EXPECT_EQ(reached, c.reached) << c.name;
        EXPECT_EQ(listed, 0) << c.name;
        const auto shown = boxes_.Shown();
        std::vector<std::string> texts;
        for (std::size_t i = before; i < shown.size(); ++i) texts.push_back(shown[i].text);
        if (c.message != nullptr) {
            EXPECT_NE(std::find(texts.begin(), texts.end(), c.message), texts.end()) << c.name;
        }
        if (!c.reached) {
            EXPECT_EQ(texts.back(), "A SQL Server Hierarchy already exists for this configuration or the "
                                    "configuration is not valid.")
                << c.name;
        }
        EXPECT_EQ(block_.m_status, 1) << c.name;
    }
    // The journal is never cleared here, so this checks all cases: the lowercase "create" matches
    // ascreate and aacreate but not the "Create" entries.
    for (const std::string& line : Journal()) EXPECT_EQ(line.find("create"), std::string::npos) << line;
}

// The sheet opens wholly on the screen with Close and Help in sight, at the
// default font and at a large one (a page too large for the screen scrolls);
// at the size its pages ask for, every text, list and control of them shows
// whole inside the sheet, and no label shows its '&'.
TEST_F(KitSheetOnScreen, PagesShowEveryControlWholeAtAnyFont) {
    Control("sqlconfg.out", "Active\n");
    // Volume F carries seven databases on one line to test long list text.
    Control("getsqldb.out", "D: pubs north \nE: alone\nF: one two three four five six seven\n");
    const QFont before = QApplication::font();
    // 0 leaves the default font; 18 enlarges it.
    for (int points : {0, 18}) {
        QFont font = before;
        if (points > 0) font.setPointSize(points);
        QApplication::setFont(font);
        std::vector<std::string> cluster, hierarchy, ampersands, offScreen;
        int databaseRows = 0;
        WhenDialogUp([&](QWidget* sheet) {
            const QRect screen = sheet->screen()->availableGeometry();
            if (!screen.contains(sheet->frameGeometry())) offScreen.push_back("the sheet");
            for (const char* name : {"close", "help"}) {
                auto* button = Child<QPushButton>(sheet, name);
                if (!sheet->rect().contains(QRect(button->mapTo(sheet, QPoint(0, 0)), button->size())))
                    offScreen.push_back(name);
            }
            // Position and buttons are judged at the opening size; clipping is judged after
            // resizing to the size hint.
            sheet->resize(sheet->sizeHint());
            panelaid::WaitForEvents([&] { return panelaid::CutOrOutside(*sheet).empty(); }, 2000);
            cluster = panelaid::CutOrOutside(*sheet);
            ampersands = panelaid::LiteralAmpersands(*sheet);
            EXPECT_TRUE(ApplyCluster(sheet, "pw"));
            panelaid::WaitForEvents([&] { return panelaid::CutOrOutside(*sheet).empty(); }, 2000);
            hierarchy = panelaid::CutOrOutside(*sheet);
            for (const std::string& a : panelaid::LiteralAmpersands(*sheet)) ampersands.push_back(a);
            auto* databases = Child<QListWidget>(Page(sheet, "activeActivePage"), "databases");
            // Visible rows are the viewport height divided by row height; a 100 px viewport with
            // 20 px rows gives 5, the least accepted.
            databaseRows = databases->viewport()->height() / databases->sizeHintForRow(0);
            Child<QPushButton>(sheet, "close")->click();
        });
        CreateHierarchy(&block_);
        EXPECT_EQ(offScreen, std::vector<std::string>{}) << points << " pt";
        EXPECT_EQ(cluster, std::vector<std::string>{}) << points << " pt";
        EXPECT_EQ(hierarchy, std::vector<std::string>{}) << points << " pt";
        EXPECT_EQ(ampersands, std::vector<std::string>{}) << points << " pt";
        EXPECT_GE(databaseRows, 5) << "the databases show as a list, not a strip, at " << points << " pt";
    }
    // Restored so later tests get the default font.
    QApplication::setFont(before);
}

// The tag dialog is checked for clipped controls and for labels showing '&', then cancelled.
TEST_F(KitLibrary, TheSelectDialogShowsItsControlsWholeWithTheirMnemonics) {
    AddHierarchy("SQLServer.1", "NODE2");
    std::vector<std::string> faults;
    WhenDialogUp([&](QWidget* dialog) {
        panelaid::WaitForEvents([&] { return panelaid::CutOrOutside(*dialog).empty(); }, 2000);
        faults = panelaid::CutOrOutside(*dialog);
        for (const std::string& a : panelaid::LiteralAmpersands(*dialog)) faults.push_back(a);
        Child<QPushButton>(dialog, "cancel")->click();
    });
    EnumHierarchy(&block_);
    EXPECT_EQ(faults, std::vector<std::string>{});
}

// A tab change the cluster page refuses leaves its own tab the chosen one,
// drawn as it was before the click.
TEST_F(KitSheetOnScreen, ARefusedTabChangeKeepsTheCurrentTabChosen) {
    Control("sqlconfg.out", "Active\n");
    // sqlconfg exits 3, so applying the cluster page fails.
    Control("sqlconfg.rc", "3");
    int after = -1;
    bool drawnAsBefore = false;
    WhenDialogUp([&](QWidget* sheet) {
        auto* tabs = Child<QTabBar>(sheet, "tabs");
        const QImage unclicked = tabs->grab().toImage();
        // A real mouse click, not setCurrentIndex, so the tab bar's own change and the refusal are
        // both seen.
        panelaid::Click(tabs, tabs->tabRect(1).center());
        panelaid::WaitForEvents([&] { return !boxes_.Shown().empty(); }, 5000);
        after = tabs->currentIndex();
        // Compared pixel by pixel with the bar as grabbed before the click.
        drawnAsBefore = tabs->grab().toImage() == unclicked;
        Child<QPushButton>(sheet, "close")->click();
    });
    CreateHierarchy(&block_);
    ASSERT_FALSE(boxes_.Shown().empty());
    EXPECT_EQ(boxes_.Shown().back().text,
              "A SQL Server Hierarchy already exists for this configuration or the configuration is not valid.");
    EXPECT_EQ(after, 0);
    EXPECT_TRUE(drawnAsBefore);
}

TEST_F(KitSheetOnScreen, AMissingOrFailingDependencyKitAddsNothing) {
    Control("sqlconfg.out", "Standby\n");
    // Removing the link makes addrguard missing, and PIPEGUARD_CREATE=fail makes pipeguard's
    // creation fail.
    std::filesystem::remove(root_.Path() + "/admin/kit/addrguard/addrguard.so");
    ::setenv("PIPEGUARD_CREATE", "fail", 1);
    int listed = -1;
    WhenDialogUp([&](QWidget* sheet) {
        EXPECT_TRUE(ApplyCluster(sheet, "pw"));
        QWidget* page = Page(sheet, "activeStandbyPage");
        Child<QPushButton>(page, "namedPipe")->click();
        Child<QPushButton>(page, "tcpip")->click();
        listed = Child<QListWidget>(page, "dependencies")->count();
        Child<QPushButton>(sheet, "close")->click();
    });
    CreateHierarchy(&block_);
    EXPECT_EQ(listed, 0);
    const auto shown = boxes_.Shown();
    ASSERT_GE(shown.size(), 2u);
    // The last two boxes tell, in click order, pipeguard's failure and then addrguard's status 3.
    EXPECT_EQ(shown[shown.size() - 2].text, "The pipeguard hierarchy could not be created.");
    EXPECT_EQ(shown.back().text, "The recovery kit addrguard cannot be used (status 3).");
}

}  // namespace
}  // namespace dbguard
