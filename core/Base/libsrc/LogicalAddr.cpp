/*
 * Resolves a logical address, a service name with an optional host, pid and tid, to a receiver,
 * and gives the names' text form through a sequential enum table. With a host, this process's
 * logical name table answers when the address names this process; otherwise the base class's route
 * lookup answers. With an empty host, the local name table answers first. Failing that, when
 * GetMxrWorldFlg() is 0, the route to this host's manager answers.
 */
#include "LogicalAddr.h"

#include "BaseAddrEnt.h"
#include "ClassDefine.h"
#include "LogicalAddrEnt.h"
#include "ReceiverLookupEpoch.h"
#include "SeqEnumCvt.h"

MXR_CLASS_DEFINE(LogicalAddr);

namespace {
// Each name's value paired with its text, read by SeqEnumCvt in this order.
const EnumCvtEnt enLogicalNameTbl[] = {
    {LogicalAddr::MXRROUTEERRORHDLR, "MXRROUTEERRORHDLR"},
    {LogicalAddr::MXRERRORHDLR, "MXRERRORHDLR"},
    {LogicalAddr::MXRLOGGING, "MXRLOGGING"},
    {LogicalAddr::MXRDEBUG, "MXRDEBUG"},
    {LogicalAddr::MXRPOSTOFFICE, "MXRPOSTOFFICE"},
    {LogicalAddr::MXRLOCALHOST, "MXRLOCALHOST"},
    {LogicalAddr::MXRADMIN, "MXRADMIN"},
    {LogicalAddr::COMMAGENTMSGRCVR, "COMMAGENTMSGRCVR"},
};
// Counted from the array, so a row added above needs no other change.
const int enLogicalNameTblSz = static_cast<int>(sizeof enLogicalNameTbl / sizeof enLogicalNameTbl[0]);
}  // namespace

BaseEnumCvtPtr LogicalAddr::GetEnLogicalNameCvtPtr() {
    MXR_FRAME("LogicalAddr", "GetEnLogicalNameCvtPtr", 0, "LogicalAddr.c");
    return SeqEnumCvt::Create(enLogicalNameTbl, enLogicalNameTblSz);
}

// Name 0 is no enumerator, and LogicalAddrEnt::LookUpName rejects names below 1.
LogicalAddr::LogicalAddr() : BaseAddr(bStr(), 0, 0), logicalName(static_cast<enLogicalName>(0)) {
    MXR_METHOD_FRAME("LogicalAddr", 0);
}

LogicalAddr::LogicalAddr(enLogicalName name) : BaseAddr(bStr(), 0, 0), logicalName(name) {
    MXR_METHOD_FRAME("LogicalAddr", 1);
}

LogicalAddr::LogicalAddr(bStr host, enLogicalName name) : BaseAddr(host, 0, 0), logicalName(name) {
    MXR_METHOD_FRAME("LogicalAddr", 2);
}

LogicalAddr::LogicalAddr(bStr host, long pid, long tid, enLogicalName name)
    : BaseAddr(host, pid, tid), logicalName(name) {
    MXR_METHOD_FRAME("LogicalAddr", 4);
}

LogicalAddr::~LogicalAddr() { MXR_METHOD_FRAME("~LogicalAddr", 0); }

LogicalAddr::enLogicalName LogicalAddr::GetLogicalName() const {
    MXR_METHOD_FRAME("GetLogicalName", 0);
    return logicalName;
}

void LogicalAddr::SetLogicalName(enLogicalName name) {
    MXR_METHOD_FRAME("SetLogicalName", 1);
    logicalName = name;
    ReceiverLookupEpoch::Advance();
}

BaseMsgRcvr* LogicalAddr::GetMsgRcvrAddr() const {
    MXR_METHOD_FRAME("GetMsgRcvrAddr", 0);
    return ReceiverOf(HostView(), PidValue(), TidValue(), logicalName);
}

BaseMsgRcvr* LogicalAddr::ReceiverOf(std::string_view host, long pid, long tid, int name) {
    if (!host.empty()) {
        // The named process resolves the name itself. The empty-host fallbacks below do not apply
        // here.
        if (IsCorrectProcess(host, pid, tid)) return LogicalAddrEnt::LookUpName(name);
        return BaseAddr::ReceiverOf(host, pid, tid);
    }
    // A name served in this process wins even when another process on this host serves it too.
    if (BaseMsgRcvr* rcvr = LogicalAddrEnt::LookUpName(name)) return rcvr;
    // With a nonzero world flag, an unserved name gives null rather than the manager's route.
    if (GetMxrWorldFlg() != 0) return nullptr;
    // The pipe to this host's manager, which serves the name.
    return BaseAddr::ReceiverOf(CurrentHostView(), 0, 0);
}
