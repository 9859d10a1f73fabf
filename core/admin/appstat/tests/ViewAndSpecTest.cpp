// The view's decisions (repaints, scrolling the focused tree into sight, the
// Tree commands) and the console's spec for the shell.
#include "AppstatParts.h"
#include "AppstatSpec.h"
#include "CAPPSTATView.h"
#include "FakeLauncher.h"

#include <gtest/gtest.h>

namespace appstat {
namespace {

// Records what the view asks of its surface: each rectangle repainted, the count of full repaints,
// the last scroll size and every scroll position. The visible area starts at 400 × 300 from the
// origin.
class RecordingSurface : public ViewSurface {
public:
    void RepaintRect(const Rect& r) override { rects.push_back(r); }
    void RepaintAll() override { ++all; }
    void SetScrollSizes(int w, int h) override { size = {w, h}; }
    Rect Visible() const override { return visible; }
    void ScrollTo(int x, int y) override {
        scrolls.push_back({x, y});
        // Moving by the difference keeps the visible area's size, so later Visible calls see the
        // scrolled position.
        visible = visible.Moved(x - visible.left, y - visible.top);
    }

    std::vector<Rect> rects;
    int all = 0;
    std::pair<int, int> size;
    Rect visible{0, 0, 400, 300};
    std::vector<std::pair<int, int>> scrolls;
};

class View : public testing::Test, protected AppstatParts {
protected:
    // Builds trees t0…t(n-1), each ISP locally with an OSU backup copy. It then creates, loads and
    // shows the document in that order.
    void Open(int trees) {
        for (int i = 0; i < trees; ++i) AddHierarchy(std::string("t").append(std::to_string(i)), "ISP", "OSU");
        doc = std::make_unique<CAPPSTATDoc>(Services(), host);
        doc->OnNewDocument();
        doc->Load();
        view = std::make_unique<CAPPSTATView>(*doc, surface);
        view->OnInitialUpdate();
    }

