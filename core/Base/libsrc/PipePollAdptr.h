// The poll adapter of a pipe endpoint: each poll turn it asks for input (and
// for room to write while its endpoint has packets queued), then makes at
// most one read and one write system call, so a busy pipe never starves the
// other descriptors of the loop. Where more input is expected (the rest of a
// message of several packets, or what a full batch left) the read takes up
// to ReadBatch pipe messages and hands them to the endpoint in order, one
// packet each, as if read one by one; else it reads the one message in
// place. The write sends up to WriteBatch queued packets. A hang-up, a pipe
// error or a failed read or write ends in the endpoint's HupDetected, once.
//
// "Nothing to read now" and "no room now" are not failures: packets that
// would block are kept and written first, in order, when the pipe has room
// again. A traced run reads and writes one packet per call, as it always did.
#pragma once

#include <vector>

#include "BasePktBufr.h"
#include "BasePollAdptr.h"

MXR_FORWARD_PTR(PipeHead);
class PipePktCtrl;

class PipePollAdptr : public BasePollAdptr {
    MXR_LOCAL_CLASS(PipePollAdptr, BasePollAdptr);
    MXR_FIELDS(MXR_FIELD("fd", fd), MXR_FIELD("pipeHeadPtr", pipeHeadPtr), MXR_FIELD("readyToSnd", readyToSnd),
               MXR_FIELD("pktBufrBeingRead", pktBufrBeingRead));

public:
    // Pipe messages read, and packets written, per system call at most.
    static constexpr int ReadBatch = 16;
    static constexpr int WriteBatch = 16;
    // Fewer queued packets than this are written one per turn.
    static constexpr std::size_t MinWriteBatch = 4;

    PipePollAdptr();
    // Holds the endpoint (counted).
    PipePollAdptr(int fd, PipeHead* head);
    ~PipePollAdptr() override;

    // Read several times a turn: inline, without a trace frame.
    int GetFd() const { return fd; }
    void SetFd(int fd);
    PipeHeadPtr GetPipeHeadPtr() const;
    void SetPipeHeadPtr(const PipeHeadPtr& head);
    int GetReadyToSnd() const { return readyToSnd; }
    void SetReadyToSnd(int ready);
    // Its entry follows fd and readyToSnd, and it tells their changes.
    int TellsInterestChanges() const override;
    BasePktBufrPtr GetPktBufrBeingRead() const;
    void SetPktBufrBeingRead(const BasePktBufrPtr& pkt);

    // fd; POLLIN, or POLLIN | POLLOUT while readyToSnd; revents 0.
    void PopulatePollInfo(hv::pollfd* p) override;
    // Reads a batch of messages, then a hang-up or error ends the turn, else
    // writes a batch of packets.
    enWork ProcessRevents(hv::pollfd* p) override;

protected:
    // While this adapter is its endpoint's (a hang-up lets it go), without
    // counted copies.
    bool ServesHead() const;
    // The endpoint has packets queued for the peer.
    bool HeadHasPktToSend() const;
    // The endpoint, uncounted: for calls that cannot release it.
    PipeHead* Head() const;

private:
    // One pipe message into a new packet for the endpoint: 1 read, 0 nothing
    // there now, -1 the read failed (the hang-up is then reported).
    int ReadOnePacket();
    // One read of up to ReadBatch pipe messages, each handed on as
    // ReadOnePacket hands on the one it reads: as ReadOnePacket answers.
    int ReadPacketBatch();
    // One pipe message into [pos, pos + room) (or the message of a batch
    // being handed on, copied): 2 read (*total its bytes),
    // 0 nothing there now, 1 nothing more now after a part, -1 the read
    // failed (reported; the caller reports the hang-up).
    int ReadMessage(char* pos, int room, int* total);
    // After a message read (count bytes at bytes): what its header tells of
    // the messages to come (startedMany; more of its message right away).
    void NoteHeader(const char* bytes, int count);
    // A packet read elsewhere goes on as if read into readPkt.
    void KeepInReadPkt(const char* bytes, int count);
    // What a read leads to (got as ReadMessage answers, total bytes in pkt):
    // the hang-up of a failed read, or the packet handed to the endpoint; as
    // ReadOnePacket answers.
    int HandOver(int got, BasePktBufrPtr& pkt, int total);
    // ReadOnePacket for a packet read into the slot of into, the controller
    // of the message in assembly.
    int ReadIntoAssembly(PipePktCtrl* into, char* slot);
    // ReadOnePacket for a packet read into a collecting buffer, which may
    // start a message in assembly.
    int ReadFirstPacket();
    // Queued packets onto the pipe in one write (one packet while tracing):
    // 1 written, 0 nothing to write or no room now, -1 the write failed
    // (hang-up reported).
    int WritePackets();
    // The write of WritePackets: 0 with *went packets written, or the
    // layer's error.
    int WriteUnsent(std::size_t count, std::size_t* went);

    int fd;
    PipeHeadPtr pipeHeadPtr;
    int readyToSnd;
    BasePktBufrPtr pktBufrBeingRead;  // for derived adapters; not used here
    // Taken from the queue, not yet written: they go first, in order.
    std::vector<BasePtr> unsentPkts;
    // The message of a batch being handed on (ReadMessage copies it).
    const char* fedBytes = nullptr;
    int fedLength = 0;
    BasePktBufrPtr readPkt;           // the last packet read into, reused when nobody kept it
    // Whether the last packet numbered 1 that was read started a message of
    // several packets: then the next one that may start a message is read
    // into a collecting buffer (a message of one packet would only be
    // copied out of it again).
    bool startedMany = false;
    // Whether reads of fd may wait for data: -1 not known yet, then 0 or 1.
    signed char readsMayWait = -1;
};
MXR_COMPANIONS(PipePollAdptr);
