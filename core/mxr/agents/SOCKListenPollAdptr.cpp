#include "SOCKListenPollAdptr.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "ClassDefine.h"
#include "SOCKCAMsgRcvr.h"
#include "SOCKCASetUpListenSM.h"
#include "SOCKCAWorld.h"
#include "SOCKPipeHead.h"
#include "SockAcceptPause.h"
#include "SockPeerTable.h"
#include "SockPrivilegedPort.h"
#include "SockTrace.h"

MXR_LOCAL_CLASS_DEFINE(SOCKListenPollAdptr);

SOCKListenPollAdptr::SOCKListenPollAdptr()
    : Fd(-1), NetConfigP(nullptr), Address(0), Priority(0), HbInterval(0), HbMaxMiss(0) {
    MXR_METHOD_FRAME("SOCKListenPollAdptr", 0);
}

SOCKListenPollAdptr::SOCKListenPollAdptr(int fd, const bStr& localAlias, SockNetConfig* netConfig,
                                         const bStr& devicePathName, int priority, int hbInterval, int hbMaxMiss)
    : Fd(fd),
      NetConfigP(netConfig),
      Address(0),
      LocalAlias(localAlias),
      DevicePathName(devicePathName),
      Priority(priority),
      HbInterval(hbInterval),
      HbMaxMiss(hbMaxMiss) {
    MXR_METHOD_FRAME("SOCKListenPollAdptr", 7);
}

SOCKListenPollAdptr::~SOCKListenPollAdptr() {
    MXR_METHOD_FRAME("~SOCKListenPollAdptr", 0);
    if (Fd != -1) ::close(Fd);
}

void SOCKListenPollAdptr::PopulatePollInfo(hv::pollfd* p) {
    p->fd = Fd;
    // While no descriptor is to spare the socket keeps its queue unpolled.
    const SockAcceptPause* pause = SOCKCAWorld::CurrentAcceptPause();
    p->events = pause != nullptr && pause->IsPaused() ? 0 : POLLIN;
    p->revents = 0;
}

BasePollAdptr::enWork SOCKListenPollAdptr::ProcessRevents(hv::pollfd* p) {
    MXR_METHOD_FRAME("ProcessRevents", 1);
    BasePtr self;
    if (GetRefCnt() > 0) self = BasePtr(this);
    if (p->revents & POLLIN) {
        // Every connection waiting, up to a bound per turn: the queue the
        // kernel keeps is short, and a connect that finds it full waits a
        // second for its next try.
        enWork work = NOWORK;
        for (int i = 0; i < AcceptsPerTurn; ++i) {
            const int rc = AcceptOne();
            if (rc > 0) work = DIDWORK;
            if (rc <= 0) break;
        }
        return work;
    }
    if (p->revents & POLLHUP) {
        SockReport("SOCKListenPollAdptr::ProcessRevents() POLLHUP");
        RestartSetUpListenSM();
    } else if (p->revents & POLLERR) {
        SockReport("SOCKListenPollAdptr::ProcessRevents() POLLERR");
        RestartSetUpListenSM();
    }
    return NOWORK;
}

int SOCKListenPollAdptr::AcceptOne() {
    MXR_METHOD_FRAME("AcceptOne", 0);
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    const int conn = ::accept4(Fd, reinterpret_cast<sockaddr*>(&from), &fromLen, SOCK_NONBLOCK | SOCK_CLOEXEC);
    SockAcceptPause* pause = SOCKCAWorld::CurrentAcceptPause();
    if (conn < 0) {
        const int err = errno;
        // Nobody after all (the peer gave up before we came), or a signal:
        // the listen stays as it is.
        if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR || err == ECONNABORTED) return 0;
        // No descriptor to spare: the socket and its queue stay; accepts
        // pause until one frees.
        if (SockAcceptPause::WantsDescriptor(err) && pause != nullptr) {
            const SOCKCAMsgRcvrPtr rcvr = SOCKCAWorld::Current()->GetSockCAMsgRcvrPtr();
            pause->Pause(err, rcvr.Ok() ? BaseAddrPtr(rcvr->GetAddrPtr()) : BaseAddrPtr());
            return 0;
        }
        SockReport("SOCKListenPollAdptr::ProcessRevents accept(): " + std::string(std::strerror(err)));
        RestartSetUpListenSM();
        return -1;
    }
    if (pause != nullptr) pause->AcceptWorked();
    SockTrace("SOCKListenPollAdptr::ProcessRevents() accept successful connfd=" + std::to_string(conn));
    bool unresolved = false;
    const std::vector<std::string> systems = AcceptedSystems(from, fromLen, &unresolved);
    const std::string fromText = SockAddrText(from.sin_addr.s_addr, from.sin_port);
    const std::string device = static_cast<const char*>(DevicePathName);
    switch (AdmitInbound(systems, unresolved, ntohs(from.sin_port))) {
    case InboundAdmission::Accepted: break;
    case InboundAdmission::NotYetKnown:
        // A path's peer may be at that address: its name has no answer
        // yet. Closed without a stranger's report; the peer tries again.
        SockTrace("SOCKListenPollAdptr: connection from " + fromText + " closed: the addresses of the peers on " +
                  device + " are not all known yet");
        ::close(conn);
        return 1;
    case InboundAdmission::Stranger:
        ResetConnection(conn);
        SockRefusedConnection(from.sin_addr.s_addr, "SOCKListenPollAdptr: connection on " + device + " from " +
                                                        fromText +
                                                        " refused: no path of this device has a system at that "
                                                        "address");
        return 1;
    case InboundAdmission::UnprivilegedPort:
        // A user's process at the peer's address: whatever it would say,
        // it is not the peer's agent, and the path stays as it is.
        ResetConnection(conn);
        SockRefusedConnection(from.sin_addr.s_addr, "SOCKListenPollAdptr: connection on " + device + " from " +
                                                        fromText + " refused: its source port is not privileged, " +
                                                        "so it is no root process of " + systems.front());
        return 1;
    }
    MakeRoomForSilent(from.sin_addr.s_addr);
    const int one = 1;
    if (::setsockopt(conn, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0)
        SockReport("SOCKListenPollAdptr: setsockopt failed");
    // The listen stays open: a newer connection of the peer replaces an
    // older one once it has introduced itself, so nobody can hold the path
    // by connecting first.
    SOCKPipeHeadPtr head(new SOCKPipeHead(conn, SOCKListenPollAdptrPtr(this), DevicePathName, HbInterval, HbMaxMiss));
    head->SetExpectedPeer(systems, SockAddrText(from.sin_addr.s_addr, from.sin_port), from.sin_addr.s_addr);
    head->Initialize();
    return 1;
}

