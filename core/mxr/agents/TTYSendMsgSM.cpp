/*
 * Drives the resend loop for one packet as a two-state machine; the base class reaches its
 * handlers through the tables below. KickStart adds the machine to the poll adaptor's send list
 * and queues a GenericTimeoutMsg. In START that message writes the packet and arms a 15 s wait,
 * moving to WAITFORACK; there an ACK leaves the list, while a NACK or the wait's expiry queues an
 * immediate rewrite. Every write counts toward MaxTries, and the trigger after the tenth abandons
 * the packet. Leave cancels the timer and drops the list's hold, and the destructor also withdraws
 * messages still queued for the machine.
 */
#include "TTYSendMsgSM.h"

#include <string>
#include <vector>

#include "BaseWorld.h"
#include "ClassDefine.h"
#include "EnumDefine.h"
#include "GenericTimeoutMsg.h"
#include "PipeInitMsg.h"
#include "TTYPipeHead.h"
#include "TTYPipePollAdptr.h"
#include "TTYTrace.h"
#include "TimerManager.h"
#include "platform/TestTimeScale.h"

MXR_LOCAL_CLASS_DEFINE(TTYSendMsgSM);
MXR_ENUM_TABLE(TTYSendMsgSM, GetEnStateNameCvtPtrStatic, START, WAITFORACK);


namespace {

// The tables call these thunks with the receiver. Each casts it back and calls the virtual
// handler, so a subclass's override is the one reached.
BaseMsgPtr CallSTARTGenericTimeoutMsg(BaseMsgRcvr* r, BaseMsgPtr& m) {
    return static_cast<TTYSendMsgSM*>(r)->TransSTARTGenericTimeoutMsg(m);
}
BaseMsgPtr CallSTARTTTYReplyMsg(BaseMsgRcvr* r, BaseMsgPtr& m) {
    return static_cast<TTYSendMsgSM*>(r)->TransSTARTTTYReplyMsg(m);
}
BaseMsgPtr CallWAITFORACKTTYReplyMsg(BaseMsgRcvr* r, BaseMsgPtr& m) {
    return static_cast<TTYSendMsgSM*>(r)->TransWAITFORACKTTYReplyMsg(m);
}
BaseMsgPtr CallWAITFORACKGenericTimeoutMsg(BaseMsgRcvr* r, BaseMsgPtr& m) {
    return static_cast<TTYSendMsgSM*>(r)->TransWAITFORACKGenericTimeoutMsg(m);
}

// Each row pairs a message class with the state taken after its handler, and the null row ends the
// list. A write in START moves to WAITFORACK and an answer in START stays. In WAITFORACK either
// message returns to START unless the handler sets another state.
const StateTransTblEnt startTrans[] = {
    {&GenericTimeoutMsg::ClassCode, TTYSendMsgSM::WAITFORACK, &CallSTARTGenericTimeoutMsg},
    {&TTYReplyMsg::ClassCode, TTYSendMsgSM::START, &CallSTARTTTYReplyMsg},
    {nullptr, 0, nullptr},
};
const StateTransTblEnt waitTrans[] = {
    {&TTYReplyMsg::ClassCode, TTYSendMsgSM::START, &CallWAITFORACKTTYReplyMsg},
    {&GenericTimeoutMsg::ClassCode, TTYSendMsgSM::START, &CallWAITFORACKGenericTimeoutMsg},
    {nullptr, 0, nullptr},
};
const StateTblEnt stateTbl[] = {
    {TTYSendMsgSM::START, startTrans, 0},
    {TTYSendMsgSM::WAITFORACK, waitTrans, 0},
    {0, nullptr, 0},
};

// Gives "<ctrlId> pktId <id>" after the callers' own "pktCtrlId" prefix; the packet pointer must
// be set.
std::string Ids(const TTYPktBufrPtr& p) {
    return std::to_string(p->GetPktCtrlId()) + " pktId " + std::to_string(p->GetPktId());
}

}  // namespace

