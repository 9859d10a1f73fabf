/*
 * Keeps the system's shares in a line-based text file and changes that file under a file lock.
 * Format and Escaped turn records into text. Parse, SetField and Unescape read it back, and they
 * refuse the whole file on any line they cannot take. AddOrReplace checks the share against the
 * Samba include and then takes StoreLock. It loads the list, drops every share of the same name,
 * appends the new one, and saves both the store and the include before the lock is released.
 */
#include "ShareStore.h"

#include "SambaShareFile.h"
#include "SecurityDescriptor.h"
#include "ShareDefinition.h"
#include "ShareName.h"
#include "platform/AtomicFileWrite.h"
#include "platform/ErrnoWin32.h"
#include "platform/SystemDir.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace hvadmin {

namespace pf = portlib::platform;

namespace {

// Reverses Escaped: "a\x09b" gives 'a', a tab, then 'b'. A trailing backslash, an unknown escape,
// or \x without two characters after it fails.
bool Unescape(const std::string& s, std::string* out) {
    out->clear();
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out->push_back(s[i]);
            continue;
        }
        if (++i == s.size()) return false;
        if (s[i] == '\\') {
            out->push_back('\\');
        } else if (s[i] == 'n') {
            out->push_back('\n');
        } else if (s[i] == 'x' && i + 2 < s.size()) {
            std::vector<std::uint8_t> byte;
            if (!HexToBytes(s.substr(i + 1, 2), &byte)) return false;
            out->push_back(static_cast<char>(byte[0]));
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

bool SetField(ShareRecord* r, const std::string& key, const std::string& raw) {
    std::string v;
    if (!Unescape(raw, &v)) return false;
    // A key given twice in one section keeps its last value; an unknown key fails the whole file.
    if (key == "name") r->name = v;
    else if (key == "type") return ParseDecimalU32(v, &r->type);
    else if (key == "permissions") return ParseDecimalU32(v, &r->permissions);
    else if (key == "max_uses") return ParseDecimalU32(v, &r->maxUses);
    else if (key == "current_uses") return ParseDecimalU32(v, &r->currentUses);
    else if (key == "path") r->path = v;
    else if (key == "remark") r->remark = v;
    else if (key == "security") {
        r->descriptor.clear();
        // NONE is kept as an empty descriptor, which Format writes back as NONE.
        return v == "NONE" || HexToBytes(v, &r->descriptor);
    } else return false;
    return true;
}

// The store's lock, held while a change reads and rewrites the file.
class StoreLock {
public:
    StoreLock() {
        std::string dir;
        if (pf::EnsureSystemPath(pf::SysArea::Root, &dir) != 0) return;
        // flock waits until no other descriptor holds the lock, so writers in other processes wait
        // here; the destructor's close releases it.
        fd_ = ::open((dir + "/shares.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
        if (fd_ < 0) err_ = errno;
    }
    ~StoreLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    // A failure before open leaves err_ at 0, which is reported as EIO's Win32 number.
    int Error() const { return fd_ >= 0 ? 0 : pf::Win32FromErrno(err_ ? err_ : EIO); }

private:
    int fd_ = -1;
    int err_ = 0;
};

// The store first, then the file server's include made from it; a failure
// of either is the change's failure (the next change writes both again).
int Save(const std::vector<ShareRecord>& shares) {
    // The include is written only after the store is written, so this change never puts a share
    // into the include that the store lacks.
    int rc = pf::WriteFileAtomically(ShareStore::Path(), ShareStore::Format(shares), 0660);
    if (rc == 0) rc = SambaShareFile::Write(shares);
    return rc == 0 ? 0 : pf::Win32FromErrno(rc);
}

}  // namespace

std::string ShareStore::Path() { return pf::SystemPath(pf::SysArea::Root) + "/shares"; }

std::string ShareStore::Format(const std::vector<ShareRecord>& shares) {
    std::string text;
    for (const ShareRecord& r : shares) {
        text += "[share]\nname=" + ShareStore::Escaped(r.name) + "\ntype=" + std::to_string(r.type) +
                "\npermissions=" + std::to_string(r.permissions) + "\nmax_uses=" + std::to_string(r.maxUses) +
                "\ncurrent_uses=" + std::to_string(r.currentUses) + "\npath=" + ShareStore::Escaped(r.path) +
                "\nremark=" + ShareStore::Escaped(r.remark) +
                "\nsecurity=" + (r.descriptor.empty() ? std::string("NONE") : BytesToHex(r.descriptor)) + "\n";
    }
    return text;
}

bool ShareStore::Parse(const std::string& text, std::vector<ShareRecord>* shares) {
    shares->clear();
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) return false;  // every line ends
        const std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        if (line == "[share]") {
            shares->emplace_back();
            continue;
        }
        // Key and value split at the first '=', so a value may hold '='. An empty line, or a field
        // before the first [share], fails.
        const std::size_t eq = line.find('=');
        if (shares->empty() || eq == std::string::npos) return false;
        if (!SetField(&shares->back(), line.substr(0, eq), line.substr(eq + 1))) return false;
    }
    // A section with no name line is refused, so every loaded share has a name to compare.
    for (const ShareRecord& r : *shares)
        if (r.name.empty()) return false;
    return true;
}

std::string ShareStore::Escaped(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

int ShareStore::Load(std::vector<ShareRecord>* shares) {
    shares->clear();
    std::string text;
    const int rc = pf::ReadWholeFile(Path(), &text, kMaxFileBytes);
    // A store that was never written loads as an empty list, not as an error.
    if (rc == ENOENT) return 0;
    if (rc != 0) return pf::Win32FromErrno(rc);
    return Parse(text, shares) ? 0 : kErrorInvalidData;
}

namespace {

// 0 when the file server's include can carry the share, else the error
// NetShareAdd gives.
int Refused(const ShareRecord& share) {
    std::string reason;
    switch (SambaShareFile::Refusal(share, &reason)) {
        case SambaShareFile::Field::None: return 0;
        case SambaShareFile::Field::Name: return ShareStore::kErrorInvalidName;
        default: return ShareStore::kErrorInvalidParameter;
    }
}

}  // namespace

int ShareStore::AddOrReplace(const ShareRecord& share, std::vector<ShareRecord>* stored) {
    // The share is checked before the lock, so a refused share waits for no other writer and
    // touches no file.
    if (const int rc = Refused(share); rc != 0) return rc;
    StoreLock lock;
    if (lock.Error() != 0) return lock.Error();
    std::vector<ShareRecord> shares;
    if (const int rc = Load(&shares); rc != 0) return rc;
    // Every stored share of the same name is removed, whatever its case: adding "data" drops
    // "DATA". The new share is appended, so a replaced share moves to the end of the list.
    shares.erase(std::remove_if(shares.begin(), shares.end(),
                                [&](const ShareRecord& r) { return SameShareName(r.name, share.name); }),
                 shares.end());
    shares.push_back(share);
    if (const int rc = Save(shares); rc != 0) return rc;
    // *stored is set only on success; every failure returns above and leaves it untouched.
    if (stored != nullptr) *stored = std::move(shares);
    return 0;
}

}  // namespace hvadmin
