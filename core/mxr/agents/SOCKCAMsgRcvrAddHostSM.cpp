/*
 * Sets up the outgoing connection of one path and tries again until a connect is under way.
 * KickStart puts the machine on the agent's pending list, which keeps it alive and lets the static
 * lookups find it, then either arms a timer or sends a try message through the loop at once. Each
 * try arrives as a GenericTimeoutMsg in START and runs SetUpConnect: it takes both addresses from
 * the world's resolver, binds a privileged source port, starts a non-blocking connect and hands
 * the socket to a SOCKConnectPollAdptr. A failed try arms the next timer, and a successful one
 * takes the machine off the list. PeerIsListening and AddressLearnt walk the list and call TryNow
 * to cut a wait short; only the message held in PendingTryMsg counts as a try.
 */
#include "SOCKCAMsgRcvrAddHostSM.h"

#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "BaseAddr.h"
#include "ClassDefine.h"
#include "GenericTimeoutMsg.h"
#include "LocalForms.h"
#include "SOCKCAWorld.h"
#include "SOCKConnectPollAdptr.h"
#include "SockLocalAddress.h"
#include "SockNameResolver.h"
#include "SockPeerTable.h"
#include "SockPrivilegedPort.h"
#include "SetUpRetryDelay.h"
#include "SockRetryTable.h"
#include "SockTrace.h"
#include "StateMachDefine.h"

MXR_LOCAL_CLASS_DEFINE_CUSTOM(SOCKCAMsgRcvrAddHostSM);
MXR_LOCAL_FORMS(SOCKCAMsgRcvrAddHostSM, BaseStateMach);


using AddHostTable = SockRetryTable<SOCKCAMsgRcvrAddHostSM>;
MXR_STATE_MACH_DEFINE(SOCKCAMsgRcvrAddHostSM, AddHostTable::names, AddHostTable::table, START);

// A function-local static, built at the first call and shared by every add-host machine; its
// entries are the references that keep waiting machines alive.
SOCKCAMsgRcvrAddHostSMLst& GetAddHostSMLst() {
    static SOCKCAMsgRcvrAddHostSMLst pending;
    return pending;
}

// Only stores the settings; nothing is tried before KickStart. A nonzero lastRetryMs seeds the
// wait that the first ArmNextTry computes.
SOCKCAMsgRcvrAddHostSM::SOCKCAMsgRcvrAddHostSM(const bStr& remHostName, SockNetConfig* netConfig,
                                               const bStr& devicePathName, int priority, int hbInterval,
                                               int hbMaxMiss, int initialDelay, unsigned lastRetryMs)
    : RemHostName(remHostName),
      NetConfigP(netConfig),
      DevicePathName(devicePathName),
      Priority(priority),
      HbInterval(hbInterval),
      HbMaxMiss(hbMaxMiss),
      InitialDelay(initialDelay),
      LastRetryMs(lastRetryMs) {
    MXR_METHOD_FRAME("SOCKCAMsgRcvrAddHostSM", 8);
    SetState(START);
}

void SOCKCAMsgRcvrAddHostSM::KickStart() {
    MXR_METHOD_FRAME("KickStart", 0);
    // Appended before any try is sent, so that PeerIsListening and AddressLearnt can reach the
    // machine while its first try is still on its way.
    GetAddHostSMLst().Append(SOCKCAMsgRcvrAddHostSMPtr(this));
    // With no timer tag, TryNow returns 0, so a machine whose try was sent at once cannot be told
    // to try a second time.
    TimerTagPtr_ = TimerTagPtr();
    // InitialDelay is only tested against zero; the length of the wait comes from LastRetryMs
    // through NextSetUpRetryMs.
    if (InitialDelay != 0)
        ArmNextTry();
    else
        SendTryNow();
}

