#!/usr/bin/env bash
# Installs what the program needs, builds only the program (optimised, without the tests) into
# build-release/, and starts Quillory from its ready program folder build-release/Quillory/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# A compiler cache, where one is installed, makes rebuilds of other checkouts cheap.
if command -v ccache >/dev/null; then QUILLORY_CCACHE=-DCMAKE_CXX_COMPILER_LAUNCHER=ccache; fi
cmake -S . -B build-release -G Ninja ${QUILLORY_CCACHE:-} -DCMAKE_BUILD_TYPE=Release -DQUILLORY_TESTS=OFF >/dev/null
cmake --build build-release
exec build-release/Quillory/quillory
