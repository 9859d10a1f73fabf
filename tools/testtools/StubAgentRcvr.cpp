#include "StubAgentRcvr.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

#include "ClassDefine.h"
#include "CommAgentMsgRcvrAddHostReqMsg.h"
#include "CommAgentMsgRcvrDeleteHostReqMsg.h"
#include "FdCallbackPollAdptr.h"
#include "GenericTimeoutMsg.h"
#include "LogicalAddr.h"
#include "MxrAdminRegisterCommAgentReqMsg.h"
#include "MxrAdminReportCommPathStatusReqMsg.h"
#include "MxrAdminReportDisconnectedReqMsg.h"
#include "MxrAdminReportOutConnCompleteReqMsg.h"
#include "TimerManager.h"
#include "platform/WholeNumber.h"

MXR_LOCAL_CLASS_DEFINE(StubAgentRcvr);

namespace {

// Flushed at once, so a reader on a pipe sees each event as it happens rather than when the buffer
// fills.
void Line(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

std::string StatusName(PipeHead::HeartBeatStatus s) {
    return PipeHead::GetHeartBeatStatusCvtPtr()->GetStr(s).StrVal();
}

// Refuses an empty name, or one that PipeHead's status converter does not know, and leaves *s
// untouched in that case.
bool StatusOf(const std::string& name, PipeHead::HeartBeatStatus* s) {
    int v = 0;
    if (name.empty() || PipeHead::GetHeartBeatStatusCvtPtr()->GetValue(v, bStr(name.c_str())) != 0) return false;
    *s = static_cast<PipeHead::HeartBeatStatus>(v);
    return true;
}

// "ADDR:PORT" or "ADDR:PEERPORT:LISTENPORT"; false when it is neither.
bool ParseDevice(const std::string& device, sockaddr_in* peer, int* listenPort) {
    std::vector<std::string> parts;
    std::stringstream in(device);
    for (std::string part; std::getline(in, part, ':');) parts.push_back(part);
    if (parts.size() != 2 && parts.size() != 3) return false;
    auto port = [](const std::string& text, int* out) { return portlib::platform::ParseWholeNumber(text, 1, 65535, out); };
    int peerPort = 0;
    if (!port(parts[1], &peerPort) || !port(parts.back(), listenPort)) return false;
    std::memset(peer, 0, sizeof *peer);
    peer->sin_family = AF_INET;
    peer->sin_port = htons(static_cast<uint16_t>(peerPort));
    return ::inet_pton(AF_INET, parts[0].c_str(), &peer->sin_addr) == 1;
}

// Leaves fd at -1 whether or not it was open, so a second call closes nothing.
void CloseFd(int& fd) {
    if (fd != -1) ::close(fd);
    fd = -1;
}

}  // namespace

// One path served in link mode: its listening socket, the accepted
// connection the peer's beats arrive on, and the outgoing connection this
// side beats on.
struct StubAgentRcvr::Link {
    std::string remAlias, device;
    sockaddr_in peer{};
    int listenPort = 0;
    // The beat period; AddHost replaces this from the path's hbInterval.
    std::chrono::milliseconds interval{1000};
    int maxMiss = 3;
    // -1 means the socket is not open; CloseFd and Drop restore this value.
    int listenFd = -1, inFd = -1, outFd = -1;
    // True only after the nonblocking connect has been confirmed through SO_ERROR, not merely
    // started.
    bool outConnected = false;
    FdCallbackPollAdptrPtr listenAd, inAd, outAd;
    Clock::time_point lastHeard, nextBeat, nextConnect;
    // The last status reported for the peer's beats; it is used so that ALIVE and DEAD are each
    // reported only on a change.
    PipeHead::HeartBeatStatus hb = PipeHead::INITIALIZING;

