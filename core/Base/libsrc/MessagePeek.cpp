#include "MessagePeek.h"

#include <climits>
#include <cstdint>

#include "BaseAddr.h"
#include "BaseAddrPeek.h"
#include "BaseMsg.h"
#include "BaseMsgRcvr.h"
#include "BasePipeMsg.h"
#include "BinaryFieldCodec.h"
#include "FuncInfo.h"
#include "PeekPktCtrl.h"
#include "RegisterClass.h"
#include "WireSpanReader.h"

namespace {

// Codes below this bound have their answer kept, a bit each (the registry's
// codes are far below it); a larger one is asked each time.
constexpr int KeptCodes = 1024;

// Whether the messages of a decodable message class hand themselves to
// dispatch, learnt on this thread from an empty instance the first time the
// class is seen (a wrapper's empty instance has nothing to hand out). A code
// never changes its class while the process runs.
bool DispatchesItself(int code, const RegisterClass& rec) {
    constinit thread_local std::uint64_t learnt[KeptCodes / 64] __attribute__((tls_model("initial-exec"))) = {};
    constinit thread_local std::uint64_t itself[KeptCodes / 64] __attribute__((tls_model("initial-exec"))) = {};
    const bool kept = code < KeptCodes;
    const std::uint64_t bit = kept ? std::uint64_t{1} << (code % 64) : 0;
    if (kept && (learnt[code / 64] & bit) != 0) return (itself[code / 64] & bit) != 0;
    const BasePtr probe = BasePtr::AdoptNew(rec.Factory()());
    if (probe.GetPtr() == nullptr) return false;  // memory short: decided next time
    auto* msg = static_cast<BaseMsg*>(probe.GetPtr());
    const bool answer = msg->GetMsgPtrForDispatch().GetPtr() == msg;
    if (kept) {
        learnt[code / 64] |= bit;
        if (answer) itself[code / 64] |= bit;
    }
    return answer;
}

}  // namespace

BaseMsgRcvr* PeekDispatchReceiver(const char* bytes, int count) {
    if (FuncInfo::MayTrace()) return nullptr;
    // The class code, as the message decoder reads it.
    WireSpanReader in(bytes, count);
    std::uint32_t code = 0;
    if (!in.Count(&code) || code > static_cast<std::uint32_t>(INT_MAX)) return nullptr;
    const int id = static_cast<int>(code);
    bool decodable = false;
    const RegisterClass* rec = RegisterClass::FindForDecoding(id, BaseMsg::ClassCode, MxrDecodePlace::TopOfMessage,
                                                              &decodable);
    if (rec == nullptr || !decodable || rec->IsOfType(BasePipeMsg::ClassCode) != 0) return nullptr;
    if (!DispatchesItself(id, *rec)) return nullptr;
    // The to-address, read in place when it is of a plain address class;
    // else as the field decoder reads the message's first field.
    const int field = in.Used();
    BaseMsgRcvr* rcvr = nullptr;
    if (PeekAddrFieldReceiver(in, &rcvr)) return rcvr;
    PeekPktCtrl stream(bytes, count);
    stream.SetOffset(field);
    BaseAddrPtr to;
    if (MxrMovePointer(stream, to) != 0 || !to.Ok()) return nullptr;
    return to->GetMsgRcvrAddr();
}
