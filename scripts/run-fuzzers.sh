#!/usr/bin/env bash
# Builds the fuzz tree with clang and the sanitizers, runs every libFuzzer target for a given time
# and prints one line per target: executions, coverage (cov/ft from libFuzzer's last status line),
# corpus size and the crash, timeout and out-of-memory inputs it saved, then each distinct finding.
#
#   scripts/run-fuzzers.sh [-t SECONDS] [-j PARALLEL] [-b BUILD_DIR] [--no-build] [TARGET ...]
#
#   -t SECONDS   time per target (default 300)
#   -j PARALLEL  targets run at the same time (default 6); each runs one worker process
#   -b DIR       build tree (default build-fuzz)
#   --no-build   use the targets already built
#   --report DIR summarise an earlier run (BUILD_DIR/fuzz-runs/<date-time>) again, running nothing
#   TARGET       run only these (names as built, e.g. mux_config_fuzz fuzz_mp2dur)
#
# Each target runs in libFuzzer's fork mode, which goes on after a finding, so one known fault does
# not end the run; -timeout=10 and -rss_limit_mb=2048 make hangs and memory blow-ups findings too.
# The working corpus of a target is kept in BUILD_DIR/fuzz-corpus/<target> and grows from run to run;
# its committed seeds are fuzz/<folder>/[<name>/]corpus. Saved inputs and logs go to
# BUILD_DIR/fuzz-runs/<date-time>/<target>/. Exit status: 0 no findings, 1 findings, 2 set-up failed.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=300
parallel=6
build=build-fuzz
do_build=1
report=""
only=()
while [ $# -gt 0 ]; do
  case "$1" in
    -t) seconds=$2; shift 2 ;;
    -j) parallel=$2; shift 2 ;;
    -b) build=$2; shift 2 ;;
    --no-build) do_build=0; shift ;;
    --report) report=$2; do_build=0; shift 2 ;;
    -h|--help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "run-fuzzers: unknown option $1" >&2; exit 2 ;;
    *) only+=("$1"); shift ;;
  esac
done
case "$seconds$parallel" in *[!0-9]*) echo "run-fuzzers: -t and -j take whole numbers" >&2; exit 2 ;; esac
[ "$parallel" -ge 1 ] || parallel=1

# Options every target runs with.
fuzz_options=(-timeout=10 -rss_limit_mb=2048
  -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -print_final_stats=1)

if [ "$do_build" = 1 ]; then
  if ! command -v clang++ >/dev/null; then
    echo "run-fuzzers: clang++ is missing (scripts/install-deps.sh --all)" >&2
    exit 2
  fi
  echo "== building $build"
  if ! CC=clang CXX=clang++ cmake -S . -B "$build" -DPLEXWRIGHT_FUZZ=ON -DPLEXWRIGHT_SANITIZE=ON \
      -DPLEXWRIGHT_TESTS=OFF -DPLEXWRIGHT_BENCH=OFF >"$build.configure.log" 2>&1; then
    tail -20 "$build.configure.log"; echo "run-fuzzers: configure failed ($build.configure.log)" >&2; exit 2
  fi
  rm -f "$build.configure.log"
  if ! cmake --build "$build" -j6 >"$build.build.log" 2>&1; then
    grep -E 'error|Error' "$build.build.log" | head -20
    echo "run-fuzzers: build failed ($build.build.log)" >&2; exit 2
  fi
  rm -f "$build.build.log"
fi

# The targets: executables under BUILD_DIR/fuzz/<folder>/.
declare -A folder_of
targets=()
while IFS= read -r exe; do
  name=$(basename "$exe")
  folder_of[$name]=$(basename "$(dirname "$exe")")
  targets+=("$name")
