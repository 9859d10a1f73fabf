/*
 * Reads one line of the path table into a PathRecord and judges it. ReadPathRecord splits the line
 * into fields, checks the system, device and type, and hands fields 4 to 8 to ReadPathSettings.
 * ReadPathSettings reads those fields and passes the values to PathSettingsFault. A fault in the
 * settings refuses the whole record, with a message that names the field. Counters that cannot be
 * read are set to 0 and noted in statisticsDamage.
 */
#include "NetworkRecord.h"

#include <cctype>
#include <climits>
#include <vector>

#include "platform/SplitFields.h"
#include "platform/WholeNumber.h"

namespace {

constexpr int kSettings = 8;
// The settings come first, then one field per counter.
constexpr int kFields = kSettings + MXRSTAT_COUNT;

// The rates a serial path may run at: those the hardware console offers and
// the serial agent sets, 0 standing for 9600.
constexpr int kPathBauds[] = {0, 300, 600, 1200, 1800, 2400, 4800, 7200, 9600, 14400, 19200, 38400};

std::string Quoted(std::string_view text) {
    std::string quoted(1, '"');
    quoted.append(text);
    quoted += '"';
    return quoted;
}

// Reads text as a whole number, passing 0 and hi as the bounds; false when the text is not one.
template <typename T>
bool Whole(std::string_view text, T hi, T* out) {
    return portlib::platform::ParseWholeNumber<T>(text, 0, hi, out);
}

}  // namespace

bool PathTypeKnown(nettype type) { return type == 'l' || type == 'y' || type == 's' || type == 'f'; }

bool PathBaudKept(nettype type) { return type == 'y' || type == 'f'; }

std::string PathSettingsFault(nettype type, int baud, int hbInterval, int hbMaxMiss) {
    if (!PathTypeKnown(type)) {
        // A type is an int: only a printable byte is shown as a letter.
        const bool letter = type > ' ' && type < 0x7F;
        // A type of 7 is shown as "value 7", and 'x' as "x". A space does not count as a letter.
        std::string shown = letter ? std::string(1, static_cast<char>(type)) : "value " + std::to_string(type);
        return "path type " + Quoted(shown) + " is none of l (TLI), y (TTY), s (SCSI) and f (FDP)";
    }
    if (PathBaudKept(type)) {
        bool known = false;
        // A plain scan of the list: 9600 is found, but 9601 is not.
        for (int b : kPathBauds) known = known || b == baud;
        if (!known) {
            std::string list;
            // Joins the rates as "0, 300, 600, …" for the message.
            for (int b : kPathBauds) list += (list.empty() ? "" : ", ") + std::to_string(b);
            return "baud rate must be between B0 and B38400: " + std::to_string(baud) + " is none of " + list +
                   " (0: 9600)";
        }
    }
    // 0 leaves the value to the agent's own default.
    if (hbInterval < 0 || hbInterval > kPathHeartbeatMax)
        return "heartbeat interval " + std::to_string(hbInterval) + " is not from 0 (the agent's default) to " +
               std::to_string(kPathHeartbeatMax);
    if (hbMaxMiss < 0 || hbMaxMiss > kPathHeartbeatMax)
        return "heartbeat miss count " + std::to_string(hbMaxMiss) + " is not from 0 (the agent's default) to " +
               std::to_string(kPathHeartbeatMax);
    return "";
}

std::string ReadPathSettings(nettype type, const PathSettingsText& text, PathRecord* out) {
    // The load sets the state itself, and keeps no baud for a path that runs
    // without one: neither is a reason to refuse the path.
    const bool baudKept = PathBaudKept(type);
    // The fields in file order (4 to 8), so entry i is field 4+i in the message.
    const struct {
        std::string_view text;
        int* value;
        const char* name;
        bool needed;
    } settings[] = {{text.baud, &out->ttybaud, "baud", baudKept},
                    {text.state, &out->netstat, "state", false},
                    {text.priority, &out->priority, "priority", true},
                    {text.interval, &out->hbInterval, "heartbeat interval", true},
                    {text.misses, &out->hbMaxMiss, "heartbeat miss count", true}};
    for (int i = 0; i < 5; ++i) {
        // For example, a baud of "abc" on an 'l' path is set to 0 and the loop goes on. On a 'y'
        // path it refuses with "field 4 (baud) "abc" …".
        if (Whole(settings[i].text, INT_MAX, settings[i].value)) continue;
        *settings[i].value = 0;
        if (!settings[i].needed) continue;
        return "field " + std::to_string(4 + i) + " (" + settings[i].name + ") " + Quoted(settings[i].text) +
               " is not a whole number from 0";
    }
    // Other types store a baud of 0, so the check below never looks at it.
    if (!baudKept) out->ttybaud = 0;
    // Any nonzero state becomes 1; for example, 5 becomes 1.
    out->netstat = out->netstat != 0 ? 1 : 0;
    out->type = type;
    // out is filled in even when this returns a fault.
    return PathSettingsFault(type, out->ttybaud, out->hbInterval, out->hbMaxMiss);
}

std::string ReadPathRecord(std::string_view line, bool ended, PathRecord* out) {
    const std::vector<std::string_view> f = portlib::platform::SplitFields(line, '\x01');
    const int n = static_cast<int>(f.size());
    // A type of "0" counts as missing.
    if (n < 3 || f[0].empty() || f[1].empty() || f[2].empty() || f[2] == "0")
        return "path record without system, device and type";
    const std::string head = "path record to " + std::string(f[0]) + " over " + std::string(f[1]);
    // Field 8 is known whole only when something follows it.
    if (n < kSettings || (n == kSettings && !ended))
        return head + " cut short in field " + std::to_string(n) + " of " + std::to_string(kFields);
    // The type must be a single printable character other than a space.
    if (f[2].size() != 1 || !std::isgraph(static_cast<unsigned char>(f[2][0])))
        return head + ": field 3 (type) " + Quoted(f[2]) + " is not one letter";
    const nettype type = static_cast<unsigned char>(f[2][0]);
    if (const std::string fault = ReadPathSettings(type, {f[3], f[4], f[5], f[6], f[7]}, out); !fault.empty())
        return head + ": " + fault;
    // System and device are set only once the settings pass.
    out->system = f[0];
    out->device = f[1];
    std::string unread;
    for (int i = 0; i < MXRSTAT_COUNT; ++i) {
        const int at = kSettings + i;
        // A counter is read only if its field exists and is not the last field of a line with no
        // line end. For example, 12 fields with no line end: the counters at 8 to 10 are read, and
        // the one at 11 is not.
        const bool trusted = at < n && (ended || at != n - 1);
        out->statistics[i] = 0;
        if (trusted && Whole<std::uint32_t>(f[at], UINT32_MAX, &out->statistics[i])) continue;
        out->statistics[i] = 0;
        // Field numbers are 1-based, as in the file.
        unread += (unread.empty() ? "" : ",") + std::to_string(at + 1);
    }
    // Extra fields past the last counter are noted only when every counter was read.
    if (!unread.empty())
        out->statisticsDamage = "statistics fields " + unread + (ended ? " missing or unreadable" : " cut") +
                                ": those counters start at 0";
    else if (n > kFields)
        out->statisticsDamage = std::to_string(n - kFields) + " fields past the statistics ignored";
    return "";
}
