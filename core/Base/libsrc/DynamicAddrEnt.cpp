/*
 * Keeps the process's dynamic address table, an array of entry pointers indexed by row, where row
 * 0 stands for no row. An entry made with a receiver claims the next free row from a rotating
 * cursor and stamps it with the next uniqueness number. When every row is full, the table grows by
 * ten rows, up to 65536 rows. Destroying an entry, or calling FreeRow, empties its row only while
 * the entry still owns it. LookUpRow returns a row's receiver only when the row's current owner
 * carries the asked-for number, so the address of a freed receiver never reaches the row's next
 * holder.
 */
#include "DynamicAddrEnt.h"

#include <iostream>

#include "ClassDefine.h"
#include "GrowRowTable.h"
#include "MxrAssert.h"
#include "ReceiverLookupEpoch.h"

MXR_LOCAL_CLASS_DEFINE(DynamicAddrEnt);

DynamicAddrEnt** DynamicAddrEnt::dynamicAddrTblPtr = nullptr;
int DynamicAddrEnt::dynamicAddrTblSz = 0;
// Starts at 1 because row 0 is never handed out.
int DynamicAddrEnt::dynamicAddrTblCursor = 1;
// Starts at 1 and skips 0 on wrap, so no claimed row carries uniqueness number 0.
unsigned short DynamicAddrEnt::dynamicAddrUniqCursor = 1;

namespace {
constexpr int kTblGrowth = 10;
constexpr int kMaxTblSz = 65536;  // rows 1 to 65535

// A new table of newSz rows: the old rows copied, the rest empty.
DynamicAddrEnt** GrowTable(DynamicAddrEnt** old, int oldSz, int newSz) {
    DynamicAddrEnt** tbl = GrowRowTable(old, oldSz, newSz);
    MXR_ASSERT(tbl != nullptr, "dynamicAddrTblPtr != 0", "DynamicAddrEnt");
    return tbl;
}
}  // namespace

// Idx 0 means this entry owns no row, so FreeRow leaves the table alone.
DynamicAddrEnt::DynamicAddrEnt() : Idx(0), Uniq(0), MsgRcvrPtr(nullptr) { MXR_METHOD_FRAME("DynamicAddrEnt", 0); }

DynamicAddrEnt::DynamicAddrEnt(BaseMsgRcvr* rcvr) : Idx(0), Uniq(0), MsgRcvrPtr(rcvr) {
    MXR_METHOD_FRAME("DynamicAddrEnt", 1);
    if (dynamicAddrTblPtr == nullptr) {
        // The first entry with a receiver creates the table with rows 0 to 9, all empty.
        dynamicAddrTblPtr = GrowTable(nullptr, 0, kTblGrowth);
        dynamicAddrTblSz = kTblGrowth;
        dynamicAddrTblCursor = 1;
    }
    // A cursor set out of range from outside starts the search at row 1.
    if (dynamicAddrTblCursor < 1 || dynamicAddrTblCursor >= dynamicAddrTblSz) dynamicAddrTblCursor = 1;
    const int start = dynamicAddrTblCursor;
    // The search wraps from the last row to row 1. Example: size 10, cursor 4, rows 1 to 9 full:
    // it tries 5 to 9, then 1 to 3, then comes back to 4 and grows the table.
    while (dynamicAddrTblPtr[dynamicAddrTblCursor] != nullptr) {
        if (++dynamicAddrTblCursor >= dynamicAddrTblSz) dynamicAddrTblCursor = 1;
        if (dynamicAddrTblCursor == start) {
            const int oldSz = dynamicAddrTblSz;
            if (oldSz >= kMaxTblSz) {
                // Row numbers travel as 16 bits. A receiver made now (objects
                // decoded from a peer's message count too) gets no row, and
                // addresses of it resolve to nothing, rather than stopping
                // the process.
                std::cerr << "DynamicAddrEnt::DynamicAddrEnt - No free row in the dynamic address table\n"
                          << std::flush;
                return;
            }
            // Example: 10 grows to 20. Near the cap, 65530 grows to 65536, not 65540.
            const int newSz = oldSz + kTblGrowth < kMaxTblSz ? oldSz + kTblGrowth : kMaxTblSz;
            dynamicAddrTblPtr = GrowTable(dynamicAddrTblPtr, oldSz, newSz);
            dynamicAddrTblSz = newSz;
            // The first row added by the growth is empty, so the search can stop there. Example:
            // growing from 10 to 20 claims row 10.
            dynamicAddrTblCursor = oldSz;
            break;
        }
    }
    Idx = static_cast<unsigned short>(dynamicAddrTblCursor);
    // The cursor moves past the claimed row, so freed rows are reused only after the cursor comes
    // round to them.
    if (++dynamicAddrTblCursor >= dynamicAddrTblSz) dynamicAddrTblCursor = 1;
    dynamicAddrTblPtr[Idx] = this;
    // A cursor of 0 set from outside is taken as 1.
    if (dynamicAddrUniqCursor == 0) dynamicAddrUniqCursor = 1;
    Uniq = dynamicAddrUniqCursor;
    // After 65535 the number wraps to 1, not 0.
    if (++dynamicAddrUniqCursor == 0) dynamicAddrUniqCursor = 1;
    ReceiverLookupEpoch::Advance();
}

