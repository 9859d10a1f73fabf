/*
 * Runs one socket connection of a path on top of PipeHead, either inbound (made by the listen
 * adaptor) or outbound (made by the connect adaptor). An inbound head gets a one-shot watch timer
 * and is hung up if no PipeInitMsg arrives before it fires. An outbound head holds its PipeInitMsg
 * until it is proven: either the peer listens at a privileged port, or the peer's agent names this
 * exact connection in a SockAcceptedMsg sent over an inbound one. Heads find each other by walking
 * the poll manager's adaptor list; vouching, replacing older inbound connections and partner
 * hang-up all depend on that list.
 */
#include "SOCKPipeHead.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include <sstream>
#include <string>

#include "AgentPeerRules.h"
#include "BaseAddr.h"
#include "ClassDefine.h"
#include "EnumDefine.h"
#include "GenericTimeoutMsg.h"
#include "LocalForms.h"
#include "LogicalAddr.h"
#include "MxrAdminReportCommPathStatusReqMsg.h"
#include "MxrAdminReportDisconnectedReqMsg.h"
#include "MxrAdminReportOutConnCompleteReqMsg.h"
#include "PipeDeRegMsg.h"
#include "PipeRegMsg.h"
#include "SOCKCAMsgRcvr.h"
#include "SOCKCAMsgRcvrAddHostSM.h"
#include "SOCKCASetUpListenSM.h"
#include "SOCKCAWorld.h"
#include "SOCKConnectPollAdptr.h"
#include "SOCKListenPollAdptr.h"
#include "SOCKPipePollAdptr.h"
#include "SockAcceptPause.h"
#include "SockAcceptedMsg.h"
#include "SockPeerTable.h"
#include "SockPrivilegedPort.h"
#include "SockTrace.h"
#include "TimerManager.h"

MXR_LOCAL_CLASS_DEFINE_CUSTOM(SOCKPipeHead);
MXR_LOCAL_FORMS(SOCKPipeHead, BaseMsgRcvr);
MXR_ENUM_TABLE(SOCKPipeHead, GetEnDirCvtPtr, __IN, __OUT);

int _serialize(BasePktCtrl& c, SOCKPipeHead::enDir& v) {
    MXR_FRAME_OF_(SOCKPipeHead, "_serialize", 2);
    return MxrSerializeEnum(c, v);
}

namespace {
// Both world lookups give 0 when no SOCKCAWorld is current, and Chosen reads 0 as unset.
int WorldInterval() {
    const SOCKCAWorld* w = SOCKCAWorld::Current();
    return w != nullptr ? w->GetHeartbeatInterval() : 0;
}
int WorldMaxMiss() {
    const SOCKCAWorld* w = SOCKCAWorld::Current();
    return w != nullptr ? w->GetHeartbeatMaxMiss() : 0;
}
// The path's value, else the world's; 0 leaves the framework's default.
unsigned Chosen(int pathValue, int worldValue) {
    // For example, path 3 gives 3 whatever the world says. Path 0 with world 5 gives 5. Both 0 or
    // negative give 0.
    if (pathValue > 0) return static_cast<unsigned>(pathValue);
    return worldValue > 0 ? static_cast<unsigned>(worldValue) : 0;
}
BaseAddrPtr AdminAddr() { return BaseAddrPtr(new LogicalAddr(BaseAddr::GetCurrentHost(), LogicalAddr::MXRADMIN)); }
BaseAddrPtr ManagerAddr() { return BaseAddrPtr(new BaseAddr(BaseAddr::GetCurrentHost(), 0, 0)); }
// Reports leave from the poll step as well as from dispatch: the from-address
// is always this head's.
void SendFrom(BaseMsgRcvr& from, BaseMsg* msg) {
    BaseMsgPtr m(msg);
    // The from-address is set before Send, so the receiver sees this head as the sender.
    m->SetFrmAddr(BaseAddrPtr(from.GetAddrPtr()));
    m.Send();
}
// Whether the device has a registered listen or a listen set-up under way.
bool ListenOpenFor(const bStr& device) {
    if (BaseWorld::GetWorldPtr() == nullptr) return false;
    BasePollAdptrLstIter it(BaseWorld::GetWorldPtr()->GetPollManager().GetPollAdptrLst());
    for (BasePollAdptrPtr a = it.First(); a.GetPtr() != nullptr; a = it.Next()) {
        // An adaptor that is not a listen adaptor gives a pointer that is not Ok and is skipped.
        const SOCKListenPollAdptrPtr l{BasePtr(a.GetPtr())};
        if (l.Ok() && l->GetDevicePathName() == device) return true;
    }
    // A set-up still running counts too, so RestartSetUp does not start a second one for the
    // device.
    SOCKCASetUpListenSMLstIter sms(GetSetUpListenSMLst());
    for (SOCKCASetUpListenSMPtr sm = sms.First(); sm.GetPtr() != nullptr; sm = sms.Next())
        if (sm->GetDevicePathName() == device) return true;
    return false;
}

// The local and the remote end of a connected socket: addresses in network
// order, ports in host order.
void EndsOf(int fd, std::uint32_t* localAddr, unsigned short* localPort, std::uint32_t* remoteAddr,
            unsigned short* remotePort) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // Each end is written only when its call succeeds with an IPv4 address; otherwise the caller's
    // fields keep their earlier values.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0 && sa.sin_family == AF_INET) {
        *localAddr = sa.sin_addr.s_addr;
        *localPort = ntohs(sa.sin_port);
    }
    // Reset, because getsockname may have changed len.
    len = sizeof sa;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0 && sa.sin_family == AF_INET) {
        *remoteAddr = sa.sin_addr.s_addr;
        *remotePort = ntohs(sa.sin_port);
    }
}
// The socket heads of the loop, in order.
std::vector<SOCKPipeHeadPtr> SockHeads() {
    std::vector<SOCKPipeHeadPtr> heads;
    if (BaseWorld::GetWorldPtr() == nullptr) return heads;
    BasePollAdptrLstIter it(BaseWorld::GetWorldPtr()->GetPollManager().GetPollAdptrLst());
    for (BasePollAdptrPtr a = it.First(); a.GetPtr() != nullptr; a = it.Next())
        if (SOCKPipeHeadPtr h = SockHeadOf(a); h.Ok()) heads.push_back(h);
    return heads;
}
// The inbound connections whose word is kept, per connection.
constexpr std::size_t kMaxPeerAccepted = 8;
}  // namespace

