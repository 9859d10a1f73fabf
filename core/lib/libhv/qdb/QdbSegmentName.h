// The names of the database's shared segment and of its lock, which the
// database daemon creates and the cluster service holds for it.
#pragma once

#include <string>

// For the object base `base` (gps(kPathObjectBase)): "HVNT" gives "HVNT-shm".
std::string qdbSegmentName(const char* base);
// The mutex that guards the segment: "HVNT" gives "HVNT-sem".
std::string qdbLockName(const char* base);
