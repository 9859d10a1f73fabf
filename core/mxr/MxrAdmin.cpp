/*
 * Keeps the registry of comm agents and of the paths each serves, and answers the admin requests
 * that MsgHdlr dispatches. Agents, remote hosts and the three kinds of request machine live in
 * class-wide lists made at first use. Create and delete requests go to a new machine kept in its
 * list. Registration updates or adds an agent record and copies the registration to each waiting
 * create-agent machine that matches it. Path reports set the heartbeat and connection halves of
 * one path and may announce up or down events to every registered listener, and the liveness
 * queries read those halves. When an agent's process changes or goes away, its paths are marked
 * down; they are resent to the new process only after its registration has been answered.
 */
#include "MxrAdmin.h"

#include <iostream>
#include <sstream>
#include <vector>

#include "AnswerWithRetVal.h"
#include "BaseWorld.h"
#include "ClassDefine.h"
#include "CommAgentMsgRcvrAddHostReqMsg.h"
#include "GenericTimeoutMsg.h"
#include "LocalForms.h"
#include "LogicalAddr.h"
#include "MxrAdminCreateCommAgentReqMsg.h"
#include "MxrAdminCreateCommAgentSM.h"
#include "MxrAdminCreateCommPathReqMsg.h"
#include "MxrAdminCreateCommPathSM.h"
#include "MxrAdminDeleteCommAgentReqMsg.h"
#include "MxrAdminDeleteCommPathReqMsg.h"
#include "MxrAdminDeleteCommPathSM.h"
#include "MxrAdminIsAnyCommPathToHostUpReqMsg.h"
#include "MxrAdminRegisterCommAgentReqMsg.h"
#include "MxrAdminRegisterCommPathNotifyStatusReqMsg.h"
#include "MxrAdminReportCommPathStatusReqMsg.h"
#include "MxrAdminReportDisconnectedReqMsg.h"
#include "MxrAdminReportOutConnCompleteReqMsg.h"
#include "MxrWorld.h"
#include "TimerManager.h"
#include "platform/TestTimeScale.h"

MXR_LOCAL_CLASS_DEFINE_CUSTOM(MxrAdmin);

MXR_LOCAL_FORMS(MxrAdmin, BaseMsgRcvr);

namespace {

// The class-wide lists, made at first use and released in reverse order.
struct ClassLists {
    // Declared first, so it is destroyed after the machine lists.
    CommAgentEntLst commAgentEntLst;
    RemoteHostEntLst remoteHostEntLst;
    MxrAdminCreateCommPathSMLst ccpSMLst;
    MxrAdminDeleteCommPathSMLst deleteCPSMLst;
    MxrAdminCreateCommAgentSMLst cCASMLst;
};

// A function-local static is built on the first call, thread-safely since C++11, and so does not
// depend on the order in which statics in other files are made.
ClassLists& Lists() {
    static ClassLists lists;
    return lists;
}

// Up needs both halves ALIVE: status reports set the heartbeat half, out-connection and disconnect
// reports set the connection half.
bool IsUp(const DestHostEntPtr& path) {
    return path->GetHbStatus() == PipeHead::ALIVE && path->GetConnectionStatus() == DestHostEnt::ALIVE;
}

}  // namespace

// The entry is built at this receiver's own address under the MXRADMIN kind.
MxrAdmin::MxrAdmin() {
    MXR_METHOD_FRAME("MxrAdmin", 0);
    LocalHostLogicalEntPtr = new LogicalAddrEnt(LogicalAddr::MXRADMIN, GetAddrPtr());
}

MxrAdmin::~MxrAdmin() { MXR_METHOD_FRAME("~MxrAdmin", 0); }

LogicalAddrEntPtr MxrAdmin::GetLocalHostLogicalEntPtr() const {
    MXR_METHOD_FRAME("GetLocalHostLogicalEntPtr", 0);
    return LocalHostLogicalEntPtr;
}

void MxrAdmin::SetLocalHostLogicalEntPtr(LogicalAddrEntPtr entry) {
    MXR_METHOD_FRAME("SetLocalHostLogicalEntPtr", 1);
    LocalHostLogicalEntPtr = entry;
}

// Holds the listener templates that ReportCommPathEvent copies once for each event.
CommPathStatusMsgLst& MxrAdmin::GetCommMsgLst() {
    MXR_METHOD_FRAME("GetCommMsgLst", 0);
    return CommMsgLst;
}

