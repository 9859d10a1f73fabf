#include "TTYInitPeers.h"

#include <algorithm>

TTYInitPeers::Kind TTYInitPeers::Classify(const Peer& from, bool connected, bool dead) const {
    if (!connected || !current || dead) return Kind::New;
    if (from == *current) return Kind::Current;
    if (std::find(former.begin(), former.end(), from) != former.end()) return Kind::Former;
    return Kind::New;
}

void TTYInitPeers::Connect(const Peer& from) {
    former.erase(std::remove(former.begin(), former.end(), from), former.end());
    if (current && !(*current == from)) {
        former.push_back(*current);
        if (former.size() > kMaxFormer) former.pop_front();
    }
    current = from;
}
