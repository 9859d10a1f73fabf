/*
 * The receiver of a socket communication agent. Its constructor registers the agent with the
 * manager's admin, and the response handled in DfltMsgHdlr supplies the agent's tag number.
 * AddHost records a path in the peer table and starts both a listen set-up and an outbound connect
 * set-up for it. DeleteHost removes the path from the peer table, then closes what each direction
 * has: a connection, an adaptor or a pending set-up. It looks first in the world's poll adaptors
 * and then in this receiver's own set-up lists.
 */
#include "SOCKCAMsgRcvr.h"

#include <string>
#include <vector>

#include "BaseAddr.h"
#include "BaseWorld.h"
#include "ClassDefine.h"
#include "LocalForms.h"
#include "LogicalAddr.h"
#include "MxrAdminRegisterCommAgentReqMsg.h"
#include "SOCKCAMsgRcvrAddHostSM.h"
#include "SOCKCASetUpListenSM.h"
#include "SOCKCAWorld.h"
#include "SOCKConnectPollAdptr.h"
#include "SOCKListenPollAdptr.h"
#include "SOCKPipeHead.h"
#include "SOCKPipePollAdptr.h"
#include "SockPeerTable.h"
#include "SockTrace.h"

MXR_LOCAL_CLASS_DEFINE_CUSTOM(SOCKCAMsgRcvr);
MXR_LOCAL_FORMS(SOCKCAMsgRcvr, BaseMsgRcvr);

SOCKCAMsgRcvr::SOCKCAMsgRcvr() { MXR_METHOD_FRAME("SOCKCAMsgRcvr", 0); }

// An empty alias falls back to this host's name, and that name is what the path set-ups in AddHost
// are given.
SOCKCAMsgRcvr::SOCKCAMsgRcvr(SockNetConfig* netConfig, const bStr& alias)
    : NetConfigP(netConfig), LocalAlias(alias.StrLen() > 0 ? alias : BaseAddr::GetCurrentHost()) {
    MXR_METHOD_FRAME("SOCKCAMsgRcvr", 2);
    SockCAMsgRcvrLogicalEntPtr =
        LogicalAddrEntPtr(new LogicalAddrEnt(LogicalAddr::COMMAGENTMSGRCVR, BaseAddrPtr(GetAddrPtr())));
    BaseMsgPtr reg(new MxrAdminRegisterCommAgentReqMsg(
        BaseAddrPtr(new LogicalAddr(BaseAddr::GetCurrentHost(), LogicalAddr::MXRADMIN)), BaseAddr::GetCurrentPid(),
        BaseAddr::GetCurrentTid(), LocalAlias, CommAgentEnt::TLI, bStr()));
    // Built outside any dispatch: the answer must know where to come back.
    reg->SetFrmAddr(BaseAddrPtr(GetAddrPtr()));
    reg.Send();
}

SOCKCAMsgRcvr::~SOCKCAMsgRcvr() { MXR_METHOD_FRAME("~SOCKCAMsgRcvr", 0); }

bStr SOCKCAMsgRcvr::GetLocalAlias() const { return LocalAlias; }
SockNetConfig* SOCKCAMsgRcvr::GetNetConfigP() const { return NetConfigP; }

// Handles what no other handler took. An accept-pause end is consumed first; otherwise only a
// registration response is processed, and any other message is answered NOTPROCESSED.
BaseMsgRcvr::enMsgResult SOCKCAMsgRcvr::DfltMsgHdlr(const BaseMsgPtr& msg, const BasePktCtrlPtr& ctrl) {
    MXR_METHOD_FRAME("DfltMsgHdlr", 2);
    static_cast<void>(ctrl);
    // The end of a pause of the accepts (the world's SockAcceptPause).
    if (SOCKCAWorld* w = SOCKCAWorld::Current(); w != nullptr && w->GetAcceptPause().WaitEnded(msg)) return PROCESSED;
    const MxrAdminRegisterCommAgentRspMsgPtr rsp(msg);
    if (!rsp.Ok()) return NOTPROCESSED;
    SockTrace("Got MxrAdminRegisterCommAgentRspMsg, retVal(tagNum)=" + std::to_string(rsp->GetRetVal()));
    SetCommAgentTagNum(rsp->GetRetVal());
    return PROCESSED;
}

// Returns -1 only for a null path. Once both set-ups are kicked off it returns 0, whatever their
// later outcome.
int SOCKCAMsgRcvr::AddHost(DestHostEntPtr path) {
    MXR_METHOD_FRAME("AddHost", 1);
    if (!path.Ok()) return -1;
    // The peer goes into the table before either set-up starts, so a connection from either
    // direction finds its path already recorded.
    SockPeerAdd(path->GetDevicePathName(), path->GetRemoteAlias(), path->GetRemoteHostName());
    SOCKCASetUpListenSMPtr listen(new SOCKCASetUpListenSM(LocalAlias, NetConfigP, path->GetDevicePathName(),
                                                         path->GetPriority(), path->GetHbInterval(),
                                                         path->GetHbMaxMiss()));
    listen->KickStart();
    SockTrace(std::string("SOCKCAMsgRcvr::AddHost() ") + static_cast<const char*>(path->GetRemoteAlias()));
    SOCKCAMsgRcvrAddHostSMPtr connect(new SOCKCAMsgRcvrAddHostSM(path->GetRemoteAlias(), NetConfigP,
                                                                path->GetDevicePathName(), path->GetPriority(),
                                                                path->GetHbInterval(), path->GetHbMaxMiss(), 0));
    connect->KickStart();
    return 0;
}

