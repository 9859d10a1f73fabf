// KitHost over panelaid's fakes: one scripted runner answers every runner
// the kit asks for (so its calls form one journal), other kits answer
// through functions, the help viewer and status stack are recorded.
#pragma once

#include "Advisor.h"
#include "FakeConsoleDatabase.h"
#include "FakeMessageBoxes.h"
#include "FakeScriptRunner.h"
#include "FakeStatusDisplay.h"
#include "KitHost.h"

#include <functional>
#include <set>

namespace dbguard {

// Every runner NewRunner hands out forwards to the one `runner`, so runs made through separate
// runners land in a single calls list that Journal reads. EnumHierarchy and CreateHierarchy copy
// the block before calling onEnum or onCreate, so the recorded copies show the block as the kit
// passed it.
class FakeKitHost : public KitHost {
public:
    panelaid::FakeConsoleDatabase db{"NODE1", "/root"};
    panelaid::FakeMessageBoxes boxes;
    panelaid::FakeScriptRunner runner;
    panelaid::FakeStatusDisplay status;
    panelaid::Advisor advisor{db, boxes};
    // By default an enumeration sets the block's m_status to 4 and a creation sets it to 2. Tests
    // replace these functions to script other answers.
    std::function<void(RecoveryKitControlBlock*)> onEnum = [](RecoveryKitControlBlock* b) { b->m_status = 4; };
    std::function<void(RecoveryKitControlBlock*)> onCreate = [](RecoveryKitControlBlock* b) { b->m_status = 2; };
    // Called after each script run, as the real script's effects would follow it.
    std::function<void(const std::string& script)> onScript = [](const std::string&) {};
    // Copies are taken before the handler changes the block, and they are kept in call order.
    std::vector<RecoveryKitControlBlock> enumCalls, createCalls;
    // Holds the relative paths that RootFileExists reports as present; while the set is empty,
    // every lookup answers false.
    std::set<std::string> files;
    std::vector<int> help;
    std::vector<std::string> pushed;
    // The runners all share one fake, so this count is the only trace of how many were made.
    int runnersMade = 0;
    std::string title = "Holdervane: Hierarchy Administration";

    panelaid::ConsoleDatabase& Db() override { return db; }
    panelaid::MessageBoxes& Boxes() override { return boxes; }
    std::unique_ptr<panelaid::ScriptRunner> NewRunner() override {
        ++runnersMade;
        // Shared keeps references to `runner` and `onScript`, so this host must outlive every
        // runner it returns. Replacing onScript later also reaches runners already made.
        return std::make_unique<Shared>(runner, onScript);
    }
    int Advise(const char* text, const char* file, int line) override { return advisor.Advise(text, file, line); }
    void EnumHierarchy(RecoveryKitControlBlock* block) override {
        enumCalls.push_back(*block);
        onEnum(block);
    }
    void CreateHierarchy(RecoveryKitControlBlock* block) override {
        createCalls.push_back(*block);
        onCreate(block);
    }
    bool RootFileExists(const std::string& relative) override { return files.count(relative) > 0; }
    panelaid::StatusDisplay* StatusOf(RecoveryKitControlBlock*) override { return &status; }
    // Records the text and returns null as the previous status; PopStatus ignores whatever it is
    // given.
    const char* PushStatus(const char* text, RecoveryKitControlBlock*) override {
        pushed.push_back(text);
        return nullptr;
    }
    void PopStatus(const char*, RecoveryKitControlBlock*) override {}
    void ShowHelp(int context) override { help.push_back(context); }
    std::string ApplicationTitle() override { return title; }

    // The texts of every box shown so far.
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> t;
        for (const auto& b : boxes.Shown()) t.push_back(b.text);
        return t;
    }
    // "<script> <args>" of every run so far.
    std::vector<std::string> Journal() const {
        std::vector<std::string> j;
        // Example: script "/bin/getrootdir" with args "-d NODE1" gives "/bin/getrootdir -d NODE1";
        // with empty args the script stands alone, with no trailing blank.
        for (const auto& c : runner.calls) j.push_back(c.script + (c.args.empty() ? "" : " " + c.args));
        return j;
    }

private:
    class Shared : public panelaid::ScriptRunner {
    public:
        Shared(panelaid::FakeScriptRunner& r, std::function<void(const std::string&)>& after) : r_(r), after_(after) {}
        int Execute(const std::string& s, const std::string& a, const panelaid::Environment& e) override {
            // The fake answers and journals the run first, then onScript sees the script name; the
            // fake's return code passes through unchanged.
            const int rc = r_.Execute(s, a, e);
            after_(s);
            return rc;
        }
        const std::string& NextLine() override { return r_.NextLine(); }
        int LinesLeft() const override { return r_.LinesLeft(); }
        void ProgressText(const char* text, panelaid::StatusDisplay* bar) override { r_.ProgressText(text, bar); }

    private:
        panelaid::FakeScriptRunner& r_;
        std::function<void(const std::string&)>& after_;
    };
};

}  // namespace dbguard
