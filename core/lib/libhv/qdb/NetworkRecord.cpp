#include "NetworkRecord.h"

#include <cctype>
#include <climits>
#include <vector>

#include "platform/SplitFields.h"
#include "platform/WholeNumber.h"

namespace {

constexpr int kSettings = 8;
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

template <typename T>
bool Whole(std::string_view text, T hi, T* out) {
    return portlib::platform::ParseWholeNumber<T>(text, 0, hi, out);
}

}  // namespace

bool PathTypeKnown(nettype type) { return type == 'l' || type == 'y' || type == 's' || type == 'f'; }

bool PathBaudKept(nettype type) { return type == 'y' || type == 'f'; }

std::string PathSettingsFault(nettype type, int baud, int hbInterval, int hbMaxMiss) {
    if (!PathTypeKnown(type)) {
        std::string shown = std::isgraph(static_cast<int>(type)) ? std::string(1, static_cast<char>(type))
                                                                  : "byte " + std::to_string(static_cast<int>(type));
        return "path type " + Quoted(shown) + " is none of l (TLI), y (TTY), s (SCSI) and f (FDP)";
    }
    if (PathBaudKept(type)) {
        bool known = false;
        for (int b : kPathBauds) known = known || b == baud;
        if (!known) {
            std::string list;
            for (int b : kPathBauds) list += (list.empty() ? "" : ", ") + std::to_string(b);
            return "baud rate " + std::to_string(baud) + " is none of " + list + " (0: 9600)";
        }
    }
    if (hbInterval < 1 || hbInterval > kPathHeartbeatMax)
        return "heartbeat interval " + std::to_string(hbInterval) + " is not from 1 to " +
               std::to_string(kPathHeartbeatMax);
    if (hbMaxMiss < 1 || hbMaxMiss > kPathHeartbeatMax)
        return "heartbeat miss count " + std::to_string(hbMaxMiss) + " is not from 1 to " +
               std::to_string(kPathHeartbeatMax);
    return "";
}

std::string ReadPathRecord(std::string_view line, bool ended, PathRecord* out) {
    const std::vector<std::string_view> f = portlib::platform::SplitFields(line, '\x01');
    const int n = static_cast<int>(f.size());
    if (n < 3 || f[0].empty() || f[1].empty() || f[2].empty() || f[2] == "0")
        return "path record without system, device and type";
    const std::string head = "path record to " + std::string(f[0]) + " over " + std::string(f[1]);
    // Field 8 is known whole only when something follows it.
    if (n < kSettings || (n == kSettings && !ended))
        return head + " cut short in field " + std::to_string(n) + " of " + std::to_string(kFields);
    if (f[2].size() != 1 || !std::isgraph(static_cast<unsigned char>(f[2][0])))
        return head + ": field 3 (type) " + Quoted(f[2]) + " is not one letter";
    const nettype type = static_cast<unsigned char>(f[2][0]);
    // The load sets the state itself, and keeps no baud for a path that runs
    // without one: neither is a reason to refuse the path.
    const bool baudKept = PathBaudKept(type);
    const struct {
        int* value;
        const char* name;
        bool needed;
    } settings[] = {{&out->ttybaud, "baud", baudKept},
                    {&out->netstat, "state", false},
                    {&out->priority, "priority", true},
                    {&out->hbInterval, "heartbeat interval", true},
                    {&out->hbMaxMiss, "heartbeat miss count", true}};
    for (int i = 0; i < 5; ++i) {
        if (Whole(f[3 + i], INT_MAX, settings[i].value)) continue;
        *settings[i].value = 0;
        if (!settings[i].needed) continue;
        return head + ": field " + std::to_string(4 + i) + " (" + settings[i].name + ") " + Quoted(f[3 + i]) +
               " is not a whole number from 0";
    }
    if (!baudKept) out->ttybaud = 0;
    out->netstat = out->netstat != 0 ? 1 : 0;
    if (const std::string fault = PathSettingsFault(type, out->ttybaud, out->hbInterval, out->hbMaxMiss);
        !fault.empty())
        return head + ": " + fault;
    out->system = f[0];
    out->device = f[1];
    out->type = type;
    std::string unread;
    for (int i = 0; i < MXRSTAT_COUNT; ++i) {
        const int at = kSettings + i;
        const bool trusted = at < n && (ended || at != n - 1);
        out->statistics[i] = 0;
        if (trusted && Whole<std::uint32_t>(f[at], UINT32_MAX, &out->statistics[i])) continue;
        out->statistics[i] = 0;
        unread += (unread.empty() ? "" : ",") + std::to_string(at + 1);
    }
    if (!unread.empty())
        out->statisticsDamage = "statistics fields " + unread + (ended ? " missing or unreadable" : " cut") +
                                ": those counters start at 0";
    else if (n > kFields)
        out->statisticsDamage = std::to_string(n - kFields) + " fields past the statistics ignored";
    return "";
}
