#include "DesktopLauncher.h"

#include "ConsoleInstance.h"
#include "DetachedProcess.h"
#include "platform/ProgramSpawn.h"

#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace panelaid {

std::string HelpFailureText(const std::string& path, const std::string& reason) {
    return "Help cannot be shown.\n\nThe help file " + path + " " + reason + ".";
}

std::string ViewerFailure(const std::string& viewer, int waitStatus) {
    if (!WIFEXITED(waitStatus)) return {};
    // The exit codes of xdg-open, which the desktop's other openers share.
    switch (WEXITSTATUS(waitStatus)) {
    case 0: return {};
    case 2: return "was not found by the help viewer " + viewer;
    case 3: return "cannot be opened: no viewer for this kind of file is installed (" + viewer + " found none)";
    default:
        return "could not be opened by the help viewer " + viewer + " (exit code " +
               std::to_string(WEXITSTATUS(waitStatus)) + ")";
    }
}

DesktopLauncher::~DesktopLauncher() {
    notifiers_.DisableAll();
    // Viewers still open go on; they are reaped with this process.
    for (const auto& [pidfd, viewer] : viewers_) ::close(pidfd);
}

int DesktopLauncher::StartDetached(const std::vector<std::string>& argv) {
    if (argv.empty()) return EINVAL;
    hvsvc::DetachedSpec spec;
    spec.argv = argv;
    return hvsvc::DetachedProcess::Start(spec);
}

int DesktopLauncher::ShowSibling(const std::string& program, const std::string& binary) {
    if (ConsoleInstance::AskToRaise(program, ConsoleInstance::CurrentDisplay())) return 0;
    return StartDetached({db_.RootDir() + "/bin/" + binary});
}

void DesktopLauncher::ShowHelp(const std::string& file, int context, HelpFailed failed) {
    auto fail = [&](const std::string& path, const std::string& reason) {
        if (failed) failed(HelpFailureText(path, reason));
    };
    const std::string path = !file.empty() && file[0] == '/' ? file : db_.RootDir() + "/" + file;
    if (::access(path.c_str(), R_OK) != 0) {
        const int error = errno;
        fail(path, error == ENOENT ? std::string("does not exist")
                                   : "cannot be read: " + std::string(std::strerror(error)));
        return;
    }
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
    pid_t pid = -1;
    if (const int error = portlib::platform::SpawnChild(spec, &pid); error != 0) {
        fail(path, "cannot be opened: the help viewer " + program + " could not be started (" +
                       std::strerror(error) + ")");
        return;
    }
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
        // Not to be watched: its failure goes untold, and once ended it
        // waits unreaped until the console ends.
        std::fprintf(stderr, "help: the viewer %d cannot be watched: %s\n", static_cast<int>(pid),
                     std::strerror(errno));
        return;
    }
    viewers_[pidfd] = Viewer{pid, path, std::move(failed)};
    FollowViewers();
}

void DesktopLauncher::FollowViewers() {
    std::vector<int> fds;
    for (const auto& [pidfd, viewer] : viewers_) fds.push_back(pidfd);
    notifiers_.Follow(fds);
}

void DesktopLauncher::ViewerEnded(int pidfd) {
    auto it = viewers_.find(pidfd);
    if (it == viewers_.end()) return;
    int status = 0;
    pid_t r;
    while ((r = ::waitpid(it->second.pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (r == 0) return;  // not yet: readable only once it has ended
    Viewer viewer = std::move(it->second);
    viewers_.erase(it);
    FollowViewers();
    ::close(pidfd);
    // Reaped elsewhere (r < 0): its end is not known.
    const std::string reason = r > 0 ? ViewerFailure(viewer_, status) : std::string();
    if (!reason.empty() && viewer.failed) viewer.failed(HelpFailureText(viewer.path, reason));
}

}  // namespace panelaid
