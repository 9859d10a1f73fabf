/*
 * Runs a host's named mailboxes: MsgHdlr picks the request class through Branches and calls the
 * matching operation, which finds the mailbox through a name index cached on its last hit. A
 * message either goes to the oldest waiting receive whose sender can still be reached or is
 * queued. A receive either takes the oldest queued message or is queued itself as a waiting
 * request. Liveness decides whether a remote host counts as reachable, and Stopping ends all
 * waiting. Answers to waiting receives are built by AnswerReceive, which accepts either receive
 * class.
 */
#include "PostOffice.h"

#include <iostream>
#include <string>
#include <string_view>

#include "AnswerWithRetVal.h"
#include "BaseAddr.h"
#include "ClassDefine.h"
#include "LocalForms.h"
#include "Message.h"
#include "MxrAssert.h"
#include "PostOfficeCanTalkReqMsg.h"
#include "PostOfficeCreateMailBoxReqMsg.h"
#include "PostOfficeDisplayMailBoxLstRspMsg.h"
#include "PostOfficeIsHostAliveReqMsg.h"
#include "PostOfficeIsMboxEmptyReqMsg.h"
#include "PostOfficeRcvFromHostMboxRspMsg.h"
#include "PostOfficeRcvFromMboxRspMsg.h"
#include "PostOfficeRemoveMailBoxReqMsg.h"
#include "PostOfficeSendToMboxAsynchReqMsg.h"
#include "PostOfficeSendToMboxReqMsg.h"
#include "ThisHostLiveness.h"

MXR_LOCAL_CLASS_DEFINE_CUSTOM(PostOffice);

MXR_LOCAL_FORMS(PostOffice, BaseMsgRcvr);

namespace {

// Each report is flushed at once, so it is not lost if the process ends.
void Report(const std::string& line) { std::cerr << line << '\n' << std::flush; }

// A name from a peer, fit for a one-line report.
std::string Printable(const bStr& text) {
    // Control bytes and DEL become '?', and the result is quoted: a name "a\nb" prints as "a?b"
    // with quotes, so a peer's name cannot break the report line.
    std::string s = text.StrVal();
    for (char& ch : s)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = '?';
    return "\"" + s + "\"";
}

// host/pid/tid of an address, for the reports.
std::string Describe(const BaseAddrPtr& addr) {
    // An unresolved address prints as (none) rather than being dereferenced.
    if (!addr.Ok()) return "(none)";
    return Printable(addr->GetHost()) + " " + std::to_string(addr->GetPid()) + " " + std::to_string(addr->GetTid());
}

// Answers a receive request of class Req with an Rsp carrying msg.
template <class Rsp, class Req>
void SendReceiveAnswer(const TypedPtr<Req>& req, int retVal, const BaseMsgPtr& msg) {
    // The response is built from the request itself, carrying the message taken from the mailbox
    // (null when none) and the return code.
    Rsp* rsp = new Rsp(*req.GetPtr());
    rsp->SetMsgPtr(msg);
    rsp->SetRetVal(retVal);
    BaseMsgPtr(rsp).Send();
}

}  // namespace

// The class codes are listed in the same order as the Branch enum in MsgHdlr, because Find's index
// is used as that enum; reordering one without the other sends requests to the wrong case.
PostOffice::PostOffice()
    : Liveness(&ThisHostLiveness::Instance()),
      Branches{PostOfficeCreateMailBoxReqMsg::ClassCode,     PostOfficeRemoveMailBoxReqMsg::ClassCode,
               PostOfficeSendToMboxReqMsg::ClassCode,        PostOfficeSendToMboxAsynchReqMsg::ClassCode,
               PostOfficeRcvFromMboxReqMsg::ClassCode,       PostOfficeRcvFromHostMboxReqMsg::ClassCode,
               PostOfficeIsHostAliveReqMsg::ClassCode,       PostOfficeIsMboxEmptyReqMsg::ClassCode,
               PostOfficeCanTalkReqMsg::ClassCode,           PostOfficeDisplayMailBoxLstReqMsg::ClassCode} {
    MXR_METHOD_FRAME("PostOffice", 0);
    Logical_po_entry = new LogicalAddrEnt(LogicalAddr::MXRPOSTOFFICE, GetAddrPtr());
}

