#!/usr/bin/env bash
# Installs what is missing, builds Sorvane and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$(nproc)"
exec build/release/src/gui/sorvane "$@"