namespace {
// The first registered adaptor of type A that match accepts, or null.
template <class APtr, class Match>
APtr FindAdaptor(Match match) {
    BaseWorld* world = BaseWorld::GetWorldPtr();
    if (world == nullptr) return APtr();
    BasePollAdptrLstIter it(world->GetPollManager().GetPollAdptrLst());
    for (BasePollAdptrPtr a = it.First(); a.GetPtr() != nullptr; a = it.Next()) {
        // Constructing the typed pointer from the base filters by type: adaptors of other types
        // fail Ok and are skipped.
        const APtr typed{BasePtr(a.GetPtr())};
        if (typed.Ok() && match(typed)) return typed;
    }
    return APtr();
}

SOCKPipeHeadPtr HeadOf(const SOCKPipePollAdptrPtr& a) { return SOCKPipeHeadPtr{BasePtr(a->GetPipeHeadPtr().GetPtr())}; }
}  // namespace

// Returns 0 only when both directions had something to close, else -1, though whatever was found
// is still closed. For example, a path with a live outbound connection and no inbound connection,
// whose device still serves another path, counts outbound 1 and inbound 0, so it returns -1.
int SOCKCAMsgRcvr::DeleteHost(DestHostEntPtr path) {
    MXR_METHOD_FRAME("DeleteHost", 1);
    if (!path.Ok()) return -1;
    const bStr remote = path->GetRemoteAlias();
    const bStr device = path->GetDevicePathName();
    SockTrace(std::string("SOCKCAMsgRcvr::DeleteHost() deleting ") + static_cast<const char*>(remote));
    SockPeerRemove(device, remote, path->GetRemoteHostName());
    // What the path has, per direction: its connection, else its adaptor,
    // else its pending set-up. The listen stays open while the device
    // has paths, so the inbound side closes the listen too.
    int outbound = 0;
    int inbound = 0;
    // Outbound: found by the alias the path connected to, whatever name the
    // peer gave itself.
    const SOCKPipePollAdptrPtr out = FindAdaptor<SOCKPipePollAdptrPtr>([&](const SOCKPipePollAdptrPtr& a) {
        const SOCKPipeHeadPtr h = HeadOf(a);
        return h.Ok() && h->GetInOrOut() == SOCKPipeHead::__OUT && h->GetPathRemoteAlias() == remote &&
               h->GetDevicePath() == device;
    });
    if (out.Ok()) {
        HeadOf(out)->HupDetected();
        ++outbound;
    }
    // Falls back step by step: the connect adaptor is looked for only when no connection was
    // found, and the pending set-up only when neither was.
    if (outbound == 0) {
        const SOCKConnectPollAdptrPtr c = FindAdaptor<SOCKConnectPollAdptrPtr>([&](const SOCKConnectPollAdptrPtr& a) {
            return a->GetRemHostName() == remote && a->GetDevicePathName() == device;
        });
        if (c.Ok()) {
            c->DeRegister();
            ++outbound;
        }
    }
    if (outbound == 0) {
        SOCKCAMsgRcvrAddHostSMLstIter it(GetAddHostSMLst());
        for (SOCKCAMsgRcvrAddHostSMPtr sm = it.First(); sm.GetPtr() != nullptr; sm = it.Next()) {
            if (sm->GetRemHostName() == remote && sm->GetDevicePathName() == device) {
                sm->CleanUp();
                // Only the first matching set-up is removed, then the walk stops.
                it.DeleteCurrentItem();
                ++outbound;
                break;
            }
        }
    }
    // Every inbound connection on the device (a path's newest and any that
    // has not introduced itself yet).
    std::vector<SOCKPipeHeadPtr> inbounds;
    // Heads are collected before any is hung up, so HupDetected never runs while the adaptor list
    // is being walked.
    BaseWorld* world = BaseWorld::GetWorldPtr();
    if (world != nullptr) {
        BasePollAdptrLstIter it(world->GetPollManager().GetPollAdptrLst());
        for (BasePollAdptrPtr a = it.First(); a.GetPtr() != nullptr; a = it.Next()) {
            const SOCKPipeHeadPtr h = SockHeadOf(a);
            // This takes every inbound head on the device, including those of other paths on the
            // same device and those not yet introduced, not just this path's.
            if (h.Ok() && h->GetInOrOut() == SOCKPipeHead::__IN && h->GetDevicePath() == device) inbounds.push_back(h);
        }
    }
    for (const SOCKPipeHeadPtr& h : inbounds) {
        h->HupDetected();
        ++inbound;
    }
    // SockPeerRemove above has already dropped this path, so the listen and its set-up are closed
    // only when this was the device's last path.
    if (!SockPeerAnyOn(device)) {
        // By device name only, as the listen set-ups: a listen started again
        // after a hang-up may carry another alias than the path's.
        const SOCKListenPollAdptrPtr l = FindAdaptor<SOCKListenPollAdptrPtr>(
            [&](const SOCKListenPollAdptrPtr& a) { return a->GetDevicePathName() == device; });
        if (l.Ok()) {
            l->DeRegister();
            ++inbound;
        }
        SOCKCASetUpListenSMLstIter it(GetSetUpListenSMLst());
        for (SOCKCASetUpListenSMPtr sm = it.First(); sm.GetPtr() != nullptr; sm = it.Next()) {
            if (sm->GetDevicePathName() == device) {
                sm->CleanUp();
                it.DeleteCurrentItem();
                ++inbound;
                break;
            }
        }
    }
    return outbound > 0 && inbound > 0 ? 0 : -1;
}
