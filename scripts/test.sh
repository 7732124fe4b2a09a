#!/usr/bin/env bash
# Installs what is missing, builds Sorvane and its tests with AddressSanitizer
# and UndefinedBehaviorSanitizer, and runs the whole test suite; then builds a
# Release, installs and packages it, and checks what was installed and the
# unpacked package.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --tests
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DSORVANE_BUILD_TESTS=ON -DSORVANE_SANITIZE=ON
cmake --build build/test -j "$(nproc)"
ctest --test-dir build/test --output-on-failure -j 2
bash scripts/check-package.sh
