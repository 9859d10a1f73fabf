/*
 * Gives each name in a system area a file that counts as live only while some process holds it
 * with a shared flock; a file at the name that nobody holds is treated as gone and removed.
 * Creating builds a temporary file beside the name, lets the caller fill it, and renames it into
 * place only if no live file is there. Each step that looks at or changes which file a name refers
 * to runs under an exclusive flock of the directory (DirGate), so probes, sweeps and renames of
 * different processes do not interleave. OpenOrCreate loops Open, BeginCreate, build and Publish.
 */
#include "platform/NamedObject.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace portlib::platform {

namespace {

// Temporary names are the final name plus this mark, the pid and a per-process serial, so
// SweepDeadBuilds finds them by prefix and builders in one process never pick the same name.
constexpr const char* kTempMark = ".tmp-";
std::atomic<unsigned> g_tempSerial{0};

std::string DirName(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Returns 0, or the errno of a failure other than an interruption.
int FlockRetry(int fd, int op) {
    while (::flock(fd, op) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

// The exclusive lock of a directory, for the short steps that look at or
// change which file a name refers to.
class DirGate {
public:
    explicit DirGate(const std::string& dir) {
        fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) {
            rc_ = errno;
            return;
        }
        rc_ = FlockRetry(fd_, LOCK_EX);
    }
    ~DirGate() {
        if (fd_ >= 0) ::close(fd_);
    }
    DirGate(const DirGate&) = delete;
    DirGate& operator=(const DirGate&) = delete;
    int Result() const { return rc_; }

private:
    int fd_ = -1;
    int rc_ = 0;
};

// True when nobody holds the open file `fd` (the probe's own exclusive lock
// is dropped again before returning).
bool HeldByNobody(int fd) {
    // The non-blocking exclusive lock is granted only when no other open file description holds a
    // lock on the file; any failure, not only EWOULDBLOCK, counts as held.
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return false;
    ::flock(fd, LOCK_UN);
    return true;
}

// Removes temporary files of `base` left by builders that died. Under the gate.
void SweepDeadBuilds(const std::string& dir, const std::string& base) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return;
    std::string prefix = base + kTempMark;
    while (dirent* e = ::readdir(d)) {
        if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0) continue;
        std::string p = dir + "/" + e->d_name;
        int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        // A builder holds its temporary file shared from BeginCreate until Publish or Close, so
        // one nobody holds has no builder left.
        if (HeldByNobody(fd)) ::unlink(p.c_str());
        ::close(fd);
    }
    ::closedir(d);
}

// Under the gate: a descriptor holding the live file at `path` shared, or
// ENOENT (a file held by nobody is removed).
int OpenLiveUnderGate(const std::string& path, int* out) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno;
    if (HeldByNobody(fd)) {
        ::unlink(path.c_str());
        ::close(fd);
        return ENOENT;
    }
    // Only a prober (who holds the gate) ever holds such a file exclusively,
    // so the shared lock is granted at once.
    int rc = FlockRetry(fd, LOCK_SH);
    if (rc != 0) {
        ::close(fd);
        return rc;
    }
    *out = fd;
    return 0;
}

}  // namespace

int NamedObjectPath(SysArea area, std::string_view name, std::string* path) {
    if (name.empty() || name.size() > kObjectNameMax) return EINVAL;
    std::string dir;
    int rc = EnsureSystemPath(area, &dir);
    if (rc != 0) return rc;
    static const char kHex[] = "0123456789ABCDEF";
    std::string file;
    for (char ch : name) {
        auto c = static_cast<unsigned char>(ch);
        // Example: "a/b" becomes "a%2Fb". Letters, digits, '_' and '-' stay, and every other byte
        // becomes '%' and two uppercase hex digits, so an encoded name holds no slash and no '.',
        // and cannot start with another name's temporary prefix.
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (plain) {
            file += ch;
        } else {
            file += '%';
            file += kHex[c >> 4];
            file += kHex[c & 15];
        }
    }
    *path = dir + "/" + file;
    return 0;
}

NamedObject::~NamedObject() { Close(); }

NamedObject::NamedObject(NamedObject&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), temp_(std::move(other.temp_)) {
    // The moved-from object keeps no descriptor or temporary path, so its destructor neither
    // closes nor unlinks anything.
    other.fd_ = -1;
    other.temp_.clear();
}

