#!/usr/bin/env bash
# Takes the screenshots in docs/: builds the program (Release) with its
# screenshot tool, makes a short sample video, and works the three tabs on it
# under a virtual X server. Needs MP4Box (as "mp4box" on the PATH), ffmpeg and
# xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in mp4box ffmpeg xvfb-run; do
  if ! command -v "$tool" >/dev/null; then
    echo "screenshots.sh: $tool is not on the PATH" >&2
    exit 1
  fi
done

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DSORVANE_BUILD_SCREENSHOT_TOOL=ON
cmake --build build/release -j "$(nproc)" --target take_screenshots

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/Videos"
sample="$work/Videos/city_trip.mp4"
# Four minutes of test picture and tone, small and quick to make.
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=320x180:rate=10 \
  -f lavfi -i sine=frequency=440:sample_rate=22050 -t 240 \
  -c:v mpeg4 -q:v 10 -c:a aac -b:a 32k "$sample"

mkdir -p docs
# A plain X server of fixed size and depth; Qt's own style, whatever the desktop.
xvfb-run -a -s "-screen 0 1024x768x24" env QT_QPA_PLATFORM=xcb QT_STYLE_OVERRIDE=Fusion \
  build/release/tools/screenshots/take_screenshots docs "$sample"
