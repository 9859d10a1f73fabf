// A program started through the platform's ProgramSpawn and waited for
// through a WaitPump by the platform's BoundedChild, its standard output
// optionally collected as lines. Standard input is /dev/null; standard
// error is the caller's when that is open, else /dev/null (or always
// /dev/null with quiet). The child gets the caller's environment with the
// extra variables set over it. A child given a time limit runs in a process
// group of its own, and that group is killed when the limit passes before
// the child has ended.
#pragma once

#include "OutputLines.h"
#include "WaitPump.h"
#include "platform/BoundedChild.h"

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace panelaid {

using Environment = std::vector<std::pair<std::string, std::string>>;

struct SpawnSpec {
    std::vector<std::string> argv;  // argv[0] is the program's path
    Environment extraEnv;
    bool captureOutput = false;     // else standard output is /dev/null
    bool quiet = false;             // standard error /dev/null as well
    unsigned timeLimitMs = 0;       // 0: no limit
};

class SpawnedChild : public WaitSubject {
public:
    SpawnedChild() = default;
    ~SpawnedChild() override;
    SpawnedChild(const SpawnedChild&) = delete;
    SpawnedChild& operator=(const SpawnedChild&) = delete;

    // 0, or the errno of the start (the exec's failure included). output
    // (when captured) receives the lines.
    int Start(const SpawnSpec& spec, OutputLines* output);

    std::vector<int> WatchedFds() const override;
    void OnReadable(int fd) override;
    bool Done() const override;

    // After Done: how it ended.
    const portlib::platform::ChildEnd& End() const { return child_.End(); }
    // True when the time limit passed and the child's group was killed.
    bool TimedOut() const { return End().how == portlib::platform::ChildEnd::kKilledPastBound; }

private:
    void Drain(bool toEnd);

    portlib::platform::BoundedChild child_;
    int outFd_ = -1;
    OutputLines* output_ = nullptr;
};

}  // namespace panelaid
