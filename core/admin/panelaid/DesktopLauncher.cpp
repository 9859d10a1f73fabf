/*
 * Carries out the launcher's requests on the desktop. Detached starts go through DetachedProcess.
 * A sibling console on this display is first asked to come forward and is otherwise started from
 * the root's bin directory. Help opens in a viewer that runs as a watched child, kept in viewers_
 * with its path and failure callback. FollowViewers hands every viewer's descriptors to the
 * notifiers, whose callback, LookAtViewers, takes out the ended viewers, follows the rest again
 * and only then reports failures.
 */
#include "DesktopLauncher.h"

#include "ConsoleInstance.h"
#include "DetachedProcess.h"
#include "platform/ProgramSpawn.h"

#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace panelaid {

std::string HelpFailureText(const std::string& path, const std::string& reason) {
    return "Help cannot be shown.\n\nThe help file " + path + " " + reason + ".";
}

// A viewer ended by a signal or with no known end reports nothing. For example, exit code 2 with
// viewer xdg-open gives "was not found by the help viewer xdg-open", which HelpFailureText turns
// into "The help file <path> was not found by ...".
std::string ViewerFailure(const std::string& viewer, const portlib::platform::ChildEnd& end) {
    if (end.how != portlib::platform::ChildEnd::kExited) return {};
    // The exit codes of xdg-open, which the desktop's other openers share.
    switch (end.code) {
    case 0: return {};
    case 2: return "was not found by the help viewer " + viewer;
    case 3: return "cannot be opened: no viewer for this kind of file is installed (" + viewer + " found none)";
    default:
        return "could not be opened by the help viewer " + viewer + " (exit code " +
               std::to_string(end.code) + ")";
    }
}

// The notifiers are disabled first, so no LookAtViewers callback runs while the viewers are being
// left.
DesktopLauncher::~DesktopLauncher() {
    notifiers_.DisableAll();
    // Viewers still open go on; they are reaped with this process.
    for (Viewer& viewer : viewers_) viewer.child->Leave();
}

int DesktopLauncher::StartDetached(const std::vector<std::string>& argv) {
    // An empty argv starts nothing and returns EINVAL.
    if (argv.empty()) return EINVAL;
    hvsvc::DetachedSpec spec;
    spec.argv = argv;
    return hvsvc::DetachedProcess::Start(spec);
}

int DesktopLauncher::ShowSibling(const std::string& program, const std::string& binary) {
    // A running console of that program that accepts the raise returns 0 at once; only otherwise
    // is <root>/bin/<binary> started.
    if (ConsoleInstance::AskToRaise(program, ConsoleInstance::CurrentDisplay())) return 0;
    return StartDetached({db_.RootDir() + "/bin/" + binary});
}

void DesktopLauncher::ShowHelp(const std::string& file, int context, HelpFailed failed) {
    auto fail = [&](const std::string& path, const std::string& reason) {
        if (failed) failed(HelpFailureText(path, reason));
    };
    // Only a leading '/' marks an absolute path; anything else, an empty name included, is joined
    // to the root with a '/'.
    const std::string path = !file.empty() && file[0] == '/' ? file : db_.RootDir() + "/" + file;
    if (::access(path.c_str(), R_OK) != 0) {
        // errno is read at once, before any later call can overwrite it; ENOENT alone gets the
        // plain "does not exist" wording.
        const int error = errno;
        fail(path, error == ENOENT ? std::string("does not exist")
                                   : "cannot be read: " + std::string(std::strerror(error)));
        return;
    }
    // The viewer is resolved on PATH. An empty result means it was not found, and this is reported
    // without starting anything.
    const std::string program = QStandardPaths::findExecutable(QString::fromStdString(viewer_)).toStdString();
    if (program.empty()) {
        fail(path, "cannot be opened: no help viewer is installed (" + viewer_ + " was not found)");
        return;
    }
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
    if (context != 0) url.setFragment(QString::number(context));
    using portlib::platform::StdRedirect;
    portlib::platform::SpawnSpec spec;
    spec.program = program;
    spec.argv = {program, url.toEncoded().toStdString()};
    spec.env = portlib::platform::ChangedEnvironment({});
    // Its own session: the viewer outlives a console closed meanwhile.
    spec.newSession = true;
    spec.redirects.push_back(StdRedirect::Of(StdRedirect::kNull, 0));
    auto child = std::make_unique<portlib::platform::BoundedChild>();
    // A start that fails is reported at once, and the child object is dropped without being kept.
    if (const int error = child->Start(spec, portlib::platform::kNoBound); error != 0) {
        fail(path, "cannot be opened: the help viewer " + program + " could not be started (" +
                       std::strerror(error) + ")");
        return;
    }
    viewers_.push_back(Viewer{std::move(child), path, std::move(failed)});
    // Following again is needed so that the new child's descriptors wake LookAtViewers.
    FollowViewers();
}

void DesktopLauncher::FollowViewers() {
    // The whole descriptor set is rebuilt from the viewers that are left. That is why every add or
    // removal must call this.
    std::vector<int> fds;
    for (const Viewer& viewer : viewers_)
        for (int fd : viewer.child->Fds()) fds.push_back(fd);
    notifiers_.Follow(fds);
}

void DesktopLauncher::LookAtViewers() {
    std::vector<Viewer> ended;
    for (auto it = viewers_.begin(); it != viewers_.end();) {
        if (it->child->Check()) {
            // The ended viewer is moved out, not dropped, so its child stays alive for End()
            // below.
            ended.push_back(std::move(*it));
            it = viewers_.erase(it);
        } else {
            ++it;
        }
    }
    if (ended.empty()) return;
    FollowViewers();
    // Told last: a box's own loop may come back here.
    for (const Viewer& viewer : ended) {
        const std::string reason = ViewerFailure(viewer_, viewer.child->End());
        if (!reason.empty() && viewer.failed) viewer.failed(HelpFailureText(viewer.path, reason));
    }
}

}  // namespace panelaid
