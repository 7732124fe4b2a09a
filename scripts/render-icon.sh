#!/usr/bin/env bash
# Renders the program's SVG icon into the PNG sizes that the window uses
# (data/icons/png/). Run it after changing the SVG and commit the results.
# Needs ffmpeg built with librsvg (Debian's is).
set -euo pipefail
cd "$(dirname "$0")/.."
svg=data/icons/io.github.sorvane.Sorvane.svg
mkdir -p data/icons/png
for size in 16 32 48 64 128 256; do
  ffmpeg -hide_banner -loglevel error -y -width "$size" -height "$size" -i "$svg" \
    -frames:v 1 "data/icons/png/sorvane-$size.png"
done
