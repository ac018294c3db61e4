#!/usr/bin/env bash
# Runs a manifest of Generate Transport jobs under GNU parallel: one plexwright-cli command line per
# line (blank lines and lines starting with # are skipped; blanks around a line and a CR before its
# end, as editors on other systems write them, are dropped). Each run works on a private copy of the
# encoder settings, so jobs never see each other's. A job exits 0 only when its stream was written
# whole; failed jobs show in the joblog with their exit status, and --resume-failed reruns only those
# (the same inputs give the same bytes, so a rerun is safe).
#
#   scripts/batch-generate.sh [-j JOBS] [--joblog FILE] [--resume-failed] MANIFEST
#
# A manifest line looks like
#   plexwright-cli generate -o /data/out/show1.mpg --terminate /data/show1/f00001.tga frames=900 format=4 /data/show1/a.ac3
# and "plexwright-cli" is the one built in build/ unless PLEXWRIGHT_CLI names another.
set -euo pipefail
jobs=$(nproc)
joblog=batch-generate.joblog
resume=()
while [ $# -gt 1 ]; do
  case "$1" in
    -j) jobs=$2; shift 2 ;;
    --joblog) joblog=$2; shift 2 ;;
    --resume-failed) resume=(--resume-failed); shift ;;
    *) echo "batch-generate: unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -eq 1 ] || { sed -n '2,13p' "$0" >&2; exit 2; }
manifest=$1
command -v parallel >/dev/null || { echo "batch-generate: GNU parallel is missing (scripts/install-deps.sh)" >&2; exit 2; }
here=$(cd "$(dirname "$0")/.." && pwd)
export PLEXWRIGHT_CLI=${PLEXWRIGHT_CLI:-$here/build/tools/plexwright-cli/plexwright-cli}

# One job: the manifest's line with "plexwright-cli" standing for the chosen binary.
run_job() {
  eval "${1/#plexwright-cli/\"\$PLEXWRIGHT_CLI\"}" </dev/null
}
export -f run_job

# Leading blanks would hide the program's name, and a CR would end up in the last file name.
sed -e 's/\r$//' -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' "$manifest" |
  grep -v -e '^#' -e '^$' |
  parallel --will-cite -j "$jobs" --joblog "$joblog" "${resume[@]}" --line-buffer --tag run_job {}
