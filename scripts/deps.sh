#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages that building Sorvane needs and that are
# not installed yet. Uses apt-get directly as root, sudo otherwise.
set -euo pipefail

packages=(g++ make cmake pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev qcoro-qt6-dev
  qtkeychain-qt6-dev libmpv-dev)
# With --tests: what the tests need besides: ffmpeg to make small MP4 files, the
# real players, and the tools that check the installed files and the Debian
# package.
if [ "${1:-}" = "--tests" ]; then
  packages+=(ffmpeg mpv vlc-bin vlc-plugin-base desktop-file-utils appstream dpkg-dev file xvfb
    xauth x11-utils)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo_cmd=()
else
  sudo_cmd=(sudo)
fi
"${sudo_cmd[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