CommAgentEntLst& MxrAdmin::GetCommAgentEntLst() { return Lists().commAgentEntLst; }
RemoteHostEntLst& MxrAdmin::GetRemoteHostEntLst() { return Lists().remoteHostEntLst; }
MxrAdminCreateCommPathSMLst& MxrAdmin::GetCcpSMLst() { return Lists().ccpSMLst; }
MxrAdminDeleteCommPathSMLst& MxrAdmin::GetDeleteCPSMLst() { return Lists().deleteCPSMLst; }
MxrAdminCreateCommAgentSMLst& MxrAdmin::GetCCASMLst() { return Lists().cCASMLst; }

// Each list is replaced with an empty one, the machine lists first and the agent list last, the
// reverse of their declaration.
void MxrAdmin::ResetClassLists() {
    ClassLists& l = Lists();
    l.cCASMLst = MxrAdminCreateCommAgentSMLst();
    l.deleteCPSMLst = MxrAdminDeleteCommPathSMLst();
    l.ccpSMLst = MxrAdminCreateCommPathSMLst();
    l.remoteHostEntLst = RemoteHostEntLst();
    l.commAgentEntLst = CommAgentEntLst();
}

// ---- registration and the request machines ------------------------------------

int MxrAdmin::RegisterCommAgent(long pid, long tid, bStr localAlias, CommAgentEnt::CommAgentType commAgentType,
                                bStr devPathName) {
    // Returns the agent's entry tag, which later reports pass back so that FindReported can find
    // the record.
    MXR_METHOD_FRAME("RegisterCommAgent", 5);
    // The match is on type, alias and device, not pid, so a restarted agent finds its old record.
    CommAgentEntPtr agent = FindMatchingAgent(commAgentType, localAlias, devPathName);
    if (agent.GetPtr() != nullptr) {
        // Another live process had this record: that agent is gone, and its
        // paths must reach the new one.
        if (agent->GetPid() != 0 && agent->GetPid() != pid) {
            // The paths are marked down while the record still holds the old pid.
            AgentDied(agent);
            // Restarted is drained by MsgHdlr once the registration answer is out.
            Restarted.Append(agent);
        } else if (agent->GetPid() == 0 && agent->GetCommAgentStatus() == CommAgentEnt::DEAD) {
            // Its process went away earlier (CommAgentGone): the paths it
            // served must reach the new one too.
            Restarted.Append(agent);
        }
        // Reached also when the same pid registers again; the record then keeps its paths and only
        // its status is refreshed.
        agent->SetPid(pid);
        agent->SetTid(tid);
    } else {
        // A new record starts with no restart handling, since it has no paths to resend.
        agent = new CommAgentEnt(pid, tid, localAlias, commAgentType, devPathName);
        GetCommAgentEntLst().Append(agent);
    }
    agent->SetCommAgentStatus(CommAgentEnt::ALIVE);

    // Every waiting machine of this agent gets its own copy of the
    // registration (one message can hold one address).
    const MxrAdminRegisterCommAgentReqMsgPtr reg(BaseMsgRcvr::GetCurrentMsg());
    // Ok fails when the message being dispatched is not a registration request, and then no copies
    // go out.
    if (reg.Ok()) {
        MxrAdminCreateCommAgentSMLstIter sm(GetCCASMLst());
        for (MxrAdminCreateCommAgentSMPtr m = sm.First(); m.GetPtr() != nullptr; m = sm.Next()) {
            if (agent->IsaMatch(m->GetCommAgentType(), m->GetLocalAlias(), m->GetDevPathName()) != 0) continue;
            BaseMsgPtr copy(new MxrAdminRegisterCommAgentReqMsg(*reg.GetPtr()));
            copy->SetToAddr(m->GetAddrPtr());
            copy.Send();
        }
    }
    // The tag stays with the record across re-registrations, so a restarted agent reports under
    // the same tag.
    return agent->GetEntTag();
}

namespace {
// Puts machine in list and hands it the request being dispatched.
void HandOver(BasePtrLst& list, BaseMsgRcvr* machine, const BasePtr& held) {
    // Appending the held pointer keeps the machine in its list; the request itself is readdressed
    // and sent on to the machine rather than handled here.
    list.Append(held);
    BaseMsgPtr req = BaseMsgRcvr::GetCurrentMsg();
    req->SetToAddr(machine->GetAddrPtr());
    req.Send();
}
}  // namespace

