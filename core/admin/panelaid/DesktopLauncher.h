// Launcher for the consoles: detached starts, siblings raised through their
// instance pipe or started from <root>/bin, help files opened by the
// desktop's viewer. The viewer starts through the project's own spawn (an
// empty signal mask, though the console blocks its stop signals) as a child
// watched (BoundedChild, followed by the GUI loop) until it ends, so that a
// viewer that could not show the file is told.
#pragma once

#include "ConsoleDatabase.h"
#include "FdNotifiers.h"
#include "Launcher.h"
#include "platform/BoundedChild.h"

#include <list>
#include <memory>

namespace panelaid {

inline constexpr const char* kHelpViewer = "xdg-open";

// The box text for a help file that cannot be shown, and why.
std::string HelpFailureText(const std::string& path, const std::string& reason);
// Why a viewer that ended so did not show the file; "" when it did (exit
// 0), was ended by a signal (closed by its user) or its end is not known.
std::string ViewerFailure(const std::string& viewer, const portlib::platform::ChildEnd& end);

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
        std::unique_ptr<portlib::platform::BoundedChild> child;
        std::string path;
        HelpFailed failed;
    };
    // One of the viewers' descriptors is readable: those that ended are told.
    void LookAtViewers();
    void FollowViewers();

    ConsoleDatabase& db_;
    std::string viewer_;
    std::list<Viewer> viewers_;
    FdNotifiers notifiers_{[this](int) { LookAtViewers(); }};
};

}  // namespace panelaid
