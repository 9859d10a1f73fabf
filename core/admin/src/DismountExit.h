// dismounter's exit status: the Win32 number of its first error does not
// always fit the 8 bits a process status keeps (1117 would end as 93), so
// each number maps to a status of its own below 256:
//   0          nothing failed
//   1          bad command line (never an error's status)
//   2 to 253   the Win32 number itself (2: the file or device is missing)
//   254        1117, an I/O device error
//   255        any other number (the message printed names it)
#pragma once

namespace hvadmin {

inline constexpr int kDismountUsage = 1;
inline constexpr int kDismountIoDevice = 254;
inline constexpr int kDismountOther = 255;

int DismounterExitCode(int win32Error);

}  // namespace hvadmin
