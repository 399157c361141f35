#!/usr/bin/env bash
# Builds Release into build-bench (or BUILD_DIR) and runs every benchmark program (bench/*_bench.cpp).
#   scripts/bench.sh            all of them
#   scripts/bench.sh site       only those whose name contains "site"
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVESTA_WITH_QT=ON \
  -DORVESTA_BUILD_TESTS=OFF -DORVESTA_BUILD_BENCH=ON >/dev/null
for src in bench/*_bench.cpp; do
  name=$(basename "$src" .cpp)
  [[ -n "${1:-}" && "$name" != *"$1"* ]] && continue
  cmake --build "$build" --target "$name"
  echo "== $name"
  "$build/bench/$name"
done
