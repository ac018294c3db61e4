#!/usr/bin/env bash
# Builds the Debian package build/plexwright_VERSION_ARCH.deb: the build tree is configured for /usr,
# where the package puts everything, with Debian's hardening flags (dpkg-buildflags), then built and
# packed by CPack. Install it with: apt-get install ./build/plexwright_*.deb
# Usage: scripts/make-package.sh [CMAKE_OPTION...]   (BUILD_DIR chooses another build tree)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${BUILD_DIR:-build}
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_C_FLAGS="$(flags CPPFLAGS) $(flags CFLAGS)" -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" -DCMAKE_SHARED_LINKER_FLAGS="$(flags LDFLAGS)" "$@"
cmake --build "$build" -j"$(nproc)"
(cd "$build" && cpack -G DEB)
ls "$build"/plexwright_*.deb