// Without a packet or an adaptor, SendMsg only traces an error and returns -1.
TTYSendMsgSM::TTYSendMsgSM() : Fd(-1), NTries(0), InitialDelay(0), PollAdptrPtr(nullptr) {
    MXR_METHOD_FRAME("TTYSendMsgSM", 0);
    SetState(START);
}

TTYSendMsgSM::TTYSendMsgSM(int fd, const TTYPktBufrPtr& pkt, TTYPipePollAdptr* adptr, int initialDelay)
    : Fd(fd), NTries(0), InitialDelay(initialDelay), TtyPktBufrPtr(pkt), PollAdptrPtr(adptr) {
    MXR_METHOD_FRAME("TTYSendMsgSM", 4);
    SetState(START);
}

// Nothing addressed to this machine, whether timer or queued message, is delivered after it ends.
TTYSendMsgSM::~TTYSendMsgSM() {
    MXR_METHOD_FRAME("~TTYSendMsgSM", 0);
    CancelTimer();
    WithdrawQueued();
}

void TTYSendMsgSM::WithdrawQueued() {
    BaseWorld* world = BaseWorld::GetWorldPtr();
    // Runs only on the loop thread of an existing world; elsewhere nothing is withdrawn.
    if (world == nullptr || world->IsLoopThread() == 0) return;
    // Taken out first, let go after: a message's end must not touch the
    // list while it is walked.
    std::vector<BaseMsgPtr> withdrawn;
    BaseMsgLstIter it(world->GetMsgList());
    for (BaseMsgPtr msg = it.First(); msg.GetPtr() != nullptr;) {
        if (msg->GetMsgRcvrAddr() == this) {
            withdrawn.push_back(msg);
            // After a deletion the walk resumes at the iterator's current item instead of calling
            // Next.
            it.DeleteCurrentItem();
            msg = it.GetCurrent();
        } else {
            msg = it.Next();
        }
    }
    if (!withdrawn.empty())
        ttyagent::TraceOut("Send of a packet ended: " + std::to_string(withdrawn.size()) +
                           " message(s) queued for it withdrawn");
}

void TTYSendMsgSM::CancelTimer() {
    // The tag is reset after cancelling, so a second call does nothing.
    if (TimerTagPtr_.Ok()) TimerTagPtr_->CancelTimer();
    TimerTagPtr_ = TimerTagPtr();
}

void TTYSendMsgSM::TriggerNow() {
    // Goes through the world's loop rather than calling a handler, so the transition runs after
    // the current one returns.
    BaseMsgPtr(new GenericTimeoutMsg(BaseAddrPtr(GetAddrPtr()))).Send();
}

// The tag is kept so CancelTimer can stop the wait before it fires.
void TTYSendMsgSM::TriggerAfter(unsigned ms) {
    // A test build may shorten the wait (HV_TEST_TIME_SCALE).
    TimerTagPtr_ = TimerManager::SetOneShotTimer(BaseMsgPtr(new GenericTimeoutMsg(BaseAddrPtr(GetAddrPtr()))),
                                                 portlib::platform::ScaledMs(ms));
}

void TTYSendMsgSM::Leave() {
    // After RemoveSendMsgSM the list no longer holds the machine and it may end at once, so
    // callers must read what they need before calling Leave.
    CancelTimer();
    if (PollAdptrPtr != nullptr) PollAdptrPtr->RemoveSendMsgSM(this);
}

void TTYSendMsgSM::KickStart() {
    MXR_METHOD_FRAME("KickStart", 0);
    // The counted pointer makes the list an owner. With any initial delay, the first write waits
    // ReplyTimeoutMs (15 s), not InitialDelay's own value.
    if (PollAdptrPtr != nullptr) PollAdptrPtr->AddSendMsgSM(TTYSendMsgSMPtr(this));
    if (InitialDelay != 0)
        TriggerAfter(ReplyTimeoutMs);
    else
        TriggerNow();
}

