#!/usr/bin/env bash
# Renders every dialog template to a PNG under a virtual X display with a tray host, so a person
# can look at them: build/templates/dialog-<id>.png, dialog-102-hover.png (a hovered and a
# disabled button) and screen.png (the whole screen with the tray icon). Needs a built tree.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/templates}
tool=build/ui/tarvelle-render-templates
[[ -x $tool ]] || { echo "build first: $tool is missing" >&2; exit 1; }
for pkg in xvfb trayer imagemagick; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq "$pkg" >/dev/null
done
mkdir -p "$out"

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $tray_pid $xvfb 2>/dev/null || true' EXIT
tray_pid=
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
trayer --edge bottom --align right --widthtype pixel --width 120 --height 32 --transparent false \
  --tint 0x777777 >/dev/null 2>&1 &
tray_pid=$!
sleep 1
QT_QPA_PLATFORM=xcb "$tool" "$out" --show 3000 &
tool_pid=$!
sleep 2.5
/usr/bin/import -window root "$out/screen.png"
wait $tool_pid
ls -l "$out"
