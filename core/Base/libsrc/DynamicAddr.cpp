/*
 * Resolves a dynamic address to its receiver. When the address names this process, the row number
 * and uniqueness number go to the dynamic address table's row lookup; any other host, pid or tid
 * goes to the base class's route lookup. Changing either number advances the receiver lookup
 * epoch.
 */
#include "DynamicAddr.h"

#include "BaseAddrEnt.h"
#include "ClassDefine.h"
#include "DynamicAddrEnt.h"
#include "ReceiverLookupEpoch.h"

MXR_CLASS_DEFINE(DynamicAddr);

DynamicAddr::DynamicAddr() : idx(0), uniq(0) { MXR_METHOD_FRAME("DynamicAddr", 0); }

DynamicAddr::DynamicAddr(unsigned short idx_, unsigned short uniq_) : idx(idx_), uniq(uniq_) {
    MXR_METHOD_FRAME("DynamicAddr", 2);
}

DynamicAddr::~DynamicAddr() { MXR_METHOD_FRAME("~DynamicAddr", 0); }

unsigned short DynamicAddr::GetIdx() const {
    MXR_METHOD_FRAME("GetIdx", 0);
    return idx;
}

void DynamicAddr::SetIdx(unsigned short idx_) {
    MXR_METHOD_FRAME("SetIdx", 1);
    idx = idx_;
    ReceiverLookupEpoch::Advance();
}

unsigned short DynamicAddr::GetUniq() const {
    MXR_METHOD_FRAME("GetUniq", 0);
    return uniq;
}

void DynamicAddr::SetUniq(unsigned short uniq_) {
    MXR_METHOD_FRAME("SetUniq", 1);
    uniq = uniq_;
    ReceiverLookupEpoch::Advance();
}

BaseMsgRcvr* DynamicAddr::GetMsgRcvrAddr() const {
    MXR_METHOD_FRAME("GetMsgRcvrAddr", 0);
    return ReceiverOf(HostView(), PidValue(), TidValue(), idx, uniq);
}

BaseMsgRcvr* DynamicAddr::ReceiverOf(std::string_view host, long pid, long tid, unsigned short idx_,
                                     unsigned short uniq_) {
    if (!IsCorrectProcess(host, pid, tid)) return BaseAddr::ReceiverOf(host, pid, tid);
    // A row that is 0, beyond the table, empty, or now held under another uniqueness number gives
    // null rather than a receiver.
    return DynamicAddrEnt::LookUpRow(idx_, uniq_);
}
