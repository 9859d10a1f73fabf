#include "PipePollAdptr.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "ClassDefine.h"
#include "MsgIo.h"
#include "PipeHead.h"
#include "PipePktBufr.h"
#include "platform/NamedPipe.h"
#include "platform/Win32Error.h"

MXR_LOCAL_CLASS_DEFINE(PipePollAdptr);

namespace {
void ReportLine(const std::string& line) { std::cerr << line + "\n" << std::flush; }

constexpr int PacketRoom = PipePktBufr::HeaderSize + PipePktBufr::DATASIZE;

// Room for one batch read, taken from this thread's spares and given back
// after the batch is handed on (an endpoint that runs a turn of its own
// meanwhile takes another).
class BatchRoom {
public:
    BatchRoom() {
        if (Spares().empty()) {
            bytes.reset(new char[PipePollAdptr::ReadBatch * PacketRoom]);
        } else {
            bytes = std::move(Spares().back());
            Spares().pop_back();
        }
    }
    ~BatchRoom() { Spares().push_back(std::move(bytes)); }
    BatchRoom(const BatchRoom&) = delete;
    BatchRoom& operator=(const BatchRoom&) = delete;
    char* Slot(int i) const { return bytes.get() + i * PacketRoom; }

private:
    static std::vector<std::unique_ptr<char[]>>& Spares() {
        thread_local std::vector<std::unique_ptr<char[]>> spares;
        return spares;
    }
    std::unique_ptr<char[]> bytes;
};
}  // namespace

PipePollAdptr::PipePollAdptr() : fd(-1), readyToSnd(0) { MXR_METHOD_FRAME("PipePollAdptr", 0); }

PipePollAdptr::PipePollAdptr(int fd_, PipeHead* head) : fd(fd_), pipeHeadPtr(head), readyToSnd(0) {
    MXR_METHOD_FRAME("PipePollAdptr", 2);
}

PipePollAdptr::~PipePollAdptr() {
    MXR_METHOD_FRAME("~PipePollAdptr", 0);
    // The endpoint does not count its adapter: it must not keep this one.
    if (pipeHeadPtr.Ok()) pipeHeadPtr->ForgetPollAdptr(this);
}

// Asked whenever its entry changed, often twice a message: no trace frame
// (nor in the change of its wish to write).
void PipePollAdptr::PopulatePollInfo(hv::pollfd* p) {
    p->fd = fd;
    p->events = readyToSnd != 0 ? POLLIN | POLLOUT : POLLIN;
    p->revents = 0;
}

void PipePollAdptr::NoteHeader(const char* bytes, int count) {
    bool more = false;
    if (count >= PipePktBufr::HeaderSize) {
        const PipePktBufr::WireHeader h = PipePktBufr::ReadHeader(bytes);
        if (h.pktId == 1) startedMany = h.pktCnt > 1;
        // A batch tells what more there may be once it is handed on.
        if (fedBytes != nullptr) return;
        // A message's packets come one after another: after any but its
        // last, the next is most likely queued already, and is read without
        // asking the kernel first. A traced run asks, as it always did; a
        // descriptor whose reads may wait is read only when the kernel says
        // so, since the loop never waits on a pipe.
        more = h.pktId < h.pktCnt && !FuncInfo::MayTrace();
        if (more && readsMayWait < 0) readsMayWait = portlib::platform::PipeMayBlock(fd) ? 1 : 0;
        if (readsMayWait != 0) more = false;
    }
    if (more != ExpectsInput()) ExpectInput(more);
}

int PipePollAdptr::ReadMessage(char* pos, int room, int* total) {
    *total = 0;
    if (fedBytes != nullptr) {
        // A batch slot holds a packet at most, as room does.
        const int count = fedLength < room ? fedLength : room;
        std::memcpy(pos, fedBytes, static_cast<std::size_t>(count));
        *total = count;
        NoteHeader(pos, count);
        return 2;
    }
    const char* const start = pos;
    while (room > 0) {
        hv::strbuf data{room, 0, pos};
        int flags = 0;
        const int rc = hv::getmsg(fd, nullptr, &data, &flags);
        if (rc == 0) {
            *total += data.len;
            NoteHeader(start, *total);
            return 2;
        }
        if (rc == -1) {
            // Nothing there after all (another reader, a spurious wake-up,
            // the rest of a message not sent yet): the pipe is still up.
            if (errno == EAGAIN) {
                if (ExpectsInput()) ExpectInput(false);
                return *total > 0 ? 1 : 0;
            }
            ReportLine("PipePollAdptr getmsg failed ");
            return -1;
        }
        if ((rc & hv::MOREDATA) == 0) continue;
        if (data.len == 0) {
            ReportLine("PipePollAdptr got MOREDATA and no data read");
            NoteHeader(start, *total);
            return 2;
        }
        ReportLine("PipePollAdptr in MOREDATA CaseinBuf.len = " + std::to_string(data.len));
        *total += data.len;
        room -= data.len;
        pos += data.len;
    }
    NoteHeader(start, *total);
    return 2;
}

