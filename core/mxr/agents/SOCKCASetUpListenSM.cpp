/*
 * Opens the listening socket of one path and tries again until that works. KickStart puts the
 * machine on the pending list, which keeps it alive, and sends a try message through the loop.
 * Each try in START runs SetUpListen: it waits until the addresses of the path's peers and of this
 * system's name are known, then binds a non-blocking socket to the path's port and listens. A
 * failure arms a timer of SockNetConfig::RetryMs. On success Fd goes to a SOCKListenPollAdptr and
 * the machine leaves the list. AddressLearnt cancels the timers of machines waiting for names and
 * sends them a try at once; only the message held in PendingTryMsg counts as a try.
 */
#include "SOCKCASetUpListenSM.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "BaseAddr.h"
#include "ClassDefine.h"
#include "GenericTimeoutMsg.h"
#include "LocalForms.h"
#include "SOCKListenPollAdptr.h"
#include "SockLocalAddress.h"
#include "SockPeerTable.h"
#include "SockRetryTable.h"
#include "SockPortHolder.h"
#include "SockTrace.h"
#include "StateMachDefine.h"

MXR_LOCAL_CLASS_DEFINE_CUSTOM(SOCKCASetUpListenSM);
MXR_LOCAL_FORMS(SOCKCASetUpListenSM, BaseStateMach);


using ListenTable = SockRetryTable<SOCKCASetUpListenSM>;
MXR_STATE_MACH_DEFINE(SOCKCASetUpListenSM, ListenTable::names, ListenTable::table, START);

// A function-local static, built at the first call and shared by every listen machine; its entries
// are the references that keep waiting machines alive.
SOCKCASetUpListenSMLst& GetSetUpListenSMLst() {
    static SOCKCASetUpListenSMLst pending;
    return pending;
}

// Only stores the settings; an empty localAlias makes SetUpListen use this system's host name.
SOCKCASetUpListenSM::SOCKCASetUpListenSM(const bStr& localAlias, SockNetConfig* netConfig, const bStr& devicePathName,
                                         int priority, int hbInterval, int hbMaxMiss)
    : NetConfigP(netConfig),
      LocalAlias(localAlias),
      DevicePathName(devicePathName),
      Priority(priority),
      HbInterval(hbInterval),
      HbMaxMiss(hbMaxMiss) {
    MXR_METHOD_FRAME("SOCKCASetUpListenSM", 6);
    SetState(START);
}

void SOCKCASetUpListenSM::KickStart() {
    MXR_METHOD_FRAME("KickStart", 0);
    GetSetUpListenSMLst().Append(SOCKCASetUpListenSMPtr(this));
    // The first try has no timer, so AddressLearnt skips this machine until a failed try has armed
    // one.
    PendingTryMsg = BaseMsgPtr(new GenericTimeoutMsg(BaseAddrPtr(GetAddrPtr())));
    BaseMsgPtr(PendingTryMsg).Send();
}

BaseMsgPtr SOCKCASetUpListenSM::TransSTARTGenericTimeoutMsg(BaseMsgPtr& msg) {
    MXR_METHOD_FRAME("TransSTARTGenericTimeoutMsg", 1);
    // The list may hold the last reference: this machine stays to the end.
    const SOCKCASetUpListenSMPtr self(this);
    // A try whose timer had fired when AddressLearnt came: not another try.
    if (msg.GetPtr() != PendingTryMsg.GetPtr()) return BaseMsgPtr();
    // Cleared at once, so a second copy of this message cannot start another try.
    PendingTryMsg = BaseMsgPtr();
    if (TriedOnce != 0) SockTrace("Previous SetUpListen() failed and the timer expired - try again.");
    TriedOnce = 1;
    // The timer that brought this try has fired; its tag is dropped.
    TimerTagPtr_ = TimerTagPtr();
    if (SetUpListen() != 0) {
        PendingTryMsg = BaseMsgPtr(new GenericTimeoutMsg(BaseAddrPtr(GetAddrPtr())));
        // The wait is always RetryMs; it does not grow from try to try.
        TimerTagPtr_ = SockArmRetry(PendingTryMsg, SockNetConfig::RetryMs());
        return BaseMsgPtr();
    }
    SOCKListenPollAdptrPtr adptr(
        new SOCKListenPollAdptr(Fd, LocalAlias, NetConfigP, DevicePathName, Priority, HbInterval, HbMaxMiss));
    // Set to -1 so that CleanUp cannot close a socket the adaptor now owns.
    Fd = -1;  // the adaptor owns it now
    adptr->Register();
    GetSetUpListenSMLst().RemoveItem(self);
    return BaseMsgPtr();
}

