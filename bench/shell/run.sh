#!/usr/bin/env bash
# Runs the shell benchmarks on the offscreen platform: start-up to an idle main window (median of
# 9 starts, in-process and whole-process), then the largest gaps between message pumps while a
# Generate Transport run encodes and multiplexes.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
cmake --build "$build" --target shell_startup_bench shell_responsiveness_bench -j6 >/dev/null
export QT_QPA_PLATFORM=offscreen
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
inproc=()
whole=()
for i in 1 2 3 4 5 6 7 8 9; do
  start=$(date +%s%N)
  us=$(PLEXWRIGHT_ROOT="$root" "$build/bench/shell/shell_startup_bench" --no-splash 2>/dev/null | awk '{print $2}')
  end=$(date +%s%N)
  inproc+=("$us")
  whole+=($(( (end - start) / 1000 )))
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "startup to idle main window: median $(( $(median "${inproc[@]}") / 1000 )) ms in process, $(( $(median "${whole[@]}") / 1000 )) ms whole process (exec to exit)"
"$build/bench/shell/shell_responsiveness_bench" 2>/dev/null