SOCKPipeHeadPtr SockHeadOf(const BasePollAdptrPtr& a) {
    // Returns an empty pointer for any adaptor that is not a SOCKPipePollAdptr, or whose head is
    // not a SOCKPipeHead.
    const SOCKPipePollAdptrPtr sp{BasePtr(a.GetPtr())};
    if (!sp.Ok()) return SOCKPipeHeadPtr();
    return SOCKPipeHeadPtr{BasePtr(sp->GetPipeHeadPtr().GetPtr())};
}

SOCKPipeHead::SOCKPipeHead()
    : InOrOut(__IN), RemPid(0), RemTid(0), PathHbInterval(0), PathHbMaxMiss(0), GotInit(0), HungUp(0) {
    MXR_METHOD_FRAME("SOCKPipeHead", 0);
}

SOCKPipeHead::SOCKPipeHead(int fd, const SOCKListenPollAdptrPtr& listen, const bStr& devicePath, int hbInterval,
                           int hbMaxMiss)
    : PipeHead(fd),
      InOrOut(__IN),
      DevicePath(devicePath),
      RemPid(0),
      RemTid(0),
      PathHbInterval(hbInterval),
      PathHbMaxMiss(hbMaxMiss),
      GotInit(0),
      HungUp(0) {
    MXR_METHOD_FRAME("SOCKPipeHead", 5);
    // An inbound head registers with priority 0; only outbound heads use the path's priority (see
    // PeerPriority and CompleteOutbound).
    ComPriority = 0;
    HbInterval = Chosen(hbInterval, WorldInterval());
    HbMaxMiss = Chosen(hbMaxMiss, WorldMaxMiss());
    // Kept so that RestartSetUp builds a new listen with the same alias.
    if (listen.Ok()) ListenAlias = listen->GetLocalAlias();
    EndsOf(fd, &LocalAddr, &LocalPort, &RemoteAddr, &RemotePort);
}

SOCKPipeHead::SOCKPipeHead(int fd, const SOCKConnectPollAdptrPtr& connect, const bStr& devicePath, int priority,
                           int hbInterval)
    : PipeHead(fd),
      InOrOut(__OUT),
      DevicePath(devicePath),
      RemPid(0),
      RemTid(0),
      PathHbInterval(hbInterval),
      PathHbMaxMiss(0),
      GotInit(0),
      HungUp(0) {
    MXR_METHOD_FRAME("SOCKPipeHead", 5);
    ComPriority = priority;
    HbInterval = Chosen(hbInterval, WorldInterval());
    // Copies the connect adaptor's alias, miss count and last retry wait for a later RestartSetUp,
    // then takes the adaptor off the poll list.
    if (connect.Ok()) {
        PathRemoteAlias = connect->GetRemHostName();
        PathHbMaxMiss = connect->GetHbMaxMiss();
        SetUpRetryMs = connect->GetLastRetryMs();
        connect->DeRegister();
    }
    EndsOf(fd, &LocalAddr, &LocalPort, &RemoteAddr, &RemotePort);
    // A privileged remote port shows a root process listens there, so this connection needs no
    // vouching.
    ListenerPrivileged = IsPrivilegedPort(RemotePort);
}

