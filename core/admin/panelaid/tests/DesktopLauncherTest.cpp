// Help opened by the desktop's viewer, over stand-in viewers (scripts): the
// viewer starts with no signal blocked though the console blocks its stop
// signals, gets the file's URL with the context, and what keeps the help
// from being shown (no file, no viewer, a viewer that ends with a failure)
// comes back as the text of a box.
#include "DesktopLauncher.h"
#include "FakeConsoleDatabase.h"
#include "QtTestApp.h"
#include "QtWait.h"
#include "platform/StopSignals.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <sstream>

#include <gtest/gtest.h>

namespace panelaid {
namespace {

namespace fs = std::filesystem;

class DesktopLauncherTest : public ::testing::Test {
protected:
    DesktopLauncherTest() {
        TestApp();
        char tmpl[] = "/tmp/hvhelpXXXXXX";
        root_ = ::mkdtemp(tmpl);
        fs::create_directories(root_ + "/admin/help");
        std::ofstream(root_ + "/admin/help/hvntmain.hlp") << "help\n";
        // As the consoles run: the stop signals blocked in every thread.
        EXPECT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &saved_), 0);
        EXPECT_EQ(portlib::platform::BlockStopSignals(), 0);
    }
    ~DesktopLauncherTest() override {
        ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
        fs::remove_all(root_);
    }
    // A stand-in viewer that writes its blocked-signal mask and its argument
    // beside itself, then exits with the code given. The mask is read by the
    // shell's builtins: a shell blocks every signal for a moment while it
    // starts a command, so a command reading it could see that moment.
    std::string Viewer(int exitCode) {
        const std::string path = root_ + "/viewer" + std::to_string(exitCode);
        std::ofstream(path) << "#!/bin/sh\n"
                            << "here=$(dirname \"$0\")\n"
                            << "while IFS= read -r line; do\n"
                            << "  case \"$line\" in SigBlk:*) printf '%s\\n' \"$line\" > \"$here/mask.tmp\";; esac\n"
                            << "done < /proc/$$/status\n"
                            << "printf '%s\\n' \"$1\" > \"$here/url\"\n"
                            << "mv \"$here/mask.tmp\" \"$here/mask\"\n"
                            << "exit " << exitCode << "\n";
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(root_ + "/" + name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string root_;
    FakeConsoleDatabase db_{"NODE1", "/nonexistent"};
    sigset_t saved_;
    std::vector<std::string> failures_;
    HelpFailed record_ = [this](const std::string& why) { failures_.push_back(why); };
};

TEST_F(DesktopLauncherTest, TheViewerStartsWithNoSignalBlockedAndTheFilesUrl) {
    db_.SetRootDir(root_);
    DesktopLauncher launcher(db_, Viewer(0));
    launcher.ShowHelp("admin/help/hvntmain.hlp", 4500, record_);
    ASSERT_TRUE(WaitForEvents([&] { return fs::exists(root_ + "/mask") && launcher.ViewersRunning() == 0; }, 30000));
    EXPECT_EQ(Read("mask"), "SigBlk:\t0000000000000000\n");
    EXPECT_EQ(Read("url"), "file://" + root_ + "/admin/help/hvntmain.hlp#4500\n");
    EXPECT_TRUE(failures_.empty());
    // An absolute file is taken as it is; the contents have no context.
    fs::remove(root_ + "/mask");
    launcher.ShowHelp(root_ + "/admin/help/hvntmain.hlp", 0, record_);
    ASSERT_TRUE(WaitForEvents([&] { return fs::exists(root_ + "/mask") && launcher.ViewersRunning() == 0; }, 30000));
    EXPECT_EQ(Read("url"), "file://" + root_ + "/admin/help/hvntmain.hlp\n");
    EXPECT_TRUE(failures_.empty());
}

TEST_F(DesktopLauncherTest, WhatKeepsTheHelpFromBeingShownIsTold) {
    const std::string file = root_ + "/admin/help/hvntmain.hlp";
    const std::string intro = "Help cannot be shown.\n\nThe help file ";
    struct Case {
        std::string viewer;
        std::string file;
        std::string why;
    } cases[] = {
        {Viewer(0), root_ + "/admin/help/missing.hlp", intro + root_ + "/admin/help/missing.hlp does not exist."},
        {root_ + "/no-such-viewer", file,
         intro + file + " cannot be opened: no help viewer is installed (" + root_ + "/no-such-viewer was not found)."},
        {Viewer(3), file,
         intro + file + " cannot be opened: no viewer for this kind of file is installed (" + root_ +
             "/viewer3 found none)."},
        {Viewer(4), file, intro + file + " could not be opened by the help viewer " + root_ + "/viewer4 (exit code 4)."},
    };
    for (const Case& c : cases) {
        failures_.clear();
        DesktopLauncher launcher(db_, c.viewer);
        launcher.ShowHelp(c.file, 501, record_);
        // A viewer's own failure comes once it has ended.
        ASSERT_TRUE(WaitForEvents([&] { return !failures_.empty(); }, 30000)) << c.why;
        EXPECT_EQ(failures_, std::vector<std::string>{c.why});
        EXPECT_EQ(launcher.ViewersRunning(), 0u);
    }
}

TEST_F(DesktopLauncherTest, AViewerStillOpenOutlivesTheConsolesLauncher) {
    const std::string viewer = root_ + "/lingering";
    std::ofstream(viewer) << "#!/bin/sh\necho $$ > \"$(dirname \"$0\")/pid.tmp\"\n"
                          << "mv \"$(dirname \"$0\")/pid.tmp\" \"$(dirname \"$0\")/pid\"\nexec sleep 60\n";
    fs::permissions(viewer, fs::perms::owner_all);
    db_.SetRootDir(root_);
    pid_t pid = -1;
    {
        DesktopLauncher launcher(db_, viewer);
        launcher.ShowHelp("admin/help/hvntmain.hlp", 0, record_);
        ASSERT_TRUE(WaitForEvents([&] { return fs::exists(root_ + "/pid"); }, 30000));
        pid = std::stoi(Read("pid"));
        EXPECT_EQ(launcher.ViewersRunning(), 1u);
    }  // closed at once: the viewer is neither waited for nor killed
    EXPECT_EQ(::kill(pid, 0), 0) << "the viewer still runs";
    ::kill(pid, SIGKILL);
    EXPECT_EQ(portlib::platform::WaitWithin(pid, 10000).how, portlib::platform::ChildEnd::kSignalled);
    EXPECT_TRUE(failures_.empty());
}

TEST(ViewerFailure, ASignalExitZeroOrAnUnknownEndIsNoFailure) {
    using portlib::platform::ChildEnd;
    EXPECT_EQ(ViewerFailure("xdg-open", {ChildEnd::kExited, 0}), "");
    EXPECT_EQ(ViewerFailure("xdg-open", {ChildEnd::kSignalled, SIGTERM}), "") << "ended by its user";
    EXPECT_EQ(ViewerFailure("xdg-open", {ChildEnd::kLost, ECHILD}), "");
    EXPECT_EQ(ViewerFailure("xdg-open", {ChildEnd::kExited, 2}), "was not found by the help viewer xdg-open");
}

}  // namespace
}  // namespace panelaid