DynamicAddrEnt::~DynamicAddrEnt() {
    MXR_METHOD_FRAME("~DynamicAddrEnt", 0);
    FreeRow();
}

void DynamicAddrEnt::FreeRow() {
    MXR_METHOD_FRAME("FreeRow", 0);
    // Only the row's owner empties it: a copy of an entry, or an entry whose
    // row was freed already, leaves the row to whoever has it now.
    if (Idx != 0 && Idx < dynamicAddrTblSz && dynamicAddrTblPtr[Idx] == this) dynamicAddrTblPtr[Idx] = nullptr;
    // Zeroing Idx makes a second FreeRow, such as the destructor after an explicit call, leave the
    // table untouched.
    Idx = 0;
    MsgRcvrPtr = nullptr;
    ReceiverLookupEpoch::Advance();
}

BaseMsgRcvr* DynamicAddrEnt::LookUpRow(unsigned short idx, unsigned short uniq) {
    MXR_FRAME("DynamicAddrEnt", "LookUpRow", 2, "DynamicAddrEnt.c");
    // An empty table has size 0, so every lookup gives null until the first entry with a receiver
    // exists.
    if (idx == 0 || idx >= dynamicAddrTblSz) return nullptr;
    const DynamicAddrEnt* row = dynamicAddrTblPtr[idx];
    // Example: an address holds row 5 with number 12. Row 5 is freed and claimed again with number
    // 40, so the lookup gives null.
    if (row == nullptr || row->Uniq != uniq) return nullptr;
    return row->MsgRcvrPtr;
}

unsigned short DynamicAddrEnt::GetIdx() const {
    MXR_METHOD_FRAME("GetIdx", 0);
    return Idx;
}

void DynamicAddrEnt::SetIdx(unsigned short idx) {
    MXR_METHOD_FRAME("SetIdx", 1);
    // Only the field changes, and the table keeps whatever it held. FreeRow then empties the new
    // row only if that row holds this entry.
    Idx = idx;
    ReceiverLookupEpoch::Advance();
}

unsigned short DynamicAddrEnt::GetUniq() const {
    MXR_METHOD_FRAME("GetUniq", 0);
    return Uniq;
}

void DynamicAddrEnt::SetUniq(unsigned short uniq) {
    MXR_METHOD_FRAME("SetUniq", 1);
    Uniq = uniq;
    ReceiverLookupEpoch::Advance();
}

BaseMsgRcvr* DynamicAddrEnt::GetMsgRcvrPtr() const {
    MXR_METHOD_FRAME("GetMsgRcvrPtr", 0);
    return MsgRcvrPtr;
}

void DynamicAddrEnt::SetMsgRcvrPtr(BaseMsgRcvr* rcvr) {
    MXR_METHOD_FRAME("SetMsgRcvrPtr", 1);
    MsgRcvrPtr = rcvr;
    ReceiverLookupEpoch::Advance();
}

DynamicAddrEnt** DynamicAddrEnt::GetDynamicAddrTblPtr() {
    MXR_FRAME("DynamicAddrEnt", "GetDynamicAddrTblPtr", 0, "DynamicAddrEnt.c");
    return dynamicAddrTblPtr;
}

void DynamicAddrEnt::SetDynamicAddrTblPtr(DynamicAddrEnt** tbl) {
    MXR_FRAME("DynamicAddrEnt", "SetDynamicAddrTblPtr", 1, "DynamicAddrEnt.c");
    dynamicAddrTblPtr = tbl;
    ReceiverLookupEpoch::Advance();
}

int DynamicAddrEnt::GetDynamicAddrTblSz() {
    MXR_FRAME("DynamicAddrEnt", "GetDynamicAddrTblSz", 0, "DynamicAddrEnt.c");
    return dynamicAddrTblSz;
}

void DynamicAddrEnt::SetDynamicAddrTblSz(int sz) {
    MXR_FRAME("DynamicAddrEnt", "SetDynamicAddrTblSz", 1, "DynamicAddrEnt.c");
    dynamicAddrTblSz = sz;
    ReceiverLookupEpoch::Advance();
}

int DynamicAddrEnt::GetDynamicAddrTblCursor() {
    MXR_FRAME("DynamicAddrEnt", "GetDynamicAddrTblCursor", 0, "DynamicAddrEnt.c");
    return dynamicAddrTblCursor;
}

void DynamicAddrEnt::SetDynamicAddrTblCursor(int cursor) {
    MXR_FRAME("DynamicAddrEnt", "SetDynamicAddrTblCursor", 1, "DynamicAddrEnt.c");
    dynamicAddrTblCursor = cursor;
}

unsigned short DynamicAddrEnt::GetDynamicAddrUniqCursor() {
    MXR_FRAME("DynamicAddrEnt", "GetDynamicAddrUniqCursor", 0, "DynamicAddrEnt.c");
    return dynamicAddrUniqCursor;
}

void DynamicAddrEnt::SetDynamicAddrUniqCursor(unsigned short cursor) {
    MXR_FRAME("DynamicAddrEnt", "SetDynamicAddrUniqCursor", 1, "DynamicAddrEnt.c");
    dynamicAddrUniqCursor = cursor;
}
