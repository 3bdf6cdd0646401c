#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt that are missing, saying how many there
# are, how much they download, and how far the download and the installation have come. Quiet
# when all are there.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t wanted < <(grep -v '^\s*#' scripts/packages.txt | sed 's/\s*#.*//; /^\s*$/d')
missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0
if [[ $(id -u) -ne 0 ]]; then
  echo "install-deps: missing packages: ${missing[*]}; run this as root" >&2
  exit 1
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Without apt-utils, debconf says it delays configuration; that is expected, not an error.
quiet_debconf() { grep -v '^debconf: delaying package configuration' >&2 || true; }
# Postfix asks how it is to be used; "No configuration" installs it without a system-wide set-up
# or a running service (the tests start private instances of their own).
if [[ " ${missing[*]} " == *" postfix "* ]]; then
  echo "postfix postfix/main_mailer_type select No configuration" | debconf-set-selections
fi
echo "install-deps: reading the package lists"
apt-get update -qq 2> >(quiet_debconf)
apt_install=(apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends)
# What will come: the number of packages and the bytes to download, from apt's own plan.
read -r count mebibytes < <("${apt_install[@]}" --print-uris -qq "${missing[@]}" |
  awk '{ n++; b += $3 } END { printf "%d %.1f\n", n, b / 1048576 }')
echo "install-deps: downloading ${count} packages (${mebibytes} MiB), then installing them"
# apt's status lines ("dlstatus:...:PERCENT:..." and "pmstatus:...:PERCENT:...") become one line
# for every tenth of each stage.
"${apt_install[@]}" -qq -o APT::Status-Fd=3 "${missing[@]}" 3>&1 >/dev/null 2> >(quiet_debconf) |
  awk -F: '
    $1 == "dlstatus" || $1 == "pmstatus" {
      stage = ($1 == "dlstatus") ? "downloading" : "installing and configuring"
      tenth = int($3 / 10)
      if (stage != last || tenth > shown) {
        printf "install-deps: %s %d%%\n", stage, tenth * 10
        fflush()
        last = stage; shown = tenth
      }
    }'
echo "install-deps: done"
