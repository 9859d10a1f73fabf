/*
 * Waits for a non-blocking outbound connect of one path's remote host over one device to finish.
 * The poll loop asks only for writability, and ProcessRevents reads SO_ERROR once the socket is
 * writable or shows an error or hang-up. On success the descriptor passes to a new outbound
 * SOCKPipeHead and this adaptor leaves the poll list. On failure the cause is reported at a
 * limited rate, the host's name is resolved again, and a new add-host state machine is started. Fd
 * is the only resource held; -1 means there is nothing to close.
 */
#include "SOCKConnectPollAdptr.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "ClassDefine.h"
#include "SOCKCAWorld.h"
#include "SockNameResolver.h"
#include "SOCKCAMsgRcvrAddHostSM.h"
#include "SOCKPipeHead.h"
#include "SockTrace.h"

MXR_LOCAL_CLASS_DEFINE(SOCKConnectPollAdptr);

SOCKConnectPollAdptr::SOCKConnectPollAdptr()
    : Fd(-1), NetConfigP(nullptr), Priority(0), HbInterval(0), HbMaxMiss(0) {
    MXR_METHOD_FRAME("SOCKConnectPollAdptr", 0);
}

SOCKConnectPollAdptr::SOCKConnectPollAdptr(int fd, const bStr& remHostName, SockNetConfig* netConfig,
                                           const bStr& devicePathName, int priority, int hbInterval, int hbMaxMiss)
    : Fd(fd),
      RemHostName(remHostName),
      NetConfigP(netConfig),
      DevicePathName(devicePathName),
      Priority(priority),
      HbInterval(hbInterval),
      HbMaxMiss(hbMaxMiss) {
    MXR_METHOD_FRAME("SOCKConnectPollAdptr", 7);
}

SOCKConnectPollAdptr::~SOCKConnectPollAdptr() {
    MXR_METHOD_FRAME("~SOCKConnectPollAdptr", 0);
    // Both the hand-over to a pipe head and a restart set Fd to -1 first, so only a socket still
    // owned here is closed.
    if (Fd != -1) ::close(Fd);
}

void SOCKConnectPollAdptr::PopulatePollInfo(hv::pollfd* p) {
    p->fd = Fd;
    // A connect in progress becomes writable when it completes or fails. POLLERR and POLLHUP come
    // back from poll without being asked for.
    p->events = POLLOUT;
    p->revents = 0;
}

BasePollAdptr::enWork SOCKConnectPollAdptr::ProcessRevents(hv::pollfd* p) {
    MXR_METHOD_FRAME("ProcessRevents", 1);
    BasePtr self;
    // Holds a reference for the rest of the call, because DeRegister may drop the poll manager's
    // last one while this method still runs.
    if (GetRefCnt() > 0) self = BasePtr(this);
    if ((p->revents & (POLLOUT | POLLERR | POLLHUP)) == 0) return NOWORK;
    int soError = 0;
    socklen_t len = sizeof soError;
    // If getsockopt itself fails, its errno is taken as the connect's error, so the failure branch
    // runs.
    if (::getsockopt(Fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0) soError = errno;
    // A hang-up without POLLOUT fails even when SO_ERROR is 0, and is reported as a closed
    // connection.
    if (soError != 0 || (p->revents & POLLOUT) == 0) {
        // By its text: "Connection refused" (no agent listens there), "No
        // route to host", "Connection timed out" say what to look at.
        // A dead peer is tried again and again: its failures are counted,
        // and one line says when the path connects again.
        SockLimitedReport(SockConnectKey(RemHostName, DevicePathName),
                          "SOCKConnectPollAdptr: connect to " + std::string(static_cast<const char*>(RemHostName)) +
                              " over " + static_cast<const char*>(DevicePathName) + " failed: " +
                              (soError != 0 ? std::strerror(soError) : "the connection was closed"));
        // The peer may have moved: its address is asked again, off the loop.
        if (SockNameResolver* r = SOCKCAWorld::CurrentResolver(); r != nullptr && RemHostName.StrLen() > 0)
            r->Refresh(static_cast<const char*>(RemHostName));
        RestartAddHostSM();
        return NOWORK;
    }
    const int one = 1;
    if (::setsockopt(Fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0)
        SockReport("SOCKConnectPollAdptr: setsockopt failed");
    // The head takes the socket over: no duplicate is needed.
    const int fd = Fd;
    // Cleared before the head is built, so neither the destructor nor RestartAddHostSM closes a
    // descriptor the head now owns.
    Fd = -1;
    SOCKPipeHeadPtr head(new SOCKPipeHead(fd, SOCKConnectPollAdptrPtr(this), DevicePathName, Priority, HbInterval));
    head->Initialize();
    DeRegister();
    return DIDWORK;
}

void SOCKConnectPollAdptr::RestartAddHostSM() {
    MXR_METHOD_FRAME("RestartAddHostSM", 0);
    BasePtr self;
    if (GetRefCnt() > 0) self = BasePtr(this);
    // The new state machine connects on a socket of its own; after this, the de-registered adaptor
    // holds no descriptor.
    if (Fd != -1) ::close(Fd);
    Fd = -1;
    // The 1 asks for a delayed attempt, as in SOCKPipeHead::RestartSetUp, and LastRetryMs passes
    // on the previous wait.
    SOCKCAMsgRcvrAddHostSMPtr sm(
        new SOCKCAMsgRcvrAddHostSM(RemHostName, NetConfigP, DevicePathName, Priority, HbInterval, HbMaxMiss, 1,
                                   LastRetryMs));
    sm->KickStart();
    DeRegister();
}

int SOCKConnectPollAdptr::GetFd() const { return Fd; }
bStr SOCKConnectPollAdptr::GetRemHostName() const { return RemHostName; }
bStr SOCKConnectPollAdptr::GetDevicePathName() const { return DevicePathName; }
int SOCKConnectPollAdptr::GetPriority() const { return Priority; }
int SOCKConnectPollAdptr::GetHbInterval() const { return HbInterval; }
int SOCKConnectPollAdptr::GetHbMaxMiss() const { return HbMaxMiss; }
SockNetConfig* SOCKConnectPollAdptr::GetNetConfigP() const { return NetConfigP; }
void SOCKConnectPollAdptr::SetLastRetryMs(unsigned ms) { LastRetryMs = ms; }
unsigned SOCKConnectPollAdptr::GetLastRetryMs() const { return LastRetryMs; }
