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

// FILE_READ_DATA, GENERIC_READ and GENERIC_ALL read; FILE_WRITE_DATA,
// FILE_APPEND_DATA, GENERIC_WRITE and GENERIC_ALL write.
constexpr std::uint32_t kReadBits = 0x00000001u | 0x80000000u | 0x10000000u;
constexpr std::uint32_t kWriteBits = 0x00000002u | 0x00000004u | 0x40000000u | 0x10000000u;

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

}  // namespace

SambaAccess MapShareAccess(const std::vector<std::uint8_t>& descriptor) {
    SambaAccess access;
    std::vector<AccessEntry> entries;
    if (descriptor.empty() || !ReadDiscretionaryList(descriptor, &entries)) return access;
    std::vector<std::string> allowed, writers;
    for (const AccessEntry& e : entries) {
        const bool reads = (e.mask & kReadBits) != 0;
        const bool writes = (e.mask & kWriteBits) != 0;
        if ((e.type != kAllowed && e.type != kDenied) || (e.flags & kInheritOnly) || (!reads && !writes)) {
            access.unmapped.push_back(Unmapped(e));
            continue;
        }
        if (e.type == kAllowed) {
            AddOnce(&allowed, e.sid);
            if (writes) AddOnce(&writers, e.sid);
        } else if (reads) {
            AddOnce(&access.invalidUsers, e.sid);
        } else {
            AddOnce(&access.readList, e.sid);
        }
    }
    if (allowed.empty()) {
        AddOnce(&access.invalidUsers, kEveryone);
        access.readOnly = true;
        return access;
    }
    if (!Holds(allowed, kEveryone)) access.validUsers = allowed;
    bool everyAllowedWrites = Holds(writers, kEveryone);
    if (!everyAllowedWrites && !Holds(allowed, kEveryone)) {
        everyAllowedWrites = true;
        for (const std::string& sid : allowed) everyAllowedWrites = everyAllowedWrites && Holds(writers, sid);
    }
    if (!everyAllowedWrites) {
        access.readOnly = true;
        access.writeList = writers;
    }
    return access;
}

}  // namespace hvadmin