PostOffice::~PostOffice() { MXR_METHOD_FRAME("~PostOffice", 0); }

MailBoxLst& PostOffice::GetMailBoxLst() {
    MXR_METHOD_FRAME("GetMailBoxLst", 0);
    return MailBoxes;
}

LogicalAddrEntPtr PostOffice::GetLogical_po_entry() const {
    MXR_METHOD_FRAME("GetLogical_po_entry", 0);
    return Logical_po_entry;
}

void PostOffice::SetLogical_po_entry(LogicalAddrEntPtr entry) {
    MXR_METHOD_FRAME("SetLogical_po_entry", 1);
    Logical_po_entry = entry;
}

HostLiveness* PostOffice::GetHostLiveness() const {
    MXR_METHOD_FRAME("GetHostLiveness", 0);
    return Liveness;
}

void PostOffice::SetHostLiveness(HostLiveness* liveness) {
    MXR_METHOD_FRAME("SetHostLiveness", 1);
    // Passing null restores the host's own liveness answerer, so Liveness is never null when
    // IsHostAlive dereferences it.
    Liveness = liveness != nullptr ? liveness : &ThisHostLiveness::Instance();
}

MailBoxPtr PostOffice::FindMailBox(const bStr& name) {
    MXR_METHOD_FRAME("FindMailBox", 1);
    const std::string_view key = name.View();
    // A hit on the cached entry skips hashing; it compares the key by view, so no string is built
    // for the common repeated name.
    if (LastFound != nullptr && LastFound->first == key) return MailBoxPtr(LastFound->second);
    const auto it = MailBoxIndex.find(std::string(key));
    if (it == MailBoxIndex.end()) return MailBoxPtr();
    // Points into the map's node, which stays valid across rehashes until that entry is erased.
    LastFound = &*it;
    return MailBoxPtr(it->second);
}

int PostOffice::CanReachRequester(const BaseMsgPtr& req) {
    MXR_METHOD_FRAME("CanReachRequester", 1);
    const BaseAddrPtr from = req->GetFrmAddr();
    // A request with no resolvable sender address cannot be answered, so it counts as unreachable.
    if (!from.Ok()) return 0;
    // The route (or receiver) the answer will take; an answer addressed back
    // to the post office would be dropped as not processed.
    BaseMsgRcvr* via = from->GetMsgRcvrAddr();
    if (via == nullptr || via == this) return 0;
    // This host can always be reached: only a remote requester's host is
    // asked after.
    const bStr host = from->GetHost();
    // An empty host or the current host is reachable without asking Liveness. Example: a sender on
    // host B while B is down makes IsHostAlive return 1, so the result is 0.
    if (host.StrLen() > 0 && host != BaseAddr::GetCurrentHostRef() && IsHostAlive(host) != 0) return 0;
    return 1;
}

void PostOffice::AnswerReceive(const BaseMsgPtr& req, int retVal, const BaseMsgPtr& msg) {
    MXR_METHOD_FRAME("AnswerReceive", 3);
    // Plain receives are tried first; anything else must be a host-bound receive, and the assert
    // stops on any other class.
    PostOfficeRcvFromMboxReqMsgPtr plain(req);
    if (plain.Ok()) {
        SendReceiveAnswer<PostOfficeRcvFromMboxRspMsg>(plain, retVal, msg);
        return;
    }
    PostOfficeRcvFromHostMboxReqMsgPtr tmpPtr(req);
    MXR_ASSERT(tmpPtr.Ok(), "tmpPtr->IsOfType(PostOfficeRcvFromHostMboxReqMsg::ClassCode)", "PostOffice");
    SendReceiveAnswer<PostOfficeRcvFromHostMboxRspMsg>(tmpPtr, retVal, msg);
}

