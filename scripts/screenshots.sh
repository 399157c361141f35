#!/usr/bin/env bash
# Renders the Orvesta windows, offscreen, to PNG files in OUTDIR (English and French):
#   scripts/screenshots.sh OUTDIR
# The program is installed into a throw-away root, installed there with its example entry
# (Orvesta --install), and pictured with that entry open. Nothing of the caller's settings or
# entries is touched. BUILD_DIR chooses the build folder (default build).
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 OUTDIR" >&2; exit 2; }
mkdir -p "$1"
out=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target Orvesta orvesta_screenshots
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data QT_QPA_PLATFORM=offscreen
export LANG=C.UTF-8 TZ=UTC
root=$work/Orvesta
cmake --install "$build" --prefix "$root" --component orvesta >/dev/null
"$root/0 0systeme/Orvesta" --install || echo "note: the installation did not finish; the example is made here" >&2
"$build/ui/orvesta_screenshots" "$out" "$root"
