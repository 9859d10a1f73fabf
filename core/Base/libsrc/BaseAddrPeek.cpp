#include "BaseAddrPeek.h"

#include <cstdint>
#include <string_view>

#include "BaseAddr.h"
#include "BasePktCtrl.h"
#include "BinaryFieldCodec.h"
#include "DynamicAddr.h"
#include "FuncInfo.h"
#include "LogicalAddr.h"
#include "RegisterClass.h"

namespace {

// A text field as MxrMoveText reads it, when all of it is in the window:
// the count, then the bytes in place. An empty text leaves the field as the
// class's factory made it (emptyAs).
bool PeekText(BasePktCtrl& c, std::string_view emptyAs, std::string_view* text) {
    SpclSerialInt count;
    if (MxrMoveCount(c, count) != 0 || count.value > static_cast<std::uint32_t>(INT32_MAX)) return false;
    const int len = static_cast<int>(count.value);
    if (len == 0) {
        *text = emptyAs;
        return true;
    }
    bool writing = false;
    const char* at = c.Window(len, &writing);
    if (at == nullptr || writing) return false;
    *text = std::string_view(at, static_cast<std::size_t>(len));
    c.Advance(len);
    return true;
}

}  // namespace

bool PeekAddrFieldReceiver(BasePktCtrl& c, BaseMsgRcvr** rcvr) {
    if (FuncInfo::MayTrace() || c.GetDirection() != BasePktCtrl::OUTOFPKT) return false;
    // The pointer form: the length word (0: a null), then the object, which
    // starts with its class code.
    int length = 0;
    if (MxrMoveInteger(c, length) != 0 || length == 0) return false;
    SpclSerialInt code;
    if (MxrMoveCount(c, code) != 0 || code.value > static_cast<std::uint32_t>(INT32_MAX)) return false;
    const int id = static_cast<int>(code.value);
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
    if (!PeekText(c, factoryHost, &host) || MxrMoveInteger(c, pid) != 0 || MxrMoveInteger(c, tid) != 0) return false;
    if (id == LogicalAddr::ClassCode) {
        int name = 0;
        if (MxrMoveInteger(c, name) != 0) return false;
        *rcvr = LogicalAddr::ReceiverOf(host, pid, tid, name);
        return true;
    }
    if (id == DynamicAddr::ClassCode) {
        unsigned short idx = 0;
        unsigned short uniq = 0;
        if (MxrMoveInteger(c, idx) != 0 || MxrMoveInteger(c, uniq) != 0) return false;
        *rcvr = DynamicAddr::ReceiverOf(host, pid, tid, idx, uniq);
        return true;
    }
    *rcvr = BaseAddr::ReceiverOf(host, pid, tid);
    return true;
}