BaseMsgPtr SOCKCAMsgRcvrAddHostSM::TransSTARTGenericTimeoutMsg(BaseMsgPtr& msg) {
    MXR_METHOD_FRAME("TransSTARTGenericTimeoutMsg", 1);
    // The pending list may hold the last reference, and RemoveItem below drops it; this local
    // keeps the machine alive until the method returns.
    const SOCKCAMsgRcvrAddHostSMPtr self(this);
    // A try whose timer had fired when TryNow came: not another try.
    if (msg.GetPtr() != PendingTryMsg.GetPtr()) return BaseMsgPtr();
    // Cleared at once, so a second copy of the same message cannot start another try.
    PendingTryMsg = BaseMsgPtr();
    if (TriedOnce != 0)
        SockTrace(
            "Previous SetUpConnect() failed and the timer expired\nor previous SOCKCAConnectPollAdptr failed - try "
            "again.");
    TriedOnce = 1;
    // The timer that brought this try has fired; dropping its tag makes TryNow return 0 while the
    // try runs.
    TimerTagPtr_ = TimerTagPtr();
    // Every nonzero code, 5 and 6 included, arms a timer, so a machine waiting for a name still
    // tries again when its wait ends even if AddressLearnt never comes.
    if (SetUpConnect() != 0) {
        ArmNextTry();
        return BaseMsgPtr();
    }
    // On success the adaptor carries the connection from here on; the machine leaves the list and
    // is freed when self goes out of scope.
    GetAddHostSMLst().RemoveItem(self);
    return BaseMsgPtr();
}

int SOCKCAMsgRcvrAddHostSM::SetUpConnect() {
    MXR_METHOD_FRAME("SetUpConnect", 0);
    // Both addresses as learnt off the loop: never a look-up here.
    SockNameResolver* resolver = SOCKCAWorld::CurrentResolver();
    const std::string alias = RemHostName.StrLen() > 0 ? static_cast<const char*>(RemHostName) : "";
    const std::string self = static_cast<const char*>(BaseAddr::GetCurrentHost());
    std::uint32_t remote = 0;
    // With no socket agent world there is no resolver; that counts as an address not yet known,
    // and code 5 is returned.
    if (resolver == nullptr || !resolver->Known(alias, &remote)) {
        SockTrace("SOCKCAMsgRcvrAddHostSM::SetUpConnect(): waiting for the address of " + alias);
        // Recorded so that AddressLearnt for this name brings the next try.
        WaitingForName = alias;
        return 5;
    }
    // Stored even when it is 0; PeerIsListening matches set-ups by this value and fills it in
    // while it is 0.
    RemoteAddr = remote;
    // A name the resolver knows but with address 0 did not resolve; Refresh asks for it again
    // before the next try.
    if (remote == 0) {
        SockReport("SOCKCAMsgRcvrAddHostSM::SetUpConnect(): Host " + alias + " not on network: not tried");
        resolver->Refresh(alias);
        return 1;
    }
    const std::string what = "the path to " + alias + " over " + static_cast<const char*>(DevicePathName);
    std::uint32_t local = 0;
    // The second argument tells SockLocalAddress whether the peer is somewhere other than
    // loopback.
    switch (SockLocalAddress(self, !IsLoopbackAddress(remote), what, &local)) {
    case SockLocalAddressState::Ready: break;
    case SockLocalAddressState::Waiting:
        SockTrace("SOCKCAMsgRcvrAddHostSM::SetUpConnect(): waiting for the address of " + self);
        WaitingForName = self;
        return 5;
    case SockLocalAddressState::Unresolved:
        SockReport("SOCKCAMsgRcvrAddHostSM::SetUpConnect(): Host " + self + " not on network: not tried");
        return 1;
    case SockLocalAddressState::LoopbackOnly:
        // A mended hosts file's answer brings the next try at once.
        WaitingForName = self;
        return 6;
    }
    // The peer's name on loopback while this system is on the cluster
    // network: a connect would reach this system itself.
    if (IsLoopbackAddress(remote) && !IsLoopbackAddress(local)) {
        SockLoopbackOnly(*resolver, alias, remote, what);
        return 6;
    }
    // Cleared once both addresses are in hand, so that a later AddressLearnt for the old name does
    // not match this machine.
    WaitingForName.clear();
    // Non-blocking, so that connect returns EINPROGRESS and does not stall the loop; the set-up
    // flags come from the kernel's socket type flags.
    const int fd = ::socket(NetConfigP->Family, NetConfigP->Type | SOCK_NONBLOCK | SOCK_CLOEXEC, NetConfigP->Protocol);
    if (fd < 0) {
        SockReport("SOCKCAMsgRcvrAddHostSM::SetUpConnect() socket(): " + std::string(std::strerror(errno)));
        return 2;
    }
    SockTrace("SOCKCAMsgRcvrAddHostSM::SetUpConnect(): socket successful fd=" + std::to_string(fd));
    // The connection leaves from the address of this system's name and
    // from a privileged port: the peer takes it as this system's agent only
    // by that port.
    unsigned short sourcePort = 0;
    // BindPrivilegedPort returns an errno value, 0 on success, which is passed to strerror and
    // compared with EACCES.
    if (const int err = BindPrivilegedPort(fd, local, &sourcePort); err != 0) {
        // Reported under the key "bind " plus what; SockLimitedEnded below closes that report
        // under the same key at the next successful bind.
        SockLimitedReport("bind " + what,
                          "SOCKCAMsgRcvrAddHostSM::SetUpConnect(): bind() to " + SockDotted(local) +
                              " at a port below " + std::to_string(kFirstUnprivilegedPort) + " for " + what + ": " +
                              std::strerror(err) +
                              (err == EACCES ? " (the agent must run as root)" : " (every such port is in use)"));
        ::close(fd);
        // The socket is closed before returning, so failed tries do not keep descriptors open.
        return 3;
    }
    SockLimitedEnded("bind " + what, "SOCKCAMsgRcvrAddHostSM::SetUpConnect(): " + what +
                                         " binds a privileged port again");
    SockTrace("SOCKCAMsgRcvrAddHostSM::SetUpConnect(): bind successful");
    const unsigned short port = NetConfigP->PortOf(DevicePathName);
    SockTrace("Connecting to remote port " + std::to_string(port));
    SockTrace("SOCKCAMsgRcvrAddHostSM::SetUpConnect(): Host " + alias + " found");
    sockaddr_in peer{};
    peer.sin_family = static_cast<sa_family_t>(NetConfigP->Family);
    peer.sin_port = htons(port);
    // The address from the resolver is stored as it is, so it is already in network order; only
    // the port needs htons.
    peer.sin_addr.s_addr = remote;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        const int err = errno;
        // On a non-blocking socket EINPROGRESS is the usual answer, and after EINTR the connect
        // goes on asynchronously; in both cases the adaptor learns the outcome.
        if (err != EINPROGRESS && err != EINTR) {
            SockLimitedReport(SockConnectKey(RemHostName, DevicePathName),
                              "SOCKCAMsgRcvrAddHostSM::SetUpConnect(): connect() from " + SockDotted(local) + " to " +
                                  SockAddrText(remote, peer.sin_port) + " (" + alias + "): " + std::strerror(err));
            ::close(fd);
            // A refused or unreachable address is asked for again, in case the peer has moved.
            resolver->Refresh(alias);
            return 4;
        }
    } else {
        SockTrace("SOCKCAMsgRcvrAddHostSM::SetUpConnect(): connect successful");
    }
    // The adaptor takes over fd; the machine keeps no copy of it.
    SOCKConnectPollAdptrPtr adptr(
        new SOCKConnectPollAdptr(fd, RemHostName, NetConfigP, DevicePathName, Priority, HbInterval, HbMaxMiss));
    // A refusal waits longer than this try did.
    adptr->SetLastRetryMs(LastRetryMs);
    adptr->Register();
    return 0;
}