int MxrAdmin::CreateCommPath(const bStr&, const bStr&, const bStr&, const CommAgentEnt::CommAgentType&, const bStr&,
                             const int&, const int&, const int&, const int&, const BaseMsgPtr&) {
    MXR_METHOD_FRAME("CreateCommPath", 10);
    // The machine works from the forwarded request itself, and 1 is returned as soon as it has
    // been handed over, without waiting for its work.
    MxrAdminCreateCommPathSM* sm = new MxrAdminCreateCommPathSM();
    HandOver(GetCcpSMLst(), sm, MxrAdminCreateCommPathSMPtr(sm));
    return 1;
}

int MxrAdmin::DeleteCommPath(bStr, bStr, bStr, CommAgentEnt::CommAgentType, bStr) {
    MXR_METHOD_FRAME("DeleteCommPath", 5);
    MxrAdminDeleteCommPathSM* sm = new MxrAdminDeleteCommPathSM();
    HandOver(GetDeleteCPSMLst(), sm, MxrAdminDeleteCommPathSMPtr(sm));
    return 1;
}

int MxrAdmin::CreateCommAgent(bStr, CommAgentEnt::CommAgentType, bStr, BaseMsgPtr) {
    MXR_METHOD_FRAME("CreateCommAgent", 4);
    MxrAdminCreateCommAgentSM* sm = new MxrAdminCreateCommAgentSM();
    HandOver(GetCCASMLst(), sm, MxrAdminCreateCommAgentSMPtr(sm));
    return 1;
}

int MxrAdmin::DeleteCommAgent(bStr, CommAgentEnt::CommAgentType, bStr) {
    MXR_METHOD_FRAME("DeleteCommAgent", 3);
    return 1;
}

// A message that fails Ok is refused with 0. Each accepted one is a separate template, so
// registering the same listener twice gives it two notices per event.
int MxrAdmin::RegisterCommPathNotifyStatus(CommPathStatusMsgPtr msg) {
    MXR_METHOD_FRAME("RegisterCommPathNotifyStatus", 1);
    if (!msg.Ok()) return 0;
    CommMsgLst.Append(msg);
    return 1;
}

// ---- reports ----------------------------------------------------------------
//
// What a report does to the path it names:
//   status ALIVE            heartbeat ALIVE; event ALIVE when the connection is ALIVE
//   status DEAD             heartbeat DEAD; event DEAD
//   status other            nothing
//   out-conn complete       connection ALIVE; heartbeat already ALIVE: event ALIVE;
//                           else the reported NONE/INITIALIZING/DEAD stored, or
//                           ALIVE stored with event ALIVE (other values: nothing)
//   disconnected            connection DEAD
// Events are not edge-triggered: each qualifying report raises one.

bool MxrAdmin::FindReported(const char* op, int tag, const bStr& remAlias, const bStr& device, const char* pathTail,
                            CommAgentEntPtr& agent, DestHostEntPtr& path) {
    // Finds the agent by tag, then its first path with that remote alias and device. A miss logs
    // one ERROR line naming op, with pathTail added to the host message, and returns false; the
    // pointer that missed is then null, because each loop ends on a null pointer.
    CommAgentEntLstIter agents(GetCommAgentEntLst());
    for (agent = agents.First(); agent.GetPtr() != nullptr; agent = agents.Next())
        if (agent->GetEntTag() == tag) break;
    if (agent.GetPtr() == nullptr) {
        Progress(std::string("ERROR: MxrAdmin::") + op + "(): didn't find comm agent");
        return false;
    }
    DestHostEntLstIter paths(agent->GetCommPathLst());
    for (path = paths.First(); path.GetPtr() != nullptr; path = paths.Next())
        if (path->GetRemoteAlias() == remAlias && path->GetDevicePathName() == device) return true;
    Progress(std::string("ERROR: MxrAdmin::") + op + "(): didn't find host " + remAlias.StrVal() + pathTail);
    return false;
}

// IsaMatch returns 0 on a match; the first matching agent is returned, or a null pointer.
CommAgentEntPtr MxrAdmin::FindMatchingAgent(CommAgentEnt::CommAgentType type, const bStr& alias, const bStr& dev) {
    CommAgentEntLstIter it(GetCommAgentEntLst());
    for (CommAgentEntPtr a = it.First(); a.GetPtr() != nullptr; a = it.Next())
        if (a->IsaMatch(type, alias, dev) == 0) return a;
    return CommAgentEntPtr();
}