SOCKPipeHead::~SOCKPipeHead() {
    MXR_METHOD_FRAME("~SOCKPipeHead", 0);
    // Cancels a pending watch timer, so its message is never delivered to a destroyed head.
    StopInitWatch();
}

SOCKPipeHead::enDir SOCKPipeHead::GetInOrOut() const { return InOrOut; }
void SOCKPipeHead::SetInOrOut(enDir dir) { InOrOut = dir; }
bStr SOCKPipeHead::GetRemHostName() const { return RemHostName; }
void SOCKPipeHead::SetRemHostName(const bStr& name) { RemHostName = name; }
bStr SOCKPipeHead::GetDevicePath() const { return DevicePath; }
void SOCKPipeHead::SetDevicePath(const bStr& path) { DevicePath = path; }
long SOCKPipeHead::GetRemPid() const { return RemPid; }
void SOCKPipeHead::SetRemPid(long pid) { RemPid = pid; }
long SOCKPipeHead::GetRemTid() const { return RemTid; }
void SOCKPipeHead::SetRemTid(long tid) { RemTid = tid; }
bStr SOCKPipeHead::GetPathRemoteAlias() const { return PathRemoteAlias; }
bStr SOCKPipeHead::GetListenAlias() const { return ListenAlias; }
int SOCKPipeHead::GetPathHbMaxMiss() const { return PathHbMaxMiss; }
int SOCKPipeHead::GetGotInit() const { return GotInit; }
bool SOCKPipeHead::IsProven() const {
    // An inbound head is proven by its PipeInitMsg alone, since its source port was checked at
    // accept. An outbound head also needs a privileged listener or the peer's confirmation.
    return GotInit != 0 && (InOrOut == __IN || ListenerPrivileged || PeerConfirmed);
}

int SOCKPipeHead::AgentTag() const {
    const SOCKCAWorld* w = SOCKCAWorld::Current();
    if (w == nullptr) return 0;
    const SOCKCAMsgRcvrPtr rcvr = w->GetSockCAMsgRcvrPtr();
    return rcvr.Ok() ? rcvr->GetCommAgentTagNum() : 0;
}

int SOCKPipeHead::Initialize() {
    MXR_METHOD_FRAME("Initialize", 0);
    const int rc = PipeHead::Initialize();
    // Only an inbound head gets the introduction watch. Outbound heads, and failed base
    // initializations, return here.
    if (rc != 0 || InOrOut != __IN) return rc;
    // A stranger who connects and says nothing must not hold the path's only
    // listen for longer than a silent peer would be allowed to.
    const unsigned interval = HbInterval > 0 ? HbInterval : GetDefaultHbInterval();
    const unsigned misses = HbMaxMiss > 0 ? HbMaxMiss : GetDefaultHbMaxMiss();
    InitWatchMsgPtr = BaseMsgPtr(new GenericTimeoutMsg(BaseAddrPtr(GetAddrPtr())));
    // The timer fires once after interval times misses seconds. For example, 10 s and 3 misses
    // give 30000 ms, the silence a peer would be allowed.
    InitWatchTagPtr = TimerManager::SetOneShotTimer(InitWatchMsgPtr, interval * misses * 1000);
    return 0;
}

void SOCKPipeHead::StopInitWatch() {
    if (InitWatchTagPtr.Ok()) InitWatchTagPtr->CancelTimer();
    // Both pointers are cleared, so MsgHdlr can no longer match a late timer message.
    InitWatchTagPtr = TimerTagPtr();
    InitWatchMsgPtr = BaseMsgPtr();
}

BaseMsgRcvr::enMsgResult SOCKPipeHead::MsgHdlr(const BaseMsgPtr& msg, const BasePktCtrlPtr& ctrl) {
    MXR_METHOD_FRAME("MsgHdlr", 2);
    // The watch is recognised by the identity of its message, not by its type. Every other message
    // goes to PipeHead.
    if (msg.Ok() && InitWatchMsgPtr.Ok() && msg.GetPtr() == InitWatchMsgPtr.GetPtr()) {
        InitWatchTagPtr = TimerTagPtr();
        InitWatchMsgPtr = BaseMsgPtr();
        // The timeout does nothing if the peer introduced itself or the head was already hung up.
        if (GotInit == 0 && HungUp == 0)
            HangUpSilent("sent no PipeInitMsg within " + std::to_string(HbInterval * HbMaxMiss) + " s");
        return PROCESSED;
    }
    return PipeHead::MsgHdlr(msg, ctrl);
}

BasePtr SOCKPipeHead::GetaPollAdptrPtr(int fd) {
    MXR_METHOD_FRAME("GetaPollAdptrPtr", 1);
    return BasePtr(new SOCKPipePollAdptr(fd, this));
}

