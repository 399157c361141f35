#!/usr/bin/env bash
# Builds Orvesta, installs it into its application root and starts it:
#   scripts/run.sh [orvesta] [arguments]     Orvesta, in $ORVESTA_ROOT (default ~/Orvesta)
#   scripts/run.sh permutel [file.pmt]       Permutel, from the build folder
# Arguments go to the program unchanged.
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${BUILD_DIR:-build}
program=orvesta
case "${1:-}" in
  orvesta | permutel) program=$1; shift ;;
esac
cmake -S . -B "$build" -G Ninja >/dev/null
# The program runs in the caller's folder, so that file names among its arguments keep their meaning.
build=$(cd "$build" && pwd)
case "$program" in
  permutel)
    cmake --build "$build" --target Permutel
    cd "$caller"
    exec "$build/permutel/Permutel" "$@"
    ;;
  orvesta)
    cmake --build "$build" --target Orvesta
    # The program lives in <root>/0 0systeme, with the files shipped with it; entries stay.
    root=${ORVESTA_ROOT:-$HOME/Orvesta}
    cmake --install "$build" --prefix "$root" --component orvesta >/dev/null
    cd "$caller"
    exec "$root/0 0systeme/Orvesta" "$@"
    ;;
esac