// A null pointer means the host is unknown, which IsAnyCommPathToHostUp answers with 1 without
// searching the paths.
RemoteHostEntPtr MxrAdmin::FindRemoteHost(const bStr& host) {
    RemoteHostEntLstIter it(GetRemoteHostEntLst());
    for (RemoteHostEntPtr h = it.First(); h.GetPtr() != nullptr; h = it.Next())
        if (h->GetHost() == host) return h;
    return RemoteHostEntPtr();
}

// The timer sends a GenericTimeoutMsg to the machine's own address after WaitMs, passed through
// the test time scale.
TimerTagPtr MxrAdmin::StartWaitTimer(BaseMsgRcvr& machine) {
    return TimerManager::SetOneShotTimer(BaseMsgPtr(new GenericTimeoutMsg(machine.GetAddrPtr())),
                                         portlib::platform::ScaledMs(WaitMs));
}

// The newline is joined to the text before the single insertion, so a line is written whole, then
// flushed.
void MxrAdmin::Progress(const std::string& line) { std::cerr << line + "\n" << std::flush; }

// Logs which kind of event it is, then passes the path's names and the agent's type to
// ReportCommPathEvent.
void MxrAdmin::PathEvent(const CommAgentEntPtr& agent, const DestHostEntPtr& path, PipeHead::HeartBeatStatus status) {
    Progress(status == PipeHead::ALIVE ? "POSSIBLY A COMMUP EVENT HERE!!" : "POSSIBLY A COMMDOWN EVENT HERE!!");
    ReportCommPathEvent(path->GetLocalAlias(), path->GetDevicePathName(), agent->GetCommAgentType(),
                        path->GetRemoteHostName(), path->GetRemoteAlias(), status);
}

void MxrAdmin::ReportCommPathStatus(int commAgentTag, bStr remAlias, bStr deviceName,
                                    PipeHead::HeartBeatStatus hbStatus) {
    // Logs an entry, then applies the report to the path's heartbeat half.
    MXR_METHOD_FRAME("ReportCommPathStatus", 4);
    std::ostringstream entry;
    entry << "MxrAdmin::ReportCommPathStatus() commAgentTag=" << commAgentTag << " remAlias=" << remAlias
          << " hbStatus=" << static_cast<int>(hbStatus);
    Progress(entry.str());
    CommAgentEntPtr agent;
    DestHostEntPtr path;
    if (!FindReported("ReportCommPathStatus", commAgentTag, remAlias, deviceName, " - OK ignore the message", agent,
                      path))
        return;
    if (hbStatus == PipeHead::ALIVE) {
        path->SetHbStatus(PipeHead::ALIVE);
        // With the connection not yet ALIVE, no event is raised here; ReportOutConnComplete raises
        // it later when it finds the heartbeat ALIVE.
        if (path->GetConnectionStatus() == DestHostEnt::ALIVE) PathEvent(agent, path, PipeHead::ALIVE);
    } else if (hbStatus == PipeHead::DEAD) {
        path->SetHbStatus(PipeHead::DEAD);
        // DEAD raises an event whatever the connection half holds, and again for each repeated
        // DEAD report.
        PathEvent(agent, path, PipeHead::DEAD);
    } else {
        Progress("MxrAdmin::ReportCommPathStatus(): hbStatus=" + std::to_string(static_cast<int>(hbStatus)));
    }
}

