/*
 * Implements the post-office proxy. Each public call builds a request addressed to a post office
 * and passes it to Call or Receive, except the one-way send, which writes directly. Call and
 * Receive go through Exchange, which writes the request on PipeHeadPtr and reads until FitOf
 * accepts an answer. Call turns the answer's retVal into an enMessageErr through the method's
 * static Mapping, and Receive unpacks the delivered letter. While tracing is off, the local and
 * last-named post-office addresses, and the send and receive request objects, are cached in the
 * proxy and reused.
 */
#include "ProxyPostOffice.h"

#include <utility>

#include "BasePipeMsg.h"
#include "ClassDefine.h"
#include "LocalForms.h"
#include "LogicalAddr.h"
#include "PostOfficeCanTalkReqMsg.h"
#include "PostOfficeCreateMailBoxReqMsg.h"
#include "PostOfficeDisplayMailBoxLstRspMsg.h"
#include "PostOfficeIsHostAliveReqMsg.h"
#include "PostOfficeIsMboxEmptyReqMsg.h"
#include "PostOfficeRcvFromHostMboxReqMsg.h"
#include "PostOfficeRcvFromHostMboxRspMsg.h"
#include "PostOfficeRcvFromMboxReqMsg.h"
#include "PostOfficeRcvFromMboxRspMsg.h"
#include "PostOfficeRemoveMailBoxReqMsg.h"
#include "PostOfficeSendToMboxAsynchReqMsg.h"
#include "PostOfficeSendToMboxReqMsg.h"
#include "SharedManagerPipe.h"

MXR_LOCAL_CLASS_DEFINE_CUSTOM(ProxyPostOffice);

MXR_LOCAL_FORMS(ProxyPostOffice, BaseVirtItem);

namespace {

// For an answer already known to be an Rsp.
template <class Rsp>
int RetValOf(const BaseMsgPtr& answer) {
    // Unchecked cast: Call invokes this only after Exchange reported ofItsClass, so the answer is
    // an Rsp.
    return static_cast<const Rsp*>(answer.GetPtr())->GetRetVal();
}

// The answers of the post office's calls: one of another call than the one
// being made is passed over.
const int* ResponseClasses() {
    // Zero-terminated, and FitOf walks it up to the 0. The call's own class is also listed, but
    // FitOf tests it before the walk, so it is never skipped as another call's.
    static const int codes[] = {
    PostOfficeCreateMailBoxRspMsg::ClassCode,    PostOfficeRemoveMailBoxRspMsg::ClassCode,
    PostOfficeSendToMboxRspMsg::ClassCode,       PostOfficeSendToMboxAsynchRspMsg::ClassCode,
    PostOfficeRcvFromMboxRspMsg::ClassCode,      PostOfficeRcvFromHostMboxRspMsg::ClassCode,
    PostOfficeIsHostAliveRspMsg::ClassCode,      PostOfficeIsMboxEmptyRspMsg::ClassCode,
    PostOfficeCanTalkRspMsg::ClassCode,          PostOfficeDisplayMailBoxLstRspMsg::ClassCode, 0,
    };
    return codes;
}

// Whether an answer of the call's class is a receive answer for another
// mailbox or host.
bool ForAnotherReceive(const BaseMsgPtr& got, const bStr* host, const bStr* mbox) {
    // With mbox null, which is what Call passes, no receive answer counts as another call's. The
    // host of a plain mailbox receive is never compared.
    if (const PostOfficeRcvFromMboxRspMsgPtr r(got); r.Ok()) return mbox != nullptr && r->GetMBoxName() != *mbox;
    if (const PostOfficeRcvFromHostMboxRspMsgPtr r(got); r.Ok())
        return (mbox != nullptr && r->GetMBoxName() != *mbox) || (host != nullptr && r->GetHost() != *host);
    return false;
}

// The same for an answer of exactly the class rspClass (tracing off): the
// class decides which names there are to compare.
bool ForAnotherReceiveOfClass(const BaseMsgPtr& got, int rspClass, const bStr* host, const bStr* mbox) {
    // The static casts rely on FitOf having matched the exact type id before calling this.
    const BaseMsg* m = got.GetPtr();
    if (rspClass == PostOfficeRcvFromMboxRspMsg::ClassCode)
        return mbox != nullptr && static_cast<const PostOfficeRcvFromMboxRspMsg*>(m)->GetMBoxName() != *mbox;
    if (rspClass == PostOfficeRcvFromHostMboxRspMsg::ClassCode) {
        const auto* r = static_cast<const PostOfficeRcvFromHostMboxRspMsg*>(m);
        return (mbox != nullptr && r->GetMBoxName() != *mbox) || (host != nullptr && r->GetHost() != *host);
    }
    return false;
}

// What an answer read during a call is to that call.
enum class Fit { AnotherCall, OfItsClass, OfAnotherClass };

// The order of tests decides the result. For example, SendToMbox expects
// PostOfficeSendToMboxRspMsg: a PostOfficeRcvFromMboxRspMsg read meanwhile falls through to the
// list and is skipped as AnotherCall. A manager error message matches nothing and becomes
// OfAnotherClass, which ends the call.
Fit FitOf(const BaseMsgPtr& got, int rspClass, const bStr* host, const bStr* mbox) {
    // The usual case, an answer of the call's very class, takes one type
    // test while tracing is off; a traced run walks the classes as always.
    if (!FuncInfo::MayTrace() && got->GetTypeId() == rspClass)
        return ForAnotherReceiveOfClass(got, rspClass, host, mbox) ? Fit::AnotherCall : Fit::OfItsClass;
    if (got->IsOfType(BasePipeMsg::ClassCode)) return Fit::AnotherCall;
    if (got->IsOfType(rspClass)) return ForAnotherReceive(got, host, mbox) ? Fit::AnotherCall : Fit::OfItsClass;
    for (const int* code = ResponseClasses(); *code != 0; ++code)
        if (got->IsOfType(*code)) return Fit::AnotherCall;
    return Fit::OfAnotherClass;
}

// What a receive that brought no letter returns: an empty Message carrying
// why (made only then).
MessagePtr Failed(Message::enMessageErr why) {
    MessagePtr fresh(new Message());
    fresh->SetLastErr(why);
    return fresh;
}

}  // namespace

