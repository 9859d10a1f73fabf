// The listening socket of one path's device, served by the loop. It takes
// a connection only from an address one of the device's configured systems
// resolves to and from a privileged source port (a root process of that
// system, SockPrivilegedPort.h), and makes an inbound pipe head of it that expects that
// system's PipeInitMsg; any other connection is closed at once with a report
// to the event log. The listen stays open for the path's life. A failed
// accept or an error on the socket starts a new listen set-up at once;
// "nothing to accept now" leaves it as it is, and "no descriptor to spare"
// pauses the accepts (SockAcceptPause) with the socket kept.
//
// Connections from a peer's address that have not introduced themselves
// are capped, per address and in all: past a cap the oldest of them is hung
// up, so that a flood of silent connects holds a bounded number of
// descriptors and the newest connection (a real peer's retry) is served.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <vector>

#include "BasePollAdptr.h"
#include "SockNetConfig.h"
#include "bStr.h"

class SOCKListenPollAdptr : public BasePollAdptr {
    MXR_LOCAL_CLASS(SOCKListenPollAdptr, BasePollAdptr);
    MXR_FIELDS();

public:
    SOCKListenPollAdptr();
    SOCKListenPollAdptr(int fd, const bStr& localAlias, SockNetConfig* netConfig, const bStr& devicePathName,
                        int priority, int hbInterval, int hbMaxMiss);
    // Closes the listening socket.
    ~SOCKListenPollAdptr() override;

    void PopulatePollInfo(hv::pollfd* p) override;
    enWork ProcessRevents(hv::pollfd* p) override;
    // 1: its entry (the socket, for input) changes only through SetFd, which
    // tells the poll manager; a turn without news for it passes it by.
    int TellsInterestChanges() const override;
    // De-registers this adaptor and starts a new listen set-up.
    void RestartSetUpListenSM();

    int GetFd() const;
    void SetFd(int fd);
    bStr GetLocalAlias() const;
    bStr GetDevicePathName() const;
    int GetPriority() const;
    int GetHbInterval() const;
    int GetHbMaxMiss() const;
    SockNetConfig* GetNetConfigP() const;

    // Connections taken from the kernel's queue in one turn at most.
    static constexpr int AcceptsPerTurn = 32;
    // Connections not yet introduced, from one address and in all, at most.
    // Twice a turn's accepts from one address: a peer's connection is read
    // (and introduced) before that many newer ones could push it out.
    static constexpr int SilentPerAddress = 2 * AcceptsPerTurn;
    static constexpr int SilentInAll = 4 * SilentPerAddress;

private:
    // Takes one waiting connection: refused (reset, reported) or made an
    // inbound pipe head. 1 when one was taken, 0 when none was waiting, -1
    // when accept failed (a new listen set-up is started).
    int AcceptOne();
    // The configured systems at the connection's address; none refuses it
    // (*unresolved: a peer's name has no answer yet).
    std::vector<std::string> AcceptedSystems(const sockaddr_in& from, socklen_t len, bool* unresolved) const;
    // Before a new connection from addr: hangs up the oldest silent one
    // from there, or in all, when a cap is reached.
    void MakeRoomForSilent(std::uint32_t addr);
    // Closes a refused connection with a reset.
    static void ResetConnection(int conn);

    int Fd;
    SockNetConfig* NetConfigP;
    int Address;
    bStr LocalAlias;
    bStr DevicePathName;
    int Priority;
    int HbInterval;
    int HbMaxMiss;
};
MXR_COMPANIONS(SOCKListenPollAdptr);
