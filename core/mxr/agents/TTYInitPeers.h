// The agents a serial line's pipe head has been connected to, and who a
// PipeInitMsg comes from: the connected peer (a retransmission, a copy of
// one already answered, a new one of the same process), one it was
// connected to before (an old copy still on the line), or a new peer (an
// agent that started again). Only a new peer restarts the connection, so
// two ends that each see an unexpected PipeInitMsg settle instead of
// restarting each other for ever. An agent is its host, pid and thread and
// the life number its packets carry: an agent that starts again under the
// pid and thread of its previous life (a pid namespace, a machine booted
// again) is a new peer. A life of 0 (an agent that sends none) matches 0.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

class TTYInitPeers {
public:
    struct Peer {
        std::string host;
        long pid = 0;
        long tid = 0;
        unsigned short life = 0;
        bool operator==(const Peer& other) const = default;
    };
    enum class Kind { Current, Former, New };
    // Former peers remembered; the oldest is forgotten first.
    static constexpr std::size_t kMaxFormer = 8;

    // connected: a peer is connected. dead: its heartbeats declared the
    // path dead, which ends the conversation: whoever writes next starts a
    // new one (a machine that booted again runs its agent under the same
    // pid).
    Kind Classify(const Peer& from, bool connected, bool dead) const;
    // from is the connected peer now; the one before it is a former one.
    void Connect(const Peer& from);
    const std::optional<Peer>& Current() const { return current; }
    std::size_t FormerCount() const { return former.size(); }

private:
    std::optional<Peer> current;
    std::deque<Peer> former;
};
