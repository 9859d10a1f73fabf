/*
 * Runs a script under the root directory as a child with captured output and waits for it through
 * the pump. Every failure (bad quoting, a failed start, a timeout) returns -1 and is written to
 * stderr. timedOut_ tells a timeout apart from the other failures. Otherwise the child's end gives
 * the result code.
 */
#include "ProcessScriptRunner.h"

#include "ScriptWords.h"

#include <cstdio>

namespace panelaid {

ProcessScriptRunner::ProcessScriptRunner(std::function<std::string()> root, WaitPump& pump)
    : root_(std::move(root)), pump_(pump), lines_([this] {
          std::fprintf(stderr, "script runner: output of %s beyond %zu bytes dropped\n", running_.c_str(),
                       OutputLines::kKeptBytes);
      }) {}

int ProcessScriptRunner::Execute(const std::string& script, const std::string& args, const Environment& extraEnv) {
    return Run(script, args, extraEnv, 0);
}

int ProcessScriptRunner::ExecuteWithin(unsigned limitMs, const std::string& script, const std::string& args) {
    return Run(script, args, {}, limitMs);
}

int ProcessScriptRunner::Run(const std::string& script, const std::string& args, const Environment& extraEnv,
                             unsigned limitMs) {
    // State from the previous run is cleared, so the output and timedOut_ describe only this run.
    lines_.Clear();
    timedOut_ = false;
    SpawnSpec spec;
    // The script name is appended to the root with no separator, so one of the two has to supply
    // it.
    spec.argv.push_back(root_() + script);
    std::vector<std::string> words;
    // An unclosed quote returns -1 before anything starts.
    if (!SplitScriptWords(args, &words)) {
        std::fprintf(stderr, "script runner: %s not run: unclosed quote in its arguments\n", script.c_str());
        return -1;
    }
    spec.argv.insert(spec.argv.end(), words.begin(), words.end());
    spec.extraEnv = extraEnv;
    spec.captureOutput = true;
    spec.timeLimitMs = limitMs;
    running_ = spec.argv[0];
    SpawnedChild child;
    const int rc = child.Start(spec, &lines_);
    if (rc != 0) {
        std::fprintf(stderr, "script runner: %s cannot run (errno %d)\n", running_.c_str(), rc);
        return -1;
    }
    pump_.WaitUntilDone(child);
    if (child.TimedOut()) {
        timedOut_ = true;
        std::fprintf(stderr, "script runner: %s killed: still running after %u ms\n", running_.c_str(), limitMs);
        return -1;
    }
    return child.End().ShellCode();
}

void ProcessScriptRunner::ProgressText(const char* text, StatusDisplay* bar) {
    if (bar != nullptr) bar->ShowText(text != nullptr ? text : "");
}

}  // namespace panelaid