NamedObject& NamedObject::operator=(NamedObject&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        temp_ = std::move(other.temp_);
        other.fd_ = -1;
        other.temp_.clear();
    }
    return *this;
}

void NamedObject::Close() {
    if (fd_ >= 0) {
        // An unpublished build is thrown away.
        if (!temp_.empty()) ::unlink(temp_.c_str());
        ::close(fd_);
        fd_ = -1;
    }
    temp_.clear();
}

int NamedObject::Open(const std::string& path) {
    Close();
    path_ = path;
    DirGate gate(DirName(path));
    if (gate.Result() != 0) return gate.Result();
    return OpenLiveUnderGate(path, &fd_);
}

int NamedObject::BeginCreate(const std::string& path, mode_t mode) {
    Close();
    path_ = path;
    std::string dir = DirName(path);
    DirGate gate(dir);
    if (gate.Result() != 0) return gate.Result();
    SweepDeadBuilds(dir, BaseName(path));
    std::string temp = path + kTempMark + std::to_string(::getpid()) + "-" +
                       std::to_string(g_tempSerial.fetch_add(1, std::memory_order_relaxed));
    // O_EXCL and O_NOFOLLOW refuse an existing file or symlink at the temporary name; fchmod sets
    // the full mode, which open's mode cuts by the umask.
    int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) return errno;
    int rc = ::fchmod(fd, mode) == 0 ? 0 : errno;
    // The shared lock is taken before the gate is released on return, so another builder's sweep
    // never takes this file for a dead build.
    if (rc == 0) rc = FlockRetry(fd, LOCK_SH);
    if (rc != 0) {
        ::unlink(temp.c_str());
        ::close(fd);
        return rc;
    }
    fd_ = fd;
    temp_ = std::move(temp);
    return 0;
}

int NamedObject::Publish() {
    if (fd_ < 0 || temp_.empty()) return EINVAL;
    DirGate gate(DirName(path_));
    int rc = gate.Result();
    if (rc == 0) {
        int live = -1;
        rc = OpenLiveUnderGate(path_, &live);
        // A live file held by another process wins: EEXIST, and the build is thrown away by Close.
        // Any error other than ENOENT is also returned after throwing the build away.
        if (rc == 0) {
            ::close(live);
            rc = EEXIST;
        } else if (rc == ENOENT) {
            rc = ::rename(temp_.c_str(), path_.c_str()) == 0 ? 0 : errno;
        }
    }
    if (rc == 0) {
        // The descriptor stays open and shared-locked, now holding the published file; clearing
        // temp_ keeps Close from unlinking.
        temp_.clear();
        return 0;
    }
    Close();
    return rc;
}

int NamedObject::OpenOrCreate(const std::string& path, mode_t mode, const std::function<int(int fd)>& build,
                              bool* created) {
    if (created) *created = false;
    // Each lost race means another creator published meanwhile; a few rounds
    // are plenty unless objects are removed as fast as they are made.
    for (int round = 0; round < 8; ++round) {
        // Any result of Open other than ENOENT, and any failure of Publish other than EEXIST, ends
        // the loop; eight lost races give EAGAIN.
        int rc = Open(path);
        if (rc != ENOENT) return rc;
        rc = BeginCreate(path, mode);
        if (rc != 0) return rc;
        rc = build(fd_);
        if (rc != 0) {
            Close();
            return rc;
        }
        rc = Publish();
        if (rc == 0) {
            if (created) *created = true;
            return 0;
        }
        if (rc != EEXIST) return rc;
    }
    return EAGAIN;
}

int NamedObject::Remove(const std::string& path) {
    DirGate gate(DirName(path));
    if (gate.Result() != 0) return gate.Result();
    // Even a live file is unlinked: its holders keep it open, but the name no longer leads to it.
    // A missing name counts as success.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return errno;
    return 0;
}

bool NamedObject::IsLive(const std::string& path) {
    DirGate gate(DirName(path));
    if (gate.Result() != 0) return false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // Unlike Open, a file nobody holds is only reported as not live, not removed.
    if (fd < 0) return false;
    bool live = !HeldByNobody(fd);
    ::close(fd);
    return live;
}

}  // namespace portlib::platform
