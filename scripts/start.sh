#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tarvelle: with arguments, `tarvelle-cli ARGS...`
# (./scripts/start.sh config SMTP smtp.example.com:587); without, the desktop program when a
# display is there and it was built, otherwise `tarvelle-cli run` on the user's settings file.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
targets=(--target tarvelle-cli)
if [[ $# -eq 0 && -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  targets+=(--target tarvelle)
fi
scripts/build.sh "${targets[@]}"
if [[ $# -gt 0 ]]; then
  exec build/tarvelle-cli "$@"
fi
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" && -x build/ui/tarvelle ]]; then
  echo "start: starting the desktop program tarvelle"
  exec build/ui/tarvelle
fi
echo "start: starting tarvelle-cli run (Ctrl+C ends it)"
exec build/tarvelle-cli run
