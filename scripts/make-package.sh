#!/usr/bin/env bash
# Builds the Debian package build/plexwright_VERSION_ARCH.deb: the build tree is configured for /usr,
# where the package puts everything, then built and packed by CPack.
# Install it with: apt-get install ./build/plexwright_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr "$@"
cmake --build "$build" -j"$(nproc)"
(cd "$build" && cpack -G DEB)
ls "$build"/plexwright_*.deb
