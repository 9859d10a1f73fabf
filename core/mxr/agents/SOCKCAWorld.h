// The socket agent's world: its settings (device name, local alias, the
// default heartbeat interval and miss count that a path without its own
// uses), the network record shared by the paths' set-ups, and the agent's
// one receiver. Initialize connects to the local manager's pipe (retrying
// every 2 seconds until it is there) and builds the receiver, which
// registers the agent with the administrator.
#pragma once

#include <memory>

#include "BaseWorld.h"
#include "PipeHead.h"
#include "SockAcceptPause.h"
#include "SockNetConfig.h"
#include "SockRefusalReports.h"
#include "bStr.h"

MXR_FORWARD_PTR(SOCKCAMsgRcvr);
MXR_FORWARD_PTR(SockNameResolver);

class SOCKCAWorld : public BaseWorld {
public:
    SOCKCAWorld(const bStr& localAlias, const bStr& devicePath, int hbInterval, int hbMaxMiss);
    ~SOCKCAWorld() override;

    int Initialize() override;
    void CleanUp() override;

    // The current world when it is a socket agent's, else null.
    static SOCKCAWorld* Current();

    bStr GetDevicePath() const;
    void SetDevicePath(const bStr& path);
    bStr GetLocalAlias() const;
    void SetLocalAlias(const bStr& alias);
    int GetHeartbeatInterval() const;
    void SetHeartbeatInterval(int secs);
    int GetHeartbeatMaxMiss() const;
    void SetHeartbeatMaxMiss(int misses);
    short GetRtPriority() const;
    void SetRtPriority(short prio);
    bStr GetSockCAPrioClass() const;
    void SetSockCAPrioClass(const bStr& cls);
    SOCKCAMsgRcvrPtr GetSockCAMsgRcvrPtr() const;
    // Built at the first call, owned by the world.
    SockNetConfig* GetSockNetConfig();
    SockNetConfig* GetNetConfigP();
    // Kept, not applied.
    void SetSOCKCAPriority();
    // The manager's pipe: set by Initialize.
    PipeHeadPtr GetMxrPipeHeadPtr() const;

    // Builds the receiver (registration with the administrator goes out).
    void StartReceiver();
    // The addresses of the paths' remote aliases, learnt off the loop;
    // built at the first call, owned by the world.
    SockNameResolver& GetNameResolver();
    // The resolver of the current socket agent's world, else null.
    static SockNameResolver* CurrentResolver();
    // The reports of refused connections, by source address.
    SockRefusalReports& GetRefusals();
    // The pause of the accepts while no descriptor is to spare.
    SockAcceptPause& GetAcceptPause();
    // The current socket agent world's pause, else null.
    static SockAcceptPause* CurrentAcceptPause();

private:
    bStr DevicePath;
    bStr LocalAlias;
    int HeartbeatInterval;
    int HeartbeatMaxMiss;
    SOCKCAMsgRcvrPtr SockCAMsgRcvrPtr;
    SockNameResolverPtr NameResolverPtr;
    SockRefusalReports Refusals;
    SockAcceptPause AcceptPause;
    std::unique_ptr<SockNetConfig> NetConfigP;
    short RtPriority;
    bStr SockCAPrioClass;
    PipeHeadPtr MxrPipeHeadPtr;
};