int PostOffice::CreateMailBox(bStr name) {
    MXR_METHOD_FRAME("CreateMailBox", 1);
    // A duplicate name returns 1 without touching the existing mailbox or its queues.
    if (FindMailBox(name).GetPtr() != nullptr) return 1;
    MailBoxPtr box(new MailBox());
    box->SetMboxName(name);
    MailBoxes.Append(box);
    // The index holds a raw pointer while the list holds the reference, so the two must always be
    // added and erased together.
    MailBoxIndex.emplace(std::string(name.View()), box.GetPtr());
    return 0;
}

int PostOffice::RemoveMailBox(bStr name) {
    MXR_METHOD_FRAME("RemoveMailBox", 1);
    MailBoxPtr box = FindMailBox(name);
    if (box.GetPtr() == nullptr) return 0;
    // The cache is cleared before the erase, whichever entry it held, so it never points at the
    // erased node.
    LastFound = nullptr;
    MailBoxIndex.erase(std::string(name.View()));
    MailBoxes.RemoveItem(box);
    BasePtr item;
    while (box->GetMsgList().Remove(item)) Report("PostOffice::RemoveMailBox() discarding messages");
    // A client blocked in a receive would otherwise wait for ever.
    while (box->GetReqList().Remove(item)) {
        Report("PostOffice::RemoveMailBox() discarding requests");
        AnswerReceive(BaseMsgPtr(item), 1, BaseMsgPtr());
    }
    return 0;
}

int PostOffice::SendToMbox(bStr name, BaseMsgPtr msg) {
    MXR_METHOD_FRAME("SendToMbox", 2);
    MailBoxPtr box = FindMailBox(name);
    if (box.GetPtr() == nullptr) return 1;
    BasePtr item;
    // Waiting receives are tried oldest first. Each unreachable one is removed without an answer.
    // Example: if two are waiting and the first's client has gone, the second gets the message. If
    // none can be reached, the message is queued.
    while (box->GetReqList().Remove(item)) {
        const BaseMsgPtr req(item);
        if (CanReachRequester(req)) {
            AnswerReceive(req, 0, msg);
            return 0;
        }
        // Its client has gone: the message goes to the next one instead.
        Report("PostOffice::SendToMbox() discarding request of unreachable client " + Describe(req->GetFrmAddr()) +
               " in mailbox " + Printable(name));
    }
    box->GetMsgList().Append(msg);
    return 0;
}

int PostOffice::SendToMboxAsynch(bStr name, BaseMsgPtr msg) {
    MXR_METHOD_FRAME("SendToMboxAsynch", 2);
    // Same delivery as SendToMbox; the difference is only that MsgHdlr sends no answer to an
    // asynchronous sender.
    return SendToMbox(name, msg);
}

int PostOffice::RcvFromMbox(bStr name, int waitTime) {
    MXR_METHOD_FRAME("RcvFromMbox", 2);
    static_cast<void>(waitTime);
    // The request is read from the message being dispatched, not from the arguments, because the
    // answer must be built from it.
    const PostOfficeRcvFromMboxReqMsgPtr req(GetCurrentMsg());
    if (!req.Ok()) {
        Report("PostOffice::RcvFromMbox() - Bad request message");
        return 2;
    }
    return Receive(req, "RcvFromMbox", name, nullptr);
}

int PostOffice::RcvFromHostMbox(bStr host, bStr name) {
    MXR_METHOD_FRAME("RcvFromHostMbox", 2);
    const PostOfficeRcvFromHostMboxReqMsgPtr req(GetCurrentMsg());
    if (!req.Ok()) {
        Report("PostOffice::RcvFromHostMbox() - Bad request message");
        return 2;
    }
    return Receive(req, "RcvFromHostMbox", name, &host);
}