void SOCKPipeHead::SetExpectedPeer(const std::vector<std::string>& systems, const std::string& from,
                                   std::uint32_t fromAddr) {
    // Set by the listen adaptor before Initialize. SystemsOfPath checks the PipeInitMsg against
    // these systems.
    ExpectedSystems = systems;
    PeerAddress = from;
    PeerAddr = fromAddr;
}

std::vector<std::string> SOCKPipeHead::SystemsOfPath() const {
    // An outbound head uses the systems configured for its remote alias; an inbound head uses
    // those found for the address at accept.
    if (InOrOut == __OUT) return SockPeerSystemsOf(DevicePath, PathRemoteAlias);
    return ExpectedSystems;
}

// MakeRoomForSilent counts heads for which this is true.
bool SOCKPipeHead::AwaitsIntroduction() const { return InOrOut == __IN && GotInit == 0 && HungUp == 0; }

std::uint32_t SOCKPipeHead::GetPeerAddr() const { return PeerAddr; }

void SOCKPipeHead::HangUpSilent(const std::string& why) {
    MXR_METHOD_FRAME("HangUpSilent", 1);
    // Keeps this head alive through the disconnect, which may drop every other reference to it.
    const BasePtr self(this);
    std::ostringstream line;
    line << "SOCKPipeHead: inbound connection on " << DevicePath;
    if (!PeerAddress.empty()) line << " from " << PeerAddress;
    line << ' ' << why << ": Hanging up";
    ReportPeerFault(line.str());
    const SOCKPipePollAdptrPtr adptr{GetPollAdptrPtr()};
    // When a poll adaptor exists, the disconnect goes through it; otherwise the head hangs itself
    // up directly.
    if (adptr.Ok())
        adptr->ProcessDisconnect();
    else
        HupDetected();
}

void SOCKPipeHead::RefusePeer(const std::string& why) {
    std::ostringstream line;
    line << "SOCKPipeHead: " << (InOrOut == __IN ? "inbound" : "outbound") << " connection on " << DevicePath;
    if (!PeerAddress.empty()) line << " from " << PeerAddress;
    line << ' ' << why << ": Hanging up";
    // An address that connects again and again is reported by its counts.
    if (InOrOut == __IN && PeerAddr != 0)
        SockRefusedConnection(PeerAddr, line.str());
    else
        SockEventReport(line.str());
    const BasePtr self(this);
    // Only this connection goes: the path's other connection and its
    // listen are the real peer's.
    HupDetected();
    if (InOrOut == __OUT) {
        // The address answers with the wrong system: tried again after the
        // set-up's wait, not at once.
        SOCKCAWorld* w = SOCKCAWorld::Current();
        if (w != nullptr) {
            // For an outbound head, the path's connect is started again with the delayed flag set
            // and no earlier wait passed.
            SOCKCAMsgRcvrAddHostSMPtr sm(new SOCKCAMsgRcvrAddHostSM(
                PathRemoteAlias, w->GetSockNetConfig(), DevicePath, ComPriority, PathHbInterval, PathHbMaxMiss, 1));
            sm->KickStart();
        }
    }
}

bool SOCKPipeHead::MayAnnounceHost(const bStr& host, const char* what) {
    // A proven peer may announce what PeerMayAnnounce allows for its own host name; anything else
    // is refused below.
    if (PeerMayAnnounce(IsProven() ? 1 : 0, RemHostName, host)) return true;
    std::ostringstream line;
    line << "SOCKPipeHead: " << what << " for host " << host << " on " << DevicePath << " refused - the peer is "
         << (IsProven() ? static_cast<const char*>(RemHostName)
                        : GotInit != 0 ? "not proven yet" : "not introduced yet");
    // Proven peers are rate-limited through RouteFaults. Unproven outbound heads go through
    // ReportPeerFault, and unproven inbound ones go straight to the event log.
    if (IsProven())
        RouteFaults.Report(line.str(), SockEventReport);
    else if (InOrOut == __OUT)
        ReportPeerFault(line.str());
    else
        SockEventReport(line.str());
    return false;
}

void SOCKPipeHead::ReportPeerFault(const std::string& line) {
    // An unproven outbound head gets one rate-limited line per device. CompleteOutbound ends that
    // report under the same key.
    if (!TakesPeerMessages()) {
        // Whoever listens at the peer's unprivileged port: to the event log,
        // by the rate of a recurring cause.
        SockLimitedReport("unprivileged listener " + std::string(static_cast<const char*>(DevicePath)),
                          "SOCKPipeHead: outbound connection on " + std::string(static_cast<const char*>(DevicePath)) +
                              " to " + static_cast<const char*>(PathRemoteAlias) +
                              ": the peer listens at a port that is not privileged and its agent has not named "
                              "this connection, so nothing it sends is taken as its root process's (" + line + ")");
        return;
    }
    // Faults from an introduced peer are counted in PacketFaults, which GetPeerFaultCnt adds to
    // RouteFaults.
    if (GotInit != 0)
        PacketFaults.Report(line, SockReport);
    else if (InOrOut == __IN && PeerAddr != 0)
        // Connections that never introduced themselves are reported by the
        // rule of refused ones: one address connecting again and again
        // costs a line per doubling.
        SockRefusedConnection(PeerAddr, line);
    else
        SockReport(line);
}

