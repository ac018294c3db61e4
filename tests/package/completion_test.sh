#!/usr/bin/env bash
# Bash completion of plexmux and plexwright-cli: what Tab offers after each command line of the table.
# Usage: completion_test.sh COMPLETION_DIR PLEXMUX PLEXWRIGHT_CLI
set -uo pipefail
export LC_ALL=C
completion_dir=$1
plexmux=$(realpath "$2")
cli=$(realpath "$3")
source "$completion_dir/plexmux"
source "$completion_dir/plexwright-cli"

work=$(mktemp -d "${TMPDIR:-/tmp}/plexwright_completion_XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch clip.m2v clip.ac3 music.mpa notes.txt show.ts f00001.tga old.mpg mux.cfg report.html show.pwp
mkdir frames

failures=0
# complete LINE: the words Tab offers at the end of LINE (a trailing space starts a new word), sorted.
complete_line() {
  local line=$1
  # The completions run the program named first for its --help: the built one.
  case $line in
    plexmux*) COMP_LINE=$plexmux${line#plexmux} ;;
    plexwright-cli*) COMP_LINE=$cli${line#plexwright-cli} ;;
  esac
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  case $line in
    plexmux*) _plexmux ;;
    plexwright-cli*) _plexwright_cli ;;
  esac 2>/dev/null
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

# expect LINE OFFERED: Tab after LINE offers exactly OFFERED (space-separated, sorted).
expect() {
  local got
  got=$(complete_line "$1")
  if [[ $got != "$2" ]]; then
    echo "FAIL: '$1' offered '$got', expected '$2'"
    failures=$((failures + 1))
  fi
}

# plexmux: the fields of the section written last, options, and files by kind.
expect 'plexmux -o out.ts TransportR' 'TransportRate='
expect 'plexmux -o out.ts --video clip.m2v InB' 'InBufSiz='
expect 'plexmux -o out.ts --audio clip.ac3 InB' ''
expect 'plexmux -o out.ts --audio clip.ac3 Skip' 'SkipFrames='
expect 'plexmux -o out.ts --program PCRP' 'PCRPID='
expect 'plexmux -o out.ts --data show.ts Ren' 'RenumberCC='
expect 'plexmux -o out.ts --video clip.m2v --program PMTPI' 'PMTPID='
expect 'plexmux --no' '--no-psi'
expect 'plexmux --ch' '--check'
expect 'plexmux --v' '--version --video'
expect 'plexmux -' '--audio --check --config --data --duration --help --no-psi --output --program --quiet --rate --terminate --transport-data --version --video -c -d -h -o -q -r'
expect 'plexmux --video ' 'clip.m2v frames'
expect 'plexmux --audio ' 'clip.ac3 frames music.mpa'
expect 'plexmux --data ' 'frames old.mpg show.ts'
expect 'plexmux -c ' 'frames mux.cfg'
expect 'plexmux -r ' ''

# plexwright-cli: commands, options, Elements by kind and the options of the Element named last.
expect 'plexwright-cli ' '--help --version check generate inspect'
expect 'plexwright-cli gen' 'generate'
expect 'plexwright-cli generate --t' '--terminate'
expect 'plexwright-cli generate -' '--audio-frame-rate --check --help --output --project --terminate --verbose -o'
expect 'plexwright-cli generate -o ' 'frames old.mpg'
expect 'plexwright-cli generate --project ' 'frames show.pwp'
expect 'plexwright-cli generate -o out.mpg ' 'clip.ac3 f00001.tga frames music.mpa old.mpg'
expect 'plexwright-cli generate -o out.mpg f00001.tga fr' 'frames frames='
expect 'plexwright-cli generate -o out.mpg f00001.tga frames=900 s' 'single'
expect 'plexwright-cli generate -o out.mpg old.mpg vi' 'video-out= video='
expect 'plexwright-cli generate -o out.mpg old.mpg video=33 clip.ac3 vi' ''
expect 'plexwright-cli inspect --a' '--audio-frame-rate'
expect 'plexwright-cli inspect c' 'clip.ac3 clip.m2v'
expect 'plexwright-cli check ' 'frames old.mpg show.ts'
expect 'plexwright-cli check --d' '--dvb'
expect 'plexwright-cli check -' '--ac3-buffer --dvb --help --json --report'
expect 'plexwright-cli check --report ' 'frames report.html'
# bash breaks words at "=": the reply to "video-out=cl" is the file name alone, which bash puts after it.
expect 'plexwright-cli generate -o out.mpg old.mpg video-out=cl' 'clip.ac3'

if ((failures > 0)); then
  echo "$failures completion case(s) failed"
  exit 1
fi
echo "completion: every case offered what it should"
