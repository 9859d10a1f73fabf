/*
 * Maps the Win32 number of dismounter's first error to an exit status below 256.
 */
#include "DismountExit.h"

namespace hvadmin {

namespace {
constexpr int kErrorIoDevice = 1117;
}  // namespace

int DismounterExitCode(int win32Error) {
    if (win32Error == 0) return 0;
    // Number 1 fails this test and falls to 255, so it never looks like the usage status.
    if (win32Error >= 2 && win32Error < kDismountIoDevice) return win32Error;
    if (win32Error == kErrorIoDevice) return kDismountIoDevice;
    return kDismountOther;
}

}  // namespace hvadmin
