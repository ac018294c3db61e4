#!/usr/bin/env bash
# Screenshots of the desktop program: the main window with a project, the wizard's second page with
# rows, the Targa Information dialog and the progress dialog during a run. Under Xvfb when it is
# installed (a real X server and window manager-free windows), else on Qt's offscreen platform.
# Usage: scripts/screenshots.sh [OUTPUT_DIRECTORY]   (default: build/screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
out=${1:-$build/screenshots}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" --target plexwright_screenshots -j6 >/dev/null
program="$build/tests/shell/plexwright_screenshots"
if command -v xvfb-run >/dev/null 2>&1; then
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" "$program" "$out"
else
  QT_QPA_PLATFORM=offscreen "$program" "$out"
fi
