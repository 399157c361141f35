#!/usr/bin/env bash
# Runs one fuzz target with libFuzzer:  scripts/fuzz.sh snapshot_fuzz [SECONDS]
# Builds with clang into $FUZZ_DIR (default build-fuzz); new inputs go to $FUZZ_DIR/corpus/NAME,
# seeds come from fuzz/corpus/NAME. Crashes are left as $FUZZ_DIR/crash-* files (replay:
# build/fuzz/NAME FILE).
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:?usage: scripts/fuzz.sh NAME [SECONDS]}
seconds=${2:-60}
scripts/setup.sh
dir=${FUZZ_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DORVESTA_FUZZ=ON -DORVESTA_SANITIZE=ON \
  -DORVESTA_WITH_QT=OFF -DORVESTA_BUILD_TESTS=OFF -DORVESTA_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" --target "$name"
mkdir -p "$dir/corpus/$name"
seeds=()
[ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
cd "$dir"
exec "fuzz/$name" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
  "corpus/$name" "${seeds[@]/#/$OLDPWD/}"
