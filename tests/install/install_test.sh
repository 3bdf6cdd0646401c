#!/usr/bin/env bash
# Installs the build into a temporary prefix, as a packager does, and checks what users and
# packagers rely on: the installed programs run and find their files there, the installed files
# agree with each other, and each passes its own validator without a warning.
# Usage: install_test.sh BUILD_DIR VERSION CONFIGURED_BINDIR [PRINT_HELP_PAGE_TOOL]
# The last argument is given when the desktop program was built.
set -uo pipefail
build=$1 version=$2 configured_bindir=$3 help_tool=${4:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# Runs a validator; any output at all counts as a failure too, since they warn without failing.
quiet() {
  local what=$1 out
  shift
  out=$("$@" 2>&1) || { fail "$what: $out"; return; }
  [[ -z $out ]] || fail "$what warns: $out"
}
# man's warnings alone, without the page.
man_warnings() {
  { LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$1" >/dev/null; } 2>&1
}

root=$work/root/usr
if ! out=$(cmake --install "$build" --prefix "$root" 2>&1); then
  echo "FAIL: cmake --install: $out" >&2
  exit 1
fi
cd "$root" || exit 1

# Every file a user or the desktop needs, in its GNUInstallDirs place.
expected=(bin/tarvelle-cli share/man/man1/tarvelle-cli.1.gz lib/systemd/user/tarvelle-cli.service
  share/bash-completion/completions/tarvelle-cli)
gui=false
if [[ -n $help_tool ]]; then
  gui=true
  expected+=(bin/tarvelle share/tarvelle/Tarvelle.html share/man/man1/tarvelle.1.gz
    share/applications/com.vellumcraft.Tarvelle.desktop
    share/metainfo/com.vellumcraft.Tarvelle.metainfo.xml
    share/icons/hicolor/scalable/apps/tarvelle.svg)
fi
for file in "${expected[@]}"; do
  [[ -f $file ]] || fail "not installed: $file"
done

echo "-- the installed programs"
[[ $(bin/tarvelle-cli --version) == "tarvelle-cli $version" ]] ||
  fail "tarvelle-cli --version says '$(bin/tarvelle-cli --version)', not 'tarvelle-cli $version'"
if $gui; then
  # No display at all: --version must not need one.
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM bin/tarvelle --version 2>&1)
  [[ $out == "tarvelle $version" ]] || fail "tarvelle --version says '$out'"
fi
settings=$work/settings/Settings.reg
bin/tarvelle-cli --config "$settings" config Interval 300 || fail "config Interval 300 failed"
[[ $(bin/tarvelle-cli --config "$settings" config Interval) == 300 ]] ||
  fail "config Interval does not read back 300"
grep -qx '"Interval"=dword:0000012c' "$settings" || fail "the settings file lacks Interval: $(cat "$settings")"
[[ $(stat -c %a "$settings") == 600 ]] || fail "the settings file is not mode 600"

if $gui; then
  echo "-- the help page, found from the installed program's folder"
  cp "$help_tool" bin/
  found=$(bin/"$(basename "$help_tool")")
  rm bin/"$(basename "$help_tool")"
  [[ $found == "$root/share/tarvelle/Tarvelle.html" ]] ||
    fail "a program in $root/bin finds the help page at '$found'"
fi

if $gui; then
  echo "-- desktop entry, icons, metainfo"
  entry=share/applications/com.vellumcraft.Tarvelle.desktop
  quiet desktop-file-validate desktop-file-validate "$entry"
  grep -qx 'Exec=tarvelle' "$entry" || fail "$entry does not start tarvelle"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  [[ -f share/icons/hicolor/scalable/apps/$icon.svg ]] || fail "no icon '$icon' in hicolor"
  for size in 16 22 24 32 48 64 128 256; do
    png=share/icons/hicolor/${size}x${size}/apps/$icon.png
    file -b "$png" 2>/dev/null | grep -q "^PNG image data, $size x $size," ||
      fail "$png is not a $size x $size PNG: $(file -b "$png" 2>&1)"
  done
  metainfo=share/metainfo/com.vellumcraft.Tarvelle.metainfo.xml
  # Notes ("I:", such as a plain-http home page) are not faults; errors and warnings are.
  out=$(appstreamcli validate --no-net --no-color "$metainfo" 2>&1) || fail "appstreamcli: $out"
  grep -E '^[EW]:' <<<"$out" && fail "appstreamcli warns: $out"
  grep -q "<launchable type=\"desktop-id\">$(basename "$entry")</launchable>" "$metainfo" ||
    fail "$metainfo does not launch $(basename "$entry")"
  grep -q "<release version=\"$version\"" "$metainfo" || fail "$metainfo lacks release $version"
fi

echo "-- man pages"
pages=(share/man/man1/tarvelle-cli.1.gz)
$gui && pages+=(share/man/man1/tarvelle.1.gz)
for page in "${pages[@]}"; do
  quiet "man $page" man_warnings "$page"
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null)
  [[ $text == *"Tarvelle $version"* ]] || fail "$page does not name version $version"