// Each calling method keeps one as a function-local static. Its brace order is rspClass, retVal,
// zero, nonZero, wrong.
struct ProxyPostOffice::Mapping {
    int rspClass;
    // Reads the return value of the answer; it is only applied to an answer of rspClass.
    int (*retVal)(const BaseMsgPtr&);
    Message::enMessageErr zero;      // right class, retVal 0
    Message::enMessageErr nonZero;   // right class, any other retVal
    Message::enMessageErr wrong;     // an answer of another class
};

// UsingSharedPipe 1 makes the destructor hand the pipe back to SharedManagerPipe. Acquire yields
// null when a bounded Connect gave up; PipeHeadPtr is then not Ok, and every call fails in
// Exchange.
ProxyPostOffice::ProxyPostOffice() : UsingSharedPipe(1) {
    MXR_METHOD_FRAME("ProxyPostOffice", 0);
    PipeHeadPtr = SharedManagerPipe::Acquire();
}

// Connect blocks until the manager answers, or returns null once a Bound of this thread runs out.
ProxyPostOffice::ProxyPostOffice(int own) : PipeHeadPtr(SharedManagerPipe::Connect()), UsingSharedPipe(0) {
    MXR_METHOD_FRAME("ProxyPostOffice", 1);
    static_cast<void>(own);
}

ProxyPostOffice::ProxyPostOffice(const SynchPipeHeadPtr& connection) : PipeHeadPtr(connection), UsingSharedPipe(0) {
    MXR_METHOD_FRAME("ProxyPostOffice", 1);
}

ProxyPostOffice::~ProxyPostOffice() {
    MXR_METHOD_FRAME("~ProxyPostOffice", 0);
    // Release only counts down when the pointer is still the thread's shared pipe. After
    // SetPipeHeadPtr installs another connection, nothing is counted.
    if (UsingSharedPipe == 1) SharedManagerPipe::Release(PipeHeadPtr.GetPtr(), "ProxyPostOffice");
    // A connection of its own closes with its last holder.
    PipeHeadPtr = SynchPipeHeadPtr();
}

// The returned pointer shares the connection; it does not hand it over.
SynchPipeHeadPtr ProxyPostOffice::GetPipeHeadPtr() const {
    MXR_METHOD_FRAME("GetPipeHeadPtr", 0);
    return PipeHeadPtr;
}

