// Runs of calls on one post office: every call finds exactly the mailbox it
// names, whatever was found, created or removed just before; and a receive
// asks after a requester's host only when that host is another one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PostOfficeWorld.h"

using namespace mxrtest;

namespace {

// One call and its result: "create a", "remove a", "send a", "empty a",
// "cantalk a"; a name "nul:a" is "a", a NUL and "x" (four bytes), "many"
// creates "n0".."n199" (the index grows and rehashes).
struct Step {
    std::string call;
    int result;
};

struct LookupCase {
    const char* title;
    std::vector<Step> steps;
    const char* after;  // mailboxes at the end, in PostOfficeWorld's notation
};

bStr NameArg(const std::string& token) {
    if (token.rfind("nul:", 0) == 0) {
        const std::string bytes = token.substr(4) + std::string(1, '\0') + "x";
        return bStr::FromBytes(bytes.data(), static_cast<int>(bytes.size()));
    }
    return PostOfficeWorld::Name(token);
}

int Call(PostOfficeWorld& w, const std::string& call) {
    const std::vector<std::string> parts = Split(call, ' ');
    const std::string& op = parts.at(0);
    if (op == "many") {
        for (int i = 0; i < 200; ++i)
            if (w.po.CreateMailBox(bStr(("n" + std::to_string(i)).c_str())) != 0) return 1;
        return 0;
    }
    const bStr name = NameArg(parts.at(1));
    if (op == "create") return w.po.CreateMailBox(name);
    if (op == "remove") return w.po.RemoveMailBox(name);
    if (op == "send") return w.po.SendToMbox(name, PostOfficeWorld::Letter("m"));
    if (op == "empty") return w.po.IsMboxEmpty(name);
    if (op == "cantalk") return w.po.CanTalk(name);
    ADD_FAILURE() << "unknown call " << call;
    return -99;
}

const std::vector<LookupCase>& LookupCases() {
    static const std::vector<LookupCase> cases = {
        {"a removed mailbox is not found again, and a new one of its name is empty",
         {{"create a", 0}, {"send a", 0}, {"empty a", 1}, {"remove a", 0}, {"empty a", -1}, {"send a", 1},
          {"cantalk a", 1}, {"create a", 0}, {"empty a", 0}},
         "a:|"},
        {"names that differ in one character or in length are other mailboxes",
         {{"create box", 0}, {"create box2", 0}, {"send box2", 0}, {"empty box", 0}, {"empty box2", 1},
          {"empty bo", -1}, {"empty box", 0}, {"empty Box", -1}},
         "box:| box2:m|"},
        {"a name with a NUL is not the name that ends there",
         {{"create a", 0}, {"empty a", 0}, {"empty nul:a", -1}, {"create nul:a", 0}, {"send nul:a", 0},
          {"empty a", 0}, {"empty nul:a", 1}},
         "a:| a:m|"},
        {"the null name and the empty name are one mailbox",
         {{"create ''", 0}, {"empty <null>", 0}, {"send ''", 0}, {"empty <null>", 1}, {"create <null>", 1}},
         ":m|"},
        {"removing another mailbox leaves the one just found",
         {{"create a", 0}, {"create b", 0}, {"empty a", 0}, {"remove b", 0}, {"send a", 0}, {"empty a", 1},
          {"empty b", -1}},
         "a:m|"},
        {"a mailbox found before the index grew is found after it",
         {{"create a", 0}, {"send a", 0}, {"empty a", 1}, {"many", 0}, {"empty a", 1}, {"remove a", 0},
          {"empty a", -1}, {"empty n199", 0}},
         nullptr},
    };
    return cases;
}

TEST(PostOfficeLookup, RunsOfCallsFindExactlyTheNamedMailbox) {
    for (const LookupCase& c : LookupCases()) {
        SCOPED_TRACE(c.title);
        PostOfficeWorld w;
        for (const Step& s : c.steps) EXPECT_EQ(Call(w, s.call), s.result) << s.call;
        if (c.after != nullptr) {
            EXPECT_EQ(w.State(), c.after);
        }
    }
}

// Answers as FakeLiveness does and counts the questions per host.
class CountingLiveness : public HostLiveness {
public:
    int IsHostAlive(const bStr& host) override {
        asked.push_back(host.StrVal());
        return fake.IsHostAlive(host);
    }
    FakeLiveness fake;
    std::vector<std::string> asked;
};

struct ReachCase : RequestRow {
    std::vector<std::string> asked;  // the hosts asked after, in order
};

TEST(PostOfficeLookup, OnlyARemoteRequestersHostIsAskedAfter) {
    static const std::vector<ReachCase> cases = {
        {"a receive of this host's client waits, nobody asked", "box:|", "c1", "rcv box", {}, "box:|r:c1", {}},
        {"a receive of this host's client takes a message, nobody asked",
         "box:m1|", "c1", "rcv box", {"c1 Rcv 0 m1 box"}, "box:|", {}},
        {"a send hands the message to this host's waiting client, nobody asked",
         "box:|r:c1", "c2", "send box m1", {"c1 Rcv 0 m1 x", "c2 Send 0"}, "box:|", {}},
        {"a receive of a client on a live host waits, its host asked",
         "box:|", "cR", "rcv box", {}, "box:|r:cR", {"NODEB"}},
        {"a receive of a client on a host without a path is dropped, its host asked",
         "box:|", "cD", "rcv box", {}, "box:|", {"NODED"}},
        {"a host-bound receive of this host's client asks only after the named host",
         "box:|", "c1", "hrcv NODEB box", {}, "box:|h:c1@NODEB", {"NODEB"}},
    };
    for (const ReachCase& c : cases) {
        SCOPED_TRACE(c.title);
        PostOfficeWorld w;
        CountingLiveness liveness;
        w.po.SetHostLiveness(&liveness);
        PlayRow(w, c);
        EXPECT_EQ(liveness.asked, c.asked);
        w.po.SetHostLiveness(nullptr);
    }
}

}  // namespace