void MxrAdmin::ReportOutConnComplete(int commAgentTag, bStr remAlias, PipeHead::HeartBeatStatus inHBStatus,
                                     bStr devicePath) {
    MXR_METHOD_FRAME("ReportOutConnComplete", 4);
    std::ostringstream entry;
    entry << "MxrAdmin::ReportOutConnComplete() commAgentTag=" << commAgentTag << " remAlias=" << remAlias
          << " inHBStatus=" << static_cast<int>(inHBStatus);
    Progress(entry.str());
    CommAgentEntPtr agent;
    DestHostEntPtr path;
    if (!FindReported("ReportOutConnComplete", commAgentTag, remAlias, devicePath, "", agent, path)) return;
    // Set before the heartbeat test, so any event raised below sees the path fully up.
    path->SetConnectionStatus(DestHostEnt::ALIVE);
    // With the heartbeat already ALIVE the reported value is not stored, so a stale NONE cannot
    // pull it down.
    if (path->GetHbStatus() == PipeHead::ALIVE) return PathEvent(agent, path, PipeHead::ALIVE);
    switch (inHBStatus) {
        // Stored without an event: the path is not up until a status report brings the heartbeat
        // ALIVE.
        case PipeHead::NONE:
        case PipeHead::INITIALIZING:
        case PipeHead::DEAD:
            path->SetHbStatus(inHBStatus);
            break;
        case PipeHead::ALIVE:
            path->SetHbStatus(inHBStatus);
            PathEvent(agent, path, PipeHead::ALIVE);
            break;
        // Any other value leaves the heartbeat unchanged and is only logged.
        default:
            Progress("MxrAdmin::ReportOutConnComplete(): inHBStatus=" + std::to_string(static_cast<int>(inHBStatus)));
    }
}

void MxrAdmin::ReportDisconnected(int commAgentTag, bStr remAlias, bStr devicePath) {
    MXR_METHOD_FRAME("ReportDisconnected", 3);
    std::ostringstream entry;
    entry << "MxrAdmin::ReportDisconnected() commAgentTag=" << commAgentTag << " remAlias=" << remAlias << "\n";
    std::cout << entry.str() << std::flush;
    CommAgentEntPtr agent;
    DestHostEntPtr path;
    if (!FindReported("ReportDisconnected", commAgentTag, remAlias, devicePath, "", agent, path)) return;
    // Only the connection half goes DEAD: no event is raised and the heartbeat is kept, so IsUp
    // turns false while HeardOver can still name this path's device.
    path->SetConnectionStatus(DestHostEnt::DEAD);
}

void MxrAdmin::ReportCommPathEvent(const bStr& localAlias, const bStr& devPathName,
                                   CommAgentEnt::CommAgentType commAgentType, const bStr& remoteHost,
                                   const bStr& remoteAlias, PipeHead::HeartBeatStatus status) {
    MXR_METHOD_FRAME("ReportCommPathEvent", 6);
    // IsHostAlive is 0 when no path to the host, with the host's name as alias, is fully up, as
    // after a DEAD event. In the mxr world, DispatchPendingRcvFromHost is then called for that
    // host before any listener hears the event.
    if (IsHostAlive(remoteHost) == 0 && BaseAddr::GetMxrWorldFlg() != 0) {
        if (auto* world = dynamic_cast<MxrWorld*>(BaseWorld::GetWorldPtr()))
            world->GetMxrPostOffice().DispatchPendingRcvFromHost(remoteHost);
    }
    // A fresh notice per event and listener: two events queued before either
    // is delivered keep their own values.
    CommPathStatusMsgLstIter it(CommMsgLst);
    for (CommPathStatusMsgPtr tmpl = it.First(); tmpl.GetPtr() != nullptr; tmpl = it.Next()) {
        // The template is never sent itself; only its destination address is reused.
        CommPathStatusMsgPtr notice(new CommPathStatusMsg(tmpl->GetToAddr()));
        notice->SetLocalAlias(localAlias);
        notice->SetDevPathName(devPathName);
        notice->SetCommAgentType(commAgentType);
        notice->SetRemoteHost(remoteHost);
        notice->SetRemoteAlias(remoteAlias);
        notice->SetStatus(status);
        BaseMsgPtr(notice).Send();
    }
}

// ---- agents that go away ----------------------------------------------------------

void MxrAdmin::AgentDied(const CommAgentEntPtr& agent) {
    // Reset first, so that the events' liveness test sees the paths down.
    // A path that was only heard goes DEAD too: the peer may not be heard
    // any more (HeardOver).
    std::vector<DestHostEntPtr> wereUp;
    // A path counts as having been up when its heartbeat was ALIVE, even with the connection down.
    DestHostEntLstIter it(agent->GetCommPathLst());
    for (DestHostEntPtr p = it.First(); p.GetPtr() != nullptr; p = it.Next()) {
        if (IsUp(p) || p->GetHbStatus() == PipeHead::ALIVE) wereUp.push_back(p);
        // Every path of the agent is reset, whether it was up or not.
        p->SetHbStatus(PipeHead::NONE);
        p->SetConnectionStatus(DestHostEnt::INITIALIZING);
    }
    // Events come after all the resets, so a liveness check made while one is handled sees every
    // path of the agent down.
    for (const DestHostEntPtr& p : wereUp) PathEvent(agent, p, PipeHead::DEAD);
}

