#include "RouteIndex.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>

#include "BaseAddrEnt.h"

namespace {
// Bumped by every change to any index: a remembered answer from before a
// change is never used after it.
std::atomic<unsigned long> indexChanges{1};

void Changed() { indexChanges.fetch_add(1, std::memory_order_relaxed); }

// The calling thread's last exact lookup. Hosts longer than the buffer are
// not remembered.
struct LastExact {
    const RouteIndex* index;
    unsigned long changes;  // 0: nothing remembered
    long pid;
    long tid;
    const RouteIndex::Rows* rows;
    std::size_t hostLen;
    char host[48];
};
constinit thread_local LastExact lastExact __attribute__((tls_model("initial-exec"))) = {};
}  // namespace

// A new index, or one at the address of an index gone, must not be taken
// for the one a remembered answer came from.
RouteIndex::RouteIndex() { Changed(); }
RouteIndex::~RouteIndex() { Changed(); }

RouteIndex::HostKey RouteIndex::KeyOf(std::string_view host) noexcept {
    return {host, std::hash<std::string_view>()(host)};
}

RouteIndex::KeyView RouteIndex::ViewOf(const bStr& host, long pid, long tid) noexcept {
    const HostKey key = KeyOf(std::string_view(host.StrVal(), static_cast<std::size_t>(host.StrLen())));
    return {key.text, key.hash, pid, tid};
}

RouteIndex::KeyView RouteIndex::View(const Key& k) noexcept {
    return {std::string_view(k.host.StrVal(), static_cast<std::size_t>(k.host.StrLen())), k.hostHash, k.pid, k.tid};
}

std::size_t RouteIndex::Hash::operator()(const KeyView& k) const noexcept {
    std::size_t h = k.hostHash;
    h ^= std::hash<long>()(k.pid) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= std::hash<long>()(k.tid) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

RouteIndex::Rows& RouteIndex::ListOf(Map& map, const bStr& host, long pid, long tid) {
    const KeyView key = ViewOf(host, pid, tid);
    auto it = map.find(key);
    if (it == map.end()) it = map.emplace(Key{host, key.hostHash, pid, tid}, Rows()).first;
    return it->second;
}

void RouteIndex::AddTo(Map& map, const bStr& host, long pid, long tid, BaseAddrEnt* row) {
    Rows& rows = ListOf(map, host, pid, tid);
    // After every row of the same or a higher priority, as in the table (the
    // list is ordered as the table is: highest priority first).
    const int priority = row->GetComPriority();
    auto pos = std::partition_point(rows.begin(), rows.end(),
                                    [priority](const BaseAddrEnt* r) { return r->GetComPriority() >= priority; });
    rows.insert(pos, row);
}

void RouteIndex::RemoveFrom(Map& map, const bStr& host, long pid, long tid, BaseAddrEnt* row) {
    auto it = map.find(ViewOf(host, pid, tid));
    if (it == map.end()) return;
    Rows& rows = it->second;
    // A row stands once in each list.
    const auto pos = std::find(rows.begin(), rows.end(), row);
    if (pos != rows.end()) rows.erase(pos);
    if (rows.empty()) map.erase(it);
}

const RouteIndex::Rows* RouteIndex::Find(const Map& map, const KeyView& key) {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

void RouteIndex::Add(BaseAddrEnt* row) {
    Changed();
    const bStr host = row->GetHost();
    AddTo(exact, host, row->GetPid(), row->GetTid(), row);
    AddTo(hostPid, host, row->GetPid(), -1, row);
    AddTo(hostOnly, host, -1, -1, row);
}

void RouteIndex::Remove(BaseAddrEnt* row) {
    Changed();
    const bStr host = row->GetHost();
    RemoveFrom(exact, host, row->GetPid(), row->GetTid(), row);
    RemoveFrom(hostPid, host, row->GetPid(), -1, row);
    RemoveFrom(hostOnly, host, -1, -1, row);
}

void RouteIndex::Rebuild(BaseAddrEnt* const* rows, int cnt) {
    Changed();
    exact.clear();
    hostPid.clear();
    hostOnly.clear();
    // In table order: appending keeps each list in that order.
    for (int i = 0; i < cnt; ++i) {
        BaseAddrEnt* row = rows[i];
        if (row == nullptr) continue;
        const bStr host = row->GetHost();
        ListOf(exact, host, row->GetPid(), row->GetTid()).push_back(row);
        ListOf(hostPid, host, row->GetPid(), -1).push_back(row);
        ListOf(hostOnly, host, -1, -1).push_back(row);
    }
}

const RouteIndex::Rows* RouteIndex::Exact(const HostKey& host, long pid, long tid) const {
    const std::string_view text = host.text;
    const unsigned long changes = indexChanges.load(std::memory_order_relaxed);
    LastExact& last = lastExact;
    if (last.changes == changes && last.index == this && last.pid == pid && last.tid == tid &&
        last.hostLen == text.size() && (text.empty() || std::memcmp(last.host, text.data(), text.size()) == 0))
        return last.rows;
    const Rows* rows = Find(exact, {text, host.hash, pid, tid});
    if (text.size() <= sizeof last.host) {
        last.index = this;
        last.changes = changes;
        last.pid = pid;
        last.tid = tid;
        last.rows = rows;
        last.hostLen = text.size();
        if (!text.empty()) std::memcpy(last.host, text.data(), text.size());
    }
    return rows;
}

const RouteIndex::Rows* RouteIndex::HostPid(const HostKey& host, long pid) const {
    return Find(hostPid, {host.text, host.hash, pid, -1});
}

const RouteIndex::Rows* RouteIndex::Host(const HostKey& host) const { return Find(hostOnly, {host.text, host.hash, -1, -1}); }
