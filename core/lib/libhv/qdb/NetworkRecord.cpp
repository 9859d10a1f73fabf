#include "NetworkRecord.h"

#include <cctype>
#include <climits>
#include <vector>

#include "platform/SplitFields.h"
#include "platform/WholeNumber.h"

namespace {

constexpr int kSettings = 8;
constexpr int kFields = kSettings + MXRSTAT_COUNT;

// Decimal digits alone (a sign or a blank is no digit) within 0..hi.
template <typename T>
bool Digits(std::string_view text, T hi, T* out) {
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    return portlib::platform::ParseWholeNumber<T>(text, 0, hi, out);
}

std::string Quoted(std::string_view text) {
    std::string quoted(1, '"');
    quoted.append(text);
    quoted += '"';
    return quoted;
}

}  // namespace

bool ReadPathNumber(std::string_view text, int hi, int* out) { return Digits(text, hi, out); }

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
    const struct {
        int* value;
        int hi;
        const char* name;
    } settings[] = {{&out->ttybaud, 38400, "baud"},        {&out->netstat, 1, "state"},
                    {&out->priority, INT_MAX, "priority"}, {&out->hbInterval, INT_MAX, "heartbeat interval"},
                    {&out->hbMaxMiss, INT_MAX, "heartbeat miss count"}};
    for (int i = 0; i < 5; ++i)
        if (!ReadPathNumber(f[3 + i], settings[i].hi, settings[i].value))
            return head + ": field " + std::to_string(4 + i) + " (" + settings[i].name + ") " + Quoted(f[3 + i]) +
                   " is not a number from 0 to " + std::to_string(settings[i].hi);
    out->system = f[0];
    out->device = f[1];
    out->type = static_cast<unsigned char>(f[2][0]);
    std::string unread;
    for (int i = 0; i < MXRSTAT_COUNT; ++i) {
        const int at = kSettings + i;
        const bool trusted = at < n && (ended || at != n - 1);
        out->statistics[i] = 0;
        if (trusted && Digits<std::uint32_t>(f[at], UINT32_MAX, &out->statistics[i])) continue;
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