void MxrAdmin::CommAgentGone(long pid, long tid) {
    MXR_METHOD_FRAME("CommAgentGone", 2);
    // Pid 0 marks records whose process has already gone, so it must match none of them.
    if (pid == 0) return;
    CommAgentEntLstIter it(GetCommAgentEntLst());
    for (CommAgentEntPtr a = it.First(); a.GetPtr() != nullptr; a = it.Next()) {
        // Both pid and tid must match, and every matching record is handled, not only the first.
        if (a->GetPid() != pid || a->GetTid() != tid) continue;
        AgentDied(a);
        // A pid of 0 together with DEAD is what RegisterCommAgent looks for to put this record on
        // Restarted.
        a->SetPid(0);
        a->SetTid(0);
        // Not ALIVE any more: a request for its paths waits for the agent's
        // next registration instead of asking a process that is gone.
        a->SetCommAgentStatus(CommAgentEnt::DEAD);
    }
}

// Sends to the agent's message receiver on this host under its current pid and tid, so it must run
// after RegisterCommAgent has stored the new ones. Each path gets one add-host request, and
// MsgHdlr takes the answers.
void MxrAdmin::ResendPaths(const CommAgentEntPtr& agent) {
    const BaseAddrPtr to(
        new LogicalAddr(BaseAddr::GetCurrentHost(), agent->GetPid(), agent->GetTid(), LogicalAddr::COMMAGENTMSGRCVR));
    DestHostEntLstIter it(agent->GetCommPathLst());
    for (DestHostEntPtr p = it.First(); p.GetPtr() != nullptr; p = it.Next()) {
        BaseMsgPtr add(new CommAgentMsgRcvrAddHostReqMsg(to, p));
        add->SetFrmAddr(GetAddrPtr());
        add.Send();
    }
}

// ---- liveness ---------------------------------------------------------------

int MxrAdmin::IsAnyCommPathToHostUp(bStr host, bStr alias) {
    // Returns 0 for up and 1 for not up. The current host is always 0. A host missing from the
    // remote-host list is 1. Otherwise the result is 0 only when a fully up path matches both the
    // host name and the alias.
    MXR_METHOD_FRAME("IsAnyCommPathToHostUp", 2);
    if (host == BaseAddr::GetCurrentHostRef()) return 0;
    if (FindRemoteHost(host).GetPtr() == nullptr) return 1;
    CommAgentEntLstIter agents(GetCommAgentEntLst());
    for (CommAgentEntPtr a = agents.First(); a.GetPtr() != nullptr; a = agents.Next()) {
        DestHostEntLstIter paths(a->GetCommPathLst());
        for (DestHostEntPtr p = paths.First(); p.GetPtr() != nullptr; p = paths.Next())
            if (p->GetRemoteHostName() == host && p->GetRemoteAlias() == alias && IsUp(p)) return 0;
    }
    return 1;
}

// Returns the device of the first path to the host whose heartbeat is ALIVE, whatever its
// connection half holds, or an empty bStr when there is none.
bStr MxrAdmin::HeardOver(const bStr& host) {
    MXR_METHOD_FRAME("HeardOver", 1);
    CommAgentEntLstIter agents(GetCommAgentEntLst());
    for (CommAgentEntPtr a = agents.First(); a.GetPtr() != nullptr; a = agents.Next()) {
        DestHostEntLstIter paths(a->GetCommPathLst());
        for (DestHostEntPtr p = paths.First(); p.GetPtr() != nullptr; p = paths.Next())
            if (p->GetRemoteHostName() == host && p->GetHbStatus() == PipeHead::ALIVE) return p->GetDevicePathName();
    }
    return bStr();
}

int MxrAdmin::IsHostAlive(const bStr& host) {
    MXR_METHOD_FRAME("IsHostAlive", 1);
    // The sense is flipped to 1 for alive, and the host name is used as the alias too:
    // IsHostAlive("h") is 1 only when a path with remote name "h" and alias "h" is up.
    return IsAnyCommPathToHostUp(host, host) == 0 ? 1 : 0;
}

// ---- dispatch -----------------------------------------------------------------

