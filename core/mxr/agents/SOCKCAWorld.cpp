/*
 * Holds one socket agent's settings and the objects its paths share: the network config and the
 * name resolver, each built at its first use. Initialize loops until the manager's pipe
 * initializes, then builds the config and the receiver. The destructor clears the pending set-ups
 * before the shared objects they reach. The static Current* calls reach these through BaseWorld's
 * current world and give null when it is some other kind of world.
 */
#include "SOCKCAWorld.h"

#include <unistd.h>

#include "BaseAddr.h"
#include "platform/TestTimeScale.h"
#include "SOCKCAMsgRcvr.h"
#include "SOCKCAMsgRcvrAddHostSM.h"
#include "SOCKCASetUpListenSM.h"
#include "SockNameResolver.h"
#include "SockPeerTable.h"

// Only stores settings; the real-time priority and class are fixed defaults, and nothing else is
// built here.
SOCKCAWorld::SOCKCAWorld(const bStr& localAlias, const bStr& devicePath, int hbInterval, int hbMaxMiss)
    : DevicePath(devicePath),
      LocalAlias(localAlias),
      HeartbeatInterval(hbInterval),
      HeartbeatMaxMiss(hbMaxMiss),
      RtPriority(-30007),
      SockCAPrioClass("RT") {}

SOCKCAWorld::~SOCKCAWorld() {
    // Pending set-ups hold timers and sockets of this world: they go first.
    for (SOCKCAMsgRcvrAddHostSMPtr sm; GetAddHostSMLst().Remove(sm) != 0;) sm->CleanUp();
    for (SOCKCASetUpListenSMPtr sm; GetSetUpListenSMLst().Remove(sm) != 0;) sm->CleanUp();
    // The set-ups are cleared before the peer table and the resolver, since their tries read both.
    SockPeerClear();
    NameResolverPtr = SockNameResolverPtr();
    SockCAMsgRcvrPtr = SOCKCAMsgRcvrPtr();
    MxrPipeHeadPtr = PipeHeadPtr();
}

// dynamic_cast yields null when the current world is not a socket agent's.
SOCKCAWorld* SOCKCAWorld::Current() { return dynamic_cast<SOCKCAWorld*>(BaseWorld::GetWorldPtr()); }

int SOCKCAWorld::Initialize() {
    // The manager may not be up yet: wait for it, however long that takes.
    for (;;) {
        MxrPipeHeadPtr = PipeHeadPtr(new PipeHead(bStr(GetMxrPipeName())));
        if (MxrPipeHeadPtr->Initialize() == 0) break;
        MxrPipeHeadPtr = PipeHeadPtr();
        ::usleep(portlib::platform::ScaledMs(2000) * 1000);
    }
    // Builds the config before the receiver, which is given the same pointer.
    GetSockNetConfig();
    StartReceiver();
    return 0;
}

void SOCKCAWorld::StartReceiver() { SockCAMsgRcvrPtr = SOCKCAMsgRcvrPtr(new SOCKCAMsgRcvr(GetSockNetConfig(), LocalAlias)); }

void SOCKCAWorld::CleanUp() {}

SockNameResolver& SOCKCAWorld::GetNameResolver() {
    // Built at the first call and kept; CurrentResolver reaches it through this call.
    if (!NameResolverPtr.Ok()) NameResolverPtr = SockNameResolverPtr(new SockNameResolver());
    return *NameResolverPtr.GetPtr();
}

SockRefusalReports& SOCKCAWorld::GetRefusals() { return Refusals; }

SockAcceptPause& SOCKCAWorld::GetAcceptPause() { return AcceptPause; }

SockAcceptPause* SOCKCAWorld::CurrentAcceptPause() {
    SOCKCAWorld* w = Current();
    return w != nullptr ? &w->GetAcceptPause() : nullptr;
}

SockNameResolver* SOCKCAWorld::CurrentResolver() {
    SOCKCAWorld* w = Current();
    return w != nullptr ? &w->GetNameResolver() : nullptr;
}

SockNetConfig* SOCKCAWorld::GetSockNetConfig() {
    if (!NetConfigP) {
        NetConfigP = std::make_unique<SockNetConfig>();
        // The config holds a pointer to this member, so a later SetDevicePath shows through it;
        // the pointer stays valid only while the world lives.
        NetConfigP->DevicePath = &DevicePath;
    }
    return NetConfigP.get();
}

SockNetConfig* SOCKCAWorld::GetNetConfigP() { return GetSockNetConfig(); }
bStr SOCKCAWorld::GetDevicePath() const { return DevicePath; }
void SOCKCAWorld::SetDevicePath(const bStr& path) { DevicePath = path; }
bStr SOCKCAWorld::GetLocalAlias() const { return LocalAlias; }
void SOCKCAWorld::SetLocalAlias(const bStr& alias) { LocalAlias = alias; }
int SOCKCAWorld::GetHeartbeatInterval() const { return HeartbeatInterval; }
void SOCKCAWorld::SetHeartbeatInterval(int secs) { HeartbeatInterval = secs; }
int SOCKCAWorld::GetHeartbeatMaxMiss() const { return HeartbeatMaxMiss; }
void SOCKCAWorld::SetHeartbeatMaxMiss(int misses) { HeartbeatMaxMiss = misses; }
short SOCKCAWorld::GetRtPriority() const { return RtPriority; }
void SOCKCAWorld::SetRtPriority(short prio) { RtPriority = prio; }
bStr SOCKCAWorld::GetSockCAPrioClass() const { return SockCAPrioClass; }
void SOCKCAWorld::SetSockCAPrioClass(const bStr& cls) { SockCAPrioClass = cls; }
SOCKCAMsgRcvrPtr SOCKCAWorld::GetSockCAMsgRcvrPtr() const { return SockCAMsgRcvrPtr; }
void SOCKCAWorld::SetSOCKCAPriority() {}
PipeHeadPtr SOCKCAWorld::GetMxrPipeHeadPtr() const { return MxrPipeHeadPtr; }