int PostOffice::Receive(const BaseMsgPtr& req, const char* caller, const bStr& name, const bStr* host) {
    MXR_METHOD_FRAME("Receive", 4);
    MailBoxPtr box = FindMailBox(name);
    if (box.GetPtr() == nullptr) {
        // A missing mailbox is answered 1 even before reachability is checked.
        AnswerReceive(req, 1, BaseMsgPtr());
        return 1;
    }
    // An unreachable requester gets no answer and takes no message, so the queued messages stay
    // for a later receive.
    if (!CanReachRequester(req)) {
        Report(std::string("PostOffice::") + caller + "() discarding request of unreachable client " +
               Describe(req->GetFrmAddr()) + " in mailbox " + Printable(name));
        return 0;
    }
    BasePtr head;
    // A queued message is handed over even while stopping or while the bound host is down. Only an
    // empty mailbox makes the request wait or fail: for example, a receive bound to host B with
    // nothing queued is answered -1 when B is down.
    if (box->GetMsgList().Remove(head))
        AnswerReceive(req, 0, BaseMsgPtr(head));
    else if (!Stopping && (host == nullptr || IsHostAlive(*host) == 0))
        box->GetReqList().Append(req);
    else
        AnswerReceive(req, -1, BaseMsgPtr());
    return 0;
}

int PostOffice::IsHostAlive(bStr host) {
    MXR_METHOD_FRAME("IsHostAlive", 1);
    // Liveness answers nonzero for alive; the post office's convention inverts this, so 0 means
    // reachable.
    return Liveness->IsHostAlive(host) != 0 ? 0 : 1;
}

int PostOffice::IsMboxEmpty(bStr name) {
    MXR_METHOD_FRAME("IsMboxEmpty", 1);
    MailBoxPtr box = FindMailBox(name);
    if (box.GetPtr() == nullptr) return -1;
    return box->IsEmpty() ? 0 : 1;
}

int PostOffice::CanTalk(bStr name) {
    MXR_METHOD_FRAME("CanTalk", 1);
    // An empty name is accepted without a lookup.
    if (name.StrLen() == 0) return 0;
    return FindMailBox(name).GetPtr() != nullptr ? 0 : 1;
}

int PostOffice::DisplayMailBoxLst() {
    MXR_METHOD_FRAME("DisplayMailBoxLst", 0);
    const PostOfficeDisplayMailBoxLstReqMsgPtr req(GetCurrentMsg());
    if (!req.Ok()) {
        Report("PostOffice::DisplayMailBoxLst() - Bad request message");
        return 0;
    }
    // Example listing: "There are 1 mailboxe(s)" followed by a line such as "inbox: 3 msg(s), 0
    // req(s)", one line per mailbox in creation order.
    std::string text = "There are " + std::to_string(MailBoxes.GetItemCnt()) + " mailboxe(s)\n";
    MailBoxLstIter it(MailBoxes);
    for (MailBoxPtr box = it.First(); box.GetPtr() != nullptr; box = it.Next()) {
        text += box->GetMboxName().StrVal();
        text += ": " + std::to_string(box->GetMsgList().GetItemCnt()) + " msg(s), " +
                std::to_string(box->GetReqList().GetItemCnt()) + " req(s)\n";
    }
    MessagePtr listing(new Message());
    listing->SetDataStr(bStr(text.c_str()));
    PostOfficeDisplayMailBoxLstRspMsg* rsp = new PostOfficeDisplayMailBoxLstRspMsg(*req.GetPtr());
    BaseMsgPtr held(rsp);
    rsp->SetMsgPtr(listing);
    rsp->SetRetVal(0);
    held.Send();
    return 0;
}

void PostOffice::EndWaits() {
    MXR_METHOD_FRAME("EndWaits", 0);
    // Once Stopping is set, Receive answers -1 instead of queuing, so nothing starts waiting again
    // after this sweep.
    Stopping = true;
    MailBoxLstIter boxes(MailBoxes);
    for (MailBoxPtr box = boxes.First(); box.GetPtr() != nullptr; box = boxes.Next()) {
        BasePtr item;
        while (box->GetReqList().Remove(item)) AnswerReceive(BaseMsgPtr(item), -1, BaseMsgPtr());
    }
}

