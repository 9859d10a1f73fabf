#include "SynchPipeHead.h"

#include <climits>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "BaseReqMsg.h"
#include "ClassDefine.h"
#include "HvPoll.h"
#include "LocalForms.h"
#include "IoCons.h"
#include "IoObjectCvt.h"
#include "MsgIo.h"
#include "PeekPktCtrl.h"
#include "PipeHead.h"
#include "PipePktBufr.h"
#include "platform/NamedPipe.h"

using namespace portlib::platform;

MXR_LOCAL_CLASS_DEFINE_CUSTOM(SynchPipeHead);

std::atomic<unsigned short> SynchPipeHead::nextIdVal{0};

MXR_LOCAL_FORMS(SynchPipeHead, BaseVirtItem);

namespace {

// One report, one write: lines of several threads never interleave.
void ReportLine(const std::string& line) { std::cerr << line + "\n" << std::flush; }

std::atomic<unsigned long> serialCounter{0};
std::atomic<long> extraTidCounter{0};
// The connection of this thread that holds the thread's own address (its
// serial), 0 when none does.
thread_local unsigned long ownAddrHolder = 0;

constexpr int PacketRoom = PipePktBufr::HeaderSize + PipePktBufr::DATASIZE;

// Packets down the pipe whose descriptor context points to, as many per
// system call as it takes (the descriptor blocks: a batch goes out whole
// unless the pipe fails).
int WritePacketBatch(void* context, const PipePktCtrl::PacketPiece* packets, int count) {
    const int fd = *static_cast<int*>(context);
    PipeBatchMessage messages[PipePktCtrl::WriteBatch];
    for (int i = 0; i < count; ++i)
        messages[i] = {reinterpret_cast<const char*>(packets[i].header), sizeof packets[i].header, packets[i].data,
                       static_cast<std::size_t>(packets[i].dataSize)};
    for (std::size_t done = 0; done < static_cast<std::size_t>(count);) {
        std::size_t went = 0;
        if (PipeWriteBatch(fd, messages + done, static_cast<std::size_t>(count) - done, &went) != 0) return -1;
        done += went;
    }
    return 0;
}

}  // namespace

SynchPipeHead::SynchPipeHead(int handle)
    : FileDscrpt(handle), MaxPktSize(0), OtherMaxPktSize(0), Serial(serialCounter.fetch_add(1) + 1) {
    MXR_METHOD_FRAME("SynchPipeHead", 1);
}

SynchPipeHead::SynchPipeHead(const bStr& path) : SynchPipeHead(-1) {
    MXR_METHOD_FRAME("SynchPipeHead", 1);
    Path_open(path);
}

SynchPipeHead::SynchPipeHead() : SynchPipeHead(-1) { MXR_METHOD_FRAME("SynchPipeHead", 0); }

SynchPipeHead::~SynchPipeHead() {
    MXR_METHOD_FRAME("~SynchPipeHead", 0);
    Close();
    if (ownAddrHolder == Serial) ownAddrHolder = 0;
}

void SynchPipeHead::Close() {
    MXR_METHOD_FRAME("Close", 0);
    if (FileDscrpt != -1) PipeClose(FileDscrpt);
    FileDscrpt = -1;
}

void SynchPipeHead::Path_open(const bStr& path) {
    MXR_METHOD_FRAME("Path_open", 1);
    int fd = -1;
    PipeConnectOptions options;
    options.timeoutMs = kPipeNoWait;
    options.readMode = PipeReadMode::Message;
    options.nonBlocking = false;
    if (PipeConnect(static_cast<const char*>(path), options, &fd) != 0) {
        FileDscrpt = -1;
        return;
    }
    // Message reads, blocking: every call here waits for the pipe. (Not
    // checked: a descriptor the layer just made takes both modes.)
    PipeSetReadMode(fd, PipeReadMode::Message);
    PipeSetBlocking(fd, true);
    FileDscrpt = fd;
    FileName = GetMxrPipeName();
    char record[PipeHead::ConnectRecordLen];
    std::memcpy(record, PipeHead::ConnectRecord, PipeHead::ConnectRecordLen);
    hv::strbuf data{0, PipeHead::ConnectRecordLen, record};
    if (hv::putmsg(fd, nullptr, &data, 0) != 0) {
        ReportLine("Error writing MXR_CONNECT_MSG");
        PipeClose(fd);
        FileDscrpt = -1;
    }
}

