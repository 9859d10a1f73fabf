#include "BaseAddrPeek.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "BaseAddr.h"
#include "DynamicAddr.h"
#include "FuncInfo.h"
#include "LogicalAddr.h"
#include "ReceiverLookupEpoch.h"
#include "RegisterClass.h"
#include "WireSpanReader.h"

namespace {

// The receivers the last few in-place reads on this thread found, by the
// address read; good while the receiver lookup epoch stands where it stood
// (a relay that only passes packets on sees the same few addresses again
// and again, and nothing that changes a lookup in between).
class RecentReceivers {
public:
    struct Key {
        int id;
        long pid;
        long tid;
        long extra;  // the name, or the row and its uniqueness number
        std::string_view host;
    };
    bool Find(const Key& k, BaseMsgRcvr** rcvr) {
        if (epoch != ReceiverLookupEpoch::Now()) {
            used = 0;
            return false;
        }
        for (int i = 0; i < used; ++i) {
            const Entry& e = entries[i];
            if (e.id == k.id && e.pid == k.pid && e.tid == k.tid && e.extra == k.extra &&
                std::string_view(e.host, e.hostLen) == k.host) {
                *rcvr = e.rcvr;
                return true;
            }
        }
        return false;
    }
    void Keep(const Key& k, BaseMsgRcvr* rcvr, std::uint64_t at) {
        if (k.host.size() > sizeof(Entry::host)) return;
        if (epoch != at) {
            epoch = at;
            used = 0;
        }
        Entry& e = entries[used < Kept ? used++ : next++ % Kept];
        e.id = k.id;
        e.pid = k.pid;
        e.tid = k.tid;
        e.extra = k.extra;
        e.hostLen = k.host.size();
        if (e.hostLen != 0) std::memcpy(e.host, k.host.data(), e.hostLen);
        e.rcvr = rcvr;
    }

private:
    static constexpr int Kept = 4;
    struct Entry {
        int id;
        long pid;
        long tid;
        long extra;
        std::size_t hostLen;
        char host[32];
        BaseMsgRcvr* rcvr;
    };
    std::uint64_t epoch = 0;
    int used = 0;
    unsigned next = 0;
    Entry entries[Kept] = {};
};

constinit thread_local RecentReceivers recent __attribute__((tls_model("initial-exec")));

}  // namespace

bool PeekAddrFieldReceiver(WireSpanReader& in, BaseMsgRcvr** rcvr) {
    if (FuncInfo::MayTrace()) return false;
    // The pointer form: the length word (0: a null), then the object, which
    // starts with its class code.
    long length = 0;
    std::uint32_t code = 0;
    if (!in.Int32(&length) || length == 0 || !in.Count(&code) || code > static_cast<std::uint32_t>(INT32_MAX))
        return false;
    const int id = static_cast<int>(code);
    if (id != BaseAddr::ClassCode && id != LogicalAddr::ClassCode && id != DynamicAddr::ClassCode) return false;
    // The class must be one the decoder would build where an address stands.
    bool decodable = false;
    if (RegisterClass::FindForDecoding(id, BaseAddr::ClassCode, MxrDecodePlace::Field, &decodable) == nullptr ||
        !decodable)
        return false;
    // BaseAddr's fields; an empty host stays the factory's: this host for a
    // BaseAddr or DynamicAddr, empty for a LogicalAddr.
    std::string_view host;
    long pid = 0;
    long tid = 0;
    const std::string_view factoryHost = id == LogicalAddr::ClassCode ? std::string_view() : BaseAddr::CurrentHostView();
    if (!in.Text(factoryHost, &host) || !in.Int32(&pid) || !in.Int32(&tid)) return false;
    long name = 0;
    unsigned short idx = 0;
    unsigned short uniq = 0;
    if (id == LogicalAddr::ClassCode ? !in.Int32(&name)
                                     : id == DynamicAddr::ClassCode && (!in.Uint16(&idx) || !in.Uint16(&uniq)))
        return false;
    const RecentReceivers::Key key{id, pid, tid, id == LogicalAddr::ClassCode ? name : long{idx} << 16 | uniq, host};
    BaseMsgRcvr* found = nullptr;
    if (!recent.Find(key, &found)) {
        const std::uint64_t epoch = ReceiverLookupEpoch::Now();
        if (id == LogicalAddr::ClassCode)
            found = LogicalAddr::ReceiverOf(host, pid, tid, static_cast<int>(name));
        else if (id == DynamicAddr::ClassCode)
            found = DynamicAddr::ReceiverOf(host, pid, tid, idx, uniq);
        else
            found = BaseAddr::ReceiverOf(host, pid, tid);
        recent.Keep(key, found, epoch);
    }
    *rcvr = found;
    return true;
}
