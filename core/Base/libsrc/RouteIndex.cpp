#include "RouteIndex.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "BaseAddrEnt.h"

namespace {

// Into a list in table order: after every row of the same or a higher
// priority (the list is ordered as the table is: highest priority first).
void AddInOrder(RouteIndex::Rows& rows, BaseAddrEnt* row) {
    const int priority = row->GetComPriority();
    auto pos = std::partition_point(rows.begin(), rows.end(),
                                    [priority](const BaseAddrEnt* r) { return r->GetComPriority() >= priority; });
    rows.insert(pos, row);
}

// Out of a list (a row stands once in each); true when the list is empty.
bool RemoveFrom(RouteIndex::Rows& rows, BaseAddrEnt* row) {
    const auto pos = std::find(rows.begin(), rows.end(), row);
    if (pos != rows.end()) rows.erase(pos);
    return rows.empty();
}

template <class Map, class K>
void RemoveFromList(Map& map, const K& key, BaseAddrEnt* row) {
    const auto it = map.find(key);
    if (it != map.end() && RemoveFrom(it->second, row)) map.erase(it);
}

template <class Map, class K>
const RouteIndex::Rows* ListIn(const Map& map, const K& key) {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

}  // namespace

RouteIndex::RouteIndex() = default;
RouteIndex::~RouteIndex() = default;

RouteIndex::HostKey RouteIndex::KeyOf(std::string_view host) noexcept {
    // FNV-1a: host names are short, and the library's hash of a few bytes
    // costs more than the table's search (and, unseeded, resists chosen
    // collisions no better).
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const char ch : host) {
        h ^= static_cast<unsigned char>(ch);
        h *= 0x100000001b3ULL;
    }
    return {host, static_cast<std::size_t>(h)};
}

std::size_t RouteIndex::HostRows::PairHash::operator()(const std::pair<long, long>& k) const noexcept {
    std::size_t h = std::hash<long>()(k.first);
    h ^= std::hash<long>()(k.second) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

const RouteIndex::Rows* RouteIndex::HostRows::Exact(long pid, long tid) const { return ListIn(exact, std::make_pair(pid, tid)); }

const RouteIndex::Rows* RouteIndex::HostRows::Pid(long pid) const { return ListIn(byPid, pid); }

RouteIndex::HostRows& RouteIndex::RowsOf(const bStr& host) {
    const HostKey key = KeyOf(host.View());
    auto it = hosts.find(key);
    if (it == hosts.end()) it = hosts.emplace(Key{host, key.hash}, HostRows()).first;
    return it->second;
}

void RouteIndex::Add(BaseAddrEnt* row) {
    HostRows& rows = RowsOf(row->GetHost());
    AddInOrder(rows.exact[{row->GetPid(), row->GetTid()}], row);
    AddInOrder(rows.byPid[row->GetPid()], row);
    AddInOrder(rows.all, row);
}

void RouteIndex::Remove(BaseAddrEnt* row) {
    const bStr host = row->GetHost();
    const auto it = hosts.find(KeyOf(host.View()));
    if (it == hosts.end()) return;
    HostRows& rows = it->second;
    RemoveFromList(rows.exact, std::make_pair(row->GetPid(), row->GetTid()), row);
    RemoveFromList(rows.byPid, row->GetPid(), row);
    if (RemoveFrom(rows.all, row)) hosts.erase(it);
}

void RouteIndex::Rebuild(BaseAddrEnt* const* rows, int cnt) {
    hosts.clear();
    // In table order: appending keeps each list in that order.
    for (int i = 0; i < cnt; ++i) {
        BaseAddrEnt* row = rows[i];
        if (row == nullptr) continue;
        HostRows& of = RowsOf(row->GetHost());
        of.exact[{row->GetPid(), row->GetTid()}].push_back(row);
        of.byPid[row->GetPid()].push_back(row);
        of.all.push_back(row);
    }
}

const RouteIndex::HostRows* RouteIndex::Host(const HostKey& host) const {
    const auto it = hosts.find(host);
    return it == hosts.end() ? nullptr : &it->second;
}
