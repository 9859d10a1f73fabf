// The object-persistence worker: serves "\\.\pipe\ProcPreserveService" one
// client at a time (PreserveSession.h) and holds processes, events, shared
// memory and mutexes open for others. Its tables live as long as the thread.
#pragma once

#include "PauseGate.h"
#include "PreserveSession.h"

#include <string>
#include <utility>
#include <vector>

namespace hvsvc {

class PreserveServer {
public:
    static constexpr std::size_t kBufferSize = 512;

    // silenceMs: how long a client may keep a request waiting. heldAtStart:
    // shared segments held from the start when they are live: those of
    // programs that outlive the service (the database's, whose daemon a
    // restarted service adopts) and asked for their hold from an earlier run.
    explicit PreserveServer(PauseGate& gate, int silenceMs = 5000, std::vector<std::string> heldAtStart = {})
        : gate_(gate), silenceMs_(silenceMs), heldAtStart_(std::move(heldAtStart)) {}

    // The thread's body: returns on a stop of the service, on the stop
    // request, or at once when the pipe cannot be made (result: its error).
    int Run();

private:
    PauseGate& gate_;
    int silenceMs_;
    std::vector<std::string> heldAtStart_;
};

}  // namespace hvsvc