done
cli_page=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l share/man/man1/tarvelle-cli.1.gz 2>/dev/null)
# Every command and every setting the program knows is documented.
for word in run check notify config groups "groups add" "groups edit" "groups delete" \
  "groups enable" "groups disable" ddns "ddns add" "ddns edit" "ddns delete" "ddns update" \
  "ddns services" --service --host --server --user --secret --force --config --version --help --sender --to --subject \
  --body-file --name "EXIT STATUS" $(bin/tarvelle-cli --config "$settings" config | cut -d' ' -f1); do
  grep -qF -- "$word" <<<"$cli_page" || fail "tarvelle-cli(1) does not mention $word"
done

echo "-- systemd user unit"
unit=lib/systemd/user/tarvelle-cli.service
grep -qx "ExecStart=$configured_bindir/tarvelle-cli run" "$unit" ||
  fail "$unit does not run $configured_bindir/tarvelle-cli run"
if command -v systemd-analyze >/dev/null; then
  # The unit names the configured prefix; this one is temporary, so a copy points here.
  mkdir -p "$work/unit" && chmod 700 "$work/unit"
  sed "s#^ExecStart=$configured_bindir/#ExecStart=$root/bin/#" "$unit" >"$work/unit/tarvelle-cli.service"
  # A user manager needs a runtime folder even to check a unit.
  # It also opens the man page named under Documentation=, from here.
  quiet "systemd-analyze verify" env XDG_RUNTIME_DIR="$work/unit" MANPATH="$root/share/man" \
    systemd-analyze --user verify "$work/unit/tarvelle-cli.service"
  # Locked down: the exposure systemd rates it at stays under 4 ("OK").
  exposure=$(XDG_RUNTIME_DIR="$work/unit" systemd-analyze --user security --offline=yes \
    "$work/unit/tarvelle-cli.service" 2>&1 | sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
  echo "exposure: ${exposure:-unknown}"
  awk -v e="${exposure:-99}" 'BEGIN { exit !(e < 4) }' ||
    fail "$unit is exposed at ${exposure:-unknown} (systemd-analyze security), not under 4"
else
  echo "SKIP: systemd-analyze is not installed; the unit was not verified"
fi

echo "-- bash completion"
if [[ -f /usr/share/bash-completion/bash_completion ]]; then
  bin/tarvelle-cli --config "$settings" groups add "Two Words" --sender a@example.com \
    --to b@example.com 2>/dev/null
  bin/tarvelle-cli --config "$settings" groups add Office --sender a@example.com \
    --to b@example.com 2>/dev/null
  # Completes LINE (the cursor at its end) as bash would, one answer a line.
  cat >"$work/complete.sh" <<'SH'
source /usr/share/bash-completion/bash_completion
source "$1"
line=$2
COMP_LINE=$line COMP_POINT=${#line}
read -ra COMP_WORDS <<<"$line"
[[ $line == *" " ]] && COMP_WORDS+=("")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
_tarvelle_cli tarvelle-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
SH
  complete() {
    PATH="$root/bin:$PATH" bash "$work/complete.sh" share/bash-completion/completions/tarvelle-cli "$1" | sort | paste -sd' '
  }
  check_completion() {
    local got
    got=$(complete "$1")
    [[ $got == "$2" ]] || fail "completing '$1' gives '$got', not '$2'"
  }
  check_completion "tarvelle-cli " "check config ddns groups history import notify run"
  check_completion "tarvelle-cli --" "--config --help --version"
  check_completion "tarvelle-cli --config $settings config Auto" "AutoExit"
  check_completion "tarvelle-cli config AUTH" "AUTHLOGIN AUTHPWD AUTHUSER"
  check_completion "tarvelle-cli config Method " "0 1 2"
  check_completion "tarvelle-cli --config $settings groups " "add delete disable edit enable"
  check_completion "tarvelle-cli --config $settings groups enable " "Office Two\\ Words"
  check_completion "tarvelle-cli --config=$settings groups delete T" "Two\\ Words"
  check_completion "tarvelle-cli --config $settings groups edit Office --s" "--sender --subject"
  echo token | bin/tarvelle-cli --config "$settings" ddns add home --service duckdns --host me \
    2>/dev/null
  check_completion "tarvelle-cli --config $settings ddns " "add delete edit services update"
  check_completion "tarvelle-cli --config $settings ddns edit " "home"
  check_completion "tarvelle-cli --config $settings ddns add x --service d" "desec digitalocean duckdns dyndns2 dynu"
  check_completion "tarvelle-cli --config $settings ddns update home --" "--force"
else
  fail "bash-completion is not installed (scripts/packages.txt lists it)"
fi

if ((failures > 0)); then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "install test passed"