std::uint64_t SOCKPipeHead::GetPeerFaultCnt() const { return PacketFaults.Count() + RouteFaults.Count(); }

bool SOCKPipeHead::CarriesPipePackets() const { return true; }

// An inbound head always takes the peer's messages; an outbound head does so only once proven.
bool SOCKPipeHead::TakesPeerMessages() const { return InOrOut != __OUT || IsProven(); }

int SOCKPipeHead::PeerPriority(int asked) const {
    // Outbound heads pass their path priority to PeerRoutePriority; inbound heads pass 0.
    return PeerRoutePriority(asked, InOrOut == __OUT ? ComPriority : 0);
}

void SOCKPipeHead::Init_Msg_Receive(const PipeInitMsgPtr& msg) {
    MXR_METHOD_FRAME("Init_Msg_Receive", 1);
    // Any later PipeInitMsg is dropped, and only one naming a different host is reported.
    if (GotInit != 0) {
        // One per connection: a second one would add routes for any host.
        if (!(msg->GetHost() == RemHostName))
            RouteFaults.Report(std::string("SOCKPipeHead: a second PipeInitMsg on ") +
                                   static_cast<const char*>(DevicePath) + " naming " +
                                   static_cast<const char*>(msg->GetHost()) + " ignored",
                               SockEventReport);
        return;
    }
    // The named host must be one of the path's systems; otherwise only this connection is refused.
    if (!PeerIsPathSystem(SystemsOfPath(), msg->GetHost())) {
        RefusePeer(std::string("introduced itself as ") + static_cast<const char*>(msg->GetHost()) +
                   ", not the system of a path at that address");
        return;
    }
    GotInit = 1;
    StopInitWatch();
    RemHostName = msg->GetHost();
    RemPid = msg->GetPid();
    RemTid = msg->GetTid();
    if (InOrOut == __OUT) {
        // Heartbeats go out at once; anything else waits for the proof.
        ActivateSendHeartBeat();
        PendingInit = msg;
        // Names every introduced inbound connection of this host over this new outbound one, so
        // the peer's agent can prove its own outbound connections.
        VouchForInbound();
        if (ListenerPrivileged || PeerVouched()) {
            // PeerConfirmed is set only when the proof came from the peer's word rather than from
            // a privileged port.
            PeerConfirmed = !ListenerPrivileged;
            CompleteOutbound();
        } else {
            SockTrace("SOCKPipeHead: the connection to " + std::string(static_cast<const char*>(RemHostName)) +
                      " over " + static_cast<const char*>(DevicePath) +
                      " waits for the peer's agent to name it");
        }
        return;
    }
    // Inbound heads complete at once: the base registration, a route to the whole system, and
    // heartbeat monitoring.
    PipeHead::Init_Msg_Receive(msg);
    // The peer's system as a whole is reachable through this path.
    AddrEntLst.Append(BaseAddrEntPtr(new BaseAddrEnt(RemHostName, 0, 0, 0, this)));
    // Older introduced inbound heads of the same host and device are hung up now that this one
    // holds the path.
    ReplaceOlderInbound();
    // The ALIVE and DEAD reports are kept in the route's up and down lists; ReplaceOlderInbound
    // empties these lists on a replaced head.
    RegisterRouteStatus(
        BaseMsgPtr(new MxrAdminReportCommPathStatusReqMsg(AdminAddr(), AgentTag(), RemHostName, DevicePath, ALIVE)),
        BaseMsgPtr(new MxrAdminReportCommPathStatusReqMsg(AdminAddr(), AgentTag(), RemHostName, DevicePath, DEAD)));
    ActivateRcvHeartBeat();
    // The PipeInitMsg counts as the first heartbeat.
    ReceivedHeartBeatIndication();
    // Names this new inbound connection over each outbound head to the same host.
    VouchForInbound();
    PeerShowsItListens();
}

