#include "SockRefusalReports.h"

void SockRefusalReports::Report(std::uint32_t addr, const std::string& line, PeerFaultReports::Sink sink) {
    ++total;
    Row* oldest = &rows[0];
    for (Row& row : rows) {
        if (row.count != 0 && row.addr == addr) {
            ++row.count;
            row.lastSeen = total;
            repeats.Report(line + " (" + std::to_string(row.count) + " from this address)", sink);
            return;
        }
        if (row.count == 0 ? oldest->count != 0 : oldest->count != 0 && row.lastSeen < oldest->lastSeen) oldest = &row;
    }
    *oldest = Row{addr, 1, total};
    // An address that lost its row is no newcomer: its line goes by the
    // rule of repeats, and the newcomers' count stays a count of addresses.
    if (seen.count(addr) != 0) {
        repeats.Report(line + " (again after a while)", sink);
        return;
    }
    if (seen.size() < Remembered) seen.insert(addr);
    newcomers.Report(line, sink);
}

std::uint64_t SockRefusalReports::CountOf(std::uint32_t addr) const {
    for (const Row& row : rows)
        if (row.count != 0 && row.addr == addr) return row.count;
    return 0;
}

std::uint64_t SockRefusalReports::Total() const { return total; }
