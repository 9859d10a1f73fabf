#include "BaseAddrPeek.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "BaseAddr.h"
#include "BasePktCtrl.h"
#include "DynamicAddr.h"
#include "FuncInfo.h"
#include "LogicalAddr.h"
#include "ReceiverLookupEpoch.h"
#include "RegisterClass.h"

namespace {

// The bytes of a controller's window, read as the field readers read them
// there (BasePktCtrl's MoveWireCount and MoveWireBits, MxrMoveText), with
// one bound check each and no call: false where a field does not lie whole
// in the bytes, and the caller then leaves the field undecided.
class WindowReader {
public:
    WindowReader(const unsigned char* at, long left) : start(at), cur(at), end(at + left) {}

    // A variable-length count: seven bits a byte, low first, at most five.
    bool Count(std::uint32_t* value) {
        if (cur == end) return false;
        if ((cur[0] & 0x80) == 0) {
            *value = cur[0];
            ++cur;
            return true;
        }
        const long left = end - cur;
        const int most = left < 5 ? static_cast<int>(left) : 5;
        std::uint32_t read = 0;
        for (int n = 0; n < most; ++n) {
            read |= static_cast<std::uint32_t>(cur[n] & 0x7F) << (7 * n);
            if ((cur[n] & 0x80) == 0) {
                *value = read;
                cur += n + 1;
                return true;
            }
        }
        return false;
    }
    // A 4-byte integer, little-endian, sign-extended.
    bool Int32(long* value) {
        if (end - cur < 4) return false;
        const std::uint32_t bits = static_cast<std::uint32_t>(cur[0]) | static_cast<std::uint32_t>(cur[1]) << 8 |
                                   static_cast<std::uint32_t>(cur[2]) << 16 | static_cast<std::uint32_t>(cur[3]) << 24;
        *value = static_cast<std::int32_t>(bits);
        cur += 4;
        return true;
    }
    // A 2-byte unsigned integer, little-endian.
    bool Uint16(unsigned short* value) {
        if (end - cur < 2) return false;
        *value = static_cast<unsigned short>(cur[0] | cur[1] << 8);
        cur += 2;
        return true;
    }
    // A text: its count, then its bytes in place. An empty text leaves the
    // field as the class's factory made it (emptyAs).
    bool Text(std::string_view emptyAs, std::string_view* text) {
        std::uint32_t count = 0;
        if (!Count(&count) || count > static_cast<std::uint32_t>(INT32_MAX)) return false;
        if (count == 0) {
            *text = emptyAs;
            return true;
        }
        if (static_cast<std::uint64_t>(end - cur) < count) return false;
        *text = std::string_view(reinterpret_cast<const char*>(cur), count);
        cur += count;
        return true;
    }
    int Used() const { return static_cast<int>(cur - start); }

private:
    const unsigned char* start;
    const unsigned char* cur;
    const unsigned char* end;
};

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

bool PeekAddrFieldReceiver(BasePktCtrl& c, BaseMsgRcvr** rcvr) {
    if (FuncInfo::MayTrace() || c.GetDirection() != BasePktCtrl::OUTOFPKT) return false;
    bool writing = false;
    const char* window = c.Window(1, &writing);
    if (window == nullptr || writing) return false;
    WindowReader in(reinterpret_cast<const unsigned char*>(window), c.WindowLeft());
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
    c.Advance(in.Used());
    *rcvr = found;
    return true;
}
