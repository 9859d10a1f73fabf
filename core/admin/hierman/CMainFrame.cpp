/*
 * Turns the service's state and the administrator's answers into calls on a FrameHost and message
 * boxes. The start check, the watch tick and Stop all go through testService and startStopService.
 * While startStopService runs, startStopRunning_ is set so that a watch tick only re-arms; busy_
 * does the same while an action runs, and it also blocks Stop and closing. BuildKitMenu fills
 * kitNames_, which KitNameOf later indexes by command number. UseLauncher must be called before
 * LaunchSibling or ShowHelp can do anything, since both need the launcher and the root-directory
 * callback.
 */
#include "CMainFrame.h"

#include "CHiermanView.h"
#include "HelpTable.h"
#include "platform/TestTimeScale.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace hierman {

CMainFrame::CMainFrame(FrameServices services, FrameHost& host)
    : services_(std::move(services)), host_(host), processId_(std::to_string(static_cast<long>(getpid()))) {}

void CMainFrame::Say(const std::string& text, panelaid::BoxIcon icon) {
    panelaid::BoxRequest box;
    box.text = text;
    box.icon = icon;
    services_.boxes.Ask(box);
}

// Only 1 lets the console run straight away. -1 gets an error box and 0 gets the offer to start;
// any other value quits without a box.
bool CMainFrame::CheckServiceAtStart() {
    const int state = services_.testService();
    if (state == 1) return true;
    if (state == -1) {
        Say("The Holdervane service is started, but not all\nrequired Holdervane processes are running. Please\n"
            "stop the Holdervane service throught the Control\nPanel - Services applet, and restart it.",
            panelaid::BoxIcon::Error);
        return false;
    }
    if (state != 0) return false;
    panelaid::BoxRequest ask;
    ask.text = "Holdervane is not running.\nDo you want to start it?\nSaying NO will quit this application.";
    ask.buttons = panelaid::BoxButtons::YesNo;
    if (services_.boxes.Ask(ask) != panelaid::BoxAnswer::Yes) return false;
    host_.ShowStatus("Starting Holdervane, Please Wait...");
    startStopRunning_ = true;
    // startStopRunning_ stays set for the whole call, so a WatchTick in that time only re-arms the
    // timer. Any nonzero result counts as started.
    const int started = services_.startStopService(true);
    startStopRunning_ = false;
    return started != 0;
}

void CMainFrame::WatchTick() {
    // The timer is stopped on entry and re-armed on each path that keeps the window, so the
    // closing path leaves no timer running.
    host_.StopWatchTimer();
    // An action's worker or a start or stop still runs: the window must stay
    // under it, so this tick only re-arms; the next one looks again.
    if (busy_ || startStopRunning_) {
        host_.ArmWatchTimer(kWatchIntervalMs);
        return;
    }
    // A partly-up service (-1) also counts as running here, so the views are refreshed.
    if (services_.testService() != 0) {
        host_.RefreshAllViews();
        host_.ArmWatchTimer(kWatchIntervalMs);
        return;
    }
    Say(std::string("Holdervane does not appear to be running.  ") + kConsoleTitle + " will close now.");
    host_.DestroyMainWindow();
}

bool CMainFrame::StopHoldervane() {
    if (services_.initializing()) {
        Say("You cannot stop Holdervane while it is initializing.\n\nPlease wait for initialization to complete and "
            "try again.");
        return false;
    }
    if (busy_) {
        Say("You cannot stop Holdervane while an action request is being serviced.\n\nPlease wait for the requested "
            "action to complete and try again.");
        return false;
    }
    panelaid::BoxRequest ask;
    ask.text = "Do you want to stop Holdervane?";
    ask.buttons = panelaid::BoxButtons::YesNo;
    if (services_.boxes.Ask(ask) != panelaid::BoxAnswer::Yes) return false;
    // The watch is stopped before the stop call. On success the window closes with no timer armed.
    host_.StopWatchTimer();
    startStopRunning_ = true;
    const int stopped = services_.startStopService(false);
    startStopRunning_ = false;
    if (stopped == 0) {
        // The service may still run or may be gone: keep watching it.
        host_.ArmWatchTimer(kWatchIntervalMs);
        return false;
    }
    host_.DestroyMainWindow();
    return true;
}

