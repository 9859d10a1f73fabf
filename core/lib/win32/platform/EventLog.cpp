#include "platform/EventLog.h"

#include "platform/SystemDir.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace portlib::platform {

namespace {

// openlog keeps the ident pointer and is process-wide: one report at a time.
// The connection stays open while reports keep the same source, so a burst
// of reports costs no connect each.
std::mutex g_syslogMutex;
bool g_syslogOpen = false;  // guarded by g_syslogMutex

// The ident openlog holds (guarded by g_syslogMutex); never freed, so a
// report made while the process ends still finds it.
std::string& SyslogIdent() {
    static auto* ident = new std::string();
    return *ident;
}

int SyslogPriority(EventType type) {
    switch (type) {
    case EventType::Error: return LOG_ERR;
    case EventType::Warning: return LOG_WARNING;
    case EventType::Information: return LOG_INFO;
    }
    return LOG_ERR;
}

// One descriptor held in reserve from the library's load, for the report
// that finds none free (EMFILE, ENFILE): the report that says so is the one
// that must not be lost. It is let go for that one open and taken back
// after. Known by its file (the null device) and its close-on-exec mark, so
// that a process that closed it and reused the number never loses the file
// it has there now.
class ReserveDescriptor {
public:
    ReserveDescriptor() { Take(); }
    // Opens path for appending, by the reserve when no descriptor is free.
    int OpenForAppend(const std::string& path) {
        const int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
        int fd = ::open(path.c_str(), flags, 0660);
        if (fd >= 0 || (errno != EMFILE && errno != ENFILE)) return fd;
        const int wanted = errno;
        std::lock_guard<std::mutex> hold(mutex_);
        if (!Held()) {
            errno = wanted;
            return -1;
        }
        ::close(fd_);
        fd_ = -1;
        return ::open(path.c_str(), flags, 0660);
    }
    // After the report's descriptor is closed: the reserve taken again.
    void Restore() {
        std::lock_guard<std::mutex> hold(mutex_);
        if (fd_ < 0) Take();
    }

private:
    void Take() {
        fd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        // Above the standard descriptors, which a process started with one
        // closed opens itself.
        if (fd_ >= 0 && fd_ <= 2) {
            const int above = ::fcntl(fd_, F_DUPFD_CLOEXEC, 3);
            ::close(fd_);
            fd_ = above;
        }
        struct stat st {};
        if (fd_ >= 0 && ::fstat(fd_, &st) == 0) {
            dev_ = st.st_dev;
            ino_ = st.st_ino;
        }
    }
    bool Held() const {
        struct stat st {};
        const int fdFlags = fd_ >= 0 ? ::fcntl(fd_, F_GETFD) : -1;
        return fdFlags >= 0 && (fdFlags & FD_CLOEXEC) != 0 && ::fstat(fd_, &st) == 0 && st.st_dev == dev_ &&
               st.st_ino == ino_;
    }
    std::mutex mutex_;
    int fd_ = -1;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};

ReserveDescriptor& Reserve() {
    // Never destroyed: a report made while the process ends still finds it.
    static auto* reserve = new ReserveDescriptor();
    return *reserve;
}
// Taken when the library loads, while descriptors are free.
[[maybe_unused]] const ReserveDescriptor& g_reserveAtLoad = Reserve();

// The reports of this process the file could not take (guarded by
// g_lostMutex), with the reason of the last: said before the next report.
std::mutex g_lostMutex;
unsigned long g_lost = 0;
int g_lostErrno = 0;

void AppendFlat(std::string* out, std::string_view text) {
    for (char c : text) out->push_back(c == '\t' || c == '\n' || c == '\r' ? ' ' : c);
}

void ToSyslog(const std::string& source, EventType type, std::uint16_t category, std::uint32_t id,
              const std::string& text) {
    std::lock_guard<std::mutex> hold(g_syslogMutex);
    if (!g_syslogOpen || SyslogIdent() != source) {
        ::closelog();
        SyslogIdent() = source;
        g_syslogOpen = true;
        ::openlog(SyslogIdent().c_str(), LOG_PID | LOG_NDELAY, LOG_DAEMON);
    }
    ::syslog(SyslogPriority(type), "[%u 0x%08X] %s", static_cast<unsigned>(category), static_cast<unsigned>(id),
             text.c_str());
}

}  // namespace

const char* EventTypeName(EventType type) {
    switch (type) {
    case EventType::Error: return "error";
    case EventType::Warning: return "warning";
    case EventType::Information: return "information";
    }
    return "error";
}

int ReportEventLog(std::string_view source, EventType type, std::uint16_t category, std::uint32_t id,
                   std::string_view text) {
    std::string src;
    AppendFlat(&src, source);
    std::string flat;
    AppendFlat(&flat, text);
    ToSyslog(src, type, category, id, flat);

    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::gmtime_r(&now, &tm);
    char head[96];
    std::strftime(head, sizeof head, "%Y-%m-%d %H:%M:%S", &tm);
    const auto lineOf = [&](const std::string& source, EventType t, std::uint16_t c, std::uint32_t i,
                            const std::string& body) {
        std::string line = head;
        line += '\t';
        line += source;
        line += '\t';
        line += EventTypeName(t);
        char nums[48];
        std::snprintf(nums, sizeof nums, "\t%u\t0x%08X\t", static_cast<unsigned>(c), static_cast<unsigned>(i));
        line += nums;
        line += body;
        line += '\n';
        return line;
    };
    const std::string line = lineOf(src, type, category, id, flat);

    std::string dir;
    int rc = EnsureSystemPath(SysArea::Log, &dir);
    const int fd = rc == 0 ? Reserve().OpenForAppend(dir + "/eventlog") : -1;
    if (rc == 0 && fd < 0) rc = errno;
    std::lock_guard<std::mutex> hold(g_lostMutex);
    if (rc != 0) {
        ++g_lost;
        g_lostErrno = rc;
        Reserve().Restore();
        return rc;
    }
    // The reports lost before this one are said in the same write.
    std::string written;
    if (g_lost != 0)
        written = lineOf(src, EventType::Warning, 0, 0,
                      std::to_string(g_lost) + " earlier report(s) of this process could not be written here: " +
                          std::strerror(g_lostErrno));
    written += line;
    ssize_t n;
    do {
        n = ::write(fd, written.data(), written.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) rc = errno;
    else if (static_cast<std::size_t>(n) != written.size()) rc = EIO;
    ::close(fd);
    Reserve().Restore();
    if (rc == 0) g_lost = 0;
    else {
        ++g_lost;
        g_lostErrno = rc;
    }
    return rc;
}

}  // namespace portlib::platform
