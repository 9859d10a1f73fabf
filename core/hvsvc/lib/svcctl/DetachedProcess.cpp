/*
 * Builds one portlib spawn description from a DetachedSpec and hands it to one of three starters:
 * SpawnDetached for a program the caller never owns, SpawnChild for a child the caller must reap,
 * or a HeldChild that pauses it before its exec. All three give the program a new session,
 * standard input on /dev/null, and output and error duplicated from outputFd or put on /dev/null.
 * CommandLine only joins the words for messages.
 */
#include "DetachedProcess.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace hvsvc {

namespace {

// Standard input on /dev/null; output and error on the caller's output descriptor,
// else /dev/null too.
portlib::platform::SpawnSpec SpawnOf(const DetachedSpec& spec) {
    using portlib::platform::StdRedirect;
    portlib::platform::SpawnSpec s;
    s.program = spec.argv[0];
    s.argv = spec.argv;
    s.env = portlib::platform::ChangedEnvironment(spec.env);
    s.workDir = spec.workDir;
    s.newSession = true;
    // Only a request for high priority sets a nice value; otherwise the field keeps the
    // SpawnSpec's own default.
    if (spec.highPriority) s.nice = -5;
    s.redirects.push_back(StdRedirect::Of(StdRedirect::kNull, 0));
    // Example: outputFd 7 gives two kDup redirects of 7 onto 1 and 2, while -1 gives two kNull
    // redirects.
    for (int fd : {1, 2}) {
        StdRedirect r = StdRedirect::Of(spec.outputFd >= 0 ? StdRedirect::kDup : StdRedirect::kNull, fd);
        r.source = spec.outputFd;
        s.redirects.push_back(r);
    }
    return s;
}

}  // namespace

int DetachedProcess::StartChild(const DetachedSpec& spec, pid_t* pid) {
    if (spec.argv.empty() || pid == nullptr) return EINVAL;
    return portlib::platform::SpawnChild(SpawnOf(spec), pid);
}

int DetachedProcess::StartHeldChild(const DetachedSpec& spec, portlib::platform::HeldChild* held, pid_t* pid) {
    if (spec.argv.empty() || held == nullptr || pid == nullptr) return EINVAL;
    // The exec comes after the release: what it would refuse is refused now.
    struct stat st {};
    // A missing file returns stat's own errno, for example ENOENT.
    if (::stat(spec.argv[0].c_str(), &st) != 0) return errno;
    // A directory or a file without execute permission is refused as EACCES.
    if (!S_ISREG(st.st_mode) || ::access(spec.argv[0].c_str(), X_OK) != 0) return EACCES;
    return held->Start(SpawnOf(spec), pid);
}

std::string DetachedProcess::CommandLine(const DetachedSpec& spec) {
    std::string line;
    // Example: {"/bin/a", "-x"} gives "/bin/a -x".
    for (const std::string& a : spec.argv) line += (line.empty() ? "" : " ") + a;
    return line;
}

int DetachedProcess::Start(const DetachedSpec& spec, pid_t* pid) {
    if (spec.argv.empty()) return EINVAL;
    pid_t program = -1;
    const int err = portlib::platform::SpawnDetached(SpawnOf(spec), &program);
    // The pid is written only on success and only when the caller passed a place for it.
    if (err == 0 && pid != nullptr) *pid = program;
    return err;
}

}  // namespace hvsvc
