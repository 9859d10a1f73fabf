// A share's access list as Samba's share options can say it. Samba admits a
// SID wherever it takes a user or group name, so every entry keeps its SID.
//   allowed to read or write        -> valid users (left out when Everyone,
//                                      S-1-1-0, may: then anyone may)
//   allowed to write                -> read only = no when everyone
//                                      allowed may write, else read only =
//                                      yes and the writers in write list
//   denied reading                  -> invalid users
//   denied writing only             -> read list
//   nobody allowed anything         -> invalid users = S-1-1-0
// Entries of other kinds, entries that only pass to children (inherit only)
// and masks that neither read nor write are not mapped: they are kept, as
// text, for a comment. No descriptor, or one without a discretionary list,
// lets everyone do everything.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hvadmin {

struct SambaAccess {
    std::vector<std::string> validUsers;    // empty: anyone
    std::vector<std::string> writeList;
    std::vector<std::string> readList;
    std::vector<std::string> invalidUsers;
    bool readOnly = false;
    std::vector<std::string> unmapped;      // "allowed 0x00020000 S-1-5-18", ...
};

// The mapping of a descriptor that IsValidSelfRelativeDescriptor accepts
// (empty: none).
SambaAccess MapShareAccess(const std::vector<std::uint8_t>& descriptor);

}  // namespace hvadmin
