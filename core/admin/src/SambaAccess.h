// A share's access list as Samba's share options can say it, never granting
// more than the list: an entry the options cannot follow exactly is taken
// the narrow way. Samba admits a SID wherever it takes a user or group name,
// so every entry keeps its SID. Masks are read with the file generic mapping.
//   allowed reading (FILE_READ_DATA)    -> valid users (left out when
//                                          Everyone, S-1-1-0, may read)
//   denied anything but modifying       -> invalid users, wherever it stands
//   denied modifying only               -> read list (no writing for anyone
//                                          holding that SID)
//   allowed writing (FILE_WRITE_DATA or FILE_APPEND_DATA)
//       read only = no when every allowed reader may write, else read only =
//       yes; write list (which wins over read list) holds only writers whose
//       entry comes before every entry denying modification and grants every
//       bit those entries deny, so that no deny applies to them
//   nobody allowed reading              -> invalid users = S-1-1-0
// Entries that only pass to children (inherit only), allowed, audit and
// alarm entries of other kinds, and masks that neither read nor write narrow
// nothing the options grant: they are kept, as text, for a comment. An entry
// of any other kind may deny what the options cannot, and a descriptor that
// does not read serves the share to nobody (`nobody`, and why). No
// descriptor, or one without a discretionary list, lets everyone do
// everything.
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
    std::string nobody;                     // non-empty: nobody may connect, and why
};

// The mapping of a stored descriptor (empty: none).
SambaAccess MapShareAccess(const std::vector<std::uint8_t>& descriptor);

}  // namespace hvadmin
