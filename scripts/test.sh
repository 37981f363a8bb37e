#!/usr/bin/env bash
# Installs the build dependencies, builds Ombrix and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=${OMBRIX_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" | tee "$build/ctest.log"
# A skipped test is a fault of the test or of the set-up, never a pass.
if grep -q "(Skipped)" "$build/ctest.log"; then
    echo "error: tests were skipped (see above)" >&2
    exit 1
fi