int TTYSendMsgSM::SendMsg() {
    MXR_METHOD_FRAME("SendMsg", 0);
    // GetSendSize stamps the length into the block while the arguments are computed. A failed
    // write is only traced; the caller still arms the wait, so the next try comes from its expiry.
    if (PollAdptrPtr == nullptr || !TtyPktBufrPtr.Ok() ||
        PollAdptrPtr->WriteToLine(TtyPktBufrPtr->GetSendRecvAddr(), TtyPktBufrPtr->GetSendSize()) != 0) {
        ttyagent::TraceErr("TTYSendMsg::putmsgEx error");
        return -1;
    }
    return 0;
}

BaseMsgRcvr::enMsgResult TTYSendMsgSM::MsgHdlr(const BaseMsgPtr& msg, const BasePktCtrlPtr& ctrl) {
    MXR_METHOD_FRAME("MsgHdlr", 2);
    return BaseStateMach::MsgHdlr(msg, ctrl);
}

BaseEnumCvtPtr TTYSendMsgSM::GetEnStateNameCvtPtr() {
    MXR_METHOD_FRAME("GetEnStateNameCvtPtr", 0);
    return GetEnStateNameCvtPtrStatic();
}

const StateTblEnt* TTYSendMsgSM::GetStateTbl() {
    MXR_METHOD_FRAME("GetStateTbl", 0);
    return stateTbl;
}

BaseMsgPtr TTYSendMsgSM::TransSTARTGenericTimeoutMsg(BaseMsgPtr& msg) {
    MXR_METHOD_FRAME("TransSTARTGenericTimeoutMsg", 1);
    static_cast<void>(msg);
    // The timer that fired is spent, and dropping its tag keeps CancelTimer from touching it.
    TimerTagPtr_ = TimerTagPtr();
    // NTries counts writes: triggers 1 to 10 write, and the eleventh, at NTries 11, abandons.
    ++NTries;
    if (NTries > MaxTries) {
        ttyagent::TraceOut("ABANDONING Send of bufr PktCtrlId " + std::to_string(TtyPktBufrPtr->GetPktCtrlId()) +
                           " PktId " + std::to_string(TtyPktBufrPtr->GetPktId()));
        // The adaptor pointer and the class-code test are taken before Leave, which may end the
        // machine along with its packet reference.
        TTYPipePollAdptr* adptr = PollAdptrPtr;
        // A packet whose first data byte is PipeInitMsg's class code marks the pipe head's
        // initialisation as abandoned.
        const bool wasInit = TtyPktBufrPtr->GetBufrClassCode() == PipeInitMsg::ClassCode;
        Leave();
        if (wasInit && adptr != nullptr) {
            const TTYPipeHeadPtr head(adptr->GetPipeHeadPtr());
            if (head.Ok()) head->SetPipeInitAbandoned(1);
        }
        return BaseMsgPtr();
    }
    if (NTries > 1) ttyagent::TraceOut("Trying to send msg again..");
    ttyagent::TraceOut("Sending ctrlid " + std::to_string(TtyPktBufrPtr->GetPktCtrlId()) + " pktid " +
                       std::to_string(TtyPktBufrPtr->GetPktId()) + " ClassCode " +
                       std::to_string(TtyPktBufrPtr->GetBufrClassCode()));
    SendMsg();
    // Arms the reply wait, and the table moves the machine to WAITFORACK.
    TriggerAfter(ReplyTimeoutMs);
    return BaseMsgPtr();
}

BaseMsgPtr TTYSendMsgSM::TransSTARTTTYReplyMsg(BaseMsgPtr& msg) {
    MXR_METHOD_FRAME("TransSTARTTTYReplyMsg", 1);
    // An ACK of an earlier write ends the send before the write now due; a
    // NACK or a damaged answer asks for the write already due.
    if (TTYReplyMsgPtr(msg)->GetReply() == TTYReplyMsg::ACK) {
        // Leave is enough here: if the machine ends, its destructor withdraws the write already
        // queued.
        ttyagent::TraceOut("Got ACK for pktCtrlId " + Ids(TtyPktBufrPtr) + " before its write again");
        Leave();
    }
    return BaseMsgPtr();
}

