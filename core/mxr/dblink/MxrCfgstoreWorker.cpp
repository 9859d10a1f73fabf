#include "MxrCfgstoreWorker.h"

#include "QdbLock.h"

std::shared_ptr<MxrCfgstoreWorker::State> MxrCfgstoreWorker::NewState(Job tick, std::chrono::milliseconds period) {
    auto state = std::make_shared<State>();
    if (tick && period.count() > 0) {
        state->tick = std::move(tick);
        state->period = period;
    }
    return state;
}

MxrCfgstoreWorker::MxrCfgstoreWorker(Job tick, std::chrono::milliseconds period)
    : state_(NewState(std::move(tick), period)), thread_(&MxrCfgstoreWorker::Loop, state_) {}

MxrCfgstoreWorker::~MxrCfgstoreWorker() {
    Stop();
    // Never left running: it may hold the database lock.
    if (thread_.joinable()) thread_.join();
}

void MxrCfgstoreWorker::Post(Job job) {
    {
        std::lock_guard<std::mutex> lock(state_->mu);
        if (state_->stop) return;
        state_->jobs.push_back(std::move(job));
    }
    state_->wake.notify_one();
}

void MxrCfgstoreWorker::Stop() {
    {
        std::lock_guard<std::mutex> lock(state_->mu);
        state_->stop = true;
    }
    state_->wake.notify_one();
}

bool MxrCfgstoreWorker::Ended() const { return state_->ended.load(); }

long MxrCfgstoreWorker::JobsDone() const { return state_->done.load(); }

void MxrCfgstoreWorker::Loop(std::shared_ptr<State> state) {
    // The manager's stop turns its loop until this thread ends: a wait for
    // a lock that another process holds must not keep it.
    cfgstore::EndLockWaitsOnStop();
    auto nextTick = std::chrono::steady_clock::now() + state->period;
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(state->mu);
            const auto ready = [&] { return state->stop || !state->jobs.empty(); };
            bool tickDue = false;
            if (!state->tick) {
                state->wake.wait(lock, ready);
            } else {
                // Due between two jobs too: a queue that never empties must
                // not hold the tick back.
                tickDue = !state->wake.wait_until(lock, nextTick, ready) ||
                          (!state->stop && std::chrono::steady_clock::now() >= nextTick);
            }
            if (tickDue) {
                lock.unlock();
                state->tick();
                nextTick = std::chrono::steady_clock::now() + state->period;
                continue;
            }
            // A stop still runs what was queued before it: a path's loss
            // that is dropped would never be recorded.
            if (state->jobs.empty()) break;
            job = std::move(state->jobs.front());
            state->jobs.pop_front();
        }
        job();
        job = nullptr;  // what it captured goes on this thread
        state->done.fetch_add(1);
    }
    state->ended.store(true);
}
