/*
 * Keeps one record file of numbered address slots per adapter in the root's run/ipslots directory.
 * Open creates the file, and its directories when missing, takes an exclusive flock that lasts
 * until the descriptor is closed in the destructor, then reads and parses it. Set changes the
 * in-memory map, and Save writes that map back over the same file. The first line is a stamp of
 * the boot id and interface index; a record with a different stamp, or one that is damaged or over
 * the size limit, is treated as empty. Forget deletes an adapter's file.
 */
#include "AddressSlots.h"

#include "IpText.h"
#include "platform/SystemDir.h"

#include <cerrno>
#include <fcntl.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ipslib {

namespace pf = portlib::platform;

namespace {

// 1 MiB. A longer record is read as empty.
constexpr std::size_t kMaxRecordBytes = 1 << 20;
constexpr unsigned kMaxContext = 65535;
constexpr std::size_t kMaxLabel = 15;

// Read once per process: it cannot change while the process runs.
std::string ReadBootId() {
    char buf[64] = {};
    const int fd = ::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
    // With no readable boot id, every stamp uses "unknown".
    if (fd < 0) return "unknown";
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    std::string id(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    // An empty id, or one with whitespace inside, also becomes "unknown", so the stamp line always
    // has a fixed number of words.
    return id.empty() || id.find_first_of(" \t\n") != std::string::npos ? "unknown" : id;
}

const std::string& BootId() {
    static const std::string id = ReadBootId();
    return id;
}

// A label is kept only as one printable word that fits an interface name.
bool LabelFits(const std::string& label) {
    if (label.empty() || label.size() > kMaxLabel) return false;
    // Rejects spaces, control bytes and non-ASCII bytes, so a label stays a single word on its
    // record line.
    for (unsigned char c : label)
        if (c <= ' ' || c >= 0x7f) return false;
    return true;
}

// The record's name: one component, never "." or "..".
bool AdapterNameFits(const std::string& adapter) {
    // "." and ".." pass LabelFits, so they are refused here, along with '/', to keep the name a
    // single file in the directory.
    return !adapter.empty() && adapter.size() <= kMaxLabel && adapter != "." && adapter != ".." &&
           adapter.find('/') == std::string::npos && LabelFits(adapter);
}

int MakeDirectory(const std::string& path) {
    // EEXIST counts as success, so repeated calls return 0.
    if (::mkdir(path.c_str(), 0770) == 0 || errno == EEXIST) return 0;
    return errno;
}

}  // namespace

std::string AddressSlots::Directory() { return pf::SystemPath(pf::SysArea::Root) + "/run/ipslots"; }

AddressSlots::~AddressSlots() {
    if (fd_ >= 0) ::close(fd_);
}

int AddressSlots::Open(const std::string& adapter, unsigned ifindex) {
    // An unfit name fails with EINVAL before any file is touched.
    if (!AdapterNameFits(adapter)) return EINVAL;
    adapter_ = adapter;
    const std::string path = Directory() + "/" + adapter;
    // O_NOFOLLOW makes open fail when the last component is a symbolic link.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0660);
    // ENOENT with O_CREAT means a directory on the path is missing. The directories are made, and
    // then the open is tried once more.
    if (fd_ < 0 && errno == ENOENT) {
        // The first record of this system: its directories first.
        std::string root;
        if (const int rc = pf::EnsureSystemPath(pf::SysArea::Root, &root); rc != 0) return rc;
        if (const int rc = MakeDirectory(root + "/run"); rc != 0) return rc;
        if (const int rc = MakeDirectory(Directory()); rc != 0) return rc;
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0660);
    }
    if (fd_ < 0) return errno;
    // Blocks until other holders release the lock, retrying when a signal interrupts the wait.
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) return errno;
    }
    stamp_ = "boot " + BootId() + " ifindex " + std::to_string(ifindex);
    std::string text;
    char buf[4096];
    for (;;) {
        // Reading at the offset equal to the text read so far appends each block in turn.
        const ssize_t n = ::pread(fd_, buf, sizeof buf, static_cast<off_t>(text.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        if (text.size() > kMaxRecordBytes) {
            text.clear();
            break;
        }
    }
    // Parse may have filled some slots before it failed, so they are dropped. Open still returns
    // 0: a bad or foreign record simply means no slots.
    if (!Parse(text)) slots_.clear();
    return 0;
}

bool AddressSlots::Parse(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    // A record from another boot, or written under another interface index, fails here and is read
    // as empty.
    if (!std::getline(lines, line) || line != stamp_) return false;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        unsigned long context = 0;
        std::string address, label, extra;
        // Each line must have exactly three words, such as "3 - eth0:3". A fourth word, a context
        // above 65535 or an unfit label rejects the whole record.
        if (!(words >> context >> address >> label) || (words >> extra) || context > kMaxContext ||
            !LabelFits(label))
            return false;
        AddressSlot slot;
        slot.label = label;
        if (address != "-") {
            if (!ParseDottedQuad(address, &slot.address)) return false;
            slot.holds = true;
        }
        // If a context appears on two lines, the later line wins.
        slots_[static_cast<unsigned>(context)] = slot;
    }
    return true;
}

std::string AddressSlots::Format() const {
    std::string text = stamp_ + "\n";
    for (const auto& [context, slot] : slots_)
        text += std::to_string(context) + " " + (slot.holds ? DottedQuad(slot.address) : std::string("-")) + " " +
                slot.label + "\n";
    return text;
}

bool AddressSlots::Find(unsigned context, AddressSlot* slot) const {
    const auto it = slots_.find(context);
    if (it == slots_.end()) return false;
    *slot = it->second;
    return true;
}

// Only other contexts count; the slot's own context never matches.
bool AddressSlots::HeldElsewhere(unsigned context, std::uint32_t address) const {
    for (const auto& [c, slot] : slots_)
        if (c != context && slot.holds && slot.address == address) return true;
    return false;
}

void AddressSlots::Set(unsigned context, const AddressSlot& slot) {
    AddressSlot kept = slot;
    // An unfit label is replaced by the adapter name, which Open has checked, so Format always
    // writes a line that Parse accepts.
    if (!LabelFits(kept.label)) kept.label = adapter_;
    slots_[context] = kept;
}

int AddressSlots::Save() {
    // EBADF when Open never produced a descriptor.
    if (fd_ < 0) return EBADF;
    const std::string text = Format();
    // Written over the old text, then cut to its length: a cut to nothing
    // first would make the file system flush the file (the replace-by-
    // truncate heuristic), which costs milliseconds. Readers hold the lock.
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::pwrite(fd_, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return errno;
    // The file is cut only when it is longer than the new text. For example, an old 120-byte
    // record followed by 80 new bytes is cut to 80 bytes.
    if (st.st_size > static_cast<off_t>(text.size()) && ::ftruncate(fd_, static_cast<off_t>(text.size())) != 0)
        return errno;
    return 0;
}

int AddressSlots::Forget(const std::string& adapter) {
    // Open refuses such names, so no file can exist under them.
    if (!AdapterNameFits(adapter)) return 0;  // no record can have its name
    // A record that is already gone counts as success.
    if (::unlink((Directory() + "/" + adapter).c_str()) == 0 || errno == ENOENT) return 0;
    return errno;
}

}  // namespace ipslib
