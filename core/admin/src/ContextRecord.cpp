#include "ContextRecord.h"

#include "IpText.h"
#include "platform/AtomicFileWrite.h"
#include "platform/SystemDir.h"
#include "platform/SplitFields.h"
#include "platform/WholeNumber.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ipslib {

namespace pf = portlib::platform;

namespace {

constexpr std::size_t kMaxRecordBytes = 1 << 20;
constexpr unsigned kMaxContext = 65535;
constexpr std::size_t kMaxLabel = 15;
// A path that changes under every lock taken means others keep switching;
// past this many turns the open gives up rather than wait on without end.
constexpr int kMaxReopens = 1000;
// Bounds of a recorded hook process: a pid as the kernel gives them (never
// init's: a hook call is a child of the switch), and a start time in clock
// ticks.
constexpr pid_t kMaxPid = 1 << 22;
constexpr std::uint64_t kMaxTicks = std::uint64_t{1} << 62;

// Read once per process: it cannot change while the process runs.
std::string ReadBootId() {
    char buf[64] = {};
    const int fd = ::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "unknown";
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    std::string id(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    return id.empty() || id.find_first_of(" \t\n") != std::string::npos ? "unknown" : id;
}

const std::string& BootId() {
    static const std::string id = ReadBootId();
    return id;
}

// A printable word: no blank, no control byte.
bool IsWord(const std::string& text) {
    if (text.empty()) return false;
    for (unsigned char c : text)
        if (c <= ' ' || c >= 0x7f) return false;
    return true;
}

// A label is kept only as one printable word that fits an interface name.
bool LabelFits(const std::string& label) { return label.size() <= kMaxLabel && IsWord(label); }

// The record's name: one component, never "." or "..".
bool AdapterNameFits(const std::string& adapter) {
    return adapter != "." && adapter != ".." && adapter.find('/') == std::string::npos && LabelFits(adapter);
}

// "a.b.c.d/prefix", or "a.b.c.d" (no prefix recorded: -1).
bool ParseAddress(std::string_view text, std::uint32_t* address, int* prefix) {
    const std::size_t slash = text.find('/');
    *prefix = -1;
    if (slash != std::string_view::npos && !pf::ParseWholeNumber(text.substr(slash + 1), 0, 32, prefix)) return false;
    return ParseDottedQuad(text.substr(0, slash), address);
}

std::string AddressText(std::uint32_t address, int prefix) {
    std::string text = DottedQuad(address);
    if (prefix >= 0) {
        text += '/';
        text += std::to_string(prefix);
    }
    return text;
}

// One side of a pending switch: the address with its prefix, or "-" for
// none; and its label, or "-" for none.
bool ParseSide(std::string_view address, std::string_view label, InterfaceAddress* side) {
    *side = InterfaceAddress{};
    if (label != "-") {
        if (!LabelFits(std::string(label))) return false;
        side->label = label;
    }
    if (address == "-") return true;
    return ParseAddress(address, &side->address, &side->prefix) && side->prefix >= 0 && side->address != 0;
}

std::string SideText(const InterfaceAddress& side) {
    return (side.address == 0 ? std::string("-") : AddressText(side.address, side.prefix)) + " " +
           (LabelFits(side.label) ? side.label : std::string("-"));
}

int MakeDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), 0770) == 0 || errno == EEXIST) return 0;
    return errno;
}

}  // namespace

std::string ContextRecord::Directory() { return pf::SystemPath(pf::SysArea::Root) + "/run/ipcontexts"; }

std::string ContextRecord::Path() const { return Directory() + "/" + adapter_; }

ContextRecord::~ContextRecord() {
    if (fd_ >= 0) ::close(fd_);
}

int ContextRecord::Open(const std::string& adapter, const std::string& identity, bool takeDamaged) {
    if (!AdapterNameFits(adapter)) return EINVAL;
    adapter_ = adapter;
    const std::string path = Path();
    for (int turn = 0;; ++turn) {
        if (turn == kMaxReopens) return EAGAIN;
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0660);
        if (fd_ < 0 && errno == ENOENT) {
            // The first record of this system: its directories first.
            std::string root;
            if (const int rc = pf::EnsureSystemPath(pf::SysArea::Root, &root); rc != 0) return rc;
            if (const int rc = MakeDirectory(root + "/run"); rc != 0) return rc;
            if (const int rc = MakeDirectory(Directory()); rc != 0) return rc;
            fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0660);
        }
        if (fd_ < 0) return errno;
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) return errno;
        }
        // The holder before may have replaced or removed the file while
        // this one waited: the lock counts only on the file the path names.
        struct stat locked {}, named {};
        if (::fstat(fd_, &locked) != 0) return errno;
        if (::lstat(path.c_str(), &named) == 0) {
            if (named.st_dev == locked.st_dev && named.st_ino == locked.st_ino) break;
        } else if (errno != ENOENT) {
            return errno;
        }
        ::close(fd_);
        fd_ = -1;
    }
    return ReadLocked(identity, takeDamaged);
}

int ContextRecord::Inspect(const std::string& adapter, const std::string& identity) {
    if (!AdapterNameFits(adapter)) return EINVAL;
    adapter_ = adapter;
    const std::string path = Path();
    // A path replaced under the look is looked at again, a few times.
    for (int turn = 0; turn < 8; ++turn) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd_ < 0) return errno;
        int rc = 0;
        while (rc == 0 && ::flock(fd_, LOCK_SH | LOCK_NB) != 0)
            if (errno != EINTR) rc = errno;
        struct stat locked {}, named {};
        if (rc == 0 && ::fstat(fd_, &locked) != 0) rc = errno;
        if (rc == 0 && ::lstat(path.c_str(), &named) != 0) rc = errno;
        if (rc == 0 && named.st_dev == locked.st_dev && named.st_ino == locked.st_ino)
            rc = ReadLocked(identity, false);
        else if (rc == 0)
            rc = EAGAIN;
        ::close(fd_);
        fd_ = -1;
        if (rc != EAGAIN) return rc;
    }
    return EWOULDBLOCK;
}