    RecordingSurface surface;
    std::unique_ptr<CAPPSTATDoc> doc;
    std::unique_ptr<CAPPSTATView> view;
};

TEST_F(View, UpdateRepaintsAllOnANewLayoutElseOnlyWhatChanged) {
    Open(3);
    // The scroll size for three trees.
    EXPECT_EQ(surface.size, (std::pair<int, int>{635, 1175}));
    view->OnUpdate();
    EXPECT_EQ(surface.all, 1) << "after the load";
    doc->Refresh();  // nothing changed: the size test clears the layout flag
    db.SetInstanceState("SYSB", "t1", "ISP");
    doc->Refresh();
    surface.rects.clear();
    // After the state of t1's backup moves, only changed rectangles are repainted, t1's box first;
    // the full-repaint count stays 1.
    view->OnUpdate();
    EXPECT_EQ(surface.all, 1);
    ASSERT_FALSE(surface.rects.empty());
    EXPECT_EQ(surface.rects.front(), doc->Trees()[1]->Box()) << "the tree whose state moved";
}

TEST_F(View, FocusedTreeScrollsIntoSightOnlyWhenHidden) {
    Open(25);
    // (0,0) (1,0) ... the focus starts on the first tree, then walks right.
    view->OnKeyUp(ViewKey::Right);
    view->OnKeyUp(ViewKey::Right);
    view->OnKeyUp(ViewKey::Right);
    EXPECT_TRUE(surface.scrolls.empty()) << "(2,0) shows in 400 x 300";
    view->OnKeyUp(ViewKey::Right);
    view->OnKeyUp(ViewKey::Right);
    // (3,0) at x = 50 + 3 * 117 ends past 400: scrolled along the row to
    // its hit rectangle less the margin; (4,0) then shows.
    ASSERT_EQ(surface.scrolls.size(), 1u);
    // Tree (3,0)'s box starts at x 401, its hit rectangle at 397, and less the 50 margin the view
    // scrolls to x 347.
    EXPECT_EQ(surface.scrolls[0], (std::pair<int, int>{401 - 4 - 50, 0}));
    EXPECT_EQ(surface.all, 1);
    view->OnKeyUp(ViewKey::Right);
    // A sixth press to the right beeps instead of moving.
    EXPECT_EQ(host.beeps, 1) << "no sixth column";
    view->OnKeyUp(ViewKey::Down);
    ASSERT_EQ(surface.scrolls.size(), 2u);
    // Row 1's tree starts at y 275, its hit rectangle at 271, so y 221. The x stays at 347.
    EXPECT_EQ(surface.scrolls[1], (std::pair<int, int>{347, 275 - 4 - 50}));
    view->OnKeyUp(ViewKey::Left);
    EXPECT_EQ(surface.scrolls.size(), 2u) << "(3,1) shows";
    // Space selects the focused tree without scrolling.
    view->OnKeyUp(ViewKey::Space);
    EXPECT_EQ(surface.scrolls.size(), 2u);
    EXPECT_TRUE(doc->FocusedTree()->Selected());
}

TEST_F(View, ZoomKeysRepaintEverythingWithoutScrolling) {
    Open(2);
    view->OnKeyUp(ViewKey::ZoomOut);
    // Zoom out sets the zoom to 90 and repaints all; a key the view does not handle changes
    // nothing.
    EXPECT_EQ(doc->Zoom(), 90);
    EXPECT_EQ(surface.all, 1);
    view->OnKeyUp(ViewKey::Other);
    EXPECT_EQ(surface.all, 1);
    EXPECT_TRUE(surface.scrolls.empty());
}

TEST_F(View, DoubleClickSelectsAndToggles) {
    Open(2);
    const Rect box = doc->Trees()[1]->Box();
    // The trees open expanded (see the Expand All check below), so this double-click collapses
    // tree 1 and selects it.
    view->OnDoubleClick(box.left + 2, box.top + 2);
    EXPECT_TRUE(doc->Trees()[1]->Selected());
    EXPECT_FALSE(doc->Trees()[1]->Expanded());
    EXPECT_TRUE(view->TreeCommandEnabled(TreeCommand::Expand));
    EXPECT_FALSE(view->TreeCommandEnabled(TreeCommand::Collapse));
    // Expand works on the selected tree, expands it and deselects it.
    view->RunTreeCommand(TreeCommand::Expand);
    EXPECT_TRUE(doc->Trees()[1]->Expanded());
    EXPECT_FALSE(doc->Trees()[1]->Selected());
    EXPECT_FALSE(view->TreeCommandEnabled(TreeCommand::ExpandAll));
    EXPECT_TRUE(view->TreeCommandEnabled(TreeCommand::CollapseAll));
}

// The shell as the console's spec makes it: help contexts, the Tree
// commands' hooks and enabling, the toolbar.
class NullShellHost : public panelaid::ShellHost {
public:
    // The timer always arms; every other hook does nothing.
    bool ArmRefreshTimer() override { return true; }
    void Beep() override {}
    void ShowStatus(const std::string&) override {}
    bool ModalOpen() const override { return false; }
    void EndProgram() override {}
};

TEST(ConsoleSpec, HelpContextsFromTheTable) {
    AppstatParts parts;
    panelaid::FakeLauncher launcher;
    NullShellHost host;
    // Tree hooks that do nothing and report every command enabled.
    const panelaid::ShellSpec spec = MakeAppstatSpec({[](TreeCommand) {}, [](TreeCommand) { return true; }});
    panelaid::ShellFrame frame(spec, panelaid::ShellServices{parts.db, parts.boxes, launcher, [] { return 1; },
                                                              [](bool) { return 1; }},
                               host);
    // Help context for each command id; an id missing from the table (0x12345) falls back to 500.
    const std::pair<int, int> cases[] = {{0x20080, 500},  {0x18003, 2005}, {0x18006, 2005}, {0x1E141, 2005},
                                         {0x1800E, 2011}, {0x1E801, 2010}, {0x1E140, 2012}, {0x1EF05, 500},
                                         {0x12345, 500}};
    for (const auto& [id, context] : cases) EXPECT_EQ(frame.HelpContext(id), context) << std::hex << id;
    parts.db.SetRootDir("/opt/hv");
    frame.ShowHelp(0x18003);
    frame.ShowHelpContents();
    // A context's help path is the root directory plus admin/help/hvntmain.hlp and "#context"; the
    // contents use "#0".
    EXPECT_EQ(launcher.help, (std::vector<std::string>{"/opt/hv/admin/help/hvntmain.hlp#2005",
                                                       "/opt/hv/admin/help/hvntmain.hlp#0"}));
    frame.ShowSibling(spec.menus[1].items[1].sibling);
    EXPECT_EQ(launcher.siblings, std::vector<std::string>{"HIERMAN hierman"});
}

TEST_F(View, TreeMenuRunsTheViewsCommandsAndAsksItsEnabling) {
    Open(2);
    // The spec's Tree menu is wired to the view's own commands and enabling.
    const panelaid::ShellSpec spec =
        MakeAppstatSpec({[this](TreeCommand c) { view->RunTreeCommand(c); },
                         [this](TreeCommand c) { return view->TreeCommandEnabled(c); }});
    EXPECT_EQ(spec.title, "Holdervane: Application Status");
    const auto& tree = spec.menus.at(0).items;
    ASSERT_EQ(tree.at(3).id, kCommandCollapseAll);
    EXPECT_TRUE(tree[3].enabled());
    EXPECT_FALSE(tree[2].enabled()) << "Expand All with every tree expanded";
    // Collapse All collapses every tree, which in turn enables Expand All.
    tree[3].run();
    EXPECT_FALSE(doc->AnyExpanded());
    EXPECT_TRUE(tree[2].enabled());
    EXPECT_EQ(tree[0].prompt, "Expand the selected application tree(s).\nExpand");
    EXPECT_EQ(spec.toolbar.size(), 10u);
    EXPECT_EQ(spec.toolbar.back(), panelaid::kContextHelpCommand);
}

}  // namespace
}  // namespace appstat
