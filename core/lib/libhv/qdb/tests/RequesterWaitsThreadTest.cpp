// The worker's question before it runs another system's request: "$" from
// a sender that still waits; a reply mailbox that is gone, one that nobody
// answers from within the bound, or an answer for another system is no.
#include "ChildReport.h"
#include "OneSystemFixture.h"
#include "ProxyPostOffice.h"
#include "RequesterWaits.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

class RequesterWaitsThreads : public qdbfixture::OneSystemTest {};

// Asks mailbox on NODE1; with answerAs set, a thread of this process plays
// the sender that waits there and answers as the system named. "yes", or
// "no: <why>".
std::string Ask(const char* mailbox, const char* answerAs) {
    ProxyPostOffice po;
    if (answerAs != nullptr || std::string(mailbox) == "silentbox") po.CreateMailBox(mailbox);
    std::thread sender;
    if (answerAs != nullptr) {
        sender = std::thread([mailbox, answerAs] {
            ProxyPostOffice own;
            MessagePtr ask = own.RcvFromMbox(mailbox, 1);
            if (ask.Ok() && ask->GetLastErr() == Message::OKAY && cfgstore::IsStillWaitingAsk(ask->GetDataStr()))
                cfgstore::AnswerStillWaiting(ask, answerAs, mailbox);
        });
    }
    std::string why;
    const bool waits = cfgstore::RequesterStillWaits("NODE1", mailbox, &why);
    if (sender.joinable()) sender.join();
    return waits ? "yes" : "no: " + why;
}

TEST_F(RequesterWaitsThreads, OnlyASenderThatStillWaitsSaysYes) {
    const cfgtest::ChildResult r = cfgtest::RunChild([] {
        ::setenv("HV_TEST_TIME_SCALE", "0.1", 1);  // the 10 s bound as 1 s
        qdbfixture::StartClient();
        cfgtest::Note(Ask("waitbox", "NODE1") + "\n" + Ask("gonebox", nullptr) + "\n" + Ask("silentbox", nullptr) + "\n" +
                      Ask("otherbox", "NODE9") + "\n" + Ask("bad box", nullptr));
        return 0;
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.note,
              "yes\n"
              "no: its sender on machine \"NODE1\" no longer waits (mailbox gonebox is gone)\n"
              "no: its sender on machine \"NODE1\" did not say within 1000 ms that it still waits\n"
              "no: its sender on machine \"NODE1\" did not say within 1000 ms that it still waits\n"
              "no: the request names no valid reply mailbox");
}

}  // namespace
