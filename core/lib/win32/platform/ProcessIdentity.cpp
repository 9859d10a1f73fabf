#include "platform/ProcessIdentity.h"

#include "platform/AtomicFileWrite.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace portlib::platform {

namespace {

// The whole number of one field; false when it is not one.
bool Number(const std::string& text, std::uint64_t* out) {
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    if (errno != 0) return false;
    *out = v;
    return true;
}

}  // namespace

int ReadProcessStat(pid_t pid, ProcessStat* out) {
    if (pid <= 0 || out == nullptr) return EINVAL;
    std::string stat;
    if (const int rc = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat", &stat, 4096); rc != 0)
        return rc == ESRCH ? ENOENT : rc;
    // "pid (name) state ppid pgrp ...": the name may hold blanks and
    // parentheses, so the fields are counted from its last ')'.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return EINVAL;
    std::string fields[20];  // fields 3 to 22
    std::size_t pos = close + 2;
    for (std::string& f : fields) {
        if (pos >= stat.size()) return EINVAL;
        const std::size_t end = stat.find_first_of(" \n", pos);
        f = stat.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? stat.size() : end + 1;
    }
    std::uint64_t group = 0, start = 0;
    if (fields[0].size() != 1 || !Number(fields[2], &group) || !Number(fields[19], &start)) return EINVAL;
    out->state = fields[0][0];
    out->group = static_cast<pid_t>(group);
    out->startTicks = start;
    return 0;
}

ProcessIdentity ProcessIdentity::Self() { return Of(::getpid()); }

ProcessIdentity ProcessIdentity::Of(pid_t pid) {
    ProcessStat st;
    if (ReadProcessStat(pid, &st) != 0 || st.state == 'Z' || st.state == 'X') return {};
    return {pid, st.startTicks};
}

bool ProcessIdentity::Lives() const { return pid > 0 && Of(pid) == *this; }

}  // namespace portlib::platform