void PipePollAdptr::KeepInReadPkt(const char* bytes, int count) {
    PipePktBufr::RewindIfUnshared(readPkt);
    std::memcpy(readPkt->GetSendRecvAddr(), bytes, static_cast<std::size_t>(count));
}

int PipePollAdptr::HandOver(int got, BasePktBufrPtr& pkt, int total) {
    if (got < 0) {
        Head()->HupDetected();
        return -1;
    }
    if (got < 2) return got;
    // A packet that refuses what arrived is dropped; the pipe stays up.
    if (total > 0 && static_cast<BasePktBufr*>(pkt.BasePtr::GetPtr())->SetRecvdSize(total) == 0)
        Head()->ProcessIncomingPktBufr(pkt);
    return 1;
}

int PipePollAdptr::ReadIntoAssembly(PipePktCtrl* into, char* slot) {
    int total = 0;
    const int got = ReadMessage(slot, PipePktBufr::HeaderSize + PipePktBufr::DATASIZE, &total);
    if (got == 2 && total > 0) {
        if (into->TakeReadSlot(total)) {
            Head()->TakeGathered(into);
            return 1;
        }
        // Not the next packet of that message: it goes on from the packet it
        // would have been read into.
        KeepInReadPkt(slot, total);
    }
    into->CloseReadSlot();
    return HandOver(got, readPkt, total);
}

int PipePollAdptr::ReadFirstPacket() {
    PipePktCtrl::FirstSlot slot;
    char* at = PipePktCtrl::OpenFirstSlot(&slot);
    int total = 0;
    const int got = ReadMessage(at, PipePktBufr::HeaderSize + PipePktBufr::DATASIZE, &total);
    if (got == 2 && total > 0) {
        if (PipePktCtrl* started = PipePktCtrl::StartFromSlot(&slot, total)) {
            Head()->StartGathered(started);
            return 1;
        }
        // Anything else goes on from the packet it would have been read into.
        KeepInReadPkt(at, total);
    }
    PipePktCtrl::CloseFirstSlot(&slot);
    return HandOver(got, readPkt, total);
}

int PipePollAdptr::ReadOnePacket() {
    MXR_METHOD_FRAME("ReadOnePacket", 0);
    // A packet that continues the one message in assembly is read straight
    // into the bytes its controller gathers, one that may start a message
    // into a buffer that its controller may take over; meanwhile the packet
    // it would have been read into lies unused.
    if (PipePktBufr::IsFullSpare(readPkt)) {
        if (PipePktCtrl* into = Head()->GatheringCtrl()) {
            if (char* slot = into->OpenReadSlot()) return ReadIntoAssembly(into, slot);
        } else if (startedMany && Head()->MayStartGathered()) {
            return ReadFirstPacket();
        }
    }
    if (!PipePktBufr::RewindIfUnshared(readPkt)) readPkt = Head()->GetEmptyPktBufr();
    // Only this function changes readPkt, and ProcessRevents keeps the
    // adapter for the whole call: the packet needs no counted copy, but
    // for a traced run, which shows the copy it always made.
    std::optional<BasePktBufrPtr> traced;
    if (FuncInfo::MayTrace()) traced.emplace(readPkt);
    BasePktBufrPtr& pkt = traced ? *traced : readPkt;
    auto* const buf = static_cast<BasePktBufr*>(pkt.BasePtr::GetPtr());
    if (buf == nullptr) return 0;
    const int room = buf->GetRecvSize();
    char* pos = buf->GetSendRecvAddr();
    int total = 0;
    const int got = ReadMessage(pos, room, &total);
    return HandOver(got, pkt, total);
}