// Called when the world is torn down; it holds no socket and does not leave the pending list by
// itself.
void SOCKCAMsgRcvrAddHostSM::CleanUp() {
    MXR_METHOD_FRAME("CleanUp", 0);
    if (TimerTagPtr_.Ok()) TimerTagPtr_->CancelTimer();
    TimerTagPtr_ = TimerTagPtr();
    PendingTryMsg = BaseMsgPtr();
}

void SOCKCAMsgRcvrAddHostSM::ArmNextTry() {
    // LastRetryMs is updated before the timer is armed, so GetLastRetryMs reports the wait that
    // comes before the next try.
    LastRetryMs = NextSetUpRetryMs(LastRetryMs, SockNetConfig::FirstRetryMs(), SockNetConfig::RetryMs());
    // A fresh message replaces PendingTryMsg, so a message from an earlier timer no longer matches
    // and is dropped when it arrives.
    PendingTryMsg = BaseMsgPtr(new GenericTimeoutMsg(BaseAddrPtr(GetAddrPtr())));
    TimerTagPtr_ = SockArmRetry(PendingTryMsg, LastRetryMs);
}

void SOCKCAMsgRcvrAddHostSM::SendTryNow() {
    // The try goes through the loop rather than running here, and TimerTagPtr_ stays empty until
    // that try fails.
    PendingTryMsg = BaseMsgPtr(new GenericTimeoutMsg(BaseAddrPtr(GetAddrPtr())));
    BaseMsgPtr(PendingTryMsg).Send();
}

