/*
 * Serves a message decoder from a borrowed byte span through the BasePktCtrl interface: Offset
 * marks the next byte to read, and every move reopens the window over [Offset, count) so window
 * reads and DoBytes agree.
 */
#include "PeekPktCtrl.h"

#include <cstring>

#include "BasePktBufr.h"
#include "ClassDefine.h"

MXR_LOCAL_CLASS_DEFINE(PeekPktCtrl);

// A negative count is read as empty.
PeekPktCtrl::PeekPktCtrl(const char* bytes, int cnt) : base(bytes), count(cnt > 0 ? cnt : 0) {
    MXR_METHOD_FRAME("PeekPktCtrl", 2);
    Direction = OUTOFPKT;
    OpenWindowAt(0);
}

PeekPktCtrl::~PeekPktCtrl() { MXR_METHOD_FRAME("~PeekPktCtrl", 0); }

void PeekPktCtrl::OpenWindowAt(int position) {
    // Clamped to count, so the window never starts past the end.
    Offset = position < count ? position : count;
    // The window is only read through: this controller never packs.
    winCur = const_cast<char*>(base) + Offset;
    winEnd = const_cast<char*>(base) + count;
    winDirection = OUTOFPKT;
}

void PeekPktCtrl::SetOffset(int position) {
    MXR_METHOD_FRAME("SetOffset", 1);
    OpenWindowAt(position > 0 ? position : 0);
}

int PeekPktCtrl::GetRemainingByteCnt() const {
    MXR_METHOD_FRAME("GetRemainingByteCnt", 0);
    return count - Offset;
}

int PeekPktCtrl::DoBytes(char* bytes, int cnt) {
    MXR_METHOD_FRAME("DoBytes", 2);
    if (Direction != OUTOFPKT || cnt <= 0) return -1;
    const int left = count - Offset;
    const int k = left < cnt ? left : cnt;
    if (k > 0) std::memcpy(bytes, base + Offset, static_cast<std::size_t>(k));
    // Example: count 10, Offset 8 and cnt 4 copy 2 bytes, leave Offset at 10 and return 2.
    OpenWindowAt(Offset + k);
    return cnt - k;
}

BasePktBufrPtr PeekPktCtrl::GetFirstPktBufr() {
    MXR_METHOD_FRAME("GetFirstPktBufr", 0);
    return BasePktBufrPtr();
}

BasePktBufrPtr PeekPktCtrl::GetNextPktBufr() {
    MXR_METHOD_FRAME("GetNextPktBufr", 0);
    return BasePktBufrPtr();
}

void PeekPktCtrl::PutPktBufr(BasePktBufrPtr& pkt) {
    MXR_METHOD_FRAME("PutPktBufr", 1);
    static_cast<void>(pkt);
}

int PeekPktCtrl::AllThere() const {
    MXR_METHOD_FRAME("AllThere", 0);
    // Every byte is there from the start.
    return 1;
}

BasePktBufrPtr PeekPktCtrl::GetNewPktBufr() {
    MXR_METHOD_FRAME("GetNewPktBufr", 0);
    return BasePktBufrPtr();
}
