// A reading controller over bytes in one piece that another object holds
// (the data of a packet that just arrived): a message's first fields are
// read through it in place, without an array of packets. It never packs and
// never takes packets; the bytes must outlive it and stay unchanged.
#pragma once

#include "BasePktCtrl.h"

class PeekPktCtrl : public BasePktCtrl {
    MXR_LOCAL_CLASS(PeekPktCtrl, BasePktCtrl);
    MXR_FIELDS();

public:
    // Reads bytes [0, count), from the first.
    PeekPktCtrl(const char* bytes, int count);
    ~PeekPktCtrl() override;

    // Beyond the end is the end.
    void SetOffset(int position) override;
    int GetRemainingByteCnt() const override;
    // Copies out what is there: the count missing at the end, 0 when all
    // were there; -1 in any other direction.
    int DoBytes(char* bytes, int cnt) override;
    // No packets: none handed out, none taken.
    BasePktBufrPtr GetFirstPktBufr() override;
    BasePktBufrPtr GetNextPktBufr() override;
    void PutPktBufr(BasePktBufrPtr& pkt) override;
    int AllThere() const override;

protected:
    BasePktBufrPtr GetNewPktBufr() override;

private:
    // The window over the rest of the bytes, Offset kept with it.
    void OpenWindowAt(int position);

    const char* base;
    int count;
};
MXR_COMPANION_PTR(PeekPktCtrl);
