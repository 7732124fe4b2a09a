#!/usr/bin/env bash
# Builds the fuzz targets of the chapter formats with clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer (in build/fuzz), and runs
# each for the given number of seconds, one after the other, starting from
# its checked-in corpus (fuzz/corpus/<target>; what it finds goes to
# build/fuzz/corpus/<target>, never into the checkout).
#
#   scripts/fuzz.sh [seconds per target, default 600] [target...]
#
# Prints one line per target with its executions; an input that crashes a
# target is kept in build/fuzz/artifacts/<target>/ and named at the end, and
# the script then exits with 1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz"
seconds=${1:-600}
shift $(( $# > 0 ? 1 : 0 ))
cxx=${CXX_FOR_FUZZING:-clang++}

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in "$root"/fuzz/fuzz_*.cpp; do
    name=$(basename "$source" .cpp)
    targets+=("${name#fuzz_}")
  done
fi

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSORVANE_BUILD_FUZZERS=ON -DSORVANE_BUILD_TESTS=OFF -DSORVANE_SANITIZE=OFF >/dev/null
build_targets=()
for target in "${targets[@]}"; do build_targets+=("fuzz_$target"); done
cmake --build "$build" -j 2 --target "${build_targets[@]}" >/dev/null

crashes=()
echo "| Target | Executions | Seconds | Result |"
echo "|---|---|---|---|"
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  log="$build/logs/$target.log"
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  result=ok
  # Leaks are looked for as well; a run that ends on its time limit exits 0.
  if ! "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=16384 -print_final_stats=1 -dict="$root/fuzz/chapters.dict" \
      -artifact_prefix="$artifacts/" "$corpus" "$root/fuzz/corpus/$target" >"$log" 2>&1; then
    result="**crash** (see $log)"
  fi
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  echo "| fuzz_$target | ${executions:-?} | $seconds | $result |"
  while IFS= read -r -d '' file; do crashes+=("$file"); done \
    < <(find "$artifacts" -type f -print0)
done

if [ ${#crashes[@]} -gt 0 ]; then
  echo
  echo "Inputs that crash a target (kept):"
  printf '  %s\n' "${crashes[@]}"
  exit 1
fi
