#include "ProcessRecord.h"

#include "ProcessList.h"

#include "platform/AtomicFileWrite.h"  // ReadWholeFile
#include "platform/SystemDir.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace hvinit {

namespace {

constexpr const char kHeader[] = "hvinit-processes 1 ";

// This boot's identity: a pid and start time from another boot mean nothing.
std::string BootId() {
    std::string id;
    if (portlib::platform::ReadWholeFile("/proc/sys/kernel/random/boot_id", &id, 64) != 0) return std::string();
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    return id;
}

bool ReadNumber(std::istringstream& in, unsigned long long most, unsigned long long* value) {
    std::string word;
    if (!(in >> word) || word.empty() || word.size() > 20 || word.find_first_not_of("0123456789") != std::string::npos)
        return false;
    errno = 0;
    *value = std::strtoull(word.c_str(), nullptr, 10);
    return errno == 0 && *value <= most;
}

// A program as a command names it: no control character, bounded.
bool IsProgramText(const std::string& program) {
    if (program.empty() || program.size() >= PATH_MAX) return false;
    for (const char c : program)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return true;
}

}  // namespace

bool ReadStartTicks(int pid, std::uint64_t* ticks) {
    TaskListEntry task{};
    if (!ReadTask(pid, &task, TaskDetail::Identity)) return false;
    *ticks = task.createTime;
    return true;
}

std::string ProcessRecord::DefaultPath() {
    return portlib::platform::SystemPath(portlib::platform::SysArea::Root) + "/run/hvinit/processes";
}

uid_t ProcessRecord::ServiceUid(const std::string& path) {
    struct stat st {};
    const std::string dir = std::filesystem::path(path).parent_path().string();
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? st.st_uid : ::geteuid();
}

ProcessRecord ProcessRecord::Loaded(const std::string& path) {
    ProcessRecord record(path);
    (void)record.Load();  // left empty when it cannot be read
    return record;
}

bool ProcessRecord::StillRuns(int pid, const Entry& e) {
    std::uint64_t now = 0;
    return ReadStartTicks(pid, &now) && now == e.ticks;
}

// A process that cannot be read now (no descriptor free, EIO, a race with
// its exit) is not proven gone: only a pid no process holds, or one held by a
// process started at another time, is.
bool ProcessRecord::ProvenGone(int pid, const Entry& e) {
    std::uint64_t now = 0;
    if (ReadStartTicks(pid, &now)) return now != e.ticks;
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

void ProcessRecord::Prune(std::map<int, Entry>* entries) {
    for (auto it = entries->begin(); it != entries->end();)
        it = ProvenGone(it->first, it->second) ? entries->erase(it) : std::next(it);
}

int ProcessRecord::Load() {
    started_.clear();
    reported_.clear();
    unread_ = 0;
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT) return 0;
        if (err != ELOOP) unread_ = err;  // a link in its place is not the record
        return err;
    }
    struct stat st {};
    const bool fits = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWOTH) == 0 &&
                      (st.st_uid == 0 || st.st_uid == ServiceUid(path_));
    std::string text;
    int rc = fits ? 0 : EPERM;
    if (rc == 0 && static_cast<std::size_t>(st.st_size) > kMostBytes) rc = EFBIG;
    if (rc == 0) {
        text.resize(kMostBytes + 1);
        std::size_t got = 0;
        for (ssize_t n; got < text.size() && (n = ::read(fd, &text[got], text.size() - got)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                rc = errno;
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        text.resize(got);
        if (got > kMostBytes) rc = EFBIG;
    }
    ::close(fd);
    if (rc != 0 && rc != EPERM && rc != EFBIG) unread_ = rc;
    if (rc != 0) return rc;

    std::istringstream lines(text);
    std::string line;
    const std::string boot = BootId();
    if (!std::getline(lines, line) || boot.empty() || line != kHeader + boot) return 0;  // another boot's
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string kind;
        unsigned long long pid = 0;
        unsigned long long ticks = 0;
        if (!(in >> kind) || !ReadNumber(in, INT_MAX, &pid) || pid < 2 || !ReadNumber(in, ULLONG_MAX, &ticks))
            continue;
        Entry e;
        e.ticks = ticks;
        if (kind == "started" && started_.size() < kMostStarted) {
            in.get();  // the one blank before the program, which may hold blanks itself
            std::getline(in, e.program);
            if (IsProgramText(e.program)) started_[static_cast<int>(pid)] = e;
        } else if (kind == "reported" && reported_.size() < kMostReported && in.peek() == EOF) {
            reported_[static_cast<int>(pid)] = e;
        }
    }
    Prune(&started_);
    Prune(&reported_);
    return 0;
}

const std::string* ProcessRecord::StartedProgram(int pid) const {
    const auto it = started_.find(pid);
    return it != started_.end() && StillRuns(pid, it->second) ? &it->second.program : nullptr;
}

int ProcessRecord::AddStarted(int pid, const std::string& program) {
    Entry e;
    if (pid < 2 || !IsProgramText(program)) return EINVAL;
    if (!ReadStartTicks(pid, &e.ticks)) return ESRCH;
    e.program = program;
    Prune(&started_);
    if (started_.size() >= kMostStarted && started_.count(pid) == 0) return ENOSPC;
    started_[pid] = e;
    return Save();
}

bool ProcessRecord::FirstReport(int pid) {
    if (reported_.count(pid) != 0 && !ProvenGone(pid, reported_[pid])) return false;
    Entry e;
    if (!ReadStartTicks(pid, &e.ticks)) return false;  // gone: nothing to report
    if (reported_.size() >= kMostReported) Prune(&reported_);
    if (reported_.size() >= kMostReported) return false;
    reported_[pid] = e;
    (void)Save();  // a report the file could not keep is made again at the next start
    return true;
}

int ProcessRecord::Save() {
    if (unread_ != 0) return unread_;  // it would drop what the file holds
    const std::string boot = BootId();
    if (boot.empty()) return ENOENT;
    std::string text = kHeader + boot + "\n";
    for (const auto& [pid, e] : started_)
        text += "started " + std::to_string(pid) + " " + std::to_string(e.ticks) + " " + e.program + "\n";
    for (const auto& [pid, e] : reported_)
        text += "reported " + std::to_string(pid) + " " + std::to_string(e.ticks) + "\n";
    const std::filesystem::path dir = std::filesystem::path(path_).parent_path();
    std::error_code ec;
    if (std::filesystem::create_directories(dir, ec)) ::chmod(dir.c_str(), 0770);
    // Replaced whole by a rename, so that a reader or a death of the service
    // never meets half a record. No fsync: the record must outlive the
    // service, not the machine; after a crash of the machine it belongs to
    // another boot and counts for nothing anyway.
    const std::string temporary = path_ + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0660);
    if (fd < 0) return errno;
    int rc = ::fchmod(fd, 0660) == 0 ? 0 : errno;
    for (std::size_t done = 0; rc == 0 && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) rc = errno;
        else done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && rc == 0) rc = errno;
    if (rc == 0 && ::rename(temporary.c_str(), path_.c_str()) != 0) rc = errno;
    if (rc != 0) ::unlink(temporary.c_str());
    return rc;
}

}  // namespace hvinit
