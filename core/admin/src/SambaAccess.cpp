#include "SambaAccess.h"

#include "SecurityDescriptor.h"

#include <algorithm>
#include <cstdio>

namespace hvadmin {

namespace {

constexpr std::uint8_t kAllowed = 0;
constexpr std::uint8_t kDenied = 1;
constexpr std::uint8_t kInheritOnly = 0x08;
constexpr const char* kEveryone = "S-1-1-0";

// Kinds that never deny: allowed object and callback entries, audit and
// alarm entries of every form. Any other kind, known or not, may deny.
constexpr std::uint8_t kNeverDeny[] = {2, 3, 5, 7, 8, 9, 11, 13, 14, 15, 16};

// The file generic mapping: generic bits become the specific rights they stand for.
constexpr std::uint32_t kGenericRead = 0x80000000u, kGenericWrite = 0x40000000u, kGenericExecute = 0x20000000u,
                        kGenericAll = 0x10000000u;
std::uint32_t Mapped(std::uint32_t mask) {
    std::uint32_t m = mask & 0x0FFFFFFFu;
    if (mask & kGenericRead) m |= 0x00120089u;
    if (mask & kGenericWrite) m |= 0x00120116u;
    if (mask & kGenericExecute) m |= 0x001200A0u;
    if (mask & kGenericAll) m |= 0x001F01FFu;
    return m;
}

constexpr std::uint32_t kReadData = 0x00000001u;
constexpr std::uint32_t kWriteData = 0x00000002u | 0x00000004u;  // write, append
// Every right that changes something: write, append, write EA, delete child,
// write attributes, delete, write DAC, write owner.
constexpr std::uint32_t kModifyBits = 0x000D0156u;

void AddOnce(std::vector<std::string>* list, const std::string& sid) {
    if (std::find(list->begin(), list->end(), sid) == list->end()) list->push_back(sid);
}

bool Holds(const std::vector<std::string>& list, const std::string& sid) {
    return std::find(list.begin(), list.end(), sid) != list.end();
}

std::string Unmapped(const AccessEntry& e) {
    char head[64];
    const char* kind = e.type == kAllowed ? "allowed" : e.type == kDenied ? "denied" : nullptr;
    if (kind != nullptr)
        std::snprintf(head, sizeof head, "%s%s 0x%08X", kind, (e.flags & kInheritOnly) ? " (inherit only)" : "",
                      static_cast<unsigned>(e.mask));
    else
        std::snprintf(head, sizeof head, "type %u 0x%08X", static_cast<unsigned>(e.type),
                      static_cast<unsigned>(e.mask));
    return e.sid.empty() ? std::string(head) : std::string(head) + " " + e.sid;
}

SambaAccess Nobody(std::string why) {
    SambaAccess access;
    access.nobody = std::move(why);
    return access;
}

}  // namespace

SambaAccess MapShareAccess(const std::vector<std::uint8_t>& descriptor) {
    SambaAccess access;
    if (descriptor.empty()) return access;
    if (!IsValidSelfRelativeDescriptor(descriptor)) return Nobody("its access list cannot be read");
    std::vector<AccessEntry> entries;
    if (!ReadDiscretionaryList(descriptor, &entries)) return access;

    // The deny-modify entries first: an allowed writer counts for the write
    // list only when it stands before all of them and grants all they deny.
    std::size_t firstDenyModify = entries.size();
    std::uint32_t deniedModify = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const AccessEntry& e = entries[i];
        const std::uint32_t m = Mapped(e.mask);
        if (e.type != kDenied || (e.flags & kInheritOnly) || m == 0 || (m & ~kModifyBits) != 0) continue;
        firstDenyModify = std::min(firstDenyModify, i);
        deniedModify |= m;
    }
    std::vector<std::string> readers, writers, earlyWriters;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const AccessEntry& e = entries[i];
        const std::uint32_t m = Mapped(e.mask);
        if (e.type != kAllowed && e.type != kDenied) {
            if (std::find(std::begin(kNeverDeny), std::end(kNeverDeny), e.type) == std::end(kNeverDeny))
                return Nobody("its access list holds an entry of type " + std::to_string(e.type) +
                              ", which may deny what the file server cannot");
            access.unmapped.push_back(Unmapped(e));
            continue;
        }
        if (e.flags & kInheritOnly) {
            access.unmapped.push_back(Unmapped(e));
            continue;
        }
        if (e.type == kDenied) {
            if (m == 0) access.unmapped.push_back(Unmapped(e));
            else if ((m & ~kModifyBits) != 0) AddOnce(&access.invalidUsers, e.sid);
            else AddOnce(&access.readList, e.sid);
            continue;
        }
        const bool reads = (m & kReadData) != 0;
        const bool writes = (m & kWriteData) != 0;
        if (!reads && !writes) {
            access.unmapped.push_back(Unmapped(e));
            continue;
        }
        if (reads) AddOnce(&readers, e.sid);
        if (writes) {
            AddOnce(&writers, e.sid);
            if (i < firstDenyModify && (m & deniedModify) == deniedModify) AddOnce(&earlyWriters, e.sid);
        }
    }
    if (readers.empty()) {
        access.readList.clear();
        AddOnce(&access.invalidUsers, kEveryone);
        access.readOnly = true;
        return access;
    }
    if (!Holds(readers, kEveryone)) access.validUsers = readers;
    bool everyReaderWrites = Holds(writers, kEveryone);
    if (!everyReaderWrites && !Holds(readers, kEveryone)) {
        everyReaderWrites = true;
        for (const std::string& sid : readers) everyReaderWrites = everyReaderWrites && Holds(writers, sid);
    }
    if (everyReaderWrites) {
        // Whoever holds a deny-modify SID reads only, unless a write list
        // entry that no deny reaches says otherwise.
        if (!access.readList.empty()) access.writeList = earlyWriters;
    } else {
        access.readOnly = true;
        access.readList.clear();
        access.writeList = earlyWriters;
    }
    return access;
}

}  // namespace hvadmin
