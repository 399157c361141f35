#!/usr/bin/env bash
# Builds the programs and starts Orvesta (or Permutel with `scripts/run.sh permutel [file.pmt]`).
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja
cmake --build "$build"
# The program runs in the caller's folder, so that file names among its arguments keep their meaning.
build=$(cd "$build" && pwd)
cd "$caller"
program=${1:-orvesta}
[ $# -gt 0 ] && shift
case "$program" in
  permutel) exec "$build/permutel/Permutel" "$@" ;;
  orvesta)
    if [ -x "$build/app/Orvesta" ]; then exec "$build/app/Orvesta" "$@"; fi
    echo "Orvesta itself is not built yet: the site model, conversion and transfer libraries are."
    echo "Permutel is ready: scripts/run.sh permutel [keys.pmt]"
    ;;
  *) echo "usage: scripts/run.sh [orvesta|permutel] [arguments]" >&2; exit 2 ;;
esac
