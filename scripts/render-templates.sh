#!/usr/bin/env bash
# Renders every dialog template to a PNG under a virtual X display with a tray host, so a person
# can look at them. In build/templates/ (or the folder given):
#   dialog-<id>.png        each template as placed for the display's default font
#   dialog-102-hover.png   the main window with a hovered and a disabled button
#   dialog-102-ipv6.png    the main window watching the IPv6 address (its extra line)
#   dialog-130-method-N.png, dialog-130-no-method.png
#                          the settings dialog with each method chosen, and with none
#   screen.png             the whole screen: all four windows and the tray icon in the tray
#   screen-tip.png         the mouse resting on the tray icon: the two-line tip
#   screen-menu.png        after a right click on the tray icon: the menu "結束"
#   screen-after-exit.png  the tray once the program has ended: no stale icon
#   screen-late-tray.png   the tray started after the program: the icon must still show up
# Needs a built tree (build/ui/tarvelle-render-templates).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/templates}
tool=build/ui/tarvelle-render-templates
[[ -x $tool ]] || { echo "build first: $tool is missing" >&2; exit 1; }
for pkg in xvfb trayer imagemagick x11-utils xdotool; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq "$pkg" >/dev/null
done
mkdir -p "$out"

pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap cleanup EXIT

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display QT_QPA_PLATFORM=xcb
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

start_tray() {
  trayer --edge bottom --align right --widthtype pixel --width 120 --height 32 \
    --transparent false --tint 0x777777 >/dev/null 2>&1 &
  tray_pid=$!
  pids+=($tray_pid)
}

# The usual order: tray first, then the program.
start_tray
sleep 1
"$tool" "$out" --show 9000 &
tool_pid=$!
sleep 2.5
/usr/bin/import -window root "$out/screen.png"
# The icon is the last one at the tray's right end.
xdotool mousemove 1266 784
sleep 2
/usr/bin/import -window root "$out/screen-tip.png"
xdotool click 3
sleep 1
/usr/bin/import -window root "$out/screen-menu.png"
xdotool key Escape
wait $tool_pid
sleep 0.5
/usr/bin/import -window root "$out/screen-after-exit.png"
kill "$tray_pid"; wait "$tray_pid" 2>/dev/null || true

# A login where the panel starts after the program.
"$tool" "$out/late" --show 6000 &
tool_pid=$!
sleep 1.5
start_tray
sleep 3.5
/usr/bin/import -window root "$out/screen-late-tray.png"
wait $tool_pid
rm -rf "$out/late"
ls "$out"
