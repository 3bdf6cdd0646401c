#!/usr/bin/env bash
# A STUN check against fetching one page, each a whole process, paired in one run:
#   stun   `tarvelle-cli check` with "Method" 3 (coturn as the STUN server)
#   curl   `curl -s` of the address page
#   web    `tarvelle-cli check` with "Method" 2 (the built-in page, from the same page server)
# Each round runs the three in turn (the order turns from round to round); every run's wall time
# and peak memory (GNU time's maximum resident size) are kept, and the medians printed, with the
# ratio of STUN to curl in each round. Then `tarvelle-cli run` with "Method" 3 and "Interval" 1:
# resident memory between checks. Goals: STUN at most half of curl's wall time, peak under 5 MiB,
# resident between checks under 4 MiB. "ConfirmAddress" is 0: one source per check.
# Everything runs in a network namespace of its own: the STUN server and the page server listen on
# 203.0.113.9 on its loopback and the built-in page's host name points there; nothing leaves the
# machine. Needs root, coturn and curl.
# Usage: bench/stun-check.sh [ROUNDS [CHECKS]]   (TARVELLE_CLI names another tarvelle-cli)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-20}
checks=${2:-10}
[[ $(id -u) -eq 0 ]] || { echo "needs root (a network namespace)" >&2; exit 1; }
for program in turnserver curl /usr/bin/time; do
  command -v "$program" >/dev/null || { echo "needs $program" >&2; exit 1; }
done
[[ -n ${TARVELLE_CLI:-} || -x build/tarvelle-cli ]] || { cmake -S . -B build >/dev/null && cmake --build build -j"$(nproc)" --target tarvelle-cli >/dev/null; }
cli=$(realpath "${TARVELLE_CLI:-build/tarvelle-cli}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/page"
echo "203.0.113.9" >"$work/page/index.html"
printf '127.0.0.1 localhost\n203.0.113.9 api.ipify.org\n' >"$work/hosts"
for method in 2 3; do
  for pair in "Method $method" "ConfirmAddress 0" "StunServer 203.0.113.9" "Interval 1"; do
    # shellcheck disable=SC2086
    "$cli" --config "$work/Settings-$method.reg" config $pair >/dev/null
  done
done

cat >"$work/paired.py" <<'PY'
import statistics, subprocess, sys, time
cli, work, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
commands = {
    "stun": [cli, "--config", f"{work}/Settings-3.reg", "check"],
    "curl": ["curl", "-s", "-o", "/dev/null", "http://api.ipify.org/"],
    "web": [cli, "--config", f"{work}/Settings-2.reg", "check"],
}
def run(argv):
    start = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-f", "%M", *argv], capture_output=True, text=True)
    wall = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"{argv} failed: {done.stdout}{done.stderr}")
    return wall * 1000, int(done.stderr.strip().splitlines()[-1]) / 1024
names = list(commands)
results = {name: [] for name in names}
for round_ in range(rounds):
    order = names[round_ % 3:] + names[:round_ % 3]
    for name in order:
        results[name].append(run(commands[name]))
for name in names:
    walls = [w for w, _ in results[name]]
    peaks = [p for _, p in results[name]]
    print(f"{name:5} wall median {statistics.median(walls):7.2f} ms (min {min(walls):.2f}, "
          f"max {max(walls):.2f}); peak memory median {statistics.median(peaks):.2f} MiB")
ratios = [s[0] / c[0] for s, c in zip(results["stun"], results["curl"])]
print(f"stun/curl wall, paired per round: median {statistics.median(ratios):.2f} "
      f"(min {min(ratios):.2f}, max {max(ratios):.2f}); goal <= 0.5")
ratios = [s[0] / w[0] for s, w in zip(results["stun"], results["web"])]
print(f"stun/web wall, paired per round: median {statistics.median(ratios):.2f}")
PY


unshare --net --mount /bin/bash -s "$cli" "$work" "$rounds" "$checks" "$PWD/bench" <<'SH'
set -euo pipefail
cli=$1 work=$2 rounds=$3 checks=$4 bench=$5
mount --bind "$work/hosts" /etc/hosts
ip link set lo up
ip addr add 203.0.113.9/32 dev lo
turnserver --stun-only -L 203.0.113.9 -p 3478 --no-cli -n --log-file stdout --simple-log \
  --userdb "$work/turndb" --pidfile "$work/turn.pid" >"$work/turn.log" 2>&1 &
turn=$!
/usr/bin/python3 -u -m http.server 80 --bind 203.0.113.9 --directory "$work/page" \
  >"$work/page.log" 2>&1 &
page=$!
trap 'kill $turn $page' EXIT
# Both say when they listen; tail follows each log until the line comes.
timeout 10 grep -q -m1 "Total General servers" <(tail -f "$work/turn.log")
timeout 10 grep -q -m1 "Serving HTTP" <(tail -f "$work/page.log")
echo "paired, $rounds rounds:"
/usr/bin/python3 "$work/paired.py" "$cli" "$work" "$rounds"
/usr/bin/python3 "$bench/between-checks.py" "$cli" "$work/Settings-3.reg" "$checks" \
  "run, Method 3 (goal < 4 MiB)"
SH
