#!/usr/bin/env bash
# Runs every test suite: the whole suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the suites labelled "tsan" (code that
# shares state between threads) under ThreadSanitizer. Tests labelled "slow"
# (real waits of minutes, already shown at a test time scale elsewhere) are
# left out; run them with: ctest --test-dir build/asan -L slow.
# A failing phase does not keep the later ones from running; the command
# fails at the end if any did.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
# The two-system tests (label "pair") wait on heartbeats and time-outs far
# more than they compute (under half a processor each): they run after the
# others, four at once even on a machine of fewer processors.
pair_jobs=$((jobs > 4 ? jobs : 4))
# Not more than six at once: each is two systems of real daemons.
pair_jobs=$((pair_jobs > 6 ? 6 : pair_jobs))
# In CI (CI=true) a compiler warning fails the build.
werror=OFF
[ "${CI:-}" != true ] || werror=ON
failed=0

bash scripts/build.sh build/asan -DCMAKE_BUILD_TYPE=Debug -DHV_SANITIZE=address -DHV_WERROR=$werror
# The consoles' tests run offscreen; LeakSanitizer is told of Qt's and
# fontconfig's process-long caches.
asan_ctest() {
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp" QT_QPA_PLATFORM=offscreen \
    ctest --test-dir build/asan --output-on-failure --timeout 300 "$@"
}
asan_ctest -j "$jobs" -LE 'slow|pair' || failed=1
asan_ctest -j "$pair_jobs" -L pair -LE slow || failed=1

bash scripts/build.sh build/tsan -DCMAKE_BUILD_TYPE=Debug -DHV_SANITIZE=thread -DHV_BUILD_BENCH=OFF -DHV_WERROR=$werror
TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/scripts/tsan.supp" QT_QPA_PLATFORM=offscreen \
  ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L tsan --timeout 300 --no-tests=ignore || failed=1
exit $failed