void SOCKPipeHead::CompleteOutbound() {
    MXR_METHOD_FRAME("CompleteOutbound", 0);
    // The pending message is taken and cleared first, so a second call, from AcceptedReceive or
    // Init_Msg_Receive, does nothing.
    const PipeInitMsgPtr init = PendingInit;
    PendingInit = PipeInitMsgPtr();
    // A head hung up while it waited for proof does not register.
    if (!init.Ok() || HungUp != 0) return;
    PipeHead::Init_Msg_Receive(init);
    // The peer's system as a whole is reachable through this path.
    AddrEntLst.Append(BaseAddrEntPtr(new BaseAddrEnt(RemHostName, 0, 0, ComPriority, this)));
    {
        // Each call ends one rate-limited failure report, the connect's and the unprivileged
        // listener's, with a closing line.
        SockLimitedEnded(SockConnectKey(PathRemoteAlias, DevicePath),
                         "SOCKPipeHead: the connection to " + std::string(static_cast<const char*>(RemHostName)) +
                             " over " + static_cast<const char*>(DevicePath) + " is made again");
        SockLimitedEnded("unprivileged listener " + std::string(static_cast<const char*>(DevicePath)),
                         "SOCKPipeHead: the connection to " + std::string(static_cast<const char*>(RemHostName)) +
                             " over " + static_cast<const char*>(DevicePath) + " is named by the peer's agent");
        // The report says ALIVE only if the first inbound head found for the same host and device
        // is alive. The loop stops at that first match either way.
        HeartBeatStatus status = DEAD;
        BasePollAdptrLstIter it(BaseWorld::GetWorldPtr()->GetPollManager().GetPollAdptrLst());
        for (BasePollAdptrPtr a = it.First(); a.GetPtr() != nullptr; a = it.Next()) {
            const SOCKPipeHeadPtr other = SockHeadOf(a);
            if (!other.Ok() || other->InOrOut != __IN) continue;
            if (other->RemHostName != RemHostName || other->DevicePath != DevicePath) continue;
            if (other->GetHbStatus() == ALIVE) status = ALIVE;
            break;
        }
        BaseMsgPtr reg(new PipeRegMsg(RemHostName, RemPid, RemTid, ComPriority));
        reg->SetToAddr(ManagerAddr());
        reg.Send();
        SendFrom(*this, new MxrAdminReportOutConnCompleteReqMsg(AdminAddr(), AgentTag(), RemHostName, status, DevicePath));
    }
}

void SOCKPipeHead::ConsumePipeMsg(const BaseMsgPtr& msg) {
    MXR_METHOD_FRAME("ConsumePipeMsg", 1);
    // Any message other than SockAcceptedMsg goes to PipeHead.
    const SockAcceptedMsgPtr accepted(msg);
    if (!accepted.Ok()) return PipeHead::ConsumePipeMsg(msg);
    // Only the peer's agent's word counts: over its own connection to this
    // system, once it introduced itself. Anywhere else it is dropped.
    if (InOrOut == __IN && GotInit != 0 && HungUp == 0)
        AcceptedReceive({accepted->GetFromAddress(), accepted->GetFromPort(), accepted->GetToAddress(), accepted->GetToPort()});
}

SOCKPipeHead::Connection SOCKPipeHead::OutboundConnection() const {
    // Both ends of this socket, in the field order AcceptedReceive compares.
    return {LocalAddr, LocalPort, RemoteAddr, RemotePort};
}

void SOCKPipeHead::AcceptedReceive(const Connection& said) {
    MXR_METHOD_FRAME("AcceptedReceive", 1);
    // Records the peer's word once, keeping at most kMaxPeerAccepted entries with the oldest
    // dropped first. It then completes every waiting outbound head to the same host whose four
    // ends equal the named ones.
    if (std::find(PeerAccepted.begin(), PeerAccepted.end(), said) == PeerAccepted.end()) {
        if (PeerAccepted.size() >= kMaxPeerAccepted) PeerAccepted.erase(PeerAccepted.begin());
        PeerAccepted.push_back(said);
    }
    for (const SOCKPipeHeadPtr& out : SockHeads()) {
        // Skips inbound, hung-up, not yet introduced and already proven heads.
        if (out->InOrOut != __OUT || out->HungUp != 0 || out->GotInit == 0 || out->IsProven()) continue;
        if (out->RemHostName != RemHostName || out->OutboundConnection() != said) continue;
        out->PeerConfirmed = true;
        out->CompleteOutbound();
    }
}

// Covers the other order: true when an introduced inbound head of this host already recorded this
// head's own ends before this head's PipeInitMsg arrived.
bool SOCKPipeHead::PeerVouched() const {
    const Connection mine = OutboundConnection();
    for (const SOCKPipeHeadPtr& in : SockHeads()) {
        if (in->InOrOut != __IN || in->HungUp != 0 || in->GotInit == 0 || in->RemHostName != RemHostName) continue;
        if (std::find(in->PeerAccepted.begin(), in->PeerAccepted.end(), mine) != in->PeerAccepted.end()) return true;
    }
    return false;
}

