// hvpo: a command-line client of this system's post office, through the
// post office proxy (one blocking connection to the local manager), and of
// its path administrator (the administrator proxy; watch runs a client
// world).
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/NamedPipeName.h"
#include "platform/WholeNumber.h"
#include "BaseAddr.h"
#include "BaseErrMsg.h"
#include "BasePipeMsg.h"
#include "CommAgentEnt.h"
#include "LogicalAddr.h"
#include "Message.h"
#include "MxrAdminIsAnyCommPathToHostUpReqMsg.h"
#include "MxrClntWorld.h"
#include "PathWatchRcvr.h"
#include "PostOfficeDisplayMailBoxLstReqMsg.h"
#include "PostOfficeDisplayMailBoxLstRspMsg.h"
#include "ProxyMxrAdmin.h"
#include "ProxyPostOffice.h"
#include "SynchPipeHead.h"

namespace {

// The help text printed by --help and after every command-line error; its exit-status table has to
// agree with Result, PathResult and the constants below, since those numbers are what scripts
// test.
const char* const kUsage =
    "usage: hvpo [-w SECS] COMMAND [ARGUMENTS]\n"
    "\n"
    "A command-line client of this system's post office (in the communication\n"
    "manager, see hvmanager): a minimal tool over the post office proxy.\n"
    "\n"
    "Commands:\n"
    "  create MBOX                 create mailbox MBOX on this host\n"
    "  remove MBOX                 remove mailbox MBOX on this host (its messages go)\n"
    "  send [-a] [-h HOST] MBOX TEXT\n"
    "                              put TEXT into mailbox MBOX of HOST (default this\n"
    "                              host); -a: asynchronous, not confirmed\n"
    "  receive [-h HOST] MBOX      wait for the next message of local mailbox MBOX and\n"
    "                              print its text; -h: stop waiting (exit 6) once HOST\n"
    "                              cannot be reached\n"
    "  empty MBOX                  exit 0 when MBOX holds no message, 1 otherwise\n"
    "                              (also when it does not exist)\n"
    "  can-talk [-h HOST] [MBOX]   exit 0 when MBOX exists on HOST (no MBOX: when\n"
    "                              HOST's post office answers)\n"
    "  alive HOST                  exit 0 when HOST can be reached from this host\n"
    "  list                        print this host's mailboxes\n"
    "\n"
    "Path administration (this host's administrator):\n"
    "  create-path [PATHOPTS] REMOTEHOST LOCALALIAS REMOTEALIAS DEVICE\n"
    "                              ask for a path and wait for the answer: exit 0\n"
    "                              created, 1 the administrator gave up waiting\n"
    "                              for the agent (7: the call failed)\n"
    "  delete-path [-k KIND] REMOTEHOST LOCALALIAS REMOTEALIAS DEVICE\n"
    "                              exit 0 deleted, 1 unknown or no answer in time\n"
    "  host-up HOST [ALIAS]        print OKAY (exit 0) when a path to HOST whose\n"
    "                              remote alias is ALIAS (default HOST) is up,\n"
    "                              else NOKAY (exit 1)\n"
    "  watch                       print one line per path event until stopped:\n"
    "                              \"PATH LOCALALIAS DEVICE KIND REMOTEHOST\n"
    "                              REMOTEALIAS STATUS\" (\"watching\" first)\n"
    "  PATHOPTS: -k TLI|TTY (default TLI), -i HBINTERVAL secs (default 1),\n"
    "            -m HBMAXMISS (default 3), -b BAUDRATE (default 0),\n"
    "            -p PRIORITY (default 1)\n"
    "\n"
    "Options:\n"
    "  -w SECS   wait at most SECS seconds for the manager (default 5; 0: try once);\n"
    "            given, it bounds the wait for the answer too, except for receive, watch and\n"
    "            the path commands (exit 6 when the answer did not come in time)\n"
    "\n"
    "Environment: HV_SYSTEM_DIR (the system directory), MXRHOSTNAME (this host).\n"
    "\n"
    "Exit status (the call's result):\n"
    "  0 OKAY  1 NOKAY (a negative answer)  2 NOSUCHMBOX  3 BADREQMSG\n"
    "  5 SYNCHSENDFAILED  6 SYNCHRCVFAILED  7 INTERNALERR (the connection failed)\n"
    "  8 no manager answered in time  9 the manager's socket refused this user\n"
    "  64 bad command line\n";

// Exit statuses for failures that come before any call is made: no manager, a socket closed to
// this user, or a bad command line.
constexpr int kNoManager = 8;
constexpr int kRefused = 9;
constexpr int kUsageError = 64;

// Every command-line error ends here: the reason, then the whole usage text, both on stderr, and
// exit 64.
int Usage(const std::string& why) {
    std::fprintf(stderr, "hvpo: %s\n\n%s", why.c_str(), kUsage);
    return kUsageError;
}

const char* NameOf(Message::enMessageErr err) {
    switch (err) {
    case Message::OKAY: return "OKAY";
    case Message::NOKAY: return "NOKAY";
    case Message::NOSUCHMBOX: return "NOSUCHMBOX";
    case Message::BADREQMSG: return "BADREQMSG";
    case Message::NOMESSAGE: return "NOMESSAGE";
    case Message::SYNCHSENDFAILED: return "SYNCHSENDFAILED";
    case Message::SYNCHRCVFAILED: return "SYNCHRCVFAILED";
    case Message::INTERNALERR: return "INTERNALERR";
    }
    return "?";
}

// The exit status of a call; a failure is named on stderr.
int Result(const std::string& what, Message::enMessageErr err, const char* meaning = nullptr) {
    // OKAY stays silent, so scripts see only failures; meaning, when given, is appended after " -
    // " as the likely cause, e.g. "hvpo: create x: NOKAY - the mailbox exists".
    if (err != Message::OKAY)
        std::fprintf(stderr, "hvpo: %s: %s%s%s\n", what.c_str(), NameOf(err), meaning ? " - " : "",
                     meaning ? meaning : "");
    // The enumerator's value itself becomes the exit status, so OKAY exits 0 and the other results
    // exit with the numbers in the usage table.
    return static_cast<int>(err);
}

// Ends the process once secs have passed: a request whose answer does not
// come (the manager holds a send while the route to its host is down) is
// not waited for longer than the caller said.
void EndAfter(double secs, const std::string& what) {
    // A detached thread does the waiting, so the main thread can block in its synchronous call; if
    // main returns first, the process ends and the timer goes with it.
    std::thread([secs, what] {
        std::this_thread::sleep_for(std::chrono::duration<double>(secs));
        std::fprintf(stderr, "hvpo: %s: no answer within %g s (-w)\n", what.c_str(), secs);
        std::fflush(stderr);
        // stderr is flushed by hand because _Exit skips stdio flushing, destructors and atexit
        // handlers; the status is SYNCHRCVFAILED's, 6 in the usage table.
        std::_Exit(static_cast<int>(Message::SYNCHRCVFAILED));
    }).detach();
}

// Whether the manager's pipe is there but its socket (or the directory it
// lies in) is closed to this user.
bool RefusesThisUser(const char* pipeName) {
    std::string path;
    // A pipe name that cannot be turned into a path is not taken as a refusal, so main reports
    // that no manager answered.
    if (portlib::platform::PipeNameToPath(pipeName, &path) != 0) return false;
    if (::access(path.c_str(), W_OK) == 0) return false;
    // Only a permission error counts; a missing socket (ENOENT) means no manager is there, which
    // main reports with a different status.
    return errno == EACCES || errno == EPERM;
}

// A connection to the manager within waitSecs, or null.
SynchPipeHeadPtr Connect(double waitSecs) {
    // The deadline is fixed once: with waitSecs 0 it has passed after the first failed try, so
    // exactly one attempt is made; with 5 there are at most about fifty attempts, 100 ms apart.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(waitSecs);
    for (;;) {
        // Each attempt starts from a new pipe head; one that failed to initialize is released
        // before the pause rather than reused.
        SynchPipeHeadPtr connection(new SynchPipeHead(bStr(GetMxrPipeName())));
        if (connection->Initialize() == 0) return connection;
        connection = SynchPipeHeadPtr();
        if (std::chrono::steady_clock::now() >= deadline) return SynchPipeHeadPtr();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// The listing of this host's post office (no proxy call exists for it).
int List(const SynchPipeHeadPtr& connection) {
    // The request goes to the post office's logical address on this host, whatever -h says.
    const BaseAddrPtr po(new LogicalAddr(BaseAddr::GetCurrentHost(), LogicalAddr::MXRPOSTOFFICE));
    if (connection->SynchWrite(BaseMsgPtr(new PostOfficeDisplayMailBoxLstReqMsg(po))) != 0)
        return Result("list", Message::INTERNALERR);
    // Answers are read until the listing or an error message arrives; any other message on the
    // connection is skipped and reading goes on.
    for (;;) {
        BaseMsgPtr answer;
        if (connection->SynchRead(answer) != 0) return Result("list", Message::INTERNALERR);
        // The typed pointer is Ok only when the answer is a listing response; its inner message
        // carries the listing as text, printed unchanged.
        if (const PostOfficeDisplayMailBoxLstRspMsgPtr rsp(answer); rsp.Ok()) {
            const MessagePtr listing(rsp->GetMsgPtr());
            if (!listing.Ok()) return Result("list", Message::BADREQMSG);
            std::fputs(listing->GetDataStr().StrVal(), stdout);
            return 0;
        }
        if (BaseErrMsgPtr(answer).Ok()) return Result("list", Message::BADREQMSG);
    }
}

// Everything parsed after the command word; host stays empty unless -h was given, and the path
// fields keep the defaults the usage text names unless a path command sets them.
struct Args {
    std::vector<std::string> words;  // the command's operands
    bool async = false;
    bool hostGiven = false;
    std::string host;
    // Path options.
    CommAgentEnt::CommAgentType kind = CommAgentEnt::TLI;
    int hbInterval = 1, hbMaxMiss = 3, baudRate = 0, priority = 1;
};

// Reads text as an int within lo..hi into *out, false for anything else; the callers' bounds are 1
// and 3600 for -i, -m and -p, 0 and 1000000 for -b.
bool PathInt(const char* text, int lo, int hi, int* out) { return portlib::platform::ParseWholeNumber<int>(text, lo, hi, out); }

// The administrator's answer whether a path to host is up: 0 up, 1 not,
// 7 the call failed.
int HostUp(const SynchPipeHeadPtr& connection, const std::string& host, const std::string& alias) {
    // The question goes to the administrator's logical address on this host, naming the remote
    // host and the remote alias the path must have.
    const BaseAddrPtr admin(new LogicalAddr(BaseAddr::GetCurrentHost(), LogicalAddr::MXRADMIN));
    const BaseMsgPtr req(new MxrAdminIsAnyCommPathToHostUpReqMsg(admin, bStr(host.c_str()), bStr(alias.c_str())));
    if (connection->SynchWrite(req) != 0) return Result("host-up", Message::INTERNALERR);
    for (;;) {
        BaseMsgPtr answer;
        if (connection->SynchRead(answer) != 0) return Result("host-up", Message::INTERNALERR);
        // Pipe-level messages that come before the answer are skipped; anything else that is not
        // the expected response fails the call with exit 7.
        if (answer->IsOfType(BasePipeMsg::ClassCode)) continue;
        const MxrAdminIsAnyCommPathToHostUpRspMsgPtr rsp(answer);
        if (!rsp.Ok()) return Result("host-up", Message::INTERNALERR, "an answer of another kind");
        // A return value of 0 means a matching path is up; any other value prints NOKAY and exits
        // 1.
        std::printf("%s\n", rsp->GetRetVal() == 0 ? "OKAY" : "NOKAY");
        return rsp->GetRetVal() == 0 ? 0 : 1;
    }
}

// A client world with a path listener, until the process is stopped or the
// manager goes away (exit 3).
int Watch() {
    // Unlike the other commands, watch uses neither Connect nor -w: the client world holds its own
    // manager pipe, and a failed Initialize exits 7.
    MxrClntWorld world(nullptr, nullptr);
    if (world.Initialize() != 0) return Result("watch", Message::INTERNALERR);
    const PathWatchRcvrPtr watcher(new PathWatchRcvr());
    watcher->Register();
    for (;;) {
        // Run returns when the world's loop stops; a null poll adapter on the manager pipe
        // afterwards is taken as the manager having gone, any other return runs the world again.
        world.Run();
        if (world.GetMxrPipeHeadPtr()->GetPollAdptrPtr().GetPtr() == nullptr) {
            std::fprintf(stderr, "hvpo: watch: the manager went away\n");
            return 3;
        }
    }
}

// The exit status of an administrator call's result.
int PathResult(const std::string& what, int rc) {
    // The raw return value always goes to stdout first, so a script sees it even when the exit
    // status folds it into 7.
    std::printf("%s: %d\n", what.c_str(), rc);
    if (rc == 0) return 0;
    // 1 is the administrator's negative answer or its giving up on the agent; every other non-zero
    // value, e.g. -1, exits with INTERNALERR.
    if (rc == 1) {
        std::fprintf(stderr, "hvpo: %s: refused, or no answer from the agent in time\n", what.c_str());
        return 1;
    }
    std::fprintf(stderr, "hvpo: %s: the call failed (connection or answer)\n", what.c_str());
    return static_cast<int>(Message::INTERNALERR);
}

}  // namespace

int main(int argc, char** argv) {
    double waitSecs = 5;
    bool waitGiven = false;
    int i = 1;
    // Global options come before the command word; the first argument without a leading dash is
    // the command, and a -w with no value after it falls through to the unknown-option error.
    for (; i < argc && argv[i][0] == '-'; ++i) {
        const std::string opt = argv[i];
        if (opt == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (opt == "-w" && i + 1 < argc) {
            char* end = nullptr;
            // The whole argument must be a number: "2.5" gives 2.5 s, while "5s" stops strtod at
            // 's' and is rejected, as are negative values and anything over a day.
            waitSecs = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end != '\0' || waitSecs < 0 || waitSecs > 86400)
                return Usage("-w wants a number of seconds (0 to 86400), not \"" + std::string(argv[i]) + "\"");
            waitGiven = true;
            continue;
        }
        return Usage("unknown option \"" + opt + "\"");
    }
    if (i >= argc) return Usage("no command");
    const std::string cmd = argv[i++];
    Args a;
    for (; i < argc; ++i) {
        const std::string w = argv[i];
        // Each flag is recognized only for the commands that take it; anywhere else it becomes an
        // operand, so "receive -a" names a mailbox "-a", and a trailing -h with no value is an
        // operand too.
        if (w == "-a" && cmd == "send") {
            a.async = true;
        } else if (w == "-h" && (cmd == "send" || cmd == "receive" || cmd == "can-talk") && i + 1 < argc) {
            a.hostGiven = true;
            a.host = argv[++i];
        } else if ((cmd == "create-path" || cmd == "delete-path") && w.size() == 2 && w[0] == '-' &&
                   std::string("kimbp").find(w[1]) != std::string::npos) {
            // Any of -k, -i, -m, -b and -p takes the next argument as its value, even one
            // beginning with a dash; -k is accepted by both path commands, the rest only by
            // create-path, and the chain below sends -i, -m, -b and anything else (-p) to their
            // fields.
            if (i + 1 >= argc) return Usage(w + " wants a value");
            const char* v = argv[++i];
            if (w == "-k") {
                if (std::string(v) == "TLI")
                    a.kind = CommAgentEnt::TLI;
                else if (std::string(v) == "TTY")
                    a.kind = CommAgentEnt::TTY;
                else
                    return Usage("-k wants TLI or TTY, not \"" + std::string(v) + "\"");
            } else if (cmd != "create-path") {
                // Reached for -i, -m, -b or -p given to delete-path, whose call takes no
                // heartbeat, baud rate or priority.
                return Usage(w + " is for create-path only");
            } else if (!PathInt(v, w == "-b" ? 0 : 1, w == "-b" ? 1000000 : 3600,
                                w == "-i" ? &a.hbInterval : w == "-m" ? &a.hbMaxMiss : w == "-b" ? &a.baudRate
                                                                                           : &a.priority)) {
                // The value was not a whole number in its flag's range, e.g. "-i 0" or "-b
                // 2000000".
                return Usage(w + " wants a whole number in range, not \"" + std::string(v) + "\"");
            }
        } else if (w == "--") {
            // "--" makes every later argument an operand verbatim, so a mailbox or text may start
            // with a dash; the inner loop leaves i at argc, which ends the outer loop too.
            for (++i; i < argc; ++i) a.words.emplace_back(argv[i]);
        } else {
            a.words.push_back(w);
        }
    }
    const std::string thisHost = BaseAddr::GetCurrentHost().StrVal();
    const std::string host = a.hostGiven ? a.host : thisHost;

    // Check the command line completely before the manager is asked.
    struct Shape {
        const char* cmd;
        size_t minWords, maxWords;
    };
    // Operand counts per command after the flags were taken out; e.g. send needs exactly two (MBOX
    // and TEXT), host-up one or two.
    const Shape shapes[] = {{"create", 1, 1},      {"remove", 1, 1},      {"send", 2, 2},     {"receive", 1, 1},
                            {"empty", 1, 1},       {"can-talk", 0, 1},    {"alive", 1, 1},    {"list", 0, 0},
                            {"create-path", 4, 4}, {"delete-path", 4, 4}, {"host-up", 1, 2}, {"watch", 0, 0}};
    const Shape* shape = nullptr;
    for (const Shape& s : shapes)
        if (cmd == s.cmd) shape = &s;
    if (shape == nullptr) return Usage("unknown command \"" + cmd + "\"");
    // Every command but can-talk, list and watch needs at least one operand, so words[0] exists
    // wherever the code below reads it.
    if (a.words.size() < shape->minWords || a.words.size() > shape->maxWords)
        return Usage("wrong number of arguments for " + cmd);
    // These talk to the administrator, not the post office; for them every operand must be
    // non-empty, while the mailbox commands check only the mailbox name.
    const bool pathCmd = cmd == "create-path" || cmd == "delete-path" || cmd == "host-up" || cmd == "watch";
    if (pathCmd) {
        for (const std::string& w : a.words)
            if (w.empty()) return Usage("the arguments of " + cmd + " must not be empty");
    } else if (cmd != "can-talk" && cmd != "alive" && cmd != "list" && a.words[0].empty()) {
        return Usage("a mailbox name must not be empty");
    }
    // watch starts before the connection step, so neither the host check nor the refusal check
    // applies to it.
    if (cmd == "watch") return Watch();
    // alive's operand is a host name, which is why the mailbox-name check above skipped it.
    if ((cmd == "alive" && a.words[0].empty()) || (a.hostGiven && a.host.empty()))
        return Usage("a host name must not be empty");

    const SynchPipeHeadPtr connection = Connect(waitSecs);
    // The permission check runs only after connecting failed, to tell a refused user (exit 9) from
    // a manager that is not there (exit 8).
    if (!connection.Ok() && RefusesThisUser(GetMxrPipeName())) {
        std::fprintf(stderr,
                     "hvpo: the communication manager's socket %s refused this user (uid %u): only its "
                     "administrators may use it\n",
                     GetMxrPipeName(), static_cast<unsigned>(::getuid()));
        return kRefused;
    }
    if (!connection.Ok()) {
        std::fprintf(stderr, "hvpo: no communication manager answered on %s (HV_SYSTEM_DIR=%s) within %g s\n",
                     GetMxrPipeName(), std::getenv("HV_SYSTEM_DIR") ? std::getenv("HV_SYSTEM_DIR") : "(unset)",
                     waitSecs);
        return kNoManager;
    }
    // Connected: the request's answer is waited for no longer than -w says.
    const bool waitsForMessages = cmd == "receive" || pathCmd;
    if (waitGiven && waitSecs > 0 && !waitsForMessages) EndAfter(waitSecs, cmd);
    if (cmd == "list") return List(connection);
    // The alias defaults to the host name itself, e.g. "host-up alpha" asks for a path to alpha
    // whose remote alias is alpha.
    if (cmd == "host-up") return HostUp(connection, a.words[0], a.words.size() > 1 ? a.words[1] : a.words[0]);
    if (cmd == "create-path" || cmd == "delete-path") {
        // The administrator proxy shares the same connection; the operands are, in order, remote
        // host, local alias, remote alias and device.
        ProxyMxrAdmin admin(connection);
        const bStr remoteHost(a.words[0].c_str()), localAlias(a.words[1].c_str()), remoteAlias(a.words[2].c_str()),
            device(a.words[3].c_str());
        if (cmd == "create-path")
            return PathResult(cmd, admin.CreateCommPath(remoteHost, localAlias, remoteAlias, a.kind, device, a.priority,
                                                        a.hbInterval, a.hbMaxMiss, a.baudRate, BaseMsgPtr()));
        return PathResult(cmd, admin.DeleteCommPath(remoteHost, localAlias, remoteAlias, a.kind, device));
    }

    ProxyPostOffice po(connection);
    // alive, and can-talk without MBOX, have no mailbox operand, so mbox is built from an empty
    // string for them.
    const bStr mbox(a.words.empty() ? "" : a.words[0].c_str());
    if (cmd == "create") return Result("create " + a.words[0], po.CreateMailBox(mbox), "the mailbox exists");
    if (cmd == "remove") return Result("remove " + a.words[0], po.RemoveMailBox(mbox));
    if (cmd == "send") {
        MessagePtr letter(new Message(a.words[1].c_str()));
        letter->SetReplyToSys(bStr(thisHost.c_str()));
        const std::string what = "send to " + a.words[0] + " on " + host;
        // An asynchronous send is not confirmed, so no cause is suggested when it fails.
        if (a.async) return Result(what, po.SendToMboxAsynch(bStr(host.c_str()), mbox, letter));
        return Result(what, po.SendToMbox(bStr(host.c_str()), mbox, letter),
                      "no such mailbox, or the host cannot be reached");
    }
    if (cmd == "receive") {
        // With -h the receive is bound to that host and, per the usage text, gives up with
        // SYNCHRCVFAILED once the host cannot be reached; without it only the local mailbox is
        // read.
        const MessagePtr got = a.hostGiven ? po.RcvFromHostMbox(bStr(host.c_str()), mbox) : po.RcvFromMbox(mbox, 0);
        // The result travels in the received message itself; only OKAY prints its text, and a
        // failure goes through Result like the other calls.
        if (got->GetLastErr() == Message::OKAY) {
            std::printf("%s\n", got->GetDataStr().StrVal());
            return 0;
        }
        return Result("receive from " + a.words[0], got->GetLastErr(),
                      got->GetLastErr() == Message::SYNCHRCVFAILED && a.hostGiven ? "the host cannot be reached"
                                                                                  : nullptr);
    }
    // OKAY, exit 0, means empty; a non-empty mailbox and a missing one both come back as a
    // failure, which the added cause leaves undecided.
    if (cmd == "empty") return Result("empty " + a.words[0], po.IsMboxEmpty(mbox), "not empty, or no such mailbox");
    if (cmd == "can-talk")
        return Result("can-talk " + host + " " + (a.words.empty() ? "" : a.words[0]), po.CanTalk(bStr(host.c_str()), mbox));
    // alive
    return Result("alive " + a.words[0], po.IsHostAlive(bStr(a.words[0].c_str())), "cannot be reached");
}
