// A request that starts an action here (another system's remote remove or
// transfer) runs only while its sender still waits for the answer. The
// sender gives up when its wait runs out (this system's daemon stopped or
// busy past REMOTETIMEOUT), and a request given up must never run late: so
// before it acts, the worker asks the sender's private reply mailbox whether
// it still waits. The sender answers only while its wait runs, and starts
// the wait again as it answers, so a "yes" means the result will be taken.
// A mailbox that is gone, or no answer in time, means it gave up. Both sides
// decide on their own clocks only: nothing compares the two systems' times.
#pragma once

#include "Message.h"

#include <string>

namespace cfgstore {

// The question's data, one byte: '?'. The answer is "$" (the request's
// sender still waits); nothing else is one.
inline constexpr char kStillWaitingAsk = '?';
bool IsStillWaitingAsk(const bStr& data);

// How long the worker waits for the sender's answer, in ms (shortened in a
// test build by its time scale): a sender that waits answers at once.
inline constexpr unsigned kRequesterAnswerMs = 10000;

// true when the request's sender (its reply-to system and mailbox) says it
// still waits; else false, with why it did not.
bool RequesterStillWaits(const char* system, const char* mailbox, std::string* why);

// The sender's side: answers "$" to ask (a question of system, where the
// request went) from the reply mailbox it came to. The caller has renewed
// its wait first. A question from any other system is not answered.
void AnswerStillWaiting(const MessagePtr& ask, const char* system, const char* mailbox);

}  // namespace cfgstore
