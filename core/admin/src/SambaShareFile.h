// The system's shares as Samba serves them: one smb.conf include file,
// $HV_SYSTEM_DIR/smb-shares.conf, with a section per share, written again as
// a whole (atomically) from the share store after every change. smb.conf
// takes it with "include = <that path>" as its last line: every section of
// the file goes on to the next section header, so settings after the
// include would land in the last share.
//
//   [DATA]
//   	path = /srv/data
//   	comment = Team data
//   	max connections = 12            (left out when unlimited)
//   	valid users = S-1-5-32-544      (the access list, SambaAccess.h)
//   	read only = no
//   	# share type 0, permissions 0
//   	# access not mapped: ...
//
// A share whose access list Samba's options cannot follow without granting
// more gets "available = no" instead, with the reason in a comment.
//
// Nothing of a share may change the file's structure: names, paths and
// remarks that would are refused (Refusal), and a stored share that is
// refused is left out of the file.
#pragma once

#include "ShareStore.h"

#include <string>
#include <vector>

namespace hvadmin {

class SambaShareFile {
public:
    static std::string Path();

    enum class Field { None, Name, Path, Remark };
    // The first field of the share that the file cannot carry as it is, and
    // why (*reason, "holds '['"); Field::None when it can.
    static Field Refusal(const ShareRecord& share, std::string* reason);

    // Why nobody may connect to the share as the file serves it (left out,
    // maximum uses 0, or an access list that serves nobody); empty when
    // somebody may.
    static std::string ServedToNobody(const ShareRecord& share);

    // The file's text for the shares.
    static std::string Format(const std::vector<ShareRecord>& shares);
    // Empty when the smb.conf text ends with the include of this file (its
    // last setting); else what is wrong, as a sentence part.
    static std::string IncludePlacement(const std::string& config);

    // Replaces the file: 0 or an errno value.
    static int Write(const std::vector<ShareRecord>& shares);
};

}  // namespace hvadmin
