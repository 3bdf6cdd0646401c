# Resident memory of `tarvelle-cli run` between checks, for bench/cli-run.sh and
# bench/stun-check.sh: runs it on CONFIG for CHECKS checks, samples VmRSS 0.3 s after each check
# ended (the next starts two seconds after), then prints the range and median after the first
# check, the peak, and whether libcurl was ever mapped.
# Usage: between-checks.py CLI CONFIG CHECKS LABEL
import signal, statistics, subprocess, sys, time

cli, config, checks, label = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
proc = subprocess.Popen([cli, "--config", config, "run"], stdout=subprocess.PIPE,
                        stderr=subprocess.DEVNULL, text=True)
ends = ("IP 位址沒有改變", "IP更新完成", "無法辨識網際網路的 IP 位址！")


def status(field):
    with open(f"/proc/{proc.pid}/status") as lines:
        return next(int(l.split()[1]) for l in lines if l.startswith(field + ":")) / 1024


samples, last = [], ""
for line in proc.stdout:
    last = line.strip()
    if any(end in line for end in ends):
        time.sleep(0.3)
        samples.append(status("VmRSS"))
        if len(samples) == checks:
            break
with open(f"/proc/{proc.pid}/maps") as maps:
    curl = any("libcurl" in line for line in maps)
peak = status("VmHWM")
proc.send_signal(signal.SIGTERM)
proc.wait()
after_first = samples[1:] or samples
print(f"{label}: resident between checks {min(after_first):.2f} to {max(after_first):.2f} MiB "
      f"(median {statistics.median(after_first):.2f}; after the first check {samples[0]:.2f}), "
      f"peak {peak:.2f} MiB, libcurl {'mapped' if curl else 'never mapped'}; last line: {last}")
