#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ and
# runs every test under them. Any sanitizer report fails the run. Expects the packages of
# scripts/setup.sh (scripts/test.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
# A compiler cache, where one is installed, makes rebuilds of other checkouts cheap.
if command -v ccache >/dev/null; then QUILLORY_CCACHE=-DCMAKE_CXX_COMPILER_LAUNCHER=ccache; fi

flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
source scripts/sanitizers/env.sh
export QT_QPA_PLATFORM=offscreen

# Line tables only (-g1): a report still names each frame's file and line, and the build takes
# less than half the disk that full debug information does.
cmake -S . -B build-asan -G Ninja ${QUILLORY_CCACHE:-} -DQUILLORY_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build-asan
ctest --test-dir build-asan --output-on-failure -j"${CTEST_PARALLEL_LEVEL:-$(nproc)}"
