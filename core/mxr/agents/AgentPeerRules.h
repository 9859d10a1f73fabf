// What a communication agent takes from the peer at the other end of a path
// (TCP or serial): only a peer that introduces itself as the system its path
// was configured for; routes only for the host the connection introduced
// itself as, never for this system, and never above the connection's own
// route.
#pragma once

#include <strings.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BaseAddr.h"
#include "bStr.h"

// Whether a peer introducing itself as name is one of systems (the systems
// configured for the connection's path). System names compare without
// regard to case; an empty name is nobody.
inline bool PeerIsPathSystem(const std::vector<std::string>& systems, const bStr& name) {
    const char* n = static_cast<const char*>(name);
    if (n == nullptr || n[0] == '\0') return false;
    return std::any_of(systems.begin(), systems.end(),
                       [&](const std::string& s) { return ::strcasecmp(s.c_str(), n) == 0; });
}

// Whether the peer, introduced (nonzero) as introducedAs, may announce a
// route for host.
inline bool PeerMayAnnounce(int introduced, const bStr& introducedAs, const bStr& host) {
    return introduced != 0 && host == introducedAs && !(host == BaseAddr::GetCurrentHostRef());
}

// The priority a peer's announced route gets: at most the connection's own.
inline int PeerRoutePriority(int asked, int own) { return asked < own ? asked : own; }
