// The manager's end of its pipe, played by a test: a blocking listener on
// the manager's pipe name in a fresh system directory, and the ends of the
// connections it took (closed with it).
#pragma once

#include <string>
#include <vector>

#include "HvPoll.h"
#include "MsgIo.h"
#include "MxrTestSupport.h"
#include "platform/NamedPipe.h"
#include "platform/tests/TempSystemDir.h"

namespace mxrtest {

struct ManagerPipeStandIn {
    hvtest::TempSystemDir sys;
    RuntimeScope scope{"NODEA", 0};
    portlib::platform::NamedPipeListener listener;
    std::vector<int> taken;

    ~ManagerPipeStandIn() { CloseTaken(); }

    // Listens on the manager's pipe name: 0, or the platform's error.
    int Listen() {
        portlib::platform::PipeListenOptions o;
        o.nonBlocking = false;
        return listener.Create(GetMxrPipeName(), o);
    }
    // The stand-in's end of the client's next connection (-1: none came
    // within timeoutMs).
    int Take(int timeoutMs) {
        int fd = -1;
        if (listener.Accept(&fd, timeoutMs) != 0) return -1;
        taken.push_back(fd);
        return fd;
    }
    void CloseTaken() {
        for (int fd : taken) portlib::platform::PipeClose(fd);
        taken.clear();
    }
    static bool ReadableWithin(int fd, int ms) {
        hv::pollfd entry{fd, POLLIN, 0};
        return hv::poll(&entry, 1, ms) > 0;
    }
    // The next pipe message on fd as it is: "<nothing>" when none came
    // within 20 s, "<failed>" when the read failed.
    static std::string ReadRaw(int fd) {
        if (!ReadableWithin(fd, 20000)) return "<nothing>";
        char buf[2048];
        hv::strbuf d{sizeof buf, 0, buf};
        if (hv::getmsg(fd, nullptr, &d, nullptr) != 0) return "<failed>";
        return std::string(buf, static_cast<size_t>(d.len));
    }
};

}  // namespace mxrtest
