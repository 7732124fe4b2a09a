#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages that building Sorvane needs and that are
# not installed yet. Uses apt-get directly as root, sudo otherwise.
set -euo pipefail

packages=(g++ make cmake pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev qcoro-qt6-dev
  qtkeychain-qt6-dev libavformat-dev libavcodec-dev libswresample-dev libswscale-dev libavutil-dev
  libmpv-dev)
# With --tests: what the tests need besides: ffmpeg to make small MP4 files,
# espeak-ng to make speech for the media analysis, the real players, and the
# tools that check the installed files and the Debian package.
if [ "${1:-}" = "--tests" ]; then
  packages+=(ffmpeg espeak-ng mpv vlc-bin vlc-plugin-base desktop-file-utils appstream dpkg-dev file xvfb
    xauth x11-utils)
fi
# With --windows: the cross-build for 64-bit Windows (scripts/windows/build.sh):
# the host's Qt tools, MinGW-w64, Ninja, Wine to run its tests, ffmpeg for a
# test's MP4 file, and dpkg-dev, which unpacks the source packages of QCoro
# and QtKeychain.
if [ "$(id -u)" -eq 0 ]; then
  sudo_cmd=()
else
  sudo_cmd=(sudo)
fi
windows=0
if [ "${1:-}" = "--windows" ]; then
  windows=1
  packages=(cmake qt6-base-dev qt6-base-dev-tools g++-mingw-w64-x86-64-posix
    ninja-build wine64 dpkg-dev ffmpeg)
fi

# apt-get source needs a deb-src line for bookworm: one is made from the
# deb line already there when none exists.
if [ "$windows" = 1 ] && ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  src_list=/etc/apt/sources.list.d/debian.sources
  if [ -f "$src_list" ]; then
    echo "Adding the deb-src entries of $src_list"
    sed 's/^Types: deb$/Types: deb-src/' "$src_list" |
      "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/sorvane-deb-src.sources >/dev/null
    need_update=1
  fi
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ] && [ -z "${need_update:-}" ]; then
  exit 0
fi

echo "Installing: ${missing[*]:-(nothing; updating the package lists)}"
"${sudo_cmd[@]}" apt-get update
if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