int SynchPipeHead::Initialize() {
    MXR_METHOD_FRAME("Initialize", 0);
    return InitializeWithin(-1);
}

int SynchPipeHead::InitializeWithin(int waitMs) {
    MXR_METHOD_FRAME("InitializeWithin", 1);
    if (FileDscrpt == -1) return -1;
    // The time runs from here: the writes below go to a fresh connection
    // whose buffer is empty, and the two small messages never wait for room.
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(waitMs < 0 ? 0 : waitMs);
    long pid = BaseAddr::GetCurrentPid();
    long tid = BaseAddr::GetCurrentTid();
    if (BaseAddr::GetMxrWorldFlg() != 0) {
        // A helper thread of the manager's own process, where every address
        // reads pid 0 and tid 0 (the manager's), connects as any client does:
        // under its real ids, so that answers reach its connection.
        pid = static_cast<long>(::getpid());
        tid = static_cast<long>(::gettid());
    }
    if (ownAddrHolder == 0 || ownAddrHolder == Serial) {
        ownAddrHolder = Serial;
    } else {
        // The thread's own address is routed to its older connection.
        tid = ExtraConnectionTidBase + (extraTidCounter.fetch_add(1) % ExtraConnectionTidBase);
    }
    AddrPtr = new BaseAddr(BaseAddr::GetCurrentHost(), pid, tid);
    PktCtrl = new PipePktCtrl();
    MaxPktSize = static_cast<unsigned>(PktCtrl->NewPktBufr()->GetRecvSize());
    BaseMsgPtr init(new PipeInitMsg(AddrPtr->GetHost(), AddrPtr->GetPid(), AddrPtr->GetTid(), MaxPktSize));
    if (SynchWrite(init) != 0) return -1;
    BaseMsgPtr answer;
    const int rc = ReadMessage(answer, waitMs < 0 ? nullptr : &until);
    if (rc == NoAnswerInTime) return NoAnswerInTime;
    if (rc != 0) return -1;
    const PipeInitMsgPtr peer(answer);
    if (!peer.Ok()) return -1;
    Init_Msg_Receive(peer);
    return 0;
}

void SynchPipeHead::Init_Msg_Receive(const PipeInitMsgPtr& msg) {
    MXR_METHOD_FRAME("Init_Msg_Receive", 1);
    OtherMaxPktSize = msg->GetMax_pkt_size();
    if (OtherMaxPktSize < MaxPktSize) MaxPktSize = OtherMaxPktSize;
}

unsigned short SynchPipeHead::TakeNextIdVal() {
    MXR_FRAME("SynchPipeHead", "TakeNextIdVal", 0, "SynchPipeHead.c");
    // The counter wraps through 0, which no message carries: whoever draws
    // it draws again.
    unsigned short id = 0;
    while (id == 0) id = static_cast<unsigned short>(nextIdVal.fetch_add(1) + 1);
    return id;
}

int SynchPipeHead::SynchWrite(const BaseMsgPtr& msg) {
    MXR_METHOD_FRAME("SynchWrite", 1);
    if (!msg.Ok()) return -1;
    if (msg->IsOfType(BaseReqMsg::ClassCode)) msg->SetFrmAddr(AddrPtr);
    return WritePackets(msg);
}

int SynchPipeHead::SynchWriteOneWay(const BaseMsgPtr& msg) {
    MXR_METHOD_FRAME("SynchWriteOneWay", 1);
    if (!msg.Ok()) return -1;
    msg->SetFrmAddr(BaseAddrPtr());
    return WritePackets(msg);
}

