/*
 * Carries out the frame's decisions through the host, the services and the document. The start
 * check and Stop ask in a Yes/No box, then run the start/stop service. Each idle pass turns a
 * requested refresh into one RefreshNow, and help and siblings are handed to the launcher. busy_
 * and refreshing_ keep a refresh from starting during a start or stop, or inside another refresh.
 */
#include "ShellFrame.h"

namespace panelaid {

// Returns the text before the first newline, or the whole prompt when it has none, since npos as
// the length takes the rest; "Exit\nQuit" gives "Exit".
std::string PromptStatus(const std::string& prompt) { return prompt.substr(0, prompt.find('\n')); }

std::string PromptTip(const std::string& prompt) {
    const std::size_t nl = prompt.find('\n');
    // nl + 1 skips the newline, so "Exit\nQuit" gives "Quit"; a prompt without a newline gives an
    // empty tip.
    return nl == std::string::npos ? std::string() : prompt.substr(nl + 1);
}

std::string FrameTitle(const std::string& document, const std::string& consoleTitle) {
    // A document title that is empty or only spaces counts as none.
    if (document.find_first_not_of(' ') == std::string::npos) return consoleTitle;
    return document + " - " + consoleTitle;
}

ShellFrame::ShellFrame(const ShellSpec& spec, ShellServices services, ShellHost& host)
    : spec_(spec), services_(std::move(services)), host_(host) {}

void ShellFrame::Say(const std::string& text, BoxIcon icon) { services_.boxes.Tell(text, icon); }

bool ShellFrame::YesNo(const std::string& text) { return services_.boxes.AskYesNo(text); }

int ShellFrame::RunStartStop(bool start) {
    // While busy_ is set, RefreshDue is false, so no refresh runs while the start or stop runs.
    busy_ = true;
    const int done = services_.startStop(start);
    busy_ = false;
    return done;
}

bool ShellFrame::CheckServiceAtStart() {
    const int state = services_.testService();
    if (state == 1) return true;
    if (state == -1) {
        Say("The Holdervane service is started, but not all\nrequired Holdervane processes are running. Please\n"
            "stop the Holdervane service throught the Control\nPanel - Services applet, and restart it.",
            BoxIcon::Error);
        return false;
    }
    // Any state other than 1, -1 or 0 ends the console without a box.
    if (state != 0) return false;
    if (!YesNo("Holdervane is not running.\nDo you want to start it?\nSaying NO will quit this application."))
        return false;
    host_.ShowStatus("Starting Holdervane. Please Wait...");
    return RunStartStop(true) != 0;
}

bool ShellFrame::RefreshDue() const { return refreshRequested_ && !busy_ && !refreshing_ && !host_.ModalOpen(); }

bool ShellFrame::OnIdle() {
    if (!timerArmed_) {
        // A failed arm beeps, and since timerArmed_ stays false, the arm is tried again on the
        // next idle pass.
        if (host_.ArmRefreshTimer())
            timerArmed_ = true;
        else
            host_.Beep();
    }
    bool ran = false;
    if (RefreshDue()) {
        // Cleared before the refresh, so a tick during it asks for the next one.
        refreshRequested_ = false;
        RefreshNow();
        ran = true;
    }
    if (services_.db.Initializing()) host_.ShowStatus(kInitializingText);
    return ran;
}

void ShellFrame::RefreshNow() {
    // A box shown by the refresh runs a loop of its own; its idle passes must
    // not start a second refresh inside this one.
    refreshing_ = true;
    if (services_.testService() == 0) {
        Say("Holdervane does not appear to be running.\n" + spec_.title + " will close now.");
        // Cleared before EndProgram, which ends the program only after this call returns.
        refreshing_ = false;
        host_.EndProgram();
        return;
    }
    if (document_ != nullptr) document_->Refresh();
    refreshing_ = false;
}

int ShellFrame::HelpContext(int helpId) const {
    for (const ShellHelpRow& row : spec_.help)
        if (row.id == helpId) return row.context;
    // An empty help table gives context 0.
    return spec_.help.empty() ? 0 : spec_.help.front().context;
}

std::string ShellFrame::HelpFile() const { return services_.db.RootDir() + "/" + spec_.helpFile; }

void ShellFrame::ShowHelp(int helpId) { OpenHelp(HelpContext(helpId)); }

void ShellFrame::ShowHelpContents() { OpenHelp(0); }

void ShellFrame::OpenHelp(int context) {
    // The boxes outlive the frame; a viewer may end after the frame is gone.
    MessageBoxes& boxes = services_.boxes;
    services_.launcher.ShowHelp(HelpFile(), context,
                                [&boxes](const std::string& why) { boxes.Tell(why, BoxIcon::Error); });
}

void ShellFrame::ShowSibling(const ShellSibling& sibling) {
    if (services_.launcher.ShowSibling(sibling.program, sibling.binary) != 0)
        Say("Error Starting " + sibling.errorName);
}

bool ShellFrame::Stop() {
    if (services_.db.Initializing()) {
        Say("You cannot stop Holdervane while it is initializing.\nPlease wait for initialization to complete and "
            "try again.");
        return false;
    }
    if (!YesNo("Do you want to stop Holdervane?")) return false;
    host_.ShowStatus("Stopping Holdervane. Please Wait...");
    // A stop that did not happen returns false and keeps the program running.
    if (RunStartStop(false) == 0) return false;
    host_.EndProgram();
    return true;
}

}  // namespace panelaid
