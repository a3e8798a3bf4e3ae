#!/usr/bin/env bash
# Installs the Debian packages that building and running the program need; with --tests, also
# those the tests need. Safe to run again.
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev
  libmpg123-dev libtag1-dev libsndfile1-dev zlib1g-dev
  libcdio-dev libcdio-cdda-dev libcdio-paranoia-dev libburn-dev libpulse-dev
  lame fonts-dejavu-core
)
if [ "${1:-}" = --tests ]; then
  pkgs+=(
    git libgtest-dev libgmock-dev libbenchmark-dev
    libcddb2-dev poppler-utils python3-mutagen
    pulseaudio pulseaudio-utils xvfb x11-apps x11-utils
    stress-ng mpg123 ffmpeg sox
  )
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