int SynchPipeHead::WritePackets(const BaseMsgPtr& msg) {
    MXR_METHOD_FRAME("WritePackets", 1);
    if (FileDscrpt == -1) return -1;
    PipePktCtrlPtr out(new PipePktCtrl());
    // While tracing is off the packets are written as they are cut from the
    // collected message; a traced run makes them and walks them.
    const bool walk = FuncInfo::MayTrace();
    int writeRc = 0;
    const unsigned short id = TakeNextIdVal();
    // Nothing goes out of a message that fails to pack or that the manager
    // would never assemble: the call fails at once instead of waiting for an
    // answer that cannot come.
    switch (walk ? out->Pack(*msg.GetPtr(), id) : out->PackAndWriteBatches(*msg.GetPtr(), id, WritePacketBatch, &FileDscrpt, &writeRc)) {
        case PipePktCtrl::PACKED:
            break;
        case PipePktCtrl::PACK_TOO_LARGE:
            ReportLine(std::string("SynchPipeHead: ") + msg->GetClassName() +
                       " needs more packets than a receiver accepts - not sent");
            return -1;
        default:
            ReportLine(std::string("SynchPipeHead: ") + msg->GetClassName() + " could not be serialized - not sent");
            return -1;
    }
    if (!walk) return writeRc == 0 ? 0 : -1;
    for (BasePktBufrPtr pkt = out->GetFirstPktBufr(); pkt.GetPtr() != nullptr; pkt = out->GetNextPktBufr()) {
        hv::strbuf data{0, pkt->GetSendSize(), pkt->GetSendRecvAddr()};
        if (hv::putmsg(FileDscrpt, nullptr, &data, 0) == -1) return -1;
    }
    return 0;
}

int SynchPipeHead::WaitReadable(const Clock::time_point* until) const {
    if (until == nullptr || Ahead.Holds()) return 0;
    const Clock::duration left = *until - Clock::now();
    // Rounded up, so that a wait never ends before until; at the end only
    // news already there counts.
    const long long ms =
        left <= Clock::duration::zero() ? 0 : std::chrono::ceil<std::chrono::milliseconds>(left).count();
    hv::pollfd entry{FileDscrpt, POLLIN, 0};
    const portlib::platform::FdKind kind = portlib::platform::FdKind::Pipe;
    const int rc = hv::poll(&entry, &kind, 1, ms > INT_MAX ? INT_MAX : static_cast<int>(ms));
    if (rc < 0) {
        ReportLine("SynchPipeHead poll failed ");
        return -2;
    }
    return rc == 0 ? NoAnswerInTime : 0;
}

int SynchPipeHead::TakeReadAhead(const BasePktBufrPtr& pkt) {
    const int i = Ahead.next++;
    // No packet is that long: refused, as a long message read in parts is.
    if (Ahead.results[i] != 0) return -1;
    const int length = Ahead.lengths[i];
    std::memcpy(pkt->GetSendRecvAddr(), Ahead.bytes.get() + i * PacketRoom, static_cast<std::size_t>(length));
    return pkt->SetRecvdSize(length) == 0 ? 0 : -1;
}

int SynchPipeHead::FillReadAhead(int wanted) {
    if (!Ahead.bytes) Ahead.bytes.reset(new char[ReadAhead::Bound * PacketRoom]);
    PipeBatchSlot slots[ReadAhead::Bound];
    const int count = wanted < ReadAhead::Bound ? wanted : ReadAhead::Bound;
    for (int i = 0; i < count; ++i) slots[i] = {Ahead.bytes.get() + i * PacketRoom, PacketRoom};
    std::size_t got = 0;
    if (PipeReadBatch(FileDscrpt, slots, static_cast<std::size_t>(count), &got) != 0 || got == 0) {
        ReportLine("SynchPipeHead getmsg failed ");
        return -2;
    }
    for (std::size_t i = 0; i < got; ++i) {
        Ahead.lengths[i] = static_cast<int>(slots[i].length);
        Ahead.results[i] = slots[i].result;
    }
    Ahead.count = static_cast<int>(got);
    Ahead.next = 0;
    return 0;
}