BaseMsgRcvr::enMsgResult MxrAdmin::MsgHdlr(const BaseMsgPtr& msg, const BasePktCtrlPtr& ctrl) {
    // Each branch tests the message's type through a typed pointer or AnswerWithRetVal; the first
    // match handles the message, and anything unmatched goes to BaseMsgRcvr::MsgHdlr.
    MXR_METHOD_FRAME("MsgHdlr", 2);
    if (AnswerWithRetVal<MxrAdminRegisterCommAgentReqMsg, MxrAdminRegisterCommAgentRspMsg>(
            msg, [this](const MxrAdminRegisterCommAgentReqMsgPtr& r) {
                return RegisterCommAgent(r->GetPid(), r->GetTid(), r->GetLocalAlias(), r->GetCommAgentType(),
                                         r->GetDevPathName());
            })) {
        // The answer is out: now the restarted agents get their paths.
        CommAgentEntLstIter it(Restarted);
        for (CommAgentEntPtr a = it.First(); a.GetPtr() != nullptr; a = it.Next()) ResendPaths(a);
        // Emptied after the resend, so each restarted agent is sent its paths once.
        Restarted = CommAgentEntLst();
        return PROCESSED;
    }
    // Create, delete and report requests get no answer here; creates and path deletes continue in
    // their machines.
    if (MxrAdminCreateCommPathReqMsgPtr r(msg); r.Ok()) {
        CreateCommPath(r->GetRemoteHostName(), r->GetLocalAlias(), r->GetRemoteAlias(), r->GetCommAgentType(),
                       r->GetDevPathName(), r->GetPriority(), r->GetHbInterval(), r->GetHbMaxMiss(), r->GetBaudRate(),
                       r->GetInitMsg());
        return PROCESSED;
    }
    if (MxrAdminDeleteCommPathReqMsgPtr r(msg); r.Ok()) {
        DeleteCommPath(r->GetRemoteHostName(), r->GetLocalAlias(), r->GetRemoteAlias(), r->GetCommAgentType(),
                       r->GetDevPathName());
        return PROCESSED;
    }
    if (MxrAdminCreateCommAgentReqMsgPtr r(msg); r.Ok()) {
        CreateCommAgent(r->GetLocalAlias(), r->GetCommAgentType(), r->GetDevPathName(), r->GetInitMsg());
        return PROCESSED;
    }
    if (MxrAdminDeleteCommAgentReqMsgPtr r(msg); r.Ok()) {
        DeleteCommAgent(r->GetLocalAlias(), r->GetCommAgentType(), r->GetDevPathName());
        return PROCESSED;
    }
    if (MxrAdminReportCommPathStatusReqMsgPtr r(msg); r.Ok()) {
        ReportCommPathStatus(r->GetCommAgentTag(), r->GetRemAlias(), r->GetDeviceName(), r->GetHbStatus());
        return PROCESSED;
    }
    if (MxrAdminReportOutConnCompleteReqMsgPtr r(msg); r.Ok()) {
        ReportOutConnComplete(r->GetCommAgentTag(), r->GetRemAlias(), r->GetInHBStatus(), r->GetDevicePath());
        return PROCESSED;
    }
    if (MxrAdminReportDisconnectedReqMsgPtr r(msg); r.Ok()) {
        ReportDisconnected(r->GetCommAgentTag(), r->GetRemAlias(), r->GetDevicePath());
        return PROCESSED;
    }
    // The liveness query answers 0 for up, the value IsAnyCommPathToHostUp returns.
    if (AnswerWithRetVal<MxrAdminIsAnyCommPathToHostUpReqMsg, MxrAdminIsAnyCommPathToHostUpRspMsg>(
            msg, [this](const MxrAdminIsAnyCommPathToHostUpReqMsgPtr& r) {
                return IsAnyCommPathToHostUp(r->GetRemHost(), r->GetRemAlias());
            }))
        return PROCESSED;
    if (AnswerWithRetVal<MxrAdminRegisterCommPathNotifyStatusReqMsg, MxrAdminRegisterCommPathNotifyStatusRspMsg>(
            msg, [this](const MxrAdminRegisterCommPathNotifyStatusReqMsgPtr& r) {
                return RegisterCommPathNotifyStatus(r->GetTheMsgPtr());
            }))
        return PROCESSED;
    // The answers of the add-host requests that followed a restart.
    if (CommAgentMsgRcvrAddHostRspMsgPtr(msg).Ok()) return PROCESSED;
    return BaseMsgRcvr::MsgHdlr(msg, ctrl);
}
