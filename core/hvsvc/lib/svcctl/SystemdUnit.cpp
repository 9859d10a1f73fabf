/*
 * Finds systemctl on PATH and runs it with one verb against the hvsvc unit under a time bound from
 * portlib's RunWithin. Enabled and Start both take the path that Systemctl returned.
 */
#include "SystemdUnit.h"

#include "platform/BoundedChild.h"

#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace hvsvc {

namespace pp = portlib::platform;

namespace {

// is-enabled gets 10 s, and anything slower counts as not enabled.
constexpr int kQueryLimitMs = 10000;

// systemctl with one verb and the unit; its output goes nowhere.
pp::ChildEnd RunSystemctl(const std::string& systemctl, const char* verb, int limitMs) {
    pp::SpawnSpec spec;
    spec.program = systemctl;
    spec.argv = {systemctl, verb, SystemdUnit::kName};
    // No environment changes are made.
    spec.env = pp::ChangedEnvironment({});
    // Only standard input and output are put on /dev/null.
    spec.redirects = {pp::StdRedirect::Of(pp::StdRedirect::kNull, 0), pp::StdRedirect::Of(pp::StdRedirect::kNull, 1)};
    return pp::RunWithin(spec, limitMs);
}

}  // namespace

std::string SystemdUnit::Systemctl() {
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        // Example: PATH "/usr/bin::bin:/sbin" yields "/usr/bin", "", "bin" and "/sbin", and the
        // middle two are skipped.
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (dir.empty() || dir.front() != '/') continue;  // only absolute directories are trusted
        const std::string candidate = std::string(dir) + "/systemctl";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    // An unset or empty PATH also ends here.
    return "";
}

bool SystemdUnit::Enabled(const std::string& systemctl) {
    return RunSystemctl(systemctl, "is-enabled", kQueryLimitMs).Succeeded();
}

int SystemdUnit::Start(const std::string& systemctl) {
    const pp::ChildEnd end = RunSystemctl(systemctl, "start", kStartLimitMs);
    // Only a normal exit gives a code; a kill at the bound or a failure to run gives -1.
    return end.how == pp::ChildEnd::kExited ? end.code : -1;
}

}  // namespace hvsvc