int SynchPipeHead::ReadPacket(const BasePktBufrPtr& pkt, const Clock::time_point* until, int wanted) {
    MXR_METHOD_FRAME("ReadPacket", 1);
    if (Ahead.Holds()) return TakeReadAhead(pkt);
    if (wanted > 1 && !FuncInfo::MayTrace()) {
        // The rest of a message of several packets: as many as one read takes.
        if (const int waited = WaitReadable(until); waited != 0) return waited;
        if (const int rc = FillReadAhead(wanted); rc != 0) return rc;
        return TakeReadAhead(pkt);
    }
    int room = pkt->GetRecvSize();
    char* pos = pkt->GetSendRecvAddr();
    int received = 0;
    bool more = false;
    while (room > 0) {
        // A bounded read waits for the message with poll, then takes it
        // (the descriptor blocks, but a readable packet socket never makes
        // the read wait).
        if (const int waited = WaitReadable(until); waited != 0) return waited;
        hv::strbuf data{room, 0, pos};
        int flags = 0;
        const int rc = hv::getmsg(FileDscrpt, nullptr, &data, &flags);
        if (rc == 0) {
            received += data.len;
            more = false;
            break;
        }
        if (rc == -1) {
            ReportLine("SynchPipeHead getmsg failed ");
            return -2;
        }
        if ((rc & hv::MOREDATA) == 0) continue;
        if (data.len == 0) {
            ReportLine("SynchPipeHead got MOREDATA and no data read");
            continue;
        }
        ReportLine("SynchPipeHead in MOREDATA CaseinBuf.len = " + std::to_string(data.len));
        more = true;
        received += data.len;
        room -= data.len;
        pos += data.len;
    }
    if (more) {
        // A pipe message longer than any packet: its tail must not be taken
        // for the next packet. Read it away and refuse the packet.
        char scratch[PipePktBufr::HeaderSize + PipePktBufr::DATASIZE];
        for (;;) {
            hv::strbuf data{static_cast<int>(sizeof scratch), 0, scratch};
            int flags = 0;
            const int rc = hv::getmsg(FileDscrpt, nullptr, &data, &flags);
            if (rc == -1) {
                ReportLine("SynchPipeHead getmsg failed ");
                return -2;
            }
            if (rc == 0) break;
        }
        return -1;
    }
    return pkt->SetRecvdSize(received) == 0 ? 0 : -1;
}

int SynchPipeHead::SynchRead(BaseMsgPtr& msg) {
    MXR_METHOD_FRAME("SynchRead", 1);
    return ReadMessage(msg, nullptr);
}

int SynchPipeHead::ReadMessage(BaseMsgPtr& msg, const Clock::time_point* until) {
    MXR_METHOD_FRAME("ReadMessage", 2);
    if (FileDscrpt == -1) return -2;
    // Nothing of an earlier read is kept (message numbers repeat): every
    // way out of a read leaves an empty controller behind.
    if (!PktCtrl.Ok()) PktCtrl = new PipePktCtrl();
    // The empty controller stays for the next read: packet buffers come from
    // it, and nothing is ever put into it.
    const PipePktCtrlPtr idle = PktCtrl;
    bool assembling = false;
    long refusedId = -1;  // the message number being dropped, if any
    // Read into again when nobody else holds it, across reads too (it is
    // rewound to a new packet's state first).
    BasePktBufrPtr& pkt = SparePkt;
    // The packets still to come of the message being assembled, as far as
    // its packets tell (1: read one message at a time).
    int wanted = 1;
    for (;;) {
        if (!PipePktBufr::RewindIfUnshared(pkt)) pkt = idle->NewPktBufr();
        const int rc = ReadPacket(pkt, until, wanted);
        if (rc != 0) {
            PktCtrl = idle;
            return rc;
        }
        // The rest of a refused message goes without a report per packet.
        if (refusedId >= 0 && pkt->GetPktCtrlId() == refusedId && pkt->GetPktId() != 1) {
            if (pkt->GetPktId() >= pkt->GetTotalPkts()) refusedId = -1;
            continue;
        }
        refusedId = -1;
        // A pipe delivers a message's packets in order: a first packet, or
        // one of another number, starts a new message.
        if (assembling && pkt->GetPktCtrlId() == PktCtrl->GetPktCtrlId() && pkt->GetPktId() != 1) {
            PktCtrl->PutPktBufr(pkt);
        } else {
            if (assembling)
                ReportLine("SynchPipeHead dropped partial message " + std::to_string(PktCtrl->GetPktCtrlId()) +
                           " for message " + std::to_string(pkt->GetPktCtrlId()));
            if (IsWholeMessage(pkt)) {
                PktCtrl = idle;
                return DecodeInPlace(pkt, msg);
            }
            PktCtrl = new PipePktCtrl(pkt);
            assembling = true;
        }
        if (PktCtrl->GetBadFlg() != 0) {
            ReportLine("SynchPipeHead refused message " + std::to_string(pkt->GetPktCtrlId()) + ": packet " +
                       std::to_string(pkt->GetPktId()) + " of " + std::to_string(pkt->GetTotalPkts()));
            if (pkt->GetPktId() < pkt->GetTotalPkts()) refusedId = pkt->GetPktCtrlId();
            PktCtrl = idle;
            assembling = false;
            continue;
        }
        if (PktCtrl->AllThere()) break;
        const int left = pkt->GetTotalPkts() - pkt->GetPktId();
        wanted = left > 1 ? left : 1;
    }
    PktCtrl->SetOffset(0);
    BasePktCtrlPtr stream(PktCtrl);
    PktCtrl = idle;
    // A message, or an s-expression naming one; nothing else is built.
    const BaseMsgPtr got(stream);
    if (!got.Ok()) return -1;
    msg = got;
    return 0;
}

