// The reports of connections the socket agent refuses (from an address
// without a path, or naming the wrong system), by source address. Any host
// that reaches a port can connect as often as it likes, so neither the log
// nor this table may grow with its connects:
// - an address's first refusal is written whole, so each stranger is named;
//   past Slots addresses, addresses never refused before are written by the
//   doubling rule of PeerFaultReports too, their count line counting
//   addresses (up to Remembered of them are told apart; past that every
//   address not among them counts as new);
// - its later refusals are counted in its row, and all of them together are
//   written by that rule (the first few, then the count each time it
//   doubles), each line with the count of its own address.
// The table has Slots rows; a new address takes the row of the one seen
// longest ago, which is forgotten.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>

#include "PeerFaultReports.h"

class SockRefusalReports {
public:
    static constexpr std::size_t Slots = 64;
    static constexpr std::size_t Remembered = 16384;

    // Counts one refused connection from addr (IPv4, network byte order);
    // writes line, or the counts with it, through sink when due.
    void Report(std::uint32_t addr, const std::string& line, PeerFaultReports::Sink sink);
    // Refusals of addr while it has had a row (0: none now).
    std::uint64_t CountOf(std::uint32_t addr) const;
    // Every refusal reported here.
    std::uint64_t Total() const;

private:
    struct Row {
        std::uint32_t addr = 0;
        std::uint64_t count = 0;  // 0: the row is free
        std::uint64_t lastSeen = 0;
    };
    std::array<Row, Slots> rows{};
    std::uint64_t total = 0;
    std::unordered_set<std::uint32_t> seen;  // every address refused (up to Remembered)
    PeerFaultReports newcomers{Slots, "addresses refused"};
    PeerFaultReports repeats{PeerFaultReports::Whole, "repeated refusals"};
};