// UsingSharedPipe is left as it was, so the destructor still decides from that flag whether to
// call Release.
void ProxyPostOffice::SetPipeHeadPtr(const SynchPipeHeadPtr& connection) {
    MXR_METHOD_FRAME("SetPipeHeadPtr", 1);
    PipeHeadPtr = connection;
}

int ProxyPostOffice::GetUsingSharedPipe() const {
    MXR_METHOD_FRAME("GetUsingSharedPipe", 0);
    return UsingSharedPipe;
}

void ProxyPostOffice::SetUsingSharedPipe(int shared) {
    MXR_METHOD_FRAME("SetUsingSharedPipe", 1);
    UsingSharedPipe = shared;
}

BaseAddrPtr ProxyPostOffice::PostOfficeOf(const bStr& host) {
    MXR_FRAME("ProxyPostOffice", "PostOfficeOf", 1, "ProxyPostOffice.c");
    return BaseAddrPtr(new LogicalAddr(host, LogicalAddr::MXRPOSTOFFICE));
}

BaseAddrPtr ProxyPostOffice::LocalPostOffice() {
    if (FuncInfo::MayTrace()) return PostOfficeOf(BaseAddr::GetCurrentHost());
    // A new host name is published as a new string: the address follows it.
    const bStr& host = BaseAddr::GetCurrentHostRef();
    // The host string is compared by address, not text. The address is rebuilt when
    // GetCurrentHostRef yields another string object or nothing is cached yet.
    if (LocalPostOfficeHost != &host || LocalPostOfficeAddr.GetPtr() == nullptr) {
        LocalPostOfficeAddr = PostOfficeOf(host);
        LocalPostOfficeHost = &host;
    }
    return LocalPostOfficeAddr;
}

BaseAddrPtr ProxyPostOffice::PostOfficeAt(const bStr& host) {
    // A null or empty name is made afresh: the two must not stand for each other.
    if (FuncInfo::MayTrace() || host.StrLen() == 0) return PostOfficeOf(host);
    // The host is compared by text. For example, sends to "a", then "b", then "b" build two
    // addresses and reuse the second.
    if (LastPostOfficeAddr.GetPtr() == nullptr || LastPostOfficeHost != host) {
        LastPostOfficeAddr = PostOfficeOf(host);
        LastPostOfficeHost = host;
    }
    return LastPostOfficeAddr;
}

int ProxyPostOffice::Exchange(const BaseMsgPtr& req, int rspClass, const bStr* host, const bStr* mbox,
                              BaseMsgPtr* answer, bool* ofItsClass) {
    MXR_METHOD_FRAME("Exchange", 6);
    // Every pipe failure returns -1. Call maps it to INTERNALERR and Receive to an empty Message
    // carrying INTERNALERR.
    if (!PipeHeadPtr.Ok()) return -1;
    if (PipeHeadPtr->SynchWrite(req) != 0) return -1;
    // SynchRead has no time bound, so the loop waits as long as answers keep belonging to other
    // calls. Only a read failure or a fitting answer ends it.
    for (;;) {
        BaseMsgPtr got;
        if (PipeHeadPtr->SynchRead(got) != 0) return -1;
        const Fit fit = FitOf(got, rspClass, host, mbox);
        if (fit == Fit::AnotherCall) continue;
        *answer = std::move(got);
        *ofItsClass = fit == Fit::OfItsClass;
        return 0;
    }
}

Message::enMessageErr ProxyPostOffice::Call(const BaseMsgPtr& req, const Mapping& map) {
    MXR_METHOD_FRAME("Call", 2);
    BaseMsgPtr answer;
    bool ofItsClass = false;
    // No host or mailbox is passed, so any answer of rspClass is taken as this call's.
    if (Exchange(req, map.rspClass, nullptr, nullptr, &answer, &ofItsClass) != 0) return Message::INTERNALERR;
    if (!ofItsClass) return map.wrong;
    // For example, IsMboxEmpty gives OKAY for retVal 0, NOKAY for 1 and BADREQMSG for an answer of
    // the wrong class.
    return map.retVal(answer) == 0 ? map.zero : map.nonZero;
}