done < <(find "$build/fuzz" -mindepth 2 -maxdepth 2 -type f -perm -u+x 2>/dev/null | grep -i fuzz | sort)
if [ ${#only[@]} -gt 0 ]; then
  for t in "${only[@]}"; do
    [ -n "${folder_of[$t]:-}" ] || { echo "run-fuzzers: no target $t in $build/fuzz" >&2; exit 2; }
  done
  targets=("${only[@]}")
fi
[ ${#targets[@]} -gt 0 ] || { echo "run-fuzzers: no fuzz targets in $build/fuzz" >&2; exit 2; }

if [ -n "$report" ]; then
  run_dir=$(cd "$report" && pwd) || exit 2
  targets=()
  for d in "$run_dir"/*/; do
    t=$(basename "$d")
    [ -n "${folder_of[$t]:-}" ] || continue
    if [ ${#only[@]} -gt 0 ] && [[ " ${only[*]} " != *" $t "* ]]; then continue; fi
    targets+=("$t")
  done
else
  run_dir="$build/fuzz-runs/$(date -u +%Y%m%d-%H%M%S)"
  mkdir -p "$run_dir"
  run_dir=$(cd "$run_dir" && pwd)
fi

seeds_of() { # target: its committed seed folder, if any
  local folder=${folder_of[$1]} stem=$1
  stem=${stem#fuzz_}; stem=${stem%_fuzz}
  for d in "fuzz/$folder/$stem/corpus" "fuzz/$folder/corpus"; do
    [ -d "$d" ] && { echo "$root/$d"; return; }
  done
}

run_target() { # target
  local t=$1 out="$run_dir/$1" corpus="$root/$build/fuzz-corpus/$1" seeds
  mkdir -p "$out" "$corpus"
  seeds=$(seeds_of "$t")
  # libFuzzer's parent leaves early when it cannot merge a job (a full disk, for one); it is started
  # again for the time left, each segment with its own log.
  local started left segment=0
  started=$(date +%s)
  left=$seconds
  while [ "$left" -gt 2 ] && [ "$segment" -lt 10 ]; do
    # Temporary input files of the file-based targets stay in the run's folder.
    (cd "$out" && TMPDIR="$out" "$root/$build/fuzz/${folder_of[$t]}/$t" "${fuzz_options[@]}" \
        -max_total_time="$left" -artifact_prefix="$out/" "$corpus" ${seeds:+"$seeds"} >"$out/log.$segment" 2>&1)
    segment=$((segment + 1))
    left=$((seconds - ($(date +%s) - started)))
  done
  rm -rf "$out"/plexwright-fuzz-* "$out"/libFuzzerTemp.*
}

if [ -z "$report" ]; then
  echo "== running ${#targets[@]} targets for ${seconds}s each, $parallel at a time; logs in $run_dir"
  running=0
  for t in "${targets[@]}"; do
    if [ "$running" -ge "$parallel" ]; then
      wait -n
      running=$((running - 1))
    fi
    echo "   start $t"
    run_target "$t" &
    running=$((running + 1))
  done
  wait
fi

# What made a saved input fail: the checker's or sanitizer's message and the first frame in our code.
signature() { # target input
  local t=$1 input=$2 log
  # Leak checking is off here: its stop-the-world tracer can hang a process that ran out of memory.
  log=$(cd "$run_dir/$t" && TMPDIR="$run_dir/$t" ASAN_OPTIONS=detect_leaks=0 timeout -s KILL 60 \
    "$root/$build/fuzz/${folder_of[$t]}/$t" -runs=1 -timeout=10 -rss_limit_mb=2048 "$input" 2>&1 </dev/null)
  rm -f "$run_dir/$t"/plexwright-fuzz-*
  local what frame
  what=$(printf '%s\n' "$log" | grep -m1 -E 'fuzz check failed|runtime error:|ERROR: AddressSanitizer|ERROR: LeakSanitizer|ERROR: libFuzzer: (timeout|out-of-memory)|fuzz set-up' |
    sed -E 's/^==[0-9]+==//; s/ \(-?[0-9]+\)$//; s/0x[0-9a-f]{6,}//g; s/ on address.*//; s/ \(used: .*//;
      s/after [0-9]+ seconds/after N seconds/; s/-?(nan|inf|[0-9][0-9.e+-]*) is outside/N is outside/')
  frame=$(printf '%s\n' "$log" | grep -E '^ +#[0-9]+ ' | grep -E "$root/(plexcore|app|tools)/" | head -1 |
    sed -E "s|.* in ||; s|$root/||")
  [ -n "$what" ] || what="no failure on a re-run within 60 s (flaky, needs the run's state, or hangs)"
  echo "$what${frame:+ | at $frame}"
}

findings=0
printf '\n%-24s %10s %7s %7s %7s %6s %8s %5s\n' target execs cov ft corpus crash timeout oom
for t in "${targets[@]}"; do
  # Executions add up over the segments; coverage and corpus are the last segment's.
  execs=0 status="" segments=0
  for log in "$run_dir/$t"/log.*; do
    [ -f "$log" ] || continue
    segments=$((segments + 1))
    last=$(grep -E '^#[0-9]+: cov: ' "$log" | tail -1)
    [ -n "$last" ] || continue
    status=$last
    execs=$((execs + $(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")))
  done
  if [ -z "$status" ]; then
    printf '%-24s did not run; last lines of its log:\n' "$t"
    tail -5 "$run_dir/$t/log.0" 2>/dev/null | sed 's/^/    /'
    findings=1
    continue
  fi
  cov=$(sed -E 's/.* cov: ([0-9]+).*/\1/' <<<"$status")
  ft=$(sed -E 's/.* ft: ([0-9]+).*/\1/' <<<"$status")
  corp=$(sed -E 's/.* corp: ([0-9]+).*/\1/' <<<"$status")
  crashes=$(find "$run_dir/$t" -maxdepth 1 -name 'crash-*' | wc -l)
  timeouts=$(find "$run_dir/$t" -maxdepth 1 -name 'timeout-*' | wc -l)
  ooms=$(find "$run_dir/$t" -maxdepth 1 -name 'oom-*' | wc -l)
  restarts=""
  [ "$segments" -gt 1 ] && restarts="  (restarted $((segments - 1))x)"
  printf '%-24s %10s %7s %7s %7s %6s %8s %5s%s\n' "$t" "$execs" "$cov" "$ft" "$corp" "$crashes" "$timeouts" "$ooms" "$restarts"
done

for t in "${targets[@]}"; do
  inputs=$(find "$run_dir/$t" -maxdepth 1 \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' \) 2>/dev/null | sort)
  [ -n "$inputs" ] || continue
  findings=1
  echo
  echo "== $t: distinct findings (count, example input)"
  # Up to 10 timeouts, 10 out-of-memory inputs and 40 crashes spread over the run are re-run to
  # group them by what failed.
  total=$(grep -c -E '/crash-' <<<"$inputs")
  step=$(( (total + 39) / 40 ))
  [ "$step" -ge 1 ] || step=1
  [ "$total" -gt 40 ] && echo "  ($total crash inputs saved; every ${step}th is re-run)"
  declare -A count=() example=()
  while IFS= read -r input; do
    sig=$(signature "$t" "$input")
    count[$sig]=$(( ${count[$sig]:-0} + 1 ))
    [ -n "${example[$sig]:-}" ] || example[$sig]=$input
  done < <(grep '/timeout-' <<<"$inputs" | head -10; grep '/oom-' <<<"$inputs" | head -10
    grep '/crash-' <<<"$inputs" | awk -v step="$step" 'NR % step == 1 || step == 1')
  for sig in "${!count[@]}"; do
    printf '%d\t%s\t%s\n' "${count[$sig]}" "$sig" "${example[$sig]}"
  done | sort -t$'\t' -k1,1nr | awk -F'\t' '{ printf "  %3d x %s\n        e.g. %s\n", $1, $2, $3 }'
  unset count example
done
[ "$findings" = 0 ] && echo && echo "no findings"
echo
echo "reproduce: $build/fuzz/<folder>/<target> INPUT; minimise: add -minimize_crash=1 -runs=20000 -exact_artifact_path=OUT"
exit "$findings"
