#!/usr/bin/env bash
# Sanitizer runs of the test suite:
#  1. AddressSanitizer + UndefinedBehaviorSanitizer (leaks on) over every test, in build-asan;
#  2. ThreadSanitizer over the tests that run threads (reader, cache, model), in build-tsan.
# Programs the tests start get the same options. Suppressions, with their reasons, are in
# scripts/sanitizers/.
#   bash scripts/sanitize.sh [asan|tsan]   (both by default)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
WHAT=${1:-all}
JOBS=${DRAMWELL_JOBS:-2}

if [ "$WHAT" = all ] || [ "$WHAT" = asan ]; then
  # A build type of its own (no -O2 added): -O1 and line tables build quicker, and reports
  # still name files and lines.
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Sanitize -DDRAMWELL_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="-O1 -g1 -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DDRAMWELL_DESKTOP_MODULE=OFF >/dev/null
  cmake --build build-asan
  # The desktop modes are linked into the program here: GCC 12's leak checker crashes reading
  # the thread-local storage of a module loaded at run time.
  # The program has fatal-signal handlers of its own (the crash reporter): let them run.
  # Allocation stacks are kept short so that a library suppression matches only memory that
  # library allocated itself, never ours allocated further up a call from its event loop.
  export ASAN_OPTIONS="detect_leaks=1:malloc_context_size=4:detect_stack_use_after_return=0:allow_user_segv_handler=1:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0"
  export LSAN_OPTIONS="suppressions=$ROOT/scripts/sanitizers/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  # The package test packages the build: an instrumented program is no package to ship. The
  # real desktops' shells take longer to start than their tests are allowed under the
  # sanitizers' load; the same program runs under them in the stand-in sessions.
  ctest --test-dir build-asan --output-on-failure -j"$JOBS" -E '^Package\.' -LE realdesktop
  unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS
fi

if [ "$WHAT" = all ] || [ "$WHAT" = tsan ]; then
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Sanitize -DDRAMWELL_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="-O1 -g1 -fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
  cmake --build build-tsan --target core_tests app_tests gen_corpus
  export TSAN_OPTIONS="suppressions=$ROOT/scripts/sanitizers/tsan.supp:halt_on_error=1:second_deadlock_stack=1"
  # The reader, the cache, the reports' reading and the model: the code that runs work on other
# threads.
  ./build-tsan/tests/core_tests --gtest_filter='UsageReaderFiles.*:LogScanner.*:CacheFixture.*:CacheOnGeneratedCorpus.*:ReportLogs.*'
  DRAMWELL_PORTABLE_SEARCH=1 ./build-tsan/tests/core_tests --gtest_filter='CacheFixture.*'
  tests/e2e/session.sh "$ROOT/build-tsan/app_tests" --gtest_filter='ModelFixture.*'
fi
