/*
 * Base poll adapter: default hooks that leave the entry untouched and report no work, registration
 * with the current world's poll manager, and notices passed to that manager once it has set
 * Manager. FdKindOf caches the kind of the last descriptor asked about, so repeated calls cost no
 * system call.
 */
#include "BasePollAdptr.h"

#include "BaseWorld.h"
#include "ClassDefine.h"
#include "EnumDefine.h"
#include "MxrAssert.h"

MXR_LOCAL_CLASS_DEFINE(BasePollAdptr);
MXR_ENUM_TABLE(BasePollAdptr, GetEnWorkCvtPtr, NOWORK, DIDWORK);

BasePollAdptr::BasePollAdptr() { MXR_METHOD_FRAME("BasePollAdptr", 0); }

BasePollAdptr::~BasePollAdptr() { MXR_METHOD_FRAME("~BasePollAdptr", 0); }

void BasePollAdptr::PopulatePollInfo(hv::pollfd* p) {
    MXR_METHOD_FRAME("PopulatePollInfo", 1);
    static_cast<void>(p);
}

BasePollAdptr::enWork BasePollAdptr::ProcessRevents(hv::pollfd* p) {
    MXR_METHOD_FRAME("ProcessRevents", 1);
    static_cast<void>(p);
    return NOWORK;
}

portlib::platform::FdKind BasePollAdptr::FdKindOf(int fd) {
    // Every turn for every adapter: no trace frame.
    if (fd < 0) return portlib::platform::FdKind::Invalid;
    // Example: fd 7 twice asks the platform once, then fd 8 asks again.
    if (fd != KnownFd) {
        KnownKind = portlib::platform::GetFdKind(fd);
        KnownFd = fd;
    }
    return KnownKind;
}

void BasePollAdptr::ForgetFdKind() {
    MXR_METHOD_FRAME("ForgetFdKind", 0);
    // -1 never equals a valid descriptor, so the next FdKindOf asks again.
    KnownFd = -1;
    InterestChanged();
}

void BasePollAdptr::Register() {
    MXR_METHOD_FRAME("Register", 0);
    BaseWorld* worldPtr = BaseWorld::GetWorldPtr();
    MXR_ASSERT(worldPtr != 0, "worldPtr != 0", "BasePollAdptr");
    worldPtr->GetPollManager().Register(BasePollAdptrPtr(this));
}

void BasePollAdptr::DeRegister() {
    MXR_METHOD_FRAME("DeRegister", 0);
    // Without a current world there is nothing to leave.
    if (BaseWorld* worldPtr = BaseWorld::GetWorldPtr()) worldPtr->GetPollManager().DeRegister(this);
}

int BasePollAdptr::TellsInterestChanges() const {
    MXR_METHOD_FRAME("TellsInterestChanges", 0);
    return 0;
}

// Said with every change of a pipe's wish to write: no trace frame.
void BasePollAdptr::InterestChanged() {
    if (Manager != nullptr) Manager->InterestChanged(this);
}

void BasePollAdptr::ExpectInput(bool more) {
    // Only real changes reach the manager.
    if (InputExpected == more) return;
    InputExpected = more;
    if (Manager != nullptr) Manager->InputExpected(this, more);
}
