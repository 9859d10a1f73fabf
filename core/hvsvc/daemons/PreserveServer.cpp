/*
 * Runs the persistence worker. The constructor stores the start-up segment and mutex names in
 * tables_. Run creates the named pipe and serves each connection with a PreserveSession over those
 * same tables until PipeServer::Run returns.
 */
#include "PreserveServer.h"

#include "PreserveClient.h"

#include "platform/NamedPipeListener.h"

namespace hvsvc {

namespace pp = portlib::platform;

PreserveServer::PreserveServer(PauseGate& gate, int silenceMs, const std::vector<std::string>& segmentsAtStart,
                               const std::vector<std::string>& mutexesAtStart)
    : gate_(gate), silenceMs_(silenceMs) {
    // Store's results are ignored, so a name that cannot be held does not stop construction.
    for (const std::string& name : segmentsAtStart) (void)tables_.shm.Store(name);
    for (const std::string& name : mutexesAtStart) (void)tables_.mutexes.Store(name);
}

int PreserveServer::Run() {
    pp::NamedPipeListener listener;
    const int rc = listener.Create(portlib::kPreservePipeName, PipeServer::Options(kBufferSize));
    if (rc != 0) return rc;
    PipeServer::Run(listener, gate_, [&](int fd) { return PreserveSession(tables_, fd, gate_.WakeFd(), silenceMs_).Serve(); });
    // The listener goes first: no client may reach a server whose objects are
    // being let go.
    listener.Close();
    return 0;
}

}  // namespace hvsvc
