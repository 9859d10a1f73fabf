// The route table's index: the rows of the table under each name a lookup
// asks for, each list in the table's own order (priority, then entry), so
// that a lookup finds its route without walking the table.
//
// Three names per row: (host, pid, tid), (host, pid) and host. The rows are
// kept by host first, so that a lookup searches by the host's text once and
// then by numbers alone. Built beside the table by BaseAddrEnt on the loop's
// thread; not a framework object.
#pragma once

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bStr.h"

class BaseAddrEnt;

class RouteIndex {
public:
    // The rows under one name, in table order.
    using Rows = std::vector<BaseAddrEnt*>;

    // A host as a lookup asks for it: its text (not copied; it need only
    // last the lookup) and the hash of the text, taken once.
    struct HostKey {
        std::string_view text;
        std::size_t hash;
    };
    static HostKey KeyOf(std::string_view host) noexcept;

    // The rows of one host under each name of it; a list is null when it
    // would be empty.
    class HostRows {
    public:
        const Rows* Exact(long pid, long tid) const;
        const Rows* Pid(long pid) const;
        const Rows* All() const { return all.empty() ? nullptr : &all; }

    private:
        friend class RouteIndex;
        struct PairHash {
            std::size_t operator()(const std::pair<long, long>& k) const noexcept;
        };
        std::unordered_map<std::pair<long, long>, Rows, PairHash> exact;
        std::unordered_map<long, Rows> byPid;
        Rows all;
    };

    RouteIndex();
    ~RouteIndex();
    RouteIndex(const RouteIndex&) = delete;
    RouteIndex& operator=(const RouteIndex&) = delete;

    // row has just taken its place in a table that is ordered by priority
    // (highest first, in order of entry among equals).
    void Add(BaseAddrEnt* row);
    // row is leaving the table.
    void Remove(BaseAddrEnt* row);
    // Everything from the table as it stands (rows[0..cnt), nulls skipped).
    void Rebuild(BaseAddrEnt* const* rows, int cnt);

    // The rows of a host, or null when the table has none.
    const HostRows* Host(const HostKey& host) const;

private:
    struct Key {
        bStr host;  // a counted copy: the row that added the host may go first
        std::size_t hash;
    };
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(const HostKey& k) const noexcept { return k.hash; }
        std::size_t operator()(const Key& k) const noexcept { return k.hash; }
    };
    struct Equal {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const noexcept {
            return TextOf(a) == TextOf(b);
        }
    };
    static std::string_view TextOf(const HostKey& k) noexcept { return k.text; }
    static std::string_view TextOf(const Key& k) noexcept { return k.host.View(); }
    HostRows& RowsOf(const bStr& host);

    std::unordered_map<Key, HostRows, Hash, Equal> hosts;
};
