#!/usr/bin/env python3
"""Where a cold search waits: runs one command on a cold page cache and tells
how its time divides between the device and the processors.

    device_profile.py [--warm] DEVICE NAME -- COMMAND...

Drops the page cache (as root; with --warm it does not), reads the device's
counters in /proc/diskstats, runs COMMAND with its output thrown away, and
prints one line of JSON: the wall time, the user and system CPU time of the
command and its threads, and for the device the reads completed, the MiB
read, the time it was busy (io_ticks) and the mean number of requests in
flight (the weighted time in queue divided by the wall time). A search whose
device is busy only part of the time, with few requests in flight, waits on
its own round trips: it reads too few directories at once.
"""
import json
import os
import subprocess
import sys
import time


def device_counters(device):
    with open("/proc/diskstats") as stats:
        for line in stats:
            fields = line.split()
            if fields[2] == device:
                # reads completed, sectors read, ms reading, ..., ms doing I/O, weighted ms
                return {
                    "reads": int(fields[3]),
                    "sectors": int(fields[5]),
                    "read_ms": int(fields[6]),
                    "in_flight": int(fields[11]),
                    "io_ticks": int(fields[12]),
                    "weighted_ms": int(fields[13]),
                }
    sys.exit(f"device_profile: no device {device} in /proc/diskstats")


def drop_page_cache():
    subprocess.run(["sync"], check=True)
    with open("/proc/sys/vm/drop_caches", "w") as control:
        control.write("3\n")


def main():
    arguments = sys.argv[1:]
    warm = arguments[:1] == ["--warm"]
    if warm:
        arguments = arguments[1:]
    if len(arguments) < 4 or arguments[2] != "--":
        sys.exit(__doc__)
    device, name, command = arguments[0], arguments[1], arguments[3:]
    if not warm:
        drop_page_cache()
    before = device_counters(device)
    start = time.monotonic()
    with open(os.devnull, "w") as discard:
        child = subprocess.Popen(command, stdout=discard)
        _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    after = device_counters(device)
    delta = {key: after[key] - before[key] for key in before}
    print(json.dumps({
        "name": name,
        "cold": not warm,
        "status": os.waitstatus_to_exitcode(status),
        "wall_s": round(wall, 3),
        "user_s": round(usage.ru_utime, 3),
        "system_s": round(usage.ru_stime, 3),
        "device_reads": delta["reads"],
        "device_mib": round(delta["sectors"] * 512 / 2**20, 1),
        "device_busy": round(delta["io_ticks"] / 1000 / wall, 3) if wall else 0,
        "requests_in_flight": round(delta["weighted_ms"] / 1000 / wall, 2) if wall else 0,
        "mean_read_ms": round(delta["read_ms"] / delta["reads"], 3) if delta["reads"] else 0,
    }))


if __name__ == "__main__":
    main()