MessagePtr ProxyPostOffice::Receive(const BaseMsgPtr& req, int rspClass, const bStr& host, const bStr& mbox) {
    MXR_METHOD_FRAME("Receive", 4);
    // Only the host-mailbox receive compares the host. RcvFromMbox passes an empty bStr that is
    // never read.
    const bool hostBound = rspClass == PostOfficeRcvFromHostMboxRspMsg::ClassCode;
    BaseMsgPtr answer;
    bool ofItsClass = false;
    if (Exchange(req, rspClass, hostBound ? &host : nullptr, &mbox, &answer, &ofItsClass) != 0)
        return Failed(Message::INTERNALERR);
    if (!ofItsClass) return Failed(Message::SYNCHRCVFAILED);
    int retVal = 0;
    BaseMsgPtr delivered;
    if (hostBound) {
        auto* rsp = static_cast<PostOfficeRcvFromHostMboxRspMsg*>(answer.GetPtr());
        retVal = rsp->GetRetVal();
        delivered = std::move(rsp->GetMsgPtr());
    } else {
        auto* rsp = static_cast<PostOfficeRcvFromMboxRspMsg*>(answer.GetPtr());
        retVal = rsp->GetRetVal();
        delivered = std::move(rsp->GetMsgPtr());
    }
    if (retVal == 0) {
        // The conversion is not Ok when nothing was delivered or the delivered object is not a
        // Message; both yield NOKAY.
        const MessagePtr letter(delivered);
        if (letter.Ok()) {
            letter->SetLastErr(Message::OKAY);
            return letter;
        }
        return Failed(Message::NOKAY);
    }
    // retVal 1 maps to NOSUCHMBOX; every other nonzero value maps to SYNCHRCVFAILED.
    return Failed(retVal == 1 ? Message::NOSUCHMBOX : Message::SYNCHRCVFAILED);
}

template <class Req>
bool ProxyPostOffice::CanReuse(BaseMsgPtr& request) {
    // Traced, every request is made afresh, as the frames show.
    if (FuncInfo::MayTrace()) return false;
    // A count of 1 means only this proxy holds the cached request, so filling it in cannot change
    // a message someone else still uses.
    if (request.GetPtr() != nullptr && request->GetRefCnt() == 1) return true;
    // The old request is left to its other holders. Having been replaced, the slot is usable, so
    // false comes only from tracing.
    request = BaseMsgPtr(new Req());
    return true;
}

Message::enMessageErr ProxyPostOffice::CreateMailBox(bStr mbox) {
    MXR_METHOD_FRAME("CreateMailBox", 1);
    // A nonzero retVal and a wrong-class answer both give NOSUCHMBOX, so the caller cannot tell
    // them apart.
    static const Mapping map{PostOfficeCreateMailBoxRspMsg::ClassCode, RetValOf<PostOfficeCreateMailBoxRspMsg>,
                             Message::OKAY, Message::NOSUCHMBOX, Message::NOSUCHMBOX};
    return Call(BaseMsgPtr(new PostOfficeCreateMailBoxReqMsg(LocalPostOffice(), mbox)), map);
}

Message::enMessageErr ProxyPostOffice::RemoveMailBox(bStr mbox) {
    MXR_METHOD_FRAME("RemoveMailBox", 1);
    static const Mapping map{PostOfficeRemoveMailBoxRspMsg::ClassCode, RetValOf<PostOfficeRemoveMailBoxRspMsg>,
                             Message::OKAY, Message::NOSUCHMBOX, Message::NOSUCHMBOX};
    return Call(BaseMsgPtr(new PostOfficeRemoveMailBoxReqMsg(LocalPostOffice(), mbox)), map);
}

Message::enMessageErr ProxyPostOffice::SendToMbox(bStr host, bStr mbox, MessagePtr msg) {
    MXR_METHOD_FRAME("SendToMbox", 3);
    static const Mapping map{PostOfficeSendToMboxRspMsg::ClassCode, RetValOf<PostOfficeSendToMboxRspMsg>,
                             Message::OKAY, Message::SYNCHSENDFAILED, Message::SYNCHSENDFAILED};
    // An empty letter would sit in the mailbox as nothing at all.
    if (!msg.Ok()) return Message::SYNCHSENDFAILED;
    const BaseAddrPtr to = PostOfficeAt(host);
    if (!CanReuse<PostOfficeSendToMboxReqMsg>(SendRequest))
        return Call(BaseMsgPtr(new PostOfficeSendToMboxReqMsg(to, mbox, msg)), map);
    auto* req = static_cast<PostOfficeSendToMboxReqMsg*>(SendRequest.GetPtr());
    // All three fields are set on every call, because the cached request still carries the
    // previous call's values.
    req->SetToAddr(to);
    req->SetMBoxName(mbox);
    req->SetMsg(msg);
    const Message::enMessageErr result = Call(SendRequest, map);
    // The letter is the caller's: not held beyond the call.
    req->SetMsg(BaseMsgPtr());
    return result;
}

