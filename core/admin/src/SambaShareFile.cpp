/*
 * Turns stored share records into a Samba configuration fragment and checks that smb.conf includes
 * it. Refusal checks the name, path and remark in that order. Format skips refused shares,
 * counting them, and renders every other one through Section, which maps its descriptor with
 * MapShareAccess. Write replaces the file at Path() as a whole. ServedToNobody tells why a share
 * would not be served, and IncludePlacement why a given smb.conf text would not serve the file.
 */
#include "SambaShareFile.h"

#include "SambaAccess.h"
#include "ShareName.h"
#include "platform/AtomicFileWrite.h"
#include "platform/SystemDir.h"

#include <cstdint>
#include <cstring>

namespace hvadmin {

namespace pf = portlib::platform;

namespace {

constexpr std::uint32_t kUnlimitedUses = 0xFFFFFFFFu;
// A maxUses above this, other than kUnlimitedUses, writes no max connections line at all.
constexpr std::uint32_t kMaxConnections = 0x7FFFFFFFu;  // Samba's is an int

constexpr const char* kBadNameCharacters = "[]\"/\\:|<>+=;,*?%";

// Section names with a meaning of their own in smb.conf.
constexpr const char* kReservedNames[] = {"global", "homes", "printers", "ipc$"};

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

std::string Holds(char c) { return std::string("holds '") + c + "'"; }

// '%' starts a substitution wherever Samba reads a value; a control byte
// (a line end above all) would end the line.
bool RefuseName(const std::string& name, std::string* reason) {
    // The order of checks decides the reason given: an empty name first, then the first bad byte,
    // then a reserved name.
    if (name.empty()) {
        *reason = "is empty";
        return true;
    }
    for (unsigned char c : name) {
        if (IsControl(c) || c == ' ') {
            *reason = "holds a control character or a blank";
            return true;
        }
        // The characters share names may not hold; a bracket ends the section's name.
        if (std::strchr(kBadNameCharacters, c) != nullptr) {
            *reason = Holds(static_cast<char>(c));
            return true;
        }
    }
    for (const char* reserved : kReservedNames)
        if (SameShareName(name, reserved)) {
            *reason = "is a name the file server keeps for itself";
            return true;
        }
    return false;
}

bool RefusePath(const std::string& path, std::string* reason) {
    // Blanks and other characters are allowed in a path; only control bytes, '%' and a backslash
    // are refused.
    if (path.empty() || path[0] != '/') {
        *reason = "is not an absolute path";
        return true;
    }
    for (unsigned char c : path) {
        if (IsControl(c)) {
            *reason = "holds a control character";
            return true;
        }
        if (c == '%' || c == '\\') {
            *reason = Holds(static_cast<char>(c));
            return true;
        }
    }
    return false;
}

// The remark as one line: its line ends and tabs become blanks, a run of
// blanks one blank, and the blanks at either end go (as Samba reads it).
std::string OneLine(const std::string& remark) {
    std::string line;
    for (char c : remark) {
        // For example, two blanks, 'a', two tabs, 'b', a blank and a line end give "a b".
        if (c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f') c = ' ';
        if (c == ' ' && (line.empty() || line.back() == ' ')) continue;
        line.push_back(c);
    }
    if (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

bool RefuseRemark(const std::string& remark, std::string* reason) {
    // The check runs on the line as it will be written, so tabs and line ends pass because OneLine
    // turns them into blanks; other control bytes do not pass.
    const std::string line = OneLine(remark);
    for (unsigned char c : line) {
        if (IsControl(c)) {
            *reason = "holds a control character";
            return true;
        }
        if (c == '%') {
            *reason = Holds('%');
            return true;
        }
    }
    // A backslash at the end of a line joins the next line to it.
    if (!line.empty() && line.back() == '\\') {
        *reason = "ends with '\\'";
        return true;
    }
    return false;
}

std::string Joined(const std::vector<std::string>& items, const char* separator) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : separator) + item;
    return text;
}

std::string Section(const ShareRecord& share) {
    // Each section starts with a blank line, and its options are indented by a tab.
    std::string text = "\n[" + share.name + "]\n\tpath = " + share.path + "\n";
    const std::string comment = OneLine(share.remark);
    if (!comment.empty()) text += "\tcomment = " + comment + "\n";
    // maxUses 0 keeps the share listed but unavailable; kUnlimitedUses writes no limit.
    if (share.maxUses == 0)
        text += "\t# maximum uses 0: nobody may connect\n\tavailable = no\n";
    else if (share.maxUses != kUnlimitedUses && share.maxUses <= kMaxConnections)
        text += "\tmax connections = " + std::to_string(share.maxUses) + "\n";
    const SambaAccess access = MapShareAccess(share.descriptor);
    // When the access list serves nobody, no access options are written: only the reason,
    // available = no and the type comment.
    if (!access.nobody.empty()) {
        // Never wider than the list: the share stays, unavailable.
        return text + "\t# " + access.nobody + ": nobody may connect\n\tavailable = no\n\t# share type " +
               std::to_string(share.type) + ", permissions " + std::to_string(share.permissions) + "\n";
    }
    if (!access.validUsers.empty()) text += "\tvalid users = " + Joined(access.validUsers, " ") + "\n";
    if (!access.invalidUsers.empty()) text += "\tinvalid users = " + Joined(access.invalidUsers, " ") + "\n";
    // read only is always written, so the mapping decides it rather than any default.
    text += std::string("\tread only = ") + (access.readOnly ? "yes" : "no") + "\n";
    if (!access.writeList.empty()) text += "\twrite list = " + Joined(access.writeList, " ") + "\n";
    if (!access.readList.empty()) text += "\tread list = " + Joined(access.readList, " ") + "\n";
    text += "\t# share type " + std::to_string(share.type) + ", permissions " + std::to_string(share.permissions) +
            "\n";
    if (!access.unmapped.empty()) text += "\t# access not mapped: " + Joined(access.unmapped, "; ") + "\n";
    return text;
}

}  // namespace

std::string SambaShareFile::Path() { return pf::SystemPath(pf::SysArea::Root) + "/smb-shares.conf"; }

// Returns the first field refused, in the order name, path, remark; *reason is set only when a
// field is refused.
SambaShareFile::Field SambaShareFile::Refusal(const ShareRecord& share, std::string* reason) {
    if (RefuseName(share.name, reason)) return Field::Name;
    if (RefusePath(share.path, reason)) return Field::Path;
    if (RefuseRemark(share.remark, reason)) return Field::Remark;
    return Field::None;
}

std::string SambaShareFile::ServedToNobody(const ShareRecord& share) {
    std::string reason;
    switch (Refusal(share, &reason)) {
        case Field::None: break;
        case Field::Name: return "it is left out of the file server's shares: its name " + reason;
        case Field::Path: return "it is left out of the file server's shares: its path " + reason;
        case Field::Remark: return "it is left out of the file server's shares: its remark " + reason;
    }
    // Empty when the share would be served: refusal is checked first, then maxUses 0, then the
    // access list's own reason, which is empty when someone is served.
    if (share.maxUses == 0) return "its maximum uses are 0";
    return MapShareAccess(share.descriptor).nobody;
}

std::string SambaShareFile::Format(const std::vector<ShareRecord>& shares) {
    std::string text =
        "# The shares of this system, written by sharepublish from its share store.\n"
        "# Replaced as a whole on every change: edit the shares, not this file.\n";
    std::size_t left = 0;
    for (const ShareRecord& share : shares) {
        std::string reason;
        // A refused share is dropped and counted, so one bad record does not keep the others out.
        if (Refusal(share, &reason) != Field::None) {
            ++left;
            continue;
        }
        text += Section(share);
    }
    if (left > 0) text += "\n# " + std::to_string(left) + " stored share(s) left out: the file cannot carry them\n";
    return text;
}

std::string SambaShareFile::IncludePlacement(const std::string& config) {
    // Settings as Samba reads them: a line ending with '\\' goes on in the
    // next; blank lines and those starting with '#' or ';' are no settings.
    std::vector<std::string> settings;
    std::string line;
    std::size_t at = 0;
    // Splits on line ends, drops a trailing carriage return and joins a line ending in a backslash
    // with the next, removing the backslash: the lines 'a = x' plus backslash and 'y' give the
    // setting 'a = xy'.
    while (at < config.size()) {
        std::size_t end = config.find('\n', at);
        if (end == std::string::npos) end = config.size();
        std::string part = config.substr(at, end - at);
        at = end + 1;
        if (!part.empty() && part.back() == '\r') part.pop_back();
        const bool goesOn = !part.empty() && part.back() == '\\';
        if (goesOn) part.pop_back();
        line += part;
        // A continuation on the text's last line ends the setting instead of waiting for more.
        if (goesOn && at < config.size()) continue;
        const std::size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line[first] != '#' && line[first] != ';') settings.push_back(line);
        line.clear();
    }
    // The key is compared with its blanks removed and ASCII letters lowered, so "In Clude"
    // matches; the value only has blanks and tabs trimmed at both ends and must equal Path()
    // exactly.
    const auto isOurInclude = [](const std::string& setting) {
        const std::size_t eq = setting.find('=');
        if (eq == std::string::npos) return false;
        std::string key;
        for (char c : setting.substr(0, eq))
            if (c != ' ' && c != '\t') key.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
        std::string value = setting.substr(eq + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        value.erase(value.find_last_not_of(" \t") + 1);
        return key == "include" && value == Path();
    };
    // Empty means served: the include is the last setting, so no later setting falls into the last
    // share section it holds.
    if (!settings.empty() && isOurInclude(settings.back())) return {};
    for (const std::string& setting : settings)
        if (isOurInclude(setting))
            return "its line \"include = " + Path() +
                   "\" is not the last: the settings after it belong to the last share it holds";
    return "it has no line \"include = " + Path() + "\": the shares are not served";
}

int SambaShareFile::Write(const std::vector<ShareRecord>& shares) {
    // The whole file is replaced by one atomic write with mode 0660, every record rendered again.
    return pf::WriteFileAtomically(Path(), Format(shares), 0660);
}

}  // namespace hvadmin
