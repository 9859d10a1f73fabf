// The name of the database's shared segment, which the database daemon
// creates and the cluster service holds for it.
#pragma once

#include <string>

// For the object base `base` (gps(kPathObjectBase)): "HVNT" gives "HVNT-shm".
std::string qdbSegmentName(const char* base);