int PipePollAdptr::ReadPacketBatch() {
    MXR_METHOD_FRAME("ReadPacketBatch", 0);
    const BatchRoom room;
    portlib::platform::PipeBatchSlot slots[ReadBatch];
    for (int i = 0; i < ReadBatch; ++i) slots[i] = {room.Slot(i), static_cast<std::size_t>(PacketRoom)};
    std::size_t got = 0;
    const int rc = portlib::platform::PipeReadBatch(fd, slots, ReadBatch, &got);
    if (rc == portlib::platform::HV_ERROR_NO_DATA) {
        // Nothing there after all (a spurious wake-up, the rest of a message
        // not sent yet): the pipe is still up.
        if (ExpectsInput()) ExpectInput(false);
        return 0;
    }
    if (rc != 0) {
        ReportLine("PipePollAdptr getmsg failed ");
        Head()->HupDetected();
        return -1;
    }
    int work = 0;
    for (std::size_t i = 0; i < got; ++i) {
        if (slots[i].result != 0) {
            // No packet is that long: the pipe dropped it whole, and the
            // messages behind it are read as ever.
            ReportLine("PipePollAdptr dropped a pipe message longer than a packet on file descriptor " +
                       std::to_string(fd));
            continue;
        }
        fedBytes = slots[i].buf;
        fedLength = static_cast<int>(slots[i].length);
        const int one = ReadOnePacket();
        fedBytes = nullptr;
        if (one < 0) return -1;
        if (one > 0) work = 1;
        // Hung up meanwhile (a peer past a high-water mark): what is left of
        // the batch goes with the connection.
        if (!ServesHead()) return work;
    }
    // A full batch may have left more, read on without asking the kernel
    // (unless reads of fd may wait: the loop never waits on a pipe); a short
    // one took everything there was.
    bool more = got == static_cast<std::size_t>(ReadBatch);
    if (more && readsMayWait < 0) readsMayWait = portlib::platform::PipeMayBlock(fd) ? 1 : 0;
    if (readsMayWait != 0) more = false;
    if (more != ExpectsInput()) ExpectInput(more);
    return work;
}

int PipePollAdptr::WriteUnsent(std::size_t count, std::size_t* went) {
    *went = 0;
    if (count == 1) {
        auto* const buf = static_cast<BasePktBufr*>(unsentPkts.front().GetPtr());
        hv::strbuf data{0, buf->GetSendSize(), buf->GetSendRecvAddr()};
        if (hv::putmsg(fd, nullptr, &data, 0) == 0) {
            *went = 1;
            return 0;
        }
        return errno == EAGAIN ? portlib::platform::HV_WSAEWOULDBLOCK : hv::GetLastMsgError();
    }
    portlib::platform::PipeBatchMessage messages[WriteBatch];
    for (std::size_t i = 0; i < count; ++i) {
        auto* const buf = static_cast<BasePktBufr*>(unsentPkts[i].GetPtr());
        // The size first: the address is handed out with the header written
        // from what the size settled.
        const int size = buf->GetSendSize();
        messages[i] = {buf->GetSendRecvAddr(), static_cast<std::size_t>(size), nullptr, 0};
    }
    return portlib::platform::PipeWriteBatch(fd, messages, count, went);
}

int PipePollAdptr::WritePackets() {
    MXR_METHOD_FRAME("WritePackets", 0);
    const std::size_t bound = FuncInfo::MayTrace() ? 1 : WriteBatch;
    // The queue is asked again only while it holds more: a lone answer costs
    // one take, as a write of one packet always did.
    while (unsentPkts.size() < bound && (unsentPkts.empty() || HeadHasPktToSend())) {
        // A plain counted handle: the typed one opens a trace frame at every
        // step, a dozen in every write.
        BasePtr pkt(static_cast<BasePtr&&>(Head()->GetPktBufrToSend()));
        if (pkt.GetPtr() == nullptr) break;
        unsentPkts.push_back(std::move(pkt));
    }
    if (unsentPkts.empty()) {
        SetReadyToSnd(0);
        return 0;
    }
    // A few packets go one per turn, as they always did: on one processor a
    // short message written in one batch cost its exchange a context switch
    // more (measured), which is more than the calls it saves. A run of them
    // (a long message) goes in one write.
    std::size_t count = unsentPkts.size() < bound ? unsentPkts.size() : bound;
    if (count < MinWriteBatch) count = 1;
    std::size_t went = 0;
    const int rc = WriteUnsent(count, &went);
    if (rc == portlib::platform::HV_WSAEWOULDBLOCK) return 0;  // no room now: the pipe is up
    if (rc != 0) {
        ReportLine("PipePollAdaptr putmsg failed");
        Head()->HupDetected();
        return -1;
    }
    // What did not go stays first, for the next write.
    unsentPkts.erase(unsentPkts.begin(), unsentPkts.begin() + static_cast<std::ptrdiff_t>(went));
    // The last queued packet is out: the pipe stops asking to write now,
    // not in a turn of its own that would find nothing.
    if (unsentPkts.empty() && !HeadHasPktToSend()) SetReadyToSnd(0);
    return 1;
}

