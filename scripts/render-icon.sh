#!/usr/bin/env bash
# Renders the program's SVG icon into the window icon's sizes
# (data/icons/window/), as raw RGBA pixels that the program uses without
# decoding them. Run it after changing the SVG and commit the results.
# Needs ffmpeg built with librsvg (Debian's is) and icotool (icoutils).
#
# The window icon stops at 64 px: window managers draw it in title bars and
# window lists; launchers, docks and larger views take the installed scalable
# icon named by the desktop entry.
set -euo pipefail
cd "$(dirname "$0")/.."
svg=data/icons/io.github.sorvane.Sorvane.svg
mkdir -p data/icons/window
for size in 16 32 48 64; do
  ffmpeg -hide_banner -loglevel error -y -width "$size" -height "$size" -i "$svg" \
    -frames:v 1 -f rawvideo -pix_fmt rgba "data/icons/window/sorvane-$size.rgba"
done
# The Windows icon of the program file, the installer and the Start menu
# entry: the same sizes and 256 px, as PNG images in one .ico (icoutils).
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for size in 16 24 32 48 64 256; do
  ffmpeg -hide_banner -loglevel error -y -width "$size" -height "$size" -i "$svg" \
    -frames:v 1 "$tmp/sorvane-$size.png"
done
mkdir -p data/windows
icotool -c -o data/windows/sorvane.ico --raw="$tmp/sorvane-256.png" \
  "$tmp"/sorvane-{16,24,32,48,64}.png
