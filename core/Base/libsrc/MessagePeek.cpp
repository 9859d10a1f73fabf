#include "MessagePeek.h"

#include <climits>
#include <cstdint>
#include <vector>

#include "BaseAddr.h"
#include "BaseAddrPeek.h"
#include "BaseMsg.h"
#include "BaseMsgRcvr.h"
#include "BasePipeMsg.h"
#include "BasePktCtrl.h"
#include "BinaryFieldCodec.h"
#include "RegisterClass.h"

namespace {

enum class Dispatch : std::uint8_t { Unknown = 0, Itself = 1, Other = 2 };

// Whether the messages of a decodable message class hand themselves to
// dispatch, learnt on this thread from an empty instance the first time the
// class is seen (a wrapper's empty instance has nothing to hand out). A code
// never changes its class while the process runs.
bool DispatchesItself(int code, const RegisterClass& rec) {
    thread_local std::vector<Dispatch> known;
    const auto at = static_cast<std::size_t>(code);
    if (at < known.size() && known[at] != Dispatch::Unknown) return known[at] == Dispatch::Itself;
    const BasePtr probe = BasePtr::AdoptNew(rec.Factory()());
    if (probe.GetPtr() == nullptr) return false;  // memory short: decided next time
    auto* msg = static_cast<BaseMsg*>(probe.GetPtr());
    const bool itself = msg->GetMsgPtrForDispatch().GetPtr() == msg;
    if (at >= known.size()) known.resize(at + 1, Dispatch::Unknown);
    known[at] = itself ? Dispatch::Itself : Dispatch::Other;
    return itself;
}

}  // namespace

BaseMsgRcvr* PeekDispatchReceiver(BasePktCtrl& stream) {
    // The class code, as the message decoder reads it.
    SpclSerialInt code;
    if (MxrMoveCount(stream, code) != 0 || code.value > static_cast<std::uint32_t>(INT_MAX)) return nullptr;
    const int id = static_cast<int>(code.value);
    bool decodable = false;
    const RegisterClass* rec = RegisterClass::FindForDecoding(id, BaseMsg::ClassCode, MxrDecodePlace::TopOfMessage,
                                                              &decodable);
    if (rec == nullptr || !decodable || rec->IsOfType(BasePipeMsg::ClassCode) != 0) return nullptr;
    if (!DispatchesItself(id, *rec)) return nullptr;
    // The to-address, read in place when it is of a plain address class;
    // else as the field decoder reads the message's first field.
    const int field = stream.GetOffset();
    BaseMsgRcvr* rcvr = nullptr;
    if (PeekAddrFieldReceiver(stream, &rcvr)) return rcvr;
    stream.SetOffset(field);
    BaseAddrPtr to;
    if (MxrMovePointer(stream, to) != 0 || !to.Ok()) return nullptr;
    return to->GetMsgRcvrAddr();
}
