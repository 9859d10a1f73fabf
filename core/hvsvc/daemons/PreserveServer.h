// The object-persistence worker: serves "\\.\pipe\ProcPreserveService" one
// client at a time (PreserveSession.h) and holds processes, events, shared
// memory and mutexes open for others. Its tables live as long as the server.
#pragma once

#include "PauseGate.h"
#include "PreserveSession.h"

#include <string>
#include <vector>

namespace hvsvc {

class PreserveServer {
public:
    static constexpr std::size_t kBufferSize = 512;

    // silenceMs: how long a client may keep a request waiting.
    // segmentsAtStart, mutexesAtStart: shared segments and mutexes held from
    // the start when they are live: those of programs that outlive the
    // service (the database's segment and the lock that guards it, whose
    // daemon a restarted service adopts) and asked for their hold from an
    // earlier run. They are held here, on the constructing thread: the
    // service makes its server before the process monitor, which may end the
    // daemon (an upgrade), so the daemon's objects never rest on the daemon
    // alone. An object that nobody holds any more is gone, and none is made
    // here.
    explicit PreserveServer(PauseGate& gate, int silenceMs = 5000,
                            const std::vector<std::string>& segmentsAtStart = {},
                            const std::vector<std::string>& mutexesAtStart = {});

    PreserveServer(const PreserveServer&) = delete;
    PreserveServer& operator=(const PreserveServer&) = delete;

    // The thread's body: returns on a stop of the service, on the stop
    // request, or at once when the pipe cannot be made (result: its error).
    // The objects held are let go when the server is destroyed.
    int Run();

private:
    PauseGate& gate_;
    int silenceMs_;
    PreserveTables tables_;
};

}  // namespace hvsvc