bool SynchPipeHead::IsWholeMessage(const BasePktBufrPtr& pkt) {
    // Traced, the message is assembled as always, so that the trace shows it.
    return !FuncInfo::MayTrace() && PipePktBufr::WholeMessage(pkt.GetPtr()) != nullptr;
}

int SynchPipeHead::DecodeInPlace(const BasePktBufrPtr& pkt, BaseMsgPtr& msg) {
    // The decoded message copies what it keeps: nothing of it points into
    // the packet, which the next read fills again.
    const std::string_view bytes = static_cast<PipePktBufr*>(pkt.GetPtr())->UnreadBytes();
    BasePktCtrlPtr stream(new PeekPktCtrl(bytes.data(), static_cast<int>(bytes.size())));
    const BaseMsgPtr got(stream);
    if (!got.Ok()) return -1;
    msg = got;
    return 0;
}

int SynchPipeHead::GetFileDscrpt() const {
    MXR_METHOD_FRAME("GetFileDscrpt", 0);
    return FileDscrpt;
}

void SynchPipeHead::SetFileDscrpt(int handle) {
    MXR_METHOD_FRAME("SetFileDscrpt", 1);
    FileDscrpt = handle;
}

bStr SynchPipeHead::GetFileName() const {
    MXR_METHOD_FRAME("GetFileName", 0);
    return FileName;
}

void SynchPipeHead::SetFileName(const bStr& name) {
    MXR_METHOD_FRAME("SetFileName", 1);
    FileName = name;
}

unsigned SynchPipeHead::GetMaxPktSize() const {
    MXR_METHOD_FRAME("GetMaxPktSize", 0);
    return MaxPktSize;
}

unsigned SynchPipeHead::GetOtherMaxPktSize() const {
    MXR_METHOD_FRAME("GetOtherMaxPktSize", 0);
    return OtherMaxPktSize;
}

BaseAddrPtr SynchPipeHead::GetBaseAddrPtr() const {
    MXR_METHOD_FRAME("GetBaseAddrPtr", 0);
    return AddrPtr;
}

void SynchPipeHead::SetBaseAddrPtr(const BaseAddrPtr& addr) {
    MXR_METHOD_FRAME("SetBaseAddrPtr", 1);
    AddrPtr = addr;
}

PipePktCtrlPtr SynchPipeHead::GetPipePktCtrlPtr() const {
    MXR_METHOD_FRAME("GetPipePktCtrlPtr", 0);
    return PktCtrl;
}

unsigned short SynchPipeHead::GetNextIdVal() {
    MXR_FRAME("SynchPipeHead", "GetNextIdVal", 0, "SynchPipeHead.c");
    return nextIdVal.load();
}

void SynchPipeHead::SetNextIdVal(unsigned short id) {
    MXR_FRAME("SynchPipeHead", "SetNextIdVal", 1, "SynchPipeHead.c");
    nextIdVal.store(id);
}