int ContextRecord::ReadLocked(const std::string& identity, bool takeDamaged) {
    stamp_ = "boot " + BootId() + " " + identity;
    contexts_.clear();
    pending_.reset();
    hook_.reset();
    std::string text;
    bool oversized = false;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::pread(fd_, buf, sizeof buf, static_cast<off_t>(text.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        if (text.size() > kMaxRecordBytes) {
            // Too long to be one this tool wrote: damaged when its stamp
            // is this boot's and this identity's, as any other junk is.
            text.resize(text.find('\n') + 1);
            oversized = true;
            break;
        }
    }
    bool ours = false;
    if (!IsWord(identity) || !Parse(text, &ours) || oversized) {
        contexts_.clear();
        pending_.reset();
        hook_.reset();
        // Written for this boot and this adapter but damaged: what its
        // contexts hold cannot be told, which is no "nothing switched".
        if (ours && !takeDamaged) return EBADMSG;
    }
    return 0;
}

bool ContextRecord::Parse(const std::string& text, bool* ours) {
    // A line may end in CR LF, as an editor may have saved it.
    auto line = [&](std::size_t at, std::size_t end) {
        std::string_view l = std::string_view(text).substr(at, end - at);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        return l;
    };
    std::size_t at = text.find('\n');
    if (at == std::string::npos || line(0, at) != stamp_) return false;
    *ours = true;
    for (++at; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) return false;  // every line ends
        const std::vector<std::string_view> words = pf::SplitFields(line(at, end), ' ');
        at = end + 1;
        unsigned context = 0;
        if (!words.empty() && words[0] == "pending") {
            PendingSwitch pending;
            if (pending_ || words.size() != 6 || !pf::ParseWholeNumber(words[1], 0u, kMaxContext, &pending.context) ||
                !ParseSide(words[2], words[3], &pending.from) || !ParseSide(words[4], words[5], &pending.to))
                return false;
            pending_ = pending;
            continue;
        }
        if (!words.empty() && words[0] == "hook") {
            pf::ProcessIdentity hook;
            if (hook_ || words.size() != 3 || !pf::ParseWholeNumber(words[1], pid_t{2}, kMaxPid, &hook.pid) ||
                !pf::ParseWholeNumber(words[2], std::uint64_t{1}, kMaxTicks, &hook.startTicks))
                return false;
            hook_ = hook;
            continue;
        }
        if (words.size() != 3 || !pf::ParseWholeNumber(words[0], 0u, kMaxContext, &context) ||
            !LabelFits(std::string(words[2])))
            return false;
        ContextState state;
        state.label = words[2];
        if (words[1] != "-") {
            if (!ParseAddress(words[1], &state.address, &state.prefix)) return false;
            state.holds = true;
        }
        contexts_[context] = state;
    }
    return true;
}

std::string ContextRecord::Format() const {
    std::string text = stamp_ + "\n";
    for (const auto& [context, state] : contexts_)
        text += std::to_string(context) + " " + (state.holds ? AddressText(state.address, state.prefix) : "-") + " " +
                state.label + "\n";
    if (pending_)
        text += "pending " + std::to_string(pending_->context) + " " + SideText(pending_->from) + " " +
                SideText(pending_->to) + "\n";
    if (hook_) text += "hook " + std::to_string(hook_->pid) + " " + std::to_string(hook_->startTicks) + "\n";
    return text;
}

bool ContextRecord::Find(unsigned context, ContextState* state) const {
    const auto it = contexts_.find(context);
    if (it == contexts_.end()) return false;
    *state = it->second;
    return true;
}

bool ContextRecord::HeldElsewhere(unsigned context, std::uint32_t address) const {
    for (const auto& [c, state] : contexts_)
        if (c != context && state.holds && state.address == address) return true;
    return false;
}

void ContextRecord::Set(unsigned context, const ContextState& state) {
    ContextState kept = state;
    if (!LabelFits(kept.label)) kept.label = adapter_;
    contexts_[context] = kept;
}

int ContextRecord::Save() {
    if (fd_ < 0) return EBADF;
    // The new file is written whole and locked before it takes the path,
    // so that the lock goes on with it: a waiter that wakes on the old file
    // finds the path naming this one and waits again. (No interface name
    // holds a ':', so no adapter's record is ever named so.)
    const std::string staged = Path() + ":new";
    if (const int rc = pf::WriteFileAtomically(staged, Format(), 0660); rc != 0) return rc;
    const int fd = ::open(staged.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    int rc = fd < 0 ? errno : 0;
    if (rc == 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) rc = errno;
    if (rc == 0 && ::rename(staged.c_str(), Path().c_str()) != 0) rc = errno;
    if (rc != 0) {
        if (fd >= 0) ::close(fd);
        ::unlink(staged.c_str());
        return rc;
    }
    ::close(fd_);
    fd_ = fd;
    return pf::SyncDirectory(Directory());
}

int ContextRecord::Erase() {
    if (fd_ < 0) return EBADF;
    if (::unlink(Path().c_str()) != 0 && errno != ENOENT) return errno;
    contexts_.clear();
    pending_.reset();
    hook_.reset();
    return 0;
}

}  // namespace ipslib
