#!/usr/bin/env bash
# Redraws the program's artwork into resources/art/ (PNG files listed in resources/art/artwork.qrc).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" --target plexwright_artwork_maker -j6 >/dev/null
QT_QPA_PLATFORM=offscreen "$build/app/shell/plexwright_artwork_maker" resources/art
{
  echo '<!DOCTYPE RCC><RCC version="1.0">'
  echo '<qresource prefix="/art">'
  for f in resources/art/*.png; do echo "  <file>$(basename "$f")</file>"; done
  echo '</qresource>'
  echo '</RCC>'
} > resources/art/artwork.qrc
echo "make-artwork: $(ls resources/art/*.png | wc -l) pictures in resources/art"
