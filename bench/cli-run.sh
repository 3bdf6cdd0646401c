#!/usr/bin/env bash
# CPU time and peak memory of `tarvelle-cli run` over 60 seconds with "Interval" 1 and the local
# method (a check every two seconds). Goal: under 0.5 % of one core and under 8 MiB.
# Usage: bench/cli-run.sh [SECONDS]   (builds build/ first when needed)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
[[ -x build/tarvelle-cli ]] || { cmake -S . -B build >/dev/null && cmake --build build -j"$(nproc)" --target tarvelle-cli >/dev/null; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cli=build/tarvelle-cli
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
