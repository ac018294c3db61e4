#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; only those missing.
set -euo pipefail
# Build and tests. (Remaking the fixtures also needs mjpegtools and perl; the fuzz targets need clang and
# libclang-rt-14-dev: scripts/install-deps.sh --all installs those too.)
packages=(cmake g++ make pkg-config libgtest-dev libbenchmark-dev ffmpeg libavcodec-dev libavutil-dev libswscale-dev parallel
  qt6-base-dev qt6-svg-dev fonts-dejavu-core)
# The manual pages, the Debian package and their checks: help2man, dpkg-shlibdeps (dpkg-dev, file), the
# desktop entry's and AppStream file's validators.
packages+=(help2man dpkg-dev file desktop-file-utils appstream)
# The Slurm test starts a one-node cluster of its own from these (slurmctld, slurmd, sbatch, munged).
packages+=(slurm-wlm munge)
[ "${1:-}" = "--all" ] && packages+=(mjpegtools perl clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything present"
  exit 0
fi
echo "install-deps: installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq || true
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