Message::enMessageErr ProxyPostOffice::SendToMboxAsynch(bStr host, bStr mbox, MessagePtr msg) {
    MXR_METHOD_FRAME("SendToMboxAsynch", 3);
    // Unlike SendToMbox, a null message gives INTERNALERR. The connection is checked here because
    // this path bypasses Exchange.
    if (!msg.Ok() || !PipeHeadPtr.Ok()) return Message::INTERNALERR;
    // No return address: the manager's error message for a request it
    // cannot deliver would otherwise be read as the next call's answer.
    const BaseMsgPtr req(new PostOfficeSendToMboxAsynchReqMsg(PostOfficeAt(host), mbox, msg));
    // Nothing is read back. SynchWriteOneWay clears the from address before packing.
    return PipeHeadPtr->SynchWriteOneWay(req) == 0 ? Message::OKAY : Message::INTERNALERR;
}

MessagePtr ProxyPostOffice::RcvFromMbox(bStr mbox, int wait) {
    MXR_METHOD_FRAME("RcvFromMbox", 2);
    const int rspClass = PostOfficeRcvFromMboxRspMsg::ClassCode;
    // wait goes into the request's waitTimer whether or not the request is reused.
    if (!CanReuse<PostOfficeRcvFromMboxReqMsg>(RcvRequest))
        return Receive(BaseMsgPtr(new PostOfficeRcvFromMboxReqMsg(LocalPostOffice(), mbox, wait)), rspClass, bStr(),
                       mbox);
    auto* req = static_cast<PostOfficeRcvFromMboxReqMsg*>(RcvRequest.GetPtr());
    req->SetToAddr(LocalPostOffice());
    req->SetMBoxName(mbox);
    req->SetWaitTimer(wait);
    return Receive(RcvRequest, rspClass, bStr(), mbox);
}

MessagePtr ProxyPostOffice::RcvFromHostMbox(bStr host, bStr mbox) {
    MXR_METHOD_FRAME("RcvFromHostMbox", 2);
    // The request is built afresh on every call and goes to the local post office. The remote host
    // is named inside it.
    return Receive(
        BaseMsgPtr(new PostOfficeRcvFromHostMboxReqMsg(LocalPostOffice(), host, mbox)),
        PostOfficeRcvFromHostMboxRspMsg::ClassCode, host, mbox);
}

Message::enMessageErr ProxyPostOffice::IsMboxEmpty(bStr mbox) {
    MXR_METHOD_FRAME("IsMboxEmpty", 1);
    static const Mapping map{PostOfficeIsMboxEmptyRspMsg::ClassCode, RetValOf<PostOfficeIsMboxEmptyRspMsg>,
                             Message::OKAY, Message::NOKAY, Message::BADREQMSG};
    return Call(BaseMsgPtr(new PostOfficeIsMboxEmptyReqMsg(LocalPostOffice(), mbox)), map);
}

Message::enMessageErr ProxyPostOffice::CanTalk(bStr host, bStr mbox) {
    MXR_METHOD_FRAME("CanTalk", 2);
    static const Mapping map{PostOfficeCanTalkRspMsg::ClassCode, RetValOf<PostOfficeCanTalkRspMsg>, Message::OKAY,
                             Message::NOKAY, Message::BADREQMSG};
    // The request is addressed to host's own post office. IsHostAlive instead asks the local post
    // office about host.
    return Call(BaseMsgPtr(new PostOfficeCanTalkReqMsg(PostOfficeAt(host), mbox)), map);
}

Message::enMessageErr ProxyPostOffice::IsHostAlive(bStr host) {
    MXR_METHOD_FRAME("IsHostAlive", 1);
    static const Mapping map{PostOfficeIsHostAliveRspMsg::ClassCode, RetValOf<PostOfficeIsHostAliveRspMsg>,
                             Message::OKAY, Message::NOKAY, Message::NOKAY};
    return Call(BaseMsgPtr(new PostOfficeIsHostAliveReqMsg(LocalPostOffice(), host)), map);
}