void SOCKPipeHead::VouchForInbound() {
    MXR_METHOD_FRAME("VouchForInbound", 0);
    const std::vector<SOCKPipeHeadPtr> heads = SockHeads();
    for (const SOCKPipeHeadPtr& in : heads) {
        if (in->InOrOut != __IN || in->HungUp != 0 || in->GotInit == 0 || in->RemHostName != RemHostName) continue;
        for (const SOCKPipeHeadPtr& out : heads) {
            if (out->InOrOut != __OUT || out->HungUp != 0 || out->GotInit == 0 || out->RemHostName != RemHostName)
                continue;
            // Only where one of the two is new: each pair is told once.
            if (in.GetPtr() != this && out.GetPtr() != this) continue;
            // The inbound connection's remote end goes first. Seen from the peer, that end is the
            // local end of its outbound connection, which its AcceptedReceive compares.
            out->DfltMsgHdlr(BaseMsgPtr(new SockAcceptedMsg(in->RemotePort, in->LocalPort, in->RemoteAddr, in->LocalAddr)),
                            BasePktCtrlPtr());
        }
    }
}

void SOCKPipeHead::PeerShowsItListens() {
    // The peer's agent is up: a connect to it that waits to try again
    // after a refusal tries now.
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    std::uint32_t addr = 0;
    // addr stays 0 when the socket is closed, getpeername fails, or the peer is not IPv4.
    if (FileDscrpt != -1 && ::getpeername(FileDscrpt, reinterpret_cast<sockaddr*>(&peer), &len) == 0 &&
        peer.sin_family == AF_INET)
        addr = peer.sin_addr.s_addr;
    SOCKCAMsgRcvrAddHostSM::PeerIsListening(RemHostName, addr, DevicePath);
}

void SOCKPipeHead::ReplaceOlderInbound() {
    MXR_METHOD_FRAME("ReplaceOlderInbound", 0);
    if (BaseWorld::GetWorldPtr() == nullptr) return;
    std::vector<SOCKPipeHeadPtr> older;
    BasePollAdptrLstIter it(BaseWorld::GetWorldPtr()->GetPollManager().GetPollAdptrLst());
    for (BasePollAdptrPtr a = it.First(); a.GetPtr() != nullptr; a = it.Next()) {
        const SOCKPipeHeadPtr other = SockHeadOf(a);
        // Collects only other introduced inbound heads of the same host and device; they are hung
        // up after the walk ends.
        if (!other.Ok() || other.GetPtr() == this || other->InOrOut != __IN || other->GotInit == 0) continue;
        if (other->RemHostName != RemHostName || other->DevicePath != DevicePath) continue;
        older.push_back(other);
    }
    for (const SOCKPipeHeadPtr& o : older) {
        std::ostringstream line;
        line << "SOCKPipeHead: inbound connection of " << RemHostName << " on " << DevicePath;
        if (!o->PeerAddress.empty()) line << " from " << o->PeerAddress;
        line << " replaced by a newer one";
        if (!PeerAddress.empty()) line << " from " << PeerAddress;
        // Only a proven peer gets here (its port is privileged); still, one
        // that reconnects again and again costs a line per interval.
        SockLimitedReport("replaced " + std::string(static_cast<const char*>(RemHostName)) + " " +
                              static_cast<const char*>(DevicePath),
                          line.str());
        // Its DEAD report would follow this one's ALIVE: it goes silently,
        // and alone (the outbound connection stays).
        for (BaseMsgLst* lst : {&o->GetRouteUpMsgLst(), &o->GetRouteDownMsgLst()})
            for (BasePtr item; lst->Remove(item) != 0;) item = BasePtr();
        o->HupDetected();
    }
}

void SOCKPipeHead::Reg_Msg_Receive(const PipeRegMsgPtr& msg) {
    MXR_METHOD_FRAME("Reg_Msg_Receive", 1);
    // Refused announcements stop here. Allowed ones are passed on with the priority from
    // PeerPriority in place of the peer's.
    if (!MayAnnounceHost(msg->GetHost(), "PipeRegMsg")) return;
    PipeHead::Reg_Msg_Receive(PipeRegMsgPtr(BaseMsgPtr(
        new PipeRegMsg(msg->GetHost(), msg->GetPid(), msg->GetTid(), PeerPriority(msg->GetComPriority())))));
}

void SOCKPipeHead::DeReg_Msg_Receive(const PipeDeRegMsgPtr& msg) {
    MXR_METHOD_FRAME("DeReg_Msg_Receive", 1);
    if (!MayAnnounceHost(msg->GetHost(), "PipeDeRegMsg")) return;
    PipeHead::DeReg_Msg_Receive(PipeDeRegMsgPtr(BaseMsgPtr(
        new PipeDeRegMsg(msg->GetHost(), msg->GetPid(), msg->GetTid(), PeerPriority(msg->GetComPriority())))));
}