    // Deregisters the adapter before closing the descriptor, so the poller stops watching it
    // first.
    static void Drop(FdCallbackPollAdptrPtr& ad, int& fd) {
        if (ad.GetPtr() != nullptr) ad->DeRegister();
        ad = FdCallbackPollAdptrPtr();
        CloseFd(fd);
    }
    // Closes all three sockets, so erasing a Link from Links stops serving that path completely.
    ~Link() {
        Drop(listenAd, listenFd);
        Drop(inAd, inFd);
        Drop(outAd, outFd);
    }
};

StubAgentRcvr::StubAgentRcvr() { MXR_METHOD_FRAME("StubAgentRcvr", 0); }

StubAgentRcvr::StubAgentRcvr(const StubAgentOptions& options) : Options(options) {
    MXR_METHOD_FRAME("StubAgentRcvr", 1);
    // Arms the first tick; MsgHdlr re-arms the timer after every timeout, so ticks repeat every
    // TickMs.
    NameEnt = new LogicalAddrEnt(LogicalAddr::COMMAGENTMSGRCVR, GetAddrPtr());
    TimerManager::SetOneShotTimer(BaseMsgPtr(new GenericTimeoutMsg(GetAddrPtr())), TickMs);
}

StubAgentRcvr::~StubAgentRcvr() { MXR_METHOD_FRAME("~StubAgentRcvr", 0); }

void StubAgentRcvr::SendToAdmin(BaseMsgPtr msg) {
    msg->SetFrmAddr(GetAddrPtr());
    msg.Send();
}

// The registration reply, handled in MsgHdlr, sets the tag number that every later report carries.
void StubAgentRcvr::Register() {
    const BaseAddrPtr admin(new LogicalAddr(BaseAddr::GetCurrentHost(), LogicalAddr::MXRADMIN));
    SendToAdmin(BaseMsgPtr(new MxrAdminRegisterCommAgentReqMsg(admin, BaseAddr::GetCurrentPid(),
                                                               BaseAddr::GetCurrentTid(), bStr(Options.alias.c_str()),
                                                               Options.type, bStr(Options.device.c_str()))));
}

// The tag comes from GetCommAgentTagNum, so reports sent before the registration reply arrives
// carry whatever tag is held at that time.
void StubAgentRcvr::ReportStatus(const std::string& remAlias, const std::string& device,
                                 PipeHead::HeartBeatStatus status) {
    const BaseAddrPtr admin(new LogicalAddr(BaseAddr::GetCurrentHost(), LogicalAddr::MXRADMIN));
    SendToAdmin(BaseMsgPtr(new MxrAdminReportCommPathStatusReqMsg(admin, GetCommAgentTagNum(), bStr(remAlias.c_str()),
                                                                  bStr(device.c_str()), status)));
    Line("report status " + remAlias + " " + device + " " + StatusName(status));
}

void StubAgentRcvr::ReportOutConn(const std::string& remAlias, const std::string& device,
                                  PipeHead::HeartBeatStatus status) {
    const BaseAddrPtr admin(new LogicalAddr(BaseAddr::GetCurrentHost(), LogicalAddr::MXRADMIN));
    SendToAdmin(BaseMsgPtr(new MxrAdminReportOutConnCompleteReqMsg(admin, GetCommAgentTagNum(), bStr(remAlias.c_str()),
                                                                   status, bStr(device.c_str()))));
    Line("report outconn " + remAlias + " " + device + " " + StatusName(status));
}

void StubAgentRcvr::ReportDisconnected(const std::string& remAlias, const std::string& device) {
    const BaseAddrPtr admin(new LogicalAddr(BaseAddr::GetCurrentHost(), LogicalAddr::MXRADMIN));
    SendToAdmin(BaseMsgPtr(new MxrAdminReportDisconnectedReqMsg(admin, GetCommAgentTagNum(), bStr(remAlias.c_str()),
                                                                bStr(device.c_str()))));
    Line("report disconnected " + remAlias + " " + device);
}

// Reads at most four words, and any further word sets tooMany. "register" must stand alone. status
// and outconn need REMALIAS, DEVICE and a known status name, and nothing after it. disconnected
// needs REMALIAS and DEVICE and no fourth word. For example, "status b dev1" fails because
// StatusOf refuses the empty status. A blank line returns 0; any other refusal prints to stderr
// and returns -1.
int StubAgentRcvr::Command(const std::string& line) {
    std::istringstream in(line);
    std::string verb, remAlias, device, status;
    in >> verb >> remAlias >> device >> status;
    std::string extra;
    const bool tooMany = static_cast<bool>(in >> extra);
    PipeHead::HeartBeatStatus s = PipeHead::NONE;
    if (verb.empty()) return 0;
    if (verb == "register" && remAlias.empty()) {
        Register();
        return 0;
    }
    if ((verb == "status" || verb == "outconn") && !device.empty() && StatusOf(status, &s) && !tooMany) {
        if (verb == "status")
            ReportStatus(remAlias, device, s);
        else
            ReportOutConn(remAlias, device, s);
        return 0;
    }
    if (verb == "disconnected" && !device.empty() && status.empty()) {
        ReportDisconnected(remAlias, device);
        return 0;
    }
    std::fprintf(stderr, "hvstubagent: unknown command \"%s\"\n", line.c_str());
    return -1;
}

template <class Req, class Rsp>
void StubAgentRcvr::Answer(const BaseMsgPtr& msg, int value, const char* what) {
    // Each path field in the event text becomes "?" when the request carries no path.
    const TypedPtr<Req> req(msg);
    const DestHostEntPtr path = req->GetCommPathPtr();
    std::string text = std::string(what) + " " + (path.GetPtr() ? path->GetRemoteHostName().StrVal() : "?") + " " +
                       (path.GetPtr() ? path->GetRemoteAlias().StrVal() : "?") + " " +
                       (path.GetPtr() ? path->GetDevicePathName().StrVal() : "?");
    // With neverAnswer set, only the event line is printed and no response is built.
    if (Options.neverAnswer) return Line(text + " unanswered");
    Rsp* rsp = new Rsp(*req.GetPtr());
    // held keeps the response alive while it waits in Answers for Tick to send it after
    // answerDelayMs.
    BaseMsgPtr held(rsp);
    rsp->SetRetVal(value);
    if (Options.answerDelayMs > 0) {
        Answers.push_back({Clock::now() + std::chrono::milliseconds(Options.answerDelayMs), held});
        return Line(text + " answer " + std::to_string(value) + " in " + std::to_string(Options.answerDelayMs) + " ms");
    }
    held.Send();
    Line(text + " answered " + std::to_string(value));
}

BaseMsgRcvr::enMsgResult StubAgentRcvr::MsgHdlr(const BaseMsgPtr& msg, const BasePktCtrlPtr& ctrl) {
    MXR_METHOD_FRAME("MsgHdlr", 2);
    // Checked in this order: the registration reply, the timer tick, add-host, then delete-host;
    // any other message goes to CommAgentMsgRcvr.
    if (const MxrAdminRegisterCommAgentRspMsgPtr r(msg); r.Ok()) {
        SetCommAgentTagNum(r->GetRetVal());
        Line("registered " + Options.alias + " tag " + std::to_string(r->GetRetVal()));
        return PROCESSED;
    }
    if (msg->IsOfType(GenericTimeoutMsg::ClassCode)) {
        Tick();
        TimerManager::SetOneShotTimer(BaseMsgPtr(new GenericTimeoutMsg(GetAddrPtr())), TickMs);
        return PROCESSED;
    }
    if (const CommAgentMsgRcvrAddHostReqMsgPtr r(msg); r.Ok()) {
        // The link is set up before the answer is built, whatever value the answer carries and
        // however late it is sent.
        AddHost(r->GetCommPathPtr());
        Answer<CommAgentMsgRcvrAddHostReqMsg, CommAgentMsgRcvrAddHostRspMsg>(msg, Options.addValue, "add-host");
        return PROCESSED;
    }
    if (const CommAgentMsgRcvrDeleteHostReqMsgPtr r(msg); r.Ok()) {
        DeleteHost(r->GetCommPathPtr());
        Answer<CommAgentMsgRcvrDeleteHostReqMsg, CommAgentMsgRcvrDeleteHostRspMsg>(msg, Options.deleteValue,
                                                                                   "delete-host");
        return PROCESSED;
    }
    return CommAgentMsgRcvr::MsgHdlr(msg, ctrl);
}

int StubAgentRcvr::AddHost(DestHostEntPtr path) {
    MXR_METHOD_FRAME("AddHost", 1);
    // Outside link mode, or for a null path, no link is kept.
    if (!Options.link || path.GetPtr() == nullptr) return Options.addValue;
    auto link = std::make_unique<Link>();
    link->remAlias = path->GetRemoteAlias().StrVal();
    link->device = path->GetDevicePathName().StrVal();
    if (!ParseDevice(link->device, &link->peer, &link->listenPort)) {
        Line("link " + link->remAlias + " " + link->device + ": not ADDR:PORT or ADDR:PEERPORT:LISTENPORT");
        return Options.addValue;
    }
    // A path given again (the administrator resends after a restart)
    // starts afresh.
    DeleteHost(path);
    // A non-positive hbInterval counts as 1 second and a non-positive hbMaxMiss as 3. For example,
    // hbInterval 2 and hbMaxMiss 3 give DEAD after 6 s of silence.
    link->interval = std::chrono::milliseconds(1000L * (path->GetHbInterval() > 0 ? path->GetHbInterval() : 1));
    link->maxMiss = path->GetHbMaxMiss() > 0 ? path->GetHbMaxMiss() : 3;
    const Clock::time_point now = Clock::now();
    // lastHeard starts at now, giving a new link the full interval times maxMiss before DEAD.
    // nextConnect set to now makes the first ServeLink try to connect at once.
    link->lastHeard = now;
    link->nextConnect = now;
    Links.push_back(std::move(link));
    // Served at once rather than at the next tick.
    ServeLink(*Links.back(), now);
    return Options.addValue;
}

int StubAgentRcvr::DeleteHost(DestHostEntPtr path) {
    MXR_METHOD_FRAME("DeleteHost", 1);
    if (path.GetPtr() == nullptr) return Options.deleteValue;
    const std::string remAlias = path->GetRemoteAlias().StrVal();
    const std::string device = path->GetDevicePathName().StrVal();
    // Only the first link that matches both alias and device is erased, and its destructor closes
    // its sockets. When nothing matches, nothing is printed.
    for (auto it = Links.begin(); it != Links.end(); ++it)
        if ((*it)->remAlias == remAlias && (*it)->device == device) {
            Links.erase(it);
            Line("link " + remAlias + " " + device + " stopped");
            break;
        }
    return Options.deleteValue;
}

void StubAgentRcvr::Tick() {
    const Clock::time_point now = Clock::now();
    // Answers that are not yet due stay in place; erase returns the next element, so the loop goes
    // on from there.
    for (auto it = Answers.begin(); it != Answers.end();) {
        if (it->due > now) {
            ++it;
            continue;
        }
        it->answer.Send();
        // The value printed is the add-host response's value when the answer is one, otherwise the
        // delete-host response's value.
        Line("answered " + std::to_string(TypedPtr<CommAgentMsgRcvrAddHostRspMsg>(it->answer).Ok()
                                              ? TypedPtr<CommAgentMsgRcvrAddHostRspMsg>(it->answer)->GetRetVal()
                                              : TypedPtr<CommAgentMsgRcvrDeleteHostRspMsg>(it->answer)->GetRetVal()));
        it = Answers.erase(it);
    }
    // Every link is served with the same now on each tick.
    for (auto& link : Links) ServeLink(*link, now);
}

// Called on every tick, so each step below only acts when its socket is missing or its time has
// come. A bind that fails, for example on a busy port, is simply tried again on the next call.
void StubAgentRcvr::ServeLink(Link& link, Clock::time_point now) {
    Link* l = &link;
    // Listening, until it works.
    if (l->listenFd == -1) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int one = 1;
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_ANY);
        any.sin_port = htons(static_cast<uint16_t>(l->listenPort));
        if (fd != -1 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0 &&
            ::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0 && ::listen(fd, 4) == 0) {
            l->listenFd = fd;
            // The callbacks hold the raw pointer l; the Link destructor deregisters every adapter
            // before the Link goes away. The accept loop drains all pending connections and stops
            // when the nonblocking accept4 fails.
            l->listenAd = new FdCallbackPollAdptr(fd, POLLIN, [this, l](short) {
                for (;;) {
                    const int c = ::accept4(l->listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                    if (c == -1) return BasePollAdptr::DIDWORK;
                    // The newest connection is the peer's current one.
                    Link::Drop(l->inAd, l->inFd);
                    l->inFd = c;
                    l->inAd = new FdCallbackPollAdptr(c, POLLIN, [this, l](short) {
                        char buf[64];
                        const ssize_t n = ::recv(l->inFd, buf, sizeof buf, 0);
                        // Any bytes count as a beat and their content is ignored. ALIVE is
                        // reported only on a change, so a steady stream of beats gives a single
                        // line.
                        if (n > 0) {
                            l->lastHeard = Clock::now();
                            if (l->hb != PipeHead::ALIVE) {
                                l->hb = PipeHead::ALIVE;
                                ReportStatus(l->remAlias, l->device, PipeHead::ALIVE);
                            }
                        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                            std::fprintf(stderr, "hvstubagent: %s %s: incoming connection ended (%s)\n",
                                         l->remAlias.c_str(), l->device.c_str(), n == 0 ? "closed" : std::strerror(errno));
                            Link::Drop(l->inAd, l->inFd);
                        }
                        return BasePollAdptr::DIDWORK;
                    });
                    l->inAd->Register();
                }
            });
            l->listenAd->Register();
        } else if (fd != -1) {
            ::close(fd);
        }
    }
    // The outgoing connection: connect, then beat.
    auto lose = [this, l](Clock::time_point at, const char* why) {
        const bool was = l->outConnected;
        if (was)
            std::fprintf(stderr, "hvstubagent: %s %s: outgoing connection lost (%s: %s)\n", l->remAlias.c_str(),
                         l->device.c_str(), why, errno == 0 ? "closed by the peer" : std::strerror(errno));
        Link::Drop(l->outAd, l->outFd);
        l->outConnected = false;
        l->nextConnect = at + std::min<Clock::duration>(l->interval, std::chrono::milliseconds(500));
        if (was) ReportDisconnected(l->remAlias, l->device);
    };
    auto beat = [l, lose](Clock::time_point at) {
        const char b = 'B';
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE. EAGAIN
        // counts as sent, so the schedule still moves on.
        if (::send(l->outFd, &b, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == -1 && errno != EAGAIN && errno != EWOULDBLOCK) {
            lose(at, "send");
            return;
        }
        l->nextBeat = at + l->interval;
    };
    // The nonblocking connect treats EINPROGRESS as pending. A socket that cannot be created waits
    // a full interval, while a connect that fails at once waits the shorter of interval and 500
    // ms.
    if (l->outFd == -1 && now >= l->nextConnect) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd == -1) {
            l->nextConnect = now + l->interval;
        } else if (::connect(fd, reinterpret_cast<sockaddr*>(&l->peer), sizeof l->peer) == -1 &&
                   errno != EINPROGRESS) {
            ::close(fd);
            l->nextConnect = now + std::min<Clock::duration>(l->interval, std::chrono::milliseconds(500));
        } else {
            l->outFd = fd;
            l->outAd = new FdCallbackPollAdptr(fd, POLLOUT, [this, l, lose, beat](short revents) {
                const Clock::time_point at = Clock::now();
                if (!l->outConnected) {
                    int err = 0;
                    socklen_t len = sizeof err;
                    // POLLOUT marks the end of the connect, and SO_ERROR gives its result; that
                    // result is copied to errno for lose's message.
                    if (::getsockopt(l->outFd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
                        errno = err;
                        lose(at, "connect");
                        return BasePollAdptr::DIDWORK;
                    }
                    l->outConnected = true;
                    // ReportOutConn carries the current hb, which is INITIALIZING until the peer's
                    // beats have been heard.
                    l->outAd->SetEvents(POLLIN);  // the peer's close shows as readable
                    ReportOutConn(l->remAlias, l->device, l->hb);
                    beat(at);
                    return BasePollAdptr::DIDWORK;
                }
                if (revents & POLLIN) {
                    char buf[64];
                    const ssize_t n = ::recv(l->outFd, buf, sizeof buf, 0);
                    // Setting errno to 0 makes lose report the close as "closed by the peer". Any
                    // data read on the outgoing connection is discarded.
                    if (n == 0) errno = 0;
                    if (n == 0 || (n == -1 && errno != EAGAIN && errno != EINTR)) lose(at, "recv");
                }
                return BasePollAdptr::DIDWORK;
            });
            l->outAd->Register();
        }
    }
    // Beats go out only on ticks, so their spacing is as coarse as TickMs.
    if (l->outConnected && now >= l->nextBeat) beat(now);
    // Silence.
    if (l->hb != PipeHead::DEAD && now - l->lastHeard >= l->interval * l->maxMiss) {
        l->hb = PipeHead::DEAD;
        ReportStatus(l->remAlias, l->device, PipeHead::DEAD);
    }
}
