#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tarvelle: the desktop program when a display is
# there and it was built, otherwise `tarvelle-cli run` on the user's settings file.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVELLE_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" && -x build/ui/tarvelle ]]; then
  exec build/ui/tarvelle "$@"
fi
exec build/tarvelle-cli run
