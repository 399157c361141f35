#!/usr/bin/env bash
# Builds everything and runs the tests. Extra arguments go to ctest.
#   BUILD_DIR (default build), ORVESTA_SANITIZE=ON for an address/undefined build, =thread for
#   the thread sanitizer.
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DORVESTA_SANITIZE="${ORVESTA_SANITIZE:-OFF}"
cmake --build "$build"
export QT_QPA_PLATFORM=offscreen
# ctest runs in the caller's folder: file names among its arguments (--output-log) keep their meaning.
build=$(cd "$build" && pwd)
cd "$caller"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "$@"