BaseMsgPtr TTYSendMsgSM::TransWAITFORACKTTYReplyMsg(BaseMsgPtr& msg) {
    MXR_METHOD_FRAME("TransWAITFORACKTTYReplyMsg", 1);
    const TTYReplyMsgPtr reply(msg);
    switch (reply->GetReply()) {
    case TTYReplyMsg::NACK:
        // The 15 s wait is cancelled before the rewrite is queued, so only one trigger is pending.
        // Back in START the rewrite counts as another try, so NACKs also count toward MaxTries.
        CancelTimer();
        ttyagent::TraceOut("Got a NACK for pktCtrlId " + Ids(TtyPktBufrPtr));
        TriggerNow();
        break;
    case TTYReplyMsg::ACK:
        CancelTimer();
        ttyagent::TraceOut("Got ACK for pktCtrlId " + Ids(TtyPktBufrPtr));
        Leave();
        break;
    default:
        // Replies carry no checksums: a damaged one is no answer; the
        // time-out still runs.
        ttyagent::TraceOut("Unknown reply " + std::to_string(static_cast<int>(reply->GetReply())) +
                           " for pktCtrlId " + Ids(TtyPktBufrPtr));
        // Overrides the table's START, so the armed wait stays the only trigger.
        SetNextState(WAITFORACK);
        break;
    }
    return BaseMsgPtr();
}

BaseMsgPtr TTYSendMsgSM::TransWAITFORACKGenericTimeoutMsg(BaseMsgPtr& msg) {
    MXR_METHOD_FRAME("TransWAITFORACKGenericTimeoutMsg", 1);
    static_cast<void>(msg);
    // The spent tag is dropped, and the immediate trigger rewrites in START as one more try.
    TimerTagPtr_ = TimerTagPtr();
    ttyagent::TraceOut("Did not get response for message!");
    TriggerNow();
    return BaseMsgPtr();
}

int TTYSendMsgSM::GetFd() const {
    MXR_METHOD_FRAME("GetFd", 0);
    return Fd;
}

void TTYSendMsgSM::SetFd(int fd) {
    MXR_METHOD_FRAME("SetFd", 1);
    Fd = fd;
}

int TTYSendMsgSM::GetNTries() const {
    MXR_METHOD_FRAME("GetNTries", 0);
    return NTries;
}

// Sets the count the next trigger adds to; 0 allows a fresh ten writes.
void TTYSendMsgSM::SetNTries(int n) {
    MXR_METHOD_FRAME("SetNTries", 1);
    NTries = n;
}

int TTYSendMsgSM::GetInitialDelay() const {
    MXR_METHOD_FRAME("GetInitialDelay", 0);
    return InitialDelay;
}

void TTYSendMsgSM::SetInitialDelay(int delay) {
    MXR_METHOD_FRAME("SetInitialDelay", 1);
    InitialDelay = delay;
}

TTYPktBufrPtr TTYSendMsgSM::GetTtyPktBufrPtr() const {
    MXR_METHOD_FRAME("GetTtyPktBufrPtr", 0);
    return TtyPktBufrPtr;
}

void TTYSendMsgSM::SetTtyPktBufrPtr(const TTYPktBufrPtr& pkt) {
    MXR_METHOD_FRAME("SetTtyPktBufrPtr", 1);
    TtyPktBufrPtr = pkt;
}

TimerTagPtr TTYSendMsgSM::GetTimerTagPtr() const {
    MXR_METHOD_FRAME("GetTimerTagPtr", 0);
    return TimerTagPtr_;
}

void TTYSendMsgSM::SetTimerTagPtr(const TimerTagPtr& tag) {
    MXR_METHOD_FRAME("SetTimerTagPtr", 1);
    TimerTagPtr_ = tag;
}

TTYPipePollAdptr* TTYSendMsgSM::GetPollAdptrPtr() const {
    MXR_METHOD_FRAME("GetPollAdptrPtr", 0);
    return PollAdptrPtr;
}

// Not counted, so adaptor and machine do not keep each other alive. Null makes SendMsg fail and
// Leave skip the list.
void TTYSendMsgSM::SetPollAdptrPtr(TTYPipePollAdptr* adptr) {
    MXR_METHOD_FRAME("SetPollAdptrPtr", 1);
    PollAdptrPtr = adptr;
}