void PostOffice::DispatchPendingRcvFromHost(bStr host) {
    MXR_METHOD_FRAME("DispatchPendingRcvFromHost", 1);
    MailBoxLstIter boxes(MailBoxes);
    for (MailBoxPtr box = boxes.First(); box.GetPtr() != nullptr; box = boxes.Next()) {
        BaseMsgLstIter it(box->GetReqList());
        BaseMsgPtr req = it.First();
        while (req.GetPtr() != nullptr) {
            const PostOfficeRcvFromHostMboxReqMsgPtr hostReq(req);
            // Only host-bound receives naming exactly this host are answered and unlinked. Plain
            // receives and those for other hosts keep their order.
            if (hostReq.Ok() && hostReq->GetHost() == host) {
                AnswerReceive(req, -1, BaseMsgPtr());
                it.DeleteCurrentItem();
                // After a deletion the loop takes the current item rather than calling Next, so
                // the item now at that position is still examined.
                req = it.GetCurrent();
            } else {
                req = it.Next();
            }
        }
    }
}

BaseMsgRcvr::enMsgResult PostOffice::MsgHdlr(const BaseMsgPtr& msg, const BasePktCtrlPtr& ctrl) {
    MXR_METHOD_FRAME("MsgHdlr", 2);
    // The requests in the order they are tested: the first whose class the
    // message is of takes it.
    enum Branch {
        CREATE, REMOVE, SEND, SEND_ASYNCH, RCV, RCV_HOST, HOST_ALIVE, IS_EMPTY, CAN_TALK, DISPLAY
    };
    // A message of none of the ten classes falls through to the base receiver.
    switch (Branches.Find(msg)) {
    case CREATE:
        AnswerRetVal<PostOfficeCreateMailBoxReqMsg, PostOfficeCreateMailBoxRspMsg>(
            msg, [this](const auto& req) { return CreateMailBox(req->GetMBoxName()); });
        return PROCESSED;
    case REMOVE:
        // The answers to the mailbox's waiting receives go out before the
        // answer to the remover.
        AnswerRetVal<PostOfficeRemoveMailBoxReqMsg, PostOfficeRemoveMailBoxRspMsg>(
            msg, [this](const auto& req) { return RemoveMailBox(req->GetMBoxName()); });
        return PROCESSED;
    case SEND:
        // The answer to a waiting receiver is queued before the sender's.
        AnswerRetVal<PostOfficeSendToMboxReqMsg, PostOfficeSendToMboxRspMsg>(
            msg, [this](const auto& req) { return SendToMbox(req->GetMBoxName(), req->GetMsg()); });
        return PROCESSED;
    case SEND_ASYNCH: {
        const PostOfficeSendToMboxAsynchReqMsgPtr req(msg);
        // No answer goes back for an asynchronous send, so the result is dropped.
        SendToMboxAsynch(req->GetMBoxName(), req->GetMsg());
        return PROCESSED;
    }
    case RCV: {
        const PostOfficeRcvFromMboxReqMsgPtr req(msg);
        // Both receive kinds answer from inside the call, possibly later once a message arrives,
        // so nothing is answered here.
        RcvFromMbox(req->GetMBoxName(), req->GetWaitTimer());
        return PROCESSED;
    }
    case RCV_HOST: {
        const PostOfficeRcvFromHostMboxReqMsgPtr req(msg);
        RcvFromHostMbox(req->GetHost(), req->GetMBoxName());
        return PROCESSED;
    }
    case HOST_ALIVE:
        AnswerRetVal<PostOfficeIsHostAliveReqMsg, PostOfficeIsHostAliveRspMsg>(
            msg, [this](const auto& req) { return IsHostAlive(req->GetHostName()); });
        return PROCESSED;
    case IS_EMPTY:
        AnswerRetVal<PostOfficeIsMboxEmptyReqMsg, PostOfficeIsMboxEmptyRspMsg>(
            msg, [this](const auto& req) { return IsMboxEmpty(req->GetMBoxName()); });
        return PROCESSED;
    case CAN_TALK:
        AnswerRetVal<PostOfficeCanTalkReqMsg, PostOfficeCanTalkRspMsg>(
            msg, [this](const auto& req) { return CanTalk(req->GetMBoxName()); });
        return PROCESSED;
    case DISPLAY:
        // The listing answers itself, with its text in the response's message.
        DisplayMailBoxLst();
        return PROCESSED;
    default:
        return BaseMsgRcvr::MsgHdlr(msg, ctrl);
    }
}