void SOCKListenPollAdptr::ResetConnection(int conn) {
    // Reset, not closed: an orderly close would leave the connection
    // waiting out TIME_WAIT on this side, thousands of them when a
    // stranger connects again and again.
    const linger reset{1, 0};
    ::setsockopt(conn, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(conn);
}

std::vector<std::string> SOCKListenPollAdptr::AcceptedSystems(const sockaddr_in& from, socklen_t len,
                                                              bool* unresolved) const {
    *unresolved = false;
    if (len < sizeof from || from.sin_family != AF_INET) return {};
    return SockPeerSystemsAt(DevicePathName, from.sin_addr.s_addr, unresolved);
}

void SOCKListenPollAdptr::MakeRoomForSilent(std::uint32_t addr) {
    MXR_METHOD_FRAME("MakeRoomForSilent", 1);
    BaseWorld* world = BaseWorld::GetWorldPtr();
    if (world == nullptr) return;
    SOCKPipeHeadPtr oldestThere;
    SOCKPipeHeadPtr oldest;
    int there = 0;
    int all = 0;
    // The poll manager's list runs from the oldest registration on.
    BasePollAdptrLstIter it(world->GetPollManager().GetPollAdptrLst());
    for (BasePollAdptrPtr a = it.First(); a.GetPtr() != nullptr; a = it.Next()) {
        const SOCKPipeHeadPtr head = SockHeadOf(a);
        if (!head.Ok() || !head->AwaitsIntroduction()) continue;
        if (++all == 1) oldest = head;
        if (head->GetPeerAddr() == addr && ++there == 1) oldestThere = head;
    }
    if (there >= SilentPerAddress)
        oldestThere->HangUpSilent("is the oldest of " + std::to_string(there) +
                                  " from that address that sent no PipeInitMsg yet");
    else if (all >= SilentInAll)
        oldest->HangUpSilent("is the oldest of " + std::to_string(all) + " that sent no PipeInitMsg yet");
}

void SOCKListenPollAdptr::RestartSetUpListenSM() {
    MXR_METHOD_FRAME("RestartSetUpListenSM", 0);
    BasePtr self;
    if (GetRefCnt() > 0) self = BasePtr(this);
    DeRegister();
    // The port must be free for the new set-up's bind.
    if (Fd != -1) ::close(Fd);
    Fd = -1;
    SOCKCASetUpListenSMPtr sm(
        new SOCKCASetUpListenSM(LocalAlias, NetConfigP, DevicePathName, Priority, HbInterval, HbMaxMiss));
    sm->KickStart();
}

int SOCKListenPollAdptr::GetFd() const { return Fd; }
void SOCKListenPollAdptr::SetFd(int fd) {
    if (fd == Fd) return;
    Fd = fd;
    InterestChanged();
}
int SOCKListenPollAdptr::TellsInterestChanges() const { return 1; }
bStr SOCKListenPollAdptr::GetLocalAlias() const { return LocalAlias; }
bStr SOCKListenPollAdptr::GetDevicePathName() const { return DevicePathName; }
int SOCKListenPollAdptr::GetPriority() const { return Priority; }
int SOCKListenPollAdptr::GetHbInterval() const { return HbInterval; }
int SOCKListenPollAdptr::GetHbMaxMiss() const { return HbMaxMiss; }
SockNetConfig* SOCKListenPollAdptr::GetNetConfigP() const { return NetConfigP; }
