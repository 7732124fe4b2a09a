#!/usr/bin/env bash
# Installs what is missing, builds Sorvane and its tests with AddressSanitizer
# and UndefinedBehaviorSanitizer, and runs the whole test suite; then builds the
# tests of the player link, whose poller runs on a thread of its own, with
# ThreadSanitizer and runs them again; finally builds a Release, installs and
# packages it, and checks what was installed and the unpacked package.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --tests
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DSORVANE_BUILD_TESTS=ON -DSORVANE_SANITIZE=ON
cmake --build build/test -j "$(nproc)"
ctest --test-dir build/test --output-on-failure -j 2
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DSORVANE_BUILD_TESTS=ON -DSORVANE_TSAN=ON
cmake --build build/tsan -j "$(nproc)" --target tests_player
ctest --test-dir build/tsan --output-on-failure -j 2 -L player
bash scripts/check-package.sh
