#!/usr/bin/env bash
# Configures build/ as both README commands do and builds it: scripts/build.sh [CMAKE OPTIONS...]
# [--target TARGET...]. start.sh and test.sh share the folder and its flags (warnings are errors
# in both), so running one after the other compiles each file once. CMake's progress lines show
# what is being compiled; a build with nothing to do prints nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
options=()
targets=()
while [[ $# -gt 0 ]]; do
  if [[ "$1" == --target ]]; then
    targets+=(--target "$2")
    shift 2
  else
    options+=("$1")
    shift
  fi
done
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVELLE_WERROR=ON "${options[@]}" >/dev/null
# Everything but the lines that only say a target is up to date, so errors stay in sight.
set +e +o pipefail
cmake --build build -j"$(nproc)" "${targets[@]}" 2>&1 |
  grep --line-buffered -v -E \
    '^\[ *[0-9]+%\] Built target |^Consolidate compiler generated|^gmake(\[[0-9]+\])?: (Entering|Leaving)'
status=${PIPESTATUS[0]}
exit "$status"
