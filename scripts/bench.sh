#!/usr/bin/env bash
# Builds the benchmarks in Release and prints one Markdown table of medians,
# each with its floor and the ratio.
#
#   scripts/bench.sh [--runs N] [benchmark...]    (startup lists get-time mp4box formats jobs
#                                                  analysis timeline preview)
#
# MP4Box: the one of ../shared/gpac-2.4.0/bin next to the checkout (or of
# /work/shared) when present, else the first mp4box on the search path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSORVANE_BUILD_BENCHMARKS=ON \
  -DSORVANE_BUILD_TESTS=OFF -DSORVANE_SANITIZE=OFF >/dev/null
cmake --build "$build" -j2 --target sorvane_bench >/dev/null

mp4box=""
for candidate in "$root/../shared/gpac-2.4.0/bin/mp4box" "$root/../../shared/gpac-2.4.0/bin/mp4box"; do
  if [ -x "$candidate" ]; then mp4box=$(cd "$(dirname "$candidate")" && pwd)/mp4box; break; fi
done
[ -n "$mp4box" ] || mp4box=$(command -v mp4box || true)

export QT_QPA_PLATFORM=offscreen
echo "| What | Median | Floor | Ratio | Goal |"
echo "|---|---|---|---|---|"
"$build/bench/sorvane_bench" --work "$build/work" --mp4box "$mp4box" "$@"

# Start-up once more on a display server, as users start the program: a
# virtual X server when xvfb-run is there (the test command installs it).
startup=yes
runs=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=(--runs "$2"); shift ;;
    --work|--mp4box) shift ;;
    startup) startup=yes; break ;;
    *) startup=no ;;
  esac
  shift
done
if [ "$startup" = yes ]; then
  if command -v xvfb-run >/dev/null; then
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
      "$build/bench/sorvane_bench" --work "$build/work" "${runs[@]}" startup
  else
    echo "| start-up on a display server | not measured: no xvfb-run | – | – | ≤ 1.3× |"
  fi
fi