bool CMainFrame::MayClose() {
    if (!busy_) return true;
    Say("Please wait until the service request has completed before exiting.", panelaid::BoxIcon::Warning);
    return false;
}

std::vector<KitItem> CMainFrame::BuildKitMenu(panelaid::ScriptRunner& runner) {
    kitNames_.clear();
    std::vector<std::string> lines;
    // A failing list script gives an empty pop-up, whatever it printed.
    const int rc = runner.ExecuteWithin(portlib::platform::ScaledMs(kKitListLimitMs), kKitListScript, "");
    // Every line is read out of the runner, but lines are kept only when the script exited with 0.
    while (runner.LinesLeft() > 0) {
        std::string line = runner.NextLine();
        if (rc == 0) lines.push_back(std::move(line));
    }
    KitList list = ParseKitList(lines);
    for (const KitItem& item : list.items) kitNames_.push_back(item.name);
    // What went wrong with the list, in the status bar.
    std::string note;
    // Joins sentences with ". ", for example "No recovery kits are installed. 3 lines of the
    // recovery kit list were not understood".
    auto add = [&note](const std::string& sentence) { note += (note.empty() ? "" : ". ") + sentence; };
    if (rc != 0)
        add("The list of installed recovery kits could not be read (exit code " + std::to_string(rc) + ")");
    else if (list.items.empty())
        add("No recovery kits are installed");
    // The skipped and dropped counts are added whatever the exit code was.
    if (list.skipped > 0) add(std::to_string(list.skipped) + " lines of the recovery kit list were not understood");
    if (list.dropped > 0) add("Only the first " + std::to_string(kMaxKitItems) + " recovery kits are offered");
    if (!note.empty()) host_.ShowStatus(note);
    return std::move(list.items);
}

std::string CMainFrame::KitNameOf(int command) const {
    // The index is taken in long, so a command below kFirstKitCommand comes out negative and gives
    // "". For example, kFirstKitCommand + 2 gives the third kit name.
    const long index = static_cast<long>(command) - kFirstKitCommand;
    if (index < 0 || index >= static_cast<long>(kitNames_.size())) return {};
    return kitNames_[static_cast<std::size_t>(index)];
}

void CMainFrame::UseLauncher(panelaid::Launcher* launcher, std::function<std::string()> rootDir) {
    launcher_ = launcher;
    rootDir_ = std::move(rootDir);
}

bool CMainFrame::EnterRootDirectory() {
    // With no root-directory callback the root is empty, and the current directory is left alone.
    const std::string root = rootDir_ ? rootDir_() : std::string();
    if (root.empty()) {
        host_.ShowStatus("The root directory is not known; the current directory stays as it was");
        return false;
    }
    if (::chdir(root.c_str()) == 0) return true;
    // errno is copied at once, before the string building below can change it.
    const int error = errno;
    host_.ShowStatus("Could not change to the root directory " + root + ": " + std::strerror(error));
    return false;
}

bool CMainFrame::LaunchSibling(Sibling sibling) {
    if (launcher_ == nullptr || !rootDir_) return false;
    const bool appstat = sibling == Sibling::ApplicationStatus;
    const char* binary = appstat ? "appstat" : "hwman";
    // ShowSibling returning 0 means the sibling was shown. Any other result gives a box naming the
    // expected path, for example "<root>/bin/appstat Not Found".
    if (launcher_->ShowSibling(appstat ? "APPSTAT" : "HWMAN", binary) == 0) return true;
    Say(rootDir_() + "/bin/" + binary + " Not Found", panelaid::BoxIcon::Error);
    return false;
}

void CMainFrame::ShowHelp(int helpId) {
    if (launcher_ == nullptr || !rootDir_) return;
    // The file and context come from HelpForRequest for this id under the root directory.
    const HelpLookup help = HelpForRequest(helpId, rootDir_());
    // The boxes outlive the frame; a viewer may end after the frame is gone.
    panelaid::MessageBoxes& boxes = services_.boxes;
    launcher_->ShowHelp(help.file, help.context,
                        [&boxes](const std::string& why) { boxes.Tell(why, panelaid::BoxIcon::Error); });
}

}  // namespace hierman