int SOCKCAMsgRcvrAddHostSM::TryNow() {
    MXR_METHOD_FRAME("TryNow", 0);
    // Only a machine whose timer is armed can be cut short; one whose try is in flight or running
    // returns 0.
    if (!TimerTagPtr_.Ok()) return 0;
    TimerTagPtr_->CancelTimer();
    TimerTagPtr_ = TimerTagPtr();
    // The wait after the next failure is then computed from 0, as after a first try.
    LastRetryMs = 0;
    // If the cancelled timer had already fired, its message no longer equals the new PendingTryMsg
    // and is dropped on arrival.
    SendTryNow();
    return 1;
}

int SOCKCAMsgRcvrAddHostSM::PeerIsListening(const bStr& host, std::uint32_t peerAddr, const bStr& devicePath) {
    MXR_METHOD_FRAME("PeerIsListening", 3);
    const char* name = static_cast<const char*>(host);
    SockNameResolver* resolver = SOCKCAWorld::CurrentResolver();
    int told = 0;
    SOCKCAMsgRcvrAddHostSMLstIter it(GetAddHostSMLst());
    for (SOCKCAMsgRcvrAddHostSMPtr sm = it.First(); sm.GetPtr() != nullptr; sm = it.Next()) {
        // Only set-ups of the same device path are candidates.
        if (!(sm->DevicePathName == devicePath)) continue;
        // The path may name the peer by an alias: its address then tells.
        const char* alias = static_cast<const char*>(sm->RemHostName);
        // Host names are compared without regard to case.
        const bool sameName = name != nullptr && alias != nullptr && ::strcasecmp(name, alias) == 0;
        // A set-up that has not yet learnt its peer's address looks it up in the resolver's known
        // names, never with a new look-up, so that a peer named by an alias can still match by
        // address.
        if (!sameName && peerAddr != 0 && sm->RemoteAddr == 0 && resolver != nullptr && alias != nullptr)
            resolver->Known(alias, &sm->RemoteAddr);
        // A peerAddr of 0 matches nothing, so two unknown addresses never count as the same.
        const bool sameAddr = peerAddr != 0 && sm->RemoteAddr == peerAddr;
        // TryNow adds 1 only for a machine that had a timer armed.
        if (sameName || sameAddr) told += sm->TryNow();
    }
    return told;
}

int SOCKCAMsgRcvrAddHostSM::AddressLearnt(const bStr& name) {
    MXR_METHOD_FRAME("AddressLearnt", 1);
    const char* text = static_cast<const char*>(name);
    // A null string is treated as empty; an empty WaitingForName never matches, even when the
    // learnt name is empty.
    const std::string learnt = text != nullptr ? text : "";
    int told = 0;
    SOCKCAMsgRcvrAddHostSMLstIter it(GetAddHostSMLst());
    for (SOCKCAMsgRcvrAddHostSMPtr sm = it.First(); sm.GetPtr() != nullptr; sm = it.Next())
        if (sm->RemHostName == name || (!sm->WaitingForName.empty() && sm->WaitingForName == learnt))
            told += sm->TryNow();
    return told;
}

bStr SOCKCAMsgRcvrAddHostSM::GetRemHostName() const { return RemHostName; }
bStr SOCKCAMsgRcvrAddHostSM::GetDevicePathName() const { return DevicePathName; }
int SOCKCAMsgRcvrAddHostSM::GetPriority() const { return Priority; }
int SOCKCAMsgRcvrAddHostSM::GetHbInterval() const { return HbInterval; }
int SOCKCAMsgRcvrAddHostSM::GetHbMaxMiss() const { return HbMaxMiss; }
int SOCKCAMsgRcvrAddHostSM::GetTriedOnce() const { return TriedOnce; }
int SOCKCAMsgRcvrAddHostSM::GetInitialDelay() const { return InitialDelay; }
TimerTagPtr SOCKCAMsgRcvrAddHostSM::GetTimerTagPtr() const { return TimerTagPtr_; }
unsigned SOCKCAMsgRcvrAddHostSM::GetLastRetryMs() const { return LastRetryMs; }
