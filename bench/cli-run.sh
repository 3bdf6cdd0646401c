#!/usr/bin/env bash
# `tarvelle-cli run` with "Interval" 1 (a check every two seconds):
#  1. CPU time and peak memory over SECONDS with the local method. Goal: under 0.5 % of one core
#     and under 8 MiB.
#  2. Resident memory between checks, with the local method (0) and with the web-page method (2),
#     over CHECKS checks each. Goal: under 8 MiB for both. The web page comes from a server on the
#     loopback of a network namespace of its own, whose hosts file points the built-in page's host
#     at it: no traffic can leave the machine. Needs root (unshare).
# Usage: bench/cli-run.sh [SECONDS [CHECKS]]   (builds build/ first when needed; TARVELLE_CLI names
# another tarvelle-cli to measure)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
checks=${2:-10}
[[ -n ${TARVELLE_CLI:-} || -x build/tarvelle-cli ]] || { cmake -S . -B build >/dev/null && cmake --build build -j"$(nproc)" --target tarvelle-cli >/dev/null; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cli=$(realpath "${TARVELLE_CLI:-build/tarvelle-cli}")
"$cli" --config "$work/Settings.reg" config Interval 1
"$cli" --config "$work/Settings.reg" config Method 0
/usr/bin/python3 - "$cli" "$work/Settings.reg" "$seconds" <<'PY'
import resource, signal, subprocess, sys, time
cli, config, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
start = time.monotonic()
proc = subprocess.Popen([cli, "--config", config, "run"], stdout=subprocess.PIPE,
                        stderr=subprocess.DEVNULL, text=True)
time.sleep(seconds)
# Peak resident memory of the program itself (rusage of a child would also count the forked
# interpreter it was before exec).
with open(f"/proc/{proc.pid}/status") as status:
    peak_kib = next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))
proc.send_signal(signal.SIGINT)
out, _ = proc.communicate()
wall = time.monotonic() - start
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
cpu = usage.ru_utime + usage.ru_stime
checks = out.count("正在檢查 IP 位址...")
print(f"wall {wall:.1f} s, checks {checks}, exit status {proc.returncode}")
print(f"cpu {cpu:.3f} s = {100 * cpu / wall:.3f} % of one core (goal < 0.5 %)")
print(f"peak memory {peak_kib / 1024:.2f} MiB (goal < 8 MiB)")
PY

if [[ $(id -u) -ne 0 ]]; then
  echo "memory between checks: skipped, needs root for a network namespace"
  exit 0
fi
mkdir -p "$work/page"
echo "<p>Your address: 203.0.113.7</p>" >"$work/page/index.html"
printf '127.0.0.1 localhost\n127.0.0.1 api.ipify.org\n' >"$work/hosts"
# A namespace with nothing but loopback: the page server and the program share it.
unshare --net --mount /bin/bash -s "$cli" "$work" "$checks" "$PWD/bench" <<'SH'
set -euo pipefail
cli=$1 work=$2 checks=$3 bench=$4
mount --bind "$work/hosts" /etc/hosts
ip link set lo up
/usr/bin/python3 -m http.server 80 --bind 127.0.0.1 --directory "$work/page" >/dev/null 2>&1 &
server=$!
trap 'kill $server' EXIT
for _ in $(seq 50); do
  /usr/bin/python3 -c 'import socket; socket.create_connection(("127.0.0.1", 80), 1)' 2>/dev/null && break
  sleep 0.1
done
echo "memory between checks ($checks checks each; goal < 8 MiB):"
for method in 0 2; do
  "$cli" --config "$work/Settings-$method.reg" config Interval 1
  "$cli" --config "$work/Settings-$method.reg" config Method "$method"
  /usr/bin/python3 "$bench/between-checks.py" "$cli" "$work/Settings-$method.reg" "$checks" \
    "Method $method"
done
SH
