#!/usr/bin/env bash
# Installs the Debian package on this machine, checks it the way a user meets it, then removes it and
# lists what the removal took away and anything it left. Needs root and changes the system's /usr: run it
# on a throwaway machine (a container, a VM), after scripts/make-package.sh.
# Usage: scripts/check-package.sh [PACKAGE.deb]   (default: build/plexwright_*.deb)
set -euo pipefail
cd "$(dirname "$0")/.."
deb=${1:-$(ls build/plexwright_*.deb | head -1)}
deb=$(realpath "$deb")
source_dir=$PWD
work=$(mktemp -d "${TMPDIR:-/tmp}/plexwright_package_check_XXXXXX")
trap 'rm -rf "$work"' EXIT
export DEBIAN_FRONTEND=noninteractive
for tool in xvfb-run man cc cmake pkg-config; do
  command -v "$tool" >/dev/null || { echo "check-package: $tool is needed (apt-get install xvfb man-db gcc cmake pkg-config)"; exit 2; }
done
step() { printf '\n== %s\n' "$*"; }

step "install $deb"
apt-get install -y -qq "$deb" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
dpkg-query -L plexwright | sort >"$work/files"
echo "$(wc -l <"$work/files") paths installed"

step "every program from PATH"
for program in plexmux plexwright-cli mp2demux mp2dur cut2seq plexwright; do
  printf '%-16s %-28s %s\n' "$program" "$(command -v "$program")" "$("$program" --version | head -1)"
done

step "man plexmux"
MANWIDTH=80 man plexmux | head -12

step "plexwright under Xvfb, started from PATH (stopped after 8 s)"
status=0
(cd "$work" && HOME="$work" QT_QPA_PLATFORM=xcb timeout 8 xvfb-run -a plexwright --no-splash) || status=$?
[ "$status" -eq 124 ] && echo "still running after 8 s: started" || { echo "ended with status $status"; exit 1; }

step "plexwright-cli generate with a fresh home: the shipped Pixenc.ini comes from /usr/share/plexwright"
mkdir -p "$work/home/out"
cp "$source_dir/tests/fixtures/video_480i.m2v" "$work/home/clip.vbs"
cp "$source_dir/tests/fixtures/audio_48k.ac3" "$work/home/dialogue.ac3"
(cd "$work/home" && HOME="$work/home" XDG_DATA_HOME= plexwright-cli generate -o "$work/home/out/show.mpg" clip.vbs dialogue.ac3 \
  >/dev/null 2>&1)
ls "$work/home/out"
command -v ffprobe >/dev/null && ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$work/home/out/show.mpg" | sort -u

step "the saved project's type"
printf '# Plexwright project\n[Project]\nformat=1\n' >"$work/show.pwp"
if command -v xdg-mime >/dev/null; then
  echo "show.pwp: $(xdg-mime query filetype "$work/show.pwp")"
else
  echo "show.pwp: $(grep -o 'type="[^"]*"' /usr/share/mime/packages/plexwright.xml | head -1) (no xdg-mime here)"
fi

step "a C host against the installed header and library, with pkg-config and with CMake"
echo "pkg-config --cflags --libs plexcore: $(pkg-config --cflags --libs plexcore)"
cc -std=c99 -o "$work/c_host" "$source_dir/tests/core/c_api_test.c" $(pkg-config --cflags --libs plexcore)
"$work/c_host" 2>/dev/null
mkdir -p "$work/cmake_host"
cat >"$work/cmake_host/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(host C)
find_package(plexcore REQUIRED)
add_executable(host "$source_dir/tests/core/c_api_test.c")
target_link_libraries(host PRIVATE plexcore::plexcore)
EOF
cmake -S "$work/cmake_host" -B "$work/cmake_host/build" >/dev/null
cmake --build "$work/cmake_host/build" >/dev/null
"$work/cmake_host/build/host" 2>/dev/null

step "apt-get remove plexwright"
apt-get remove -y -qq plexwright >"$work/remove.log" 2>&1 || { cat "$work/remove.log"; exit 1; }
grep -i "remov" "$work/remove.log" || true
left=0
while read -r path; do
  # Directories the system owns (/usr, /usr/share/man/man1, ...) stay; our own must go with their files.
  if [ -f "$path" ] || [ -L "$path" ]; then echo "left behind: $path"; left=1; fi
  case $path in
    */plexwright | */plexwright/* | */cmake/plexcore) [ -d "$path" ] && { echo "left behind: $path/"; left=1; } ;;
  esac
done <"$work/files"
echo "removed $(grep -c . "$work/files") paths, among them:"
grep -E 'bin/|\.so|\.pc|man1/|plexwright\.desktop|metainfo|completions/|share/plexwright$' "$work/files" | sed 's/^/  /'
dpkg-query -W -f='${Status}\n' plexwright 2>/dev/null || echo "dpkg knows no plexwright any more"
[ "$left" -eq 0 ] && echo "nothing left behind"
exit "$left"