BasePollAdptr::enWork PipePollAdptr::ProcessRevents(hv::pollfd* p) {
    MXR_METHOD_FRAME("ProcessRevents", 1);
    // A hang-up inside may release this adapter, and with it its endpoint:
    // the adapter stays until the call returns, and its counted hold keeps
    // the endpoint meanwhile.
    BasePtr self;
    if (GetRefCnt() > 0) self = BasePtr(this);  // one nobody counts is not touched
    PipeHead* const head = Head();
    if (head == nullptr) return NOWORK;
    int work = 0;
    if (p->revents & POLLIN) {
        // A batch where more is expected (the rest of a message of several
        // packets, or what a full batch left); else the one message a
        // request or an answer is, read in place: a batch read of a single
        // message costs more than the plain one.
        const int got = FuncInfo::MayTrace() || !ExpectsInput() ? ReadOnePacket() : ReadPacketBatch();
        // Hung up while reading (a failed read, a peer past a high-water
        // mark): nothing more is done with this pipe.
        if (got < 0 || head->PollAdptrPtr != this) return DIDWORK;
        if (got > 0) work = 1;
    }
    if (p->revents & POLLHUP) {
        head->HupDetected();
        return work ? DIDWORK : NOWORK;
    }
    if (p->revents & POLLERR) {
        ReportLine(std::string(GetClassName()) + ": got POLLERR  on file descriptor " + std::to_string(fd));
        head->HupDetected();
        return work ? DIDWORK : NOWORK;
    }
    if (p->revents & POLLOUT) {
        const int wrote = WritePackets();
        if (wrote != 0) work = 1;
    }
    return work ? DIDWORK : NOWORK;
}

bool PipePollAdptr::ServesHead() const {
    const PipeHead* head = Head();
    return head != nullptr && head->PollAdptrPtr == this;
}

// Without the typed handle's trace frame: asked several times a message.
PipeHead* PipePollAdptr::Head() const { return static_cast<PipeHead*>(pipeHeadPtr.BasePtr::GetPtr()); }

bool PipePollAdptr::HeadHasPktToSend() const {
    const PipeHead* head = Head();
    return head != nullptr && (!head->TogoMsgQueue.Empty() || head->TogoPktLst.PeekFirst() != nullptr);
}

void PipePollAdptr::SetFd(int fd_) {
    MXR_METHOD_FRAME("SetFd", 1);
    if (fd == fd_) return;
    fd = fd_;
    readsMayWait = -1;
    if (ExpectsInput()) ExpectInput(false);
    InterestChanged();
}

PipeHeadPtr PipePollAdptr::GetPipeHeadPtr() const {
    MXR_METHOD_FRAME("GetPipeHeadPtr", 0);
    return pipeHeadPtr;
}

void PipePollAdptr::SetPipeHeadPtr(const PipeHeadPtr& head) {
    MXR_METHOD_FRAME("SetPipeHeadPtr", 1);
    if (pipeHeadPtr.Ok() && pipeHeadPtr.GetPtr() != head.GetPtr()) pipeHeadPtr->ForgetPollAdptr(this);
    pipeHeadPtr = head;
}

void PipePollAdptr::SetReadyToSnd(int ready) {
    if ((readyToSnd != 0) == (ready != 0)) {
        readyToSnd = ready;
        return;
    }
    readyToSnd = ready;
    InterestChanged();
}

int PipePollAdptr::TellsInterestChanges() const {
    MXR_METHOD_FRAME("TellsInterestChanges", 0);
    return 1;
}

BasePktBufrPtr PipePollAdptr::GetPktBufrBeingRead() const {
    MXR_METHOD_FRAME("GetPktBufrBeingRead", 0);
    return pktBufrBeingRead;
}

void PipePollAdptr::SetPktBufrBeingRead(const BasePktBufrPtr& pkt) {
    MXR_METHOD_FRAME("SetPktBufrBeingRead", 1);
    pktBufrBeingRead = pkt;
}
