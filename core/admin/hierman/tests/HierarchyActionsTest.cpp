// The action guard, Create Hierarchy through a kit, Delete Hierarchy with
// its scripts, and the attributes sheet, over the fake database.
#include "ActionFixture.h"
#include "ScriptWords.h"

#include <algorithm>

namespace hierman {
namespace {

using panelaid::BoxAnswer;
using Strings = std::vector<std::string>;

class HierarchyActions : public ActionFixture {};

// Set while the first action runs, the initialising marker refuses Create Hierarchy with a box and
// no control block. Once one action has gone through, setting the marker again no longer stops
// anything.
TEST_F(HierarchyActions, TheGuardLooksAtTheInitialisingMarkerUntilTheFirstActionGoesThrough) {
    AddResource("H1");
    Open();
    db.SetInitializing(true);
    // Refused: one box, and the host is handed no kit control block.
    actions->CreateHierarchy("kitx");
    EXPECT_EQ(BoxTexts(), (Strings{"Operation Denied\nHoldervane is still initializing"}));
    EXPECT_TRUE(host.blocks.empty());
    db.SetInitializing(false);
    actions->CreateHierarchy("kitx");
    ASSERT_EQ(host.blocks.size(), 1u);
    // Allowed once: the marker is not looked at again.
    db.SetInitializing(true);
    // The marker is set again but ignored, so a second block reaches the host.
    actions->CreateHierarchy("kitx");
    EXPECT_EQ(host.blocks.size(), 2u);
    // Attributes asks for a selection and nothing else.
    EXPECT_TRUE(actions->Run(kCmdAttributes));
    // Run still answers true for a refused command. The refusal box carries the console title as
    // its caption, and no sheet is opened.
    EXPECT_EQ(BoxTexts().back(), "Operation Denied\nMust select a resource");
    EXPECT_TRUE(host.sheets.empty());
    EXPECT_EQ(boxes.Shown().back().caption, kConsoleTitle);
}

// The tree commands stand behind the same guard as the actions, and are
// enabled by the focus alone (a running action does not grey them).
TEST_F(HierarchyActions, TreeCommandsGoThroughTheGuardAndFollowTheFocus) {
    // The four tree commands share every expectation below, so they are looped with the id
    // streamed into each failure message.
    const int tree[] = {kCmdExpand, kCmdExpandTree, kCmdCollapse, kCmdCollapseTree};
    Open();  // no instances: the focus stays at (0, 0)
    for (int id : tree) {
        // With the focus on an empty cell, each command is disabled and Run answers false without
        // showing any box.
        EXPECT_FALSE(actions->Enabled(id)) << id;
        EXPECT_FALSE(actions->Run(id)) << id;
    }
    EXPECT_TRUE(BoxTexts().empty());

    // H1 -> kid -> leaf gives two levels under one root, so Expand (one level) can be told apart
    // from ExpandTree (all levels).
    AddResource("H1");
    AddResource("kid");
    AddResource("leaf");
    db.AddDependency("SYSA", "H1", "kid");
    db.AddDependency("SYSA", "kid", "leaf");
    Open();
    // A second ViewActions whose busy callback always answers true. The tree commands stay
    // enabled, while kCmdInService is greyed.
    ViewActions busy(Services(), *view, surface, host, runner, [] { return true; });
    for (int id : tree) {
        EXPECT_TRUE(actions->Enabled(id)) << id;
        EXPECT_TRUE(busy.Enabled(id)) << id;
    }
    EXPECT_FALSE(busy.Enabled(kCmdInService));

    // Nothing selected: refused with the guard's box, the tree as it was.
    EXPECT_TRUE(actions->Run(kCmdExpand));
    // With no selection the command is refused by the guard's own box, and kid never gets a cell.
    EXPECT_EQ(BoxTexts(), (Strings{"Operation Denied\nMust select a resource"}));
    EXPECT_EQ(view->FindCell("kid"), nullptr);
    // The database still initialising at the view's first action.
    db.SetInitializing(true);
    // This is the view's first action to meet the marker, so ExpandTree is refused and the tree
    // stays closed.
    Select("H1");
    actions->Run(kCmdExpandTree);
    EXPECT_EQ(BoxTexts().back(), "Operation Denied\nHoldervane is still initializing");
    EXPECT_EQ(view->FindCell("kid"), nullptr);
    db.SetInitializing(false);

    // The rows run in this order on the same root, each starting from the tree the previous row
    // left. ExpandTree opens both levels, Collapse closes everything, Expand opens only kid, and
    // CollapseTree closes again.
    struct Case {
        int command;
        bool kidShown, leafShown;
    } cases[] = {
        {kCmdExpandTree, true, true},
        {kCmdCollapse, false, false},
        {kCmdExpand, true, false},
        {kCmdCollapseTree, false, false},
    };
    // Counted here so the loop can show that no allowed tree command shows a box.
    const std::size_t boxesBefore = boxes.Shown().size();
    for (const Case& c : cases) {
        Select("H1");
        EXPECT_TRUE(actions->Run(c.command)) << c.command;
        EXPECT_EQ(view->FindCell("kid") != nullptr, c.kidShown) << c.command;
        EXPECT_EQ(view->FindCell("leaf") != nullptr, c.leafShown) << c.command;
        // Each command leaves nothing selected, which is why H1 is selected again at every row.
        EXPECT_EQ(view->NthSelected(0), nullptr) << c.command;
    }
    EXPECT_EQ(boxes.Shown().size(), boxesBefore);
}

// SYSD is added with 'D' and SYSC with 'A'. The block lists SYSA, SYSB and SYSC, so the 'D' system
// is left out and list order is kept. The same list serves as primaries and secondaries.
TEST_F(HierarchyActions, CreateHierarchyGivesTheKitTheAliveSystemsInListOrder) {
    db.AddSystem("SYSA", "SYSD", 'D');
    db.AddSystem("SYSA", "SYSC", 'A');
    AddResource("H1");
    Open();
    actions->CreateHierarchy("nfs");
    ASSERT_EQ(host.blocks.size(), 1u);
    const RecoveryKitControlBlock& block = host.blocks.front();
    EXPECT_EQ(block.m_primarySystems, (Strings{"SYSA", "SYSB", "SYSC"}));
    EXPECT_EQ(block.m_secondarySystems, block.m_primarySystems);
    EXPECT_EQ(block.m_kit, "nfs");
    EXPECT_EQ(block.m_machine, "SYSA");
    // The same 4242 ends every Delete script line in the tests below.
    EXPECT_EQ(block.m_pid, "4242");
    EXPECT_TRUE(block.m_tags.empty());
    // The kit runs exactly once, through the runner.
    EXPECT_EQ(runner.runs, 1);
}

// Only Done refreshes the host. Cancelled is silent, while None, NotLoaded and Failed each add
// exactly one error box and no refresh.
TEST_F(HierarchyActions, CreateHierarchyOutcomeDecidesWhatFollows) {
    struct Case {
        int status;
        int refreshes;
        Strings boxes;
    } cases[] = {
        {kKitStatusDone, 1, {}},
        {kKitStatusCancelled, 0, {}},
        {kKitStatusNone, 0, {"Error! Unable to create hierarchy"}},
        {kKitStatusNotLoaded, 0, {"Error! Unable to create hierarchy"}},
        {kKitStatusFailed, 0, {"Error! Unable to create hierarchy"}},
    };
    AddResource("H1");
    Open();
    for (const Case& c : cases) {
        host.kitStatus = c.status;
        // The refresh count is reset and the box count noted, so each row compares only what its
        // own call produced.
        host.refreshes = 0;
        const std::size_t shown = boxes.Shown().size();
        actions->CreateHierarchy("kit");
        EXPECT_EQ(host.refreshes, c.refreshes) << c.status;
        const Strings texts = BoxTexts();
        EXPECT_EQ(Strings(texts.begin() + static_cast<long>(shown), texts.end()), c.boxes) << c.status;
    }
    EXPECT_EQ(bar.Last(), "Ready");
}

// Two hundred roots leave no free root block, so the refusal comes before any control block or
// runner job.
TEST_F(HierarchyActions, CreateHierarchyWithAFullGridIsRefusedBeforeTheKit) {
    // Every root block of the grid taken.
    for (int i = 0; i < 200; ++i) AddResource(std::string("R").append(std::to_string(i)));
    Open();
    int column = 0, row = 0;
    ASSERT_FALSE(view->FindNearestFreeBlock(&column, &row));
    actions->CreateHierarchy("kit");
    EXPECT_EQ(BoxTexts().back(), "Error! Not enough room to hold new hierarchy");
    EXPECT_TRUE(host.blocks.empty());
    EXPECT_EQ(runner.runs, 0);
}

TEST_F(HierarchyActions, DeleteRunsTheScriptsForEachConfirmedRootOnlyOverRootsWithALiveBackup) {
    AddResource("H1");
    AddResource("H2");
    AddResource("H3");
    AddResource("kid");
    db.AddDependency("SYSA", "H1", "kid");
    BackedUp("H1");
    BackedUp("H3");
    Open();
    // Expanding H1 gives kid a cell it can be selected in. Because kid is not a root, it only gets
    // a box.
    Expand("H1");
    Select("H1");
    Select("kid");
    Select("H2");
    Select("H3");
    // H2 has no backup: Abort skips it; H1 and H3 are confirmed.
    Answer(BoxAnswer::Abort);
    actions->Run(kCmdDeleteHierarchy);
    // The boxes follow selection order: kid first, then H2's box, which is answered Abort.
    EXPECT_EQ(BoxTexts(), (Strings{"kid is not a root", "H2 has no Secondary"}));
    EXPECT_EQ(boxes.Shown()[1].buttons, panelaid::BoxButtons::AbortRetryIgnore);
    EXPECT_EQ(host.confirms, (Strings{"Delete Hierarchy | H1", "Delete Hierarchy | H3"}));
    // One batch: a .PreDelete call, then one call per confirmed root in selection order, then a
    // .PostDelete call. kid and H2 get no line.
    EXPECT_EQ(host.Scripts(), (Strings{"Delete SYSA SYSB .PreDelete 4242", "Delete SYSA SYSB H1 4242",
                                       "Delete SYSA SYSB H3 4242", "Delete SYSA SYSB .PostDelete 4242"}));
    // Confirmed roots end deselected, and the host is refreshed once for the whole batch.
    EXPECT_FALSE(view->FindCell("H1")->selected);
    EXPECT_FALSE(view->FindCell("H3")->selected);
    EXPECT_EQ(host.refreshes, 1);
}

// Tags holding a space, a quote or $(...) must each reach the script as one word.
TEST_F(HierarchyActions, DeleteGivesTheScriptEveryTagAsOneWord) {
    const Strings tags = {"two words", "it's", "$(id) x"};
    for (const std::string& tag : tags) {
        AddResource(tag);
        BackedUp(tag);
    }
    Open();
    for (const std::string& tag : tags) Select(tag);
    actions->Run(kCmdDeleteHierarchy);
    Strings given;
    for (const auto& call : host.scripts.calls) {
        std::vector<std::string> words;
        // The argument line is split back into words. Each call has four, the third being the tag
        // or a dot-led marker.
        ASSERT_TRUE(panelaid::SplitScriptWords(call.args, &words)) << call.args;
        ASSERT_EQ(words.size(), 4u) << call.args;
        // The .PreDelete and .PostDelete markers start with a dot and are skipped.
        if (words[2][0] != '.') given.push_back(words[2]);
    }
    // Both lists are sorted because only the set of tags is checked here, not their order.
    Strings sorted = tags;
    std::sort(sorted.begin(), sorted.end());
    std::sort(given.begin(), given.end());
    EXPECT_EQ(given, sorted);
}

TEST_F(HierarchyActions, DeleteWithoutSecondaryGoesOnOnlyAfterIgnoreAndNotWithADeadBackup) {
    struct Case {
        BoxAnswer answer;
        bool runs;
    } cases[] = {{BoxAnswer::Abort, false}, {BoxAnswer::Retry, false}, {BoxAnswer::Ignore, true}};
    AddResource("H1");
    Open();
    for (const Case& c : cases) {
        host.scripts.calls.clear();
        Select("H1");
        Answer(c.answer);
        actions->Run(kCmdDeleteHierarchy);
        EXPECT_EQ(!host.scripts.calls.empty(), c.runs);
        // Cleared by hand so that every row starts with H1 unselected.
        view->FindCell("H1")->selected = false;
    }
    // Ignored without backup: the view's system stands in for it.
    EXPECT_EQ(host.Scripts()[1], "Delete SYSA SYSA H1 4242");

    // Marking SYSB with 'D' makes H1's backup system read as dead. The delete then shows the
    // out-of-service box and runs no script at all.
    db.AddSystem("SYSA", "SYSB", 'D');
    BackedUp("H1");
    host.scripts.calls.clear();
    Select("H1");
    actions->Run(kCmdDeleteHierarchy);
    EXPECT_EQ(BoxTexts().back(), "H1: Backup is Out of Service");
    EXPECT_TRUE(host.scripts.calls.empty());
}

TEST_F(HierarchyActions, AFailingDeleteScriptIsRunAgainOnRetry) {
    AddResource("H1");
    BackedUp("H1");
    Open();
    // Answers are used in call order: .PreDelete gets 0, the first H1 call gets 3 and the retried
    // H1 call gets 0. No answer is queued for .PostDelete.
    host.scripts.Answer("/admin/bin/Delete", {0, {}});
    host.scripts.Answer("/admin/bin/Delete", {3, {}});
    host.scripts.Answer("/admin/bin/Delete", {0, {}});
    Select("H1");
    Answer(BoxAnswer::Retry);
    actions->Run(kCmdDeleteHierarchy);
    EXPECT_EQ(host.Scripts(), (Strings{"Delete SYSA SYSB .PreDelete 4242", "Delete SYSA SYSB H1 4242",
                                       "Delete SYSA SYSB H1 4242", "Delete SYSA SYSB .PostDelete 4242"}));
    // The only box is the failure answered Retry, and its text quotes the check that failed.
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_NE(boxes.Shown()[0].text.find("sh.Execute(\"/admin/bin/Delete\", args) == 0"), std::string::npos);
}

TEST_F(HierarchyActions, TheWorkerKeepsItsTagsWhenTheViewDropsItsCellsMeanwhile) {
    AddResource("H1");
    AddResource("H2");
    BackedUp("H1");
    BackedUp("H2");
    Open();
    Select("H1");
    Select("H2");
    // What a collapse or a switch of system does to the cells while the
    // worker runs; a worker reading a cell would read freed memory.
    runner.beforeJob = [this] { view->Destroy(); };
    // Both tags still reach the scripts after every cell is destroyed, so the job works from tags
    // copied before it started.
    actions->Run(kCmdDeleteHierarchy);
    EXPECT_EQ(host.Scripts(), (Strings{"Delete SYSA SYSB .PreDelete 4242", "Delete SYSA SYSB H1 4242",
                                       "Delete SYSA SYSB H2 4242", "Delete SYSA SYSB .PostDelete 4242"}));
}

TEST_F(HierarchyActions, AttributesShowOneSheetPerSelectedResourceInSelectionOrder) {
    AddResource("H1");
    AddResource("H2");
    AddResource("kid");
    db.AddDependency("SYSA", "H2", "kid");
    BackedUp("H2");
    Open();
    Expand("H2");
    Select("H1");
    Select("H2");
    Select("kid");
    int selectedWhileShown = 0;
    // Counts the cells still selected while each sheet is up.
    host.onSheet = [&] {
        for (int i = 0; view->NthSelected(i); ++i) ++selectedWhileShown;
    };
    actions->Run(kCmdAttributes);
    ASSERT_EQ(host.sheets.size(), 3u);
    EXPECT_EQ(selectedWhileShown, 3 + 2 + 1);  // each deselected after its sheet
    EXPECT_EQ(host.sheets[0].tag, "H1");
    // A root without backup reports "none" as its other system and lists itself as its only root.
    EXPECT_EQ(host.sheets[0].otherSystem, "none");
    EXPECT_EQ(host.sheets[0].roots, (Strings{"H1"}));
    EXPECT_TRUE(host.sheets[0].parents.empty());
    EXPECT_EQ(host.sheets[1].tag, "H2");
    EXPECT_EQ(host.sheets[1].otherSystem, "SYSB");
    EXPECT_EQ(host.sheets[1].children, (Strings{"kid"}));
    EXPECT_EQ(host.sheets[1].application, "app");
    EXPECT_EQ(host.sheets[1].id, "H2-id");
    // Only the leading state code and its following space are checked.
    EXPECT_EQ(host.sheets[1].state.substr(0, 4), "ISP ");
    EXPECT_EQ(host.sheets[2].tag, "kid");
    // kid names H2 both as its parent and as its root.
    EXPECT_EQ(host.sheets[2].parents, (Strings{"H2"}));
    EXPECT_EQ(host.sheets[2].roots, (Strings{"H2"}));
    EXPECT_EQ(view->NthSelected(0), nullptr);
}

TEST_F(HierarchyActions, AnUnreadableResourceIsSkippedAndTheWalkEnds) {
    AddResource("H1");
    AddResource("H2");
    Open();
    Select("H1");
    Select("H2");
    // The next instance-list read fails. Its box is answered Abort, so H1 gets no sheet, yet H2
    // still gets one and both end deselected.
    db.FailNext(panelaid::FakeConsoleDatabase::Op::InstanceList, 5, "broken");
    Answer(BoxAnswer::Abort);
    actions->Run(kCmdAttributes);
    ASSERT_EQ(host.sheets.size(), 1u);
    EXPECT_EQ(host.sheets[0].tag, "H2");
    EXPECT_EQ(view->NthSelected(0), nullptr);
}

}  // namespace
}  // namespace hierman
