/*
 * Reads NT self-relative security descriptors held as bytes. Hexadecimal text converts to and from
 * bytes. IsValidSelfRelativeDescriptor checks the header offsets, and every SID and ACL they point
 * at, against the buffer. ReadDiscretionaryList then walks the discretionary list. The check must
 * come first, because the walk reads fields at the descriptor's own offsets with no bounds tests
 * of its own. Every multi-byte field except a SID's authority is little-endian.
 */
#include "SecurityDescriptor.h"

namespace hvadmin {

namespace {

// Takes one hexadecimal digit in either case; any other character gives -1, which makes HexToBytes
// fail.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Little-endian fields of the descriptor.
std::uint32_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
    // The bytes 04 80 read as 0x8004.
    return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return U16(b, at) | (U16(b, at + 2) << 16);
}

// The header holds the revision at 0 and the control word at 2, then 32-bit offsets of the owner
// (4), group (8), system list (12) and discretionary list (16); an offset of 0 means the part is
// absent.
constexpr std::size_t kHeaderSize = 20;
constexpr std::uint32_t kSelfRelative = 0x8000;
constexpr std::uint32_t kDaclPresent = 0x0004;
constexpr std::uint32_t kSaclPresent = 0x0010;
// An ACL header holds its size at 2 and its entry count at 4. An entry header holds type, flags
// and size at 2; an allowed or denied entry then has its mask at 4 and its SID at 8.
constexpr std::size_t kAclHeader = 8;
constexpr std::size_t kAceHeader = 4;
constexpr unsigned kMaxSubAuthorities = 15;

// A SID at [at, end): revision 1, its sub-authorities inside.
bool SidFits(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t end) {
    // A SID is a revision byte, a count byte, six authority bytes and four bytes per
    // sub-authority, so a count of 2 needs 16 bytes before end.
    if (at >= end || end - at < 8) return false;
    if (b[at] != 1 || b[at + 1] > kMaxSubAuthorities) return false;
    return end - at >= 8 + 4u * b[at + 1];
}

// An ACL at `at`: its declared size inside the buffer, every entry inside it.
bool AclFits(const std::vector<std::uint8_t>& b, std::size_t at) {
    // Testing at > b.size() first keeps b.size() - at from wrapping when an offset points past the
    // buffer.
    if (at > b.size() || b.size() - at < kAclHeader) return false;
    const std::uint8_t revision = b[at];
    if (revision != 2 && revision != 4) return false;
    const std::size_t size = U16(b, at + 2);
    const std::size_t count = U16(b, at + 4);
    if (size < kAclHeader || size > b.size() - at) return false;
    const std::size_t end = at + size;
    std::size_t ace = at + kAclHeader;
    for (std::size_t i = 0; i < count; ++i) {
        if (end - ace < kAceHeader) return false;
        const std::uint8_t type = b[ace];
        const std::size_t aceSize = U16(b, ace + 2);
        // No entry may end past the list's declared end, not merely the buffer's end.
        if (aceSize < kAceHeader || aceSize % 4 != 0 || aceSize > end - ace) return false;
        // Allowed, denied, audit and alarm entries: a mask, then the SID.
        if (type <= 3 && !SidFits(b, ace + 8, ace + aceSize)) return false;
        ace += aceSize;
    }
    return true;
}

// The SID at `at` (it fits) as text; an authority of more than 32 bits is
// written in hexadecimal.
std::string SidText(const std::vector<std::uint8_t>& b, std::size_t at) {
    // The six authority bytes are big-endian: 01 02 00 00 00 00 00 05 20 00 00 00 20 02 00 00
    // reads as S-1-5-32-544.
    std::uint64_t authority = 0;
    for (int i = 0; i < 6; ++i) authority = authority << 8 | b[at + 2 + i];
    std::string text = "S-" + std::to_string(b[at]) + "-";
    if (authority >> 32) {
        static const char kDigits[] = "0123456789ABCDEF";
        std::string hex;
        for (std::uint64_t v = authority; v != 0; v >>= 4) hex.insert(hex.begin(), kDigits[v & 15]);
        text += "0x" + hex;
    } else {
        text += std::to_string(authority);
    }
    for (unsigned i = 0; i < b[at + 1]; ++i) text.append("-").append(std::to_string(U32(b, at + 8 + 4 * i)));
    return text;
}

}  // namespace

bool ReadDiscretionaryList(const std::vector<std::uint8_t>& sd, std::vector<AccessEntry>* entries) {
    entries->clear();
    if (!IsValidSelfRelativeDescriptor(sd)) return false;
    // An offset of 0 with the present flag set is a null list, and it counts as no list.
    const std::uint32_t dacl = U32(sd, 16);
    if (!(U16(sd, 2) & kDaclPresent) || dacl == 0) return false;
    const std::size_t count = U16(sd, dacl + 4);
    std::size_t ace = dacl + kAclHeader;
    for (std::size_t i = 0; i < count; ++i) {
        AccessEntry e;
        e.type = sd[ace];
        e.flags = sd[ace + 1];
        const std::size_t aceSize = U16(sd, ace + 2);
        // An entry of exactly 4 bytes carries no mask, so the mask stays 0.
        if (aceSize >= kAceHeader + 4) e.mask = U32(sd, ace + 4);
        if (e.type <= 3) e.sid = SidText(sd, ace + 8);
        entries->push_back(std::move(e));
        ace += aceSize;
    }
    return true;
}

bool HexToBytes(std::string_view hex, std::vector<std::uint8_t>* bytes) {
    bytes->clear();
    if (hex.empty() || hex.size() % 2 != 0) return false;
    bytes->reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigit(hex[i]);
        const int lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes->push_back(static_cast<std::uint8_t>(hi << 4 | lo));
    }
    return true;
}

std::string BytesToHex(const std::vector<std::uint8_t>& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        hex.push_back(kDigits[b >> 4]);
        hex.push_back(kDigits[b & 15]);
    }
    return hex;
}

bool IsValidSelfRelativeDescriptor(const std::vector<std::uint8_t>& sd) {
    if (sd.size() < kHeaderSize || sd[0] != 1) return false;
    const std::uint32_t control = U16(sd, 2);
    if ((control & kSelfRelative) == 0) return false;
    const std::uint32_t owner = U32(sd, 4), group = U32(sd, 8), sacl = U32(sd, 12), dacl = U32(sd, 16);
    // Nothing may overlap the header.
    for (std::uint32_t off : {owner, group, sacl, dacl})
        if (off != 0 && off < kHeaderSize) return false;
    if (owner != 0 && !SidFits(sd, owner, sd.size())) return false;
    if (group != 0 && !SidFits(sd, group, sd.size())) return false;
    if ((control & kSaclPresent) && sacl != 0 && !AclFits(sd, sacl)) return false;
    if ((control & kDaclPresent) && dacl != 0 && !AclFits(sd, dacl)) return false;
    // A list that is not flagged present must not be pointed at.
    if (!(control & kSaclPresent) && sacl != 0) return false;
    if (!(control & kDaclPresent) && dacl != 0) return false;
    return true;
}

}  // namespace hvadmin
