/*
 * Keeps the process's logical name table, where each slot is indexed by name and holds the entry
 * whose address serves that name, with slot 0 unused. Constructing an entry registers it under its
 * name, growing the table as needed and replacing, with a warning, any entry already there. The
 * destructor clears the slot only if it still holds that entry. LookUpName asks the entry's
 * address for its receiver. That address may itself be a logical address that calls LookUpName
 * again, so nesting is bounded per thread.
 */
#include "LogicalAddrEnt.h"

#include <iostream>
#include <string>

#include "ClassDefine.h"
#include "GrowRowTable.h"
#include "MxrAssert.h"
#include "ReceiverLookupEpoch.h"

MXR_LOCAL_CLASS_DEFINE(LogicalAddrEnt);

LogicalAddrEnt** LogicalAddrEnt::logicalAddrTblPtr = nullptr;
int LogicalAddrEnt::logicalAddrTblSz = 0;

namespace {
// Names are small numbers of this program's own; the bound keeps a wild
// value from sizing the table.
constexpr int kMaxLogicalName = 4096;
// Example: name 3 registered with LogicalAddr(3) and an empty host calls LookUpName(3) from inside
// LookUpName(3). The ninth nested call returns null instead of recursing.
constexpr int kMaxNameChain = 8;
// Names being resolved on this thread, one inside the other.
constinit thread_local int nameDepth __attribute__((tls_model("initial-exec"))) = 0;
}

LogicalAddrEnt::LogicalAddrEnt() : LogicalName(static_cast<LogicalAddr::enLogicalName>(0)) {
    MXR_METHOD_FRAME("LogicalAddrEnt", 0);
}

LogicalAddrEnt::LogicalAddrEnt(LogicalAddr::enLogicalName name, BaseAddrPtr addr)
    : LogicalName(name), AddrPtr(addr) {
    MXR_METHOD_FRAME("LogicalAddrEnt", 2);
    const int n = static_cast<int>(name);
    // Names outside 1 to 4096 stop here, before they can size the table.
    MXR_ASSERT(n >= 1 && n <= kMaxLogicalName, "1 <= name <= 4096", "LogicalAddrEnt");
    if (n >= logicalAddrTblSz) {
        // Five spare slots past the name. Example: name 3 on an empty table gives slots 0 to 7,
        // and name 8 later gives 13 slots.
        const int newSz = n + 5;
        LogicalAddrEnt** tbl = GrowRowTable(logicalAddrTblPtr, logicalAddrTblSz, newSz);
        MXR_ASSERT(tbl != nullptr, "logicalAddrTblPtr != 0", "LogicalAddrEnt");
        logicalAddrTblPtr = tbl;
        logicalAddrTblSz = newSz;
    }
    // The newer entry takes the slot. When the older entry is destroyed, it finds the slot no
    // longer holds it and leaves it alone.
    if (logicalAddrTblPtr[n] != nullptr) {
        const std::string line =
            "Warning: LogicalAddrEnt::LogicalAddrEnt(,) - Overwriting entry for \"" + std::to_string(n) + "\"\n";
        std::cerr << line << std::flush;
    }
    logicalAddrTblPtr[n] = this;
    ReceiverLookupEpoch::Advance();
}

LogicalAddrEnt::~LogicalAddrEnt() {
    MXR_METHOD_FRAME("~LogicalAddrEnt", 0);
    const int n = static_cast<int>(LogicalName);
    // Only the slot's current holder clears it, so a replaced entry's destruction keeps its
    // successor registered.
    if (n > 0 && n < logicalAddrTblSz && logicalAddrTblPtr[n] == this) logicalAddrTblPtr[n] = nullptr;
    ReceiverLookupEpoch::Advance();
}

LogicalAddr::enLogicalName LogicalAddrEnt::GetLogicalName() const {
    MXR_METHOD_FRAME("GetLogicalName", 0);
    return LogicalName;
}

void LogicalAddrEnt::SetLogicalName(LogicalAddr::enLogicalName name) {
    MXR_METHOD_FRAME("SetLogicalName", 1);
    // Only the field changes, and the entry stays in its old slot. The destructor then clears the
    // slot under the new name only if that slot holds this entry.
    LogicalName = name;
    ReceiverLookupEpoch::Advance();
}

BaseAddrPtr LogicalAddrEnt::GetAddrPtr() const {
    MXR_METHOD_FRAME("GetAddrPtr", 0);
    return AddrPtr;
}

void LogicalAddrEnt::SetAddrPtr(BaseAddrPtr addr) {
    MXR_METHOD_FRAME("SetAddrPtr", 1);
    AddrPtr = addr;
    ReceiverLookupEpoch::Advance();
}

BaseMsgRcvr* LogicalAddrEnt::GetMsgRcvrAddr() const {
    MXR_METHOD_FRAME("GetMsgRcvrAddr", 0);
    // A default-constructed entry has no address and resolves to nothing.
    if (!AddrPtr.Ok()) return nullptr;
    return AddrPtr->GetMsgRcvrAddr();
}

BaseMsgRcvr* LogicalAddrEnt::LookUpName(int name) {
    MXR_FRAME("LogicalAddrEnt", "LookUpName", 1, "LogicalAddrEnt.c");
    // Names below 1, beyond the table, or without an entry give null without counting toward the
    // depth.
    if (name < 1 || name >= logicalAddrTblSz || logicalAddrTblPtr[name] == nullptr) return nullptr;
    // A name registered with a logical address that leads back to a name
    // would otherwise resolve for ever.
    if (nameDepth >= kMaxNameChain) return nullptr;
    // The depth is per thread, so lookups on other threads neither raise nor see it. Decrementing
    // after the call lets sibling lookups start from the same depth.
    ++nameDepth;
    BaseMsgRcvr* rcvr = logicalAddrTblPtr[name]->GetMsgRcvrAddr();
    --nameDepth;
    return rcvr;
}

LogicalAddrEnt** LogicalAddrEnt::GetLogicalAddrTblPtr() {
    MXR_FRAME("LogicalAddrEnt", "GetLogicalAddrTblPtr", 0, "LogicalAddrEnt.c");
    return logicalAddrTblPtr;
}

void LogicalAddrEnt::SetLogicalAddrTblPtr(LogicalAddrEnt** tbl) {
    MXR_FRAME("LogicalAddrEnt", "SetLogicalAddrTblPtr", 1, "LogicalAddrEnt.c");
    logicalAddrTblPtr = tbl;
    ReceiverLookupEpoch::Advance();
}

int LogicalAddrEnt::GetLogicalAddrTblSz() {
    MXR_FRAME("LogicalAddrEnt", "GetLogicalAddrTblSz", 0, "LogicalAddrEnt.c");
    return logicalAddrTblSz;
}

void LogicalAddrEnt::SetLogicalAddrTblSz(int sz) {
    MXR_FRAME("LogicalAddrEnt", "SetLogicalAddrTblSz", 1, "LogicalAddrEnt.c");
    logicalAddrTblSz = sz;
    ReceiverLookupEpoch::Advance();
}
