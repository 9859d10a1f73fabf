// Launcher for the consoles: detached starts, siblings raised through their
// instance pipe or started from <root>/bin, help files opened by the
// desktop's viewer. The viewer starts through the project's own spawn (an
// empty signal mask, though the console blocks its stop signals) as a child
// watched until it ends, so that a viewer that could not show the file is
// told.
#pragma once

#include "ConsoleDatabase.h"
#include "FdNotifiers.h"
#include "Launcher.h"

#include <map>
#include <sys/types.h>

namespace panelaid {

inline constexpr const char* kHelpViewer = "xdg-open";

// The box text for a help file that cannot be shown, and why.
std::string HelpFailureText(const std::string& path, const std::string& reason);
// Why a viewer that ended with this wait status did not show the file; ""
// when it did (exit 0) or was ended by a signal (closed by its user).
std::string ViewerFailure(const std::string& viewer, int waitStatus);

class DesktopLauncher : public Launcher {
public:
    // viewer: the program that opens a file's URL, found on PATH unless it
    // is a path.
    explicit DesktopLauncher(ConsoleDatabase& db, std::string viewer = kHelpViewer)
        : db_(db), viewer_(std::move(viewer)) {}
    ~DesktopLauncher() override;

    int StartDetached(const std::vector<std::string>& argv) override;
    int ShowSibling(const std::string& program, const std::string& binary) override;
    void ShowHelp(const std::string& file, int context, HelpFailed failed) override;

    // Viewers started and not yet ended.
    std::size_t ViewersRunning() const { return viewers_.size(); }

private:
    struct Viewer {
        pid_t pid = -1;
        std::string path;
        HelpFailed failed;
    };
    void ViewerEnded(int pidfd);
    void FollowViewers();

    ConsoleDatabase& db_;
    std::string viewer_;
    std::map<int, Viewer> viewers_;  // by pidfd
    FdNotifiers notifiers_{[this](int pidfd) { ViewerEnded(pidfd); }};
};

}  // namespace panelaid
