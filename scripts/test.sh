#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the suite in a normal build, the
# suite again under AddressSanitizer and UndefinedBehaviorSanitizer, each fuzzer for 30 seconds,
# and the formatting check. Servers the tests need are started by the tests themselves.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
fuzz_seconds=${TARVELLE_FUZZ_SECONDS:-30}

scripts/install-deps.sh

echo "== build and test"
# The folder and flags scripts/start.sh builds the programs with, so what it built is not built
# again.
scripts/build.sh -DTARVELLE_TESTS=ON
cmake --build build --target format-check
(cd build && ctest --output-on-failure --no-tests=error -j"$jobs")

echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTARVELLE_SANITIZE=ON -DTARVELLE_TESTS=ON >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions="$PWD/../tests/lsan-suppressions.txt" \
  ctest --output-on-failure --no-tests=error -j"$jobs")

echo "== fuzz (${fuzz_seconds}s each)"
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVELLE_FUZZ=ON \
  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz -j"$jobs"
for source in tests/fuzz/fuzz_*.cpp; do
  name=$(basename "$source" .cpp)
  work=build-fuzz/corpus/$name
  mkdir -p "$work"
  [[ -d tests/fuzz/corpus/$name ]] && cp -r "tests/fuzz/corpus/$name/." "$work/"
  echo "-- $name"
  build-fuzz/"$name" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$work" \
    2>build-fuzz/"$name".log || { tail -50 build-fuzz/"$name".log; exit 1; }
done
echo "all tests passed"