int SOCKCASetUpListenSM::SetUpListen() {
    MXR_METHOD_FRAME("SetUpListen", 0);
    const bStr name = LocalAlias.StrLen() > 0 ? LocalAlias : BaseAddr::GetCurrentHost();
    const std::string self = static_cast<const char*>(name);
    // The peers' addresses first: a connection of a configured peer is
    // never taken for a stranger's because its name was not answered yet.
    bool peerElsewhere = false;
    // The call also sets peerElsewhere, which is then passed to SockLocalAddress.
    if (!SockPeerAddressesKnown(DevicePathName, &peerElsewhere)) {
        SockTrace("SOCKCASetUpListenSM::SetUpListen(): waiting for the addresses of the peers on " +
                  std::string(static_cast<const char*>(DevicePathName)));
        // Lets AddressLearnt cut the wait short once an address comes in.
        WaitingForNames = true;
        return 5;
    }
    std::uint32_t addr = 0;
    switch (SockLocalAddress(self, peerElsewhere,
                             "the listen on " + std::string(static_cast<const char*>(DevicePathName)), &addr)) {
    case SockLocalAddressState::Ready: break;
    // Codes 5 and 6 both mark the machine as waiting, so any learnt address brings a try;
    // Unresolved does not, and waits the whole RetryMs.
    case SockLocalAddressState::Waiting: WaitingForNames = true; return 5;
    case SockLocalAddressState::Unresolved:
        SockReport("SOCKCASetUpListenSM:SetUpListen(): Host " + self + " not on network");
        return 1;
    case SockLocalAddressState::LoopbackOnly: WaitingForNames = true; return 6;
    }
    // Every failing path after this point leaves Fd at -1, so a later try never finds a socket
    // still open.
    WaitingForNames = false;
    Fd = ::socket(NetConfigP->Family, NetConfigP->Type | SOCK_NONBLOCK | SOCK_CLOEXEC, NetConfigP->Protocol);
    if (Fd < 0) {
        SockReport("SOCKCASetUpListenSM::SetUpListen() socket(): " + std::string(std::strerror(errno)));
        Fd = -1;
        return 2;
    }
    SockTrace("SOCKCASetUpListenSM::SetUpListen(): socket successful fd=" + std::to_string(Fd));
    // A port whose last connection is in TIME_WAIT can be bound again; a
    // port another socket listens on still cannot.
    const int one = 1;
    ::setsockopt(Fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const unsigned short port = NetConfigP->PortOf(DevicePathName);
    SockTrace("Listening on " + std::to_string(port) + " address " + SockDotted(addr) + " (" + self + ")");
    sockaddr_in sa{};
    sa.sin_family = static_cast<sa_family_t>(NetConfigP->Family);
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = addr;
    // One key for the port-held report and for the SockLimitedEnded that closes it after a
    // successful bind.
    const std::string heldKey = "listen held " + std::string(static_cast<const char*>(DevicePathName));
    if (::bind(Fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        const int err = errno;
        // Only EADDRINUSE names the holder of the port, found through FindSockPortHolder; other
        // errors give the bare errno text.
        if (err == EADDRINUSE) {
            // Another process has the port (on an unprivileged one, any
            // local user may): the administrator must learn whose it is.
            SockLimitedReport(heldKey, "SOCKCASetUpListenSM::SetUpListen(): cannot listen at " +
                                           SockAddrText(addr, sa.sin_port) + ": the port is held by " +
                                           DescribeSockPortHolder(FindSockPortHolder(port)) + "; the path over " +
                                           static_cast<const char*>(DevicePathName) +
                                           " is down until that process lets the port go");
        } else {
            SockReport("SOCKCASetUpListenSM::SetUpListen(): bind() to " + SockAddrText(addr, sa.sin_port) + ": " +
                       std::strerror(err));
        }
        ::close(Fd);
        // Reset after the close, so that CleanUp does not close the same number a second time.
        Fd = -1;
        return 3;
    }
    SockLimitedEnded(heldKey, "SOCKCASetUpListenSM::SetUpListen(): listening at " + SockAddrText(addr, sa.sin_port) +
                                  " for " + static_cast<const char*>(DevicePathName) + " again");
    // Room for a burst of connects: with a queue of 5, strangers who connect
    // faster than the loop takes them fill it, and every connect that finds
    // it full (the path's peer's too) waits a second for its next try.
    ::listen(Fd, ListenBacklog);
    return 0;
}

int SOCKCASetUpListenSM::AddressLearnt(const bStr& name) {
    MXR_METHOD_FRAME("AddressLearnt", 1);
    // The name is not used: every machine that is waiting for names and has a timer armed tries
    // again, whatever name was learnt.
    static_cast<void>(name);
    int told = 0;
    SOCKCASetUpListenSMLstIter it(GetSetUpListenSMLst());
    for (SOCKCASetUpListenSMPtr sm = it.First(); sm.GetPtr() != nullptr; sm = it.Next()) {
        // A machine whose try is in flight or running has no timer tag and is skipped.
        if (!sm->WaitingForNames || !sm->TimerTagPtr_.Ok()) continue;
        sm->TimerTagPtr_->CancelTimer();
        sm->TimerTagPtr_ = TimerTagPtr();
        // The new message replaces PendingTryMsg, so a cancelled timer that had already fired is
        // dropped on arrival.
        sm->PendingTryMsg = BaseMsgPtr(new GenericTimeoutMsg(BaseAddrPtr(sm->GetAddrPtr())));
        BaseMsgPtr(sm->PendingTryMsg).Send();
        ++told;
    }
    return told;
}

void SOCKCASetUpListenSM::CleanUp() {
    MXR_METHOD_FRAME("CleanUp", 0);
    if (TimerTagPtr_.Ok()) TimerTagPtr_->CancelTimer();
    TimerTagPtr_ = TimerTagPtr();
    PendingTryMsg = BaseMsgPtr();
    // Fd is still open here only when this machine owns it; after a handover it is -1.
    if (Fd != -1) ::close(Fd);
    Fd = -1;
}

int SOCKCASetUpListenSM::GetFd() const { return Fd; }
bStr SOCKCASetUpListenSM::GetLocalAlias() const { return LocalAlias; }
bStr SOCKCASetUpListenSM::GetDevicePathName() const { return DevicePathName; }
int SOCKCASetUpListenSM::GetPriority() const { return Priority; }
int SOCKCASetUpListenSM::GetHbInterval() const { return HbInterval; }
int SOCKCASetUpListenSM::GetHbMaxMiss() const { return HbMaxMiss; }
int SOCKCASetUpListenSM::GetTriedOnce() const { return TriedOnce; }
TimerTagPtr SOCKCASetUpListenSM::GetTimerTagPtr() const { return TimerTagPtr_; }
