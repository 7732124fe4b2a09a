#!/usr/bin/env bash
# Renders the program's SVG icon into the window icon's sizes
# (data/icons/window/), as raw RGBA pixels that the program uses without
# decoding them. Run it after changing the SVG and commit the results.
# Needs ffmpeg built with librsvg (Debian's is).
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