void SOCKPipeHead::HupDetected() {
    MXR_METHOD_FRAME("HupDetected", 0);
    BasePtr self;
    // Holds a reference while the hang-up may release the last other one.
    if (GetRefCnt() > 0) self = BasePtr(this);
    StopInitWatch();
    // Reports go out once per head; later calls only close whatever is still open.
    if (HungUp == 0) {
        HungUp = 1;
        // Only a proven outbound head registered the host (CompleteOutbound), so only it sends the
        // PipeDeRegMsg.
        if (InOrOut == __OUT && IsProven()) {
            std::ostringstream line;
            line << "Sending DeRegMsg for  host " << RemHostName << " pid " << RemPid << " tid " << RemTid
                 << " compriority " << ComPriority;
            SockTrace(line.str());
            BaseMsgPtr dereg(new PipeDeRegMsg(RemHostName, RemPid, RemTid, ComPriority));
            dereg->SetToAddr(ManagerAddr());
            dereg.Send();
        }
        if (InOrOut == __OUT) {
            // Before an introduction RemHostName is empty, so the path's alias is reported
            // instead.
            const bStr alias = RemHostName.StrLen() > 0 ? RemHostName : PathRemoteAlias;
            SendFrom(*this, new MxrAdminReportDisconnectedReqMsg(AdminAddr(), AgentTag(), alias, DevicePath));
        }
    }
    if (FileDscrpt != -1) {
        std::ostringstream line;
        line << "Closing down socket " << FileDscrpt << "InOrOut " << static_cast<int>(InOrOut);
        SockTrace(line.str());
        ::close(FileDscrpt);
        FileDscrpt = -1;
        // A freed descriptor may let paused accepts resume.
        if (SockAcceptPause* pause = SOCKCAWorld::CurrentAcceptPause(); pause != nullptr) pause->DescriptorFreed();
    }
    PipeHead::HupDetected();
}

void SOCKPipeHead::MarkPartnerForHangUp() {
    MXR_METHOD_FRAME("MarkPartnerForHangUp", 0);
    // A connection that never proved itself the peer's agent's closes nothing
    // of the real peer's.
    if (!IsProven() || BaseWorld::GetWorldPtr() == nullptr) return;
    // Looks for the partner in the opposite direction with the same host and device; the first
    // match decides.
    const enDir want = InOrOut == __OUT ? __IN : __OUT;
    BasePollAdptrLstIter it(BaseWorld::GetWorldPtr()->GetPollManager().GetPollAdptrLst());
    for (BasePollAdptrPtr a = it.First(); a.GetPtr() != nullptr; a = it.Next()) {
        const SOCKPipePollAdptrPtr sp{BasePtr(a.GetPtr())};
        if (!sp.Ok()) continue;
        const SOCKPipeHeadPtr other{BasePtr(sp->GetPipeHeadPtr().GetPtr())};
        if (!other.Ok() || other.GetPtr() == this || other->InOrOut != want) continue;
        if (other->RemHostName != RemHostName || other->DevicePath != DevicePath) continue;
        // An inbound connection takes the outbound one with it only when it
        // is the same peer agent's: another connection from the peer's
        // address (a squatter) must not cut this system off from the peer.
        if (InOrOut == __IN && (other->RemPid != RemPid || other->RemTid != RemTid)) return;
        sp->MarkForHangUp();  // the head still holds the socket and closes it at its hang-up
        return;
    }
}

void SOCKPipeHead::RestartSetUp() {
    MXR_METHOD_FRAME("RestartSetUp", 0);
    SOCKCAWorld* w = SOCKCAWorld::Current();
    if (w == nullptr) return;
    // An inbound head sets up a new listen only if the device has neither a registered listen nor
    // a set-up under way.
    if (InOrOut == __IN) {
        // The device's listen stays open while it has paths: only a listen
        // that is gone is set up again.
        if (ListenOpenFor(DevicePath)) return;
        const bStr alias = ListenAlias.StrLen() > 0 ? ListenAlias : w->GetLocalAlias();
        SOCKCASetUpListenSMPtr sm(new SOCKCASetUpListenSM(alias, w->GetSockNetConfig(), DevicePath, ComPriority,
                                                         PathHbInterval, PathHbMaxMiss));
        sm->KickStart();
        return;
    }
    // Falls back to the introduced host name when the path's alias is empty.
    const bStr remote = PathRemoteAlias.StrLen() > 0 ? PathRemoteAlias : RemHostName;
    // A connection lost before it proved itself the peer's agent's (the
    // peer refused this system, or something else listens there) is tried
    // again after a wait that grows with each such loss; a proven one at once.
    const int delayed = IsProven() ? 0 : 1;
    // SetUpRetryMs, taken from the connect adaptor, is passed only for a delayed retry, so the
    // wait can grow from it.
    SOCKCAMsgRcvrAddHostSMPtr sm(new SOCKCAMsgRcvrAddHostSM(remote, w->GetSockNetConfig(), DevicePath, ComPriority,
                                                           PathHbInterval, PathHbMaxMiss, delayed,
                                                           delayed != 0 ? SetUpRetryMs : 0));
    sm->KickStart();
}
