#!/usr/bin/env bash
# The README's Slurm array job on a real one-node cluster: munged, slurmctld and slurmd from Debian's
# packages, started here with a configuration in a temporary folder (no cgroups: proctrack/linuxproc,
# task/none), run a manifest of three generate jobs, one failing on purpose. The two good streams must be
# byte-identical to the same jobs run directly, and the failed task must be found failed where the README
# says to look. Needs root (slurmd) and the slurm-wlm and munge packages; without them it is skipped
# (status 77) unless CI is set, where it fails.
# Usage: slurm_array_test.sh PLEXWRIGHT_CLI SOURCE_DIR
set -uo pipefail
cli=$(realpath "$1")
source_dir=$(realpath "$2")

missing() {
  echo "slurm_array_test: $1"
  if [ -n "${CI:-}" ]; then
    echo "required under CI (scripts/install-deps.sh installs slurm-wlm and munge)"
    exit 1
  fi
  exit 77
}
for tool in munged munge slurmctld slurmd sbatch scontrol sinfo ffmpeg; do
  command -v "$tool" >/dev/null 2>&1 || missing "$tool is not installed"
done
[ "$(id -u)" -eq 0 ] || missing "slurmd needs root"

fail() {
  echo "FAIL: $*"
  exit 1
}

# A short base: the munge socket's path must fit a UNIX socket address (108 bytes).
base=${TMPDIR:-/tmp}
[ ${#base} -gt 60 ] && base=/tmp
work=$(mktemp -d "$base/pwslurm.XXXXXX") || fail "no temporary folder"
chmod 755 "$work"
cluster=$work/cluster
mkdir -p "$cluster"/{munge,state,spool,log} "$work/in" "$work/out" "$work/direct"
export SLURM_CONF=$cluster/slurm.conf

stop_cluster() {
  scontrol shutdown >/dev/null 2>&1
  local pidfile pid
  for pidfile in "$cluster/slurmd.pid" "$cluster/slurmctld.pid"; do
    pid=$(cat "$pidfile" 2>/dev/null) || continue
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill "$pid" 2>/dev/null
  done
  munged --stop --socket="$cluster/munge/socket" >/dev/null 2>&1
  rm -rf "$work"
}
trap stop_cluster EXIT

# Two ports nothing listens on.
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 30000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
  done
}
ctld_port=$(free_port)
slurmd_port=$(free_port)
while [ "$slurmd_port" = "$ctld_port" ]; do slurmd_port=$(free_port); done

host=$(hostname -s)
cpus=$(nproc)
cat >"$SLURM_CONF" <<EOF
ClusterName=plexwright
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
AuthType=auth/munge
AuthInfo=socket=$cluster/munge/socket
CredType=cred/munge
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$cluster/state
SlurmdSpoolDir=$cluster/spool
SlurmctldPidFile=$cluster/slurmctld.pid
SlurmdPidFile=$cluster/slurmd.pid
SlurmctldLogFile=$cluster/log/slurmctld.log
SlurmdLogFile=$cluster/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/filetxt
JobCompLoc=$cluster/log/jobcomp.log
MpiDefault=none
ReturnToService=2
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=batch Nodes=ALL Default=YES MaxTime=INFINITE State=UP
EOF

dd if=/dev/urandom of="$cluster/munge/key" bs=1024 count=1 status=none
chmod 400 "$cluster/munge/key"
munged --force --socket="$cluster/munge/socket" --key-file="$cluster/munge/key" \
  --log-file="$cluster/log/munged.log" --pid-file="$cluster/munge/pid" --seed-file="$cluster/munge/seed" ||
  fail "munged did not start: $(tail -3 "$cluster/log/munged.log" 2>/dev/null)"
slurmctld || fail "slurmctld did not start: $(tail -3 "$cluster/log/slurmctld.log")"
slurmd || fail "slurmd did not start: $(tail -3 "$cluster/log/slurmd.log")"
for _ in $(seq 300); do
  [ "$(sinfo -h -o %T 2>/dev/null)" = idle ] && break
  sleep 0.1
done
[ "$(sinfo -h -o %T 2>/dev/null)" = idle ] ||
  fail "the node did not come up: $(sinfo 2>&1); $(tail -3 "$cluster/log/slurmd.log")"
echo "cluster up: $(sinfo -h -o '%P %a %D %T %N') ($cpus CPUs, ports $ctld_port/$slurmd_port)"

# The inputs: a 30-frame Targa sequence, MPEG video, AC-3 and MPEG audio.
ffmpeg -v error -f lavfi -i testsrc=size=720x480:rate=30 -frames:v 30 "$work/in/f%05d.tga" || fail "no Targa frames"
cp "$source_dir/tests/fixtures/video_480i.m2v" "$work/in/clip.vbs"
cp "$source_dir/tests/fixtures/audio_48k.ac3" "$work/in/dialogue.ac3"
cp "$source_dir/tests/fixtures/audio_48k.mp2" "$work/in/music.mpa"

# The manifest, as the README writes it; the second job names an input that does not exist.
cat >"$work/jobs.txt" <<EOF
# jobs.txt
plexwright-cli generate -o $work/out/ep1.mpg $work/in/f00001.tga frames=30 bitrate=10000000 $work/in/dialogue.ac3

plexwright-cli generate -o $work/out/ep2.mpg $work/in/clip.vbs $work/in/missing.ac3
plexwright-cli generate -o $work/out/ep3.mpg $work/in/clip.vbs $work/in/music.mpa $work/in/dialogue.ac3
EOF

# The README's job script, taken from the README itself.
sed -n '/^    #!\/bin\/bash$/,/^    eval /p' "$source_dir/README.md" | sed 's/^    //' >"$work/generate.sh"
grep -q '^#SBATCH --array=' "$work/generate.sh" && grep -q '^eval ' "$work/generate.sh" ||
  fail "no array job script in the README"
tasks=$(grep -cv -e '^#' -e '^$' "$work/jobs.txt")
[ "$tasks" -eq 3 ] || fail "the manifest has $tasks job lines"
# The README asks for 4 CPUs a task; a smaller machine gives what it has.
cpu_option=()
[ "$cpus" -lt 4 ] && cpu_option=(--cpus-per-task="$cpus")

cd "$work" || fail "no work folder"
echo "sbatch --wait --array=1-$tasks generate.sh"
submitted=$(PLEXWRIGHT_CLI=$cli timeout 600 sbatch --wait --array="1-$tasks" "${cpu_option[@]}" generate.sh)
status=$?
echo "$submitted"
echo "sbatch exit status: $status (the highest of the tasks')"
job=$(echo "$submitted" | grep -o '[0-9]*$')
[ -n "$job" ] || fail "no job id"
[ "$status" -ne 0 ] || fail "sbatch --wait returned 0 although task 2 failed"
[ "$status" -ne 124 ] || fail "the array job did not end within 10 minutes"

# Where the README says to look.
scontrol -o show job "$job" | grep -o 'ArrayTaskId=[0-9]* .*JobState=[A-Z]*' | sed 's/ .*JobState=/ JobState=/' |
  sort -t= -k2n
states=$(scontrol -o show job "$job")
for task in 1 3; do
  echo "$states" | grep "ArrayTaskId=$task " | grep -q 'JobState=COMPLETED' || fail "task $task is not COMPLETED"
done
failed=$(echo "$states" | grep 'JobState=FAILED' | grep -o 'ArrayTaskId=[0-9]*')
echo "failed tasks: $failed"
[ "$failed" = "ArrayTaskId=2" ] || fail "the failed tasks are '$failed', not task 2"
echo "$states" | grep 'ArrayTaskId=2 ' | grep -q 'ExitCode=1:0' || fail "task 2's exit status is not 1"
grep -q 'missing.ac3' "generate-${job}_2.log" || fail "generate-${job}_2.log does not name the missing input"
echo "generate-${job}_2.log: $(grep 'missing.ac3' "generate-${job}_2.log" | tail -1)"
grep -c 'JobState=FAILED' "$cluster/log/jobcomp.log" | grep -qx 1 || fail "the job completion log has no single FAILED task"

# The same good jobs run directly give the same bytes.
for n in 1 3; do
  line=$(grep -v -e '^#' -e '^$' jobs.txt | sed -n "${n}p")
  line=${line//$work\/out\//$work/direct/}
  eval "${line/#plexwright-cli/$cli}" >/dev/null 2>&1 || fail "job $n run directly failed"
done
for episode in ep1 ep3; do
  [ -s "out/$episode.mpg" ] || fail "out/$episode.mpg is missing or empty"
  cmp "out/$episode.mpg" "direct/$episode.mpg" || fail "$episode.mpg differs from the direct run"
  echo "$episode.mpg: $(stat -c %s "out/$episode.mpg") bytes, identical to the direct run"
done
[ ! -e out/ep2.mpg ] || fail "the failed job left out/ep2.mpg"
echo "slurm_array_test: passed"
