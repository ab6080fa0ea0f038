#!/usr/bin/env python3
"""Turns the figures bench/compare collected into a table, the targets and a plot.

    summarize.py RESULTS_DIR PLOT_FILE
    summarize.py --cold RESULTS_DIR

Reads RESULTS_DIR/round-*.json (hyperfine, one run of every command per
round) and RESULTS_DIR/memory-*.txt (peak resident set in KiB), prints the
median of every command with its ratio to the floor, then each target with
its measured ratio, and draws the scaling curve with gnuplot. The table is
also written to RESULTS_DIR/summary.md. With --cold the targets are those of
a cold cache, the device figures of RESULTS_DIR/device.jsonl follow the
table, and no plot is drawn.
"""
import glob
import json
import os
import statistics
import subprocess
import sys

WORKERS = [1, 2, 4, 8, 16]


def load(results):
    times = {}
    order = []
    for path in sorted(glob.glob(os.path.join(results, "round-*.json"))):
        with open(path) as round_file:
            for result in json.load(round_file)["results"]:
                name = result["command"]
                if name not in times:
                    order.append(name)
                times.setdefault(name, []).extend(result["times"])
    medians = {name: statistics.median(values) for name, values in times.items()}
    memory = {}
    for name in order:
        try:
            with open(os.path.join(results, f"memory-{name}.txt")) as memory_file:
                memory[name] = int(memory_file.read().split()[-1]) / 1024.0
        except (OSError, ValueError, IndexError):
            pass
    return order, times, medians, memory


def floor_of(name):
    """The reference a command is compared with: the floor of the same thread
    count, and the no-stat floor for the selective name tag; peers face the
    16-thread floor; the pruning, one-kind and filter searches face host-16."""
    if name.startswith("host-paths-") or name == "host-16-deep":
        return "floor-16"
    if name.startswith(("host-pruned-", "host-links-", "host-filter-")):
        return "host-16"
    if name.startswith("host-h-") or name.startswith("host-none-"):
        return "floor-nostat-" + name.rsplit("-", 1)[1]
    if name.startswith("host-"):
        return "floor-" + name.rsplit("-", 1)[1]
    if name.startswith("floor-safe-"):
        return "floor-" + name.rsplit("-", 1)[1]
    if name.startswith("floor"):
        return None
    return "floor-16"


def table(order, times, medians, memory):
    lines = [
        "| command | runs | median s | min s | max s | × reference | peak MB |",
        "|---|---:|---:|---:|---:|---:|---:|",
    ]
    for name in order:
        reference = floor_of(name)
        ratio = f"{medians[name] / medians[reference]:.2f}" if reference in medians else ""
        peak = f"{memory[name]:.1f}" if name in memory else ""
        lines.append(
            f"| {name} | {len(times[name])} | {medians[name]:.3f} | {min(times[name]):.3f} | "
            f"{max(times[name]):.3f} | {ratio} | {peak} |"
        )
    return lines


def ratio_check(medians, name, reference, limit, label):
    """A target line for name's median over reference's, or None when either
    command did not run."""
    if name not in medians or reference not in medians:
        return None
    value = medians[name] / medians[reference]
    verdict = "met" if value <= limit else "NOT met"
    return f"- {label}: {value:.2f} (target ≤ {limit:.2f}) {verdict}"


def targets(medians, memory):
    checks = []

    def ratio(name, reference, limit, label):
        line = ratio_check(medians, name, reference, limit, label)
        if line:
            checks.append(line)

    ratio("host-16", "floor-16", 1.3, "every file, 16 workers, × floor")
    ratio("host-1", "floor-1", 1.1, "every file, 1 worker, × floor")
    ratio("host-view-16", "floor-16", 1.1, "the entry view, 16 workers, × floor")
    ratio("host-view-1", "floor-1", 1.05, "the entry view, 1 worker, × floor")
    ratio("host-breadth-16", "floor-16", 1.25, "breadth-first, 16 workers, × floor")
    # The floor making the library's own system calls (openat2 beneath the
    # root, statx with the birth time): what the listing's safety costs.
    ratio("floor-safe-1", "floor-1", 1.05, "(the floor with the library's openat2 and statx, 1 thread, × floor)")
    ratio("host-view-1", "floor-safe-1", 1.05, "(the entry view, 1 worker, × that floor)")
    ratio("host-1", "floor-safe-1", 1.1, "(every file, 1 worker, × that floor)")
    ratio("ferrow-find-paths", "fd", 0.25, "ferrow-find printing every path, × fd")
    ratio("host-paths-16", "fd", 1 / 3, "(the counting host printing every path, × fd)")
    ratio("host-paths-writer-16", "fd", 1 / 3, "(the same, written by a thread of its own, × fd)")
    ratio("host-h-16", "floor-nostat-16", 1.2, "name tag .h, 16 workers, × no-stat floor")
    ratio("host-h-1", "floor-nostat-1", 1.2, "name tag .h, 1 worker, × no-stat floor")
    ratio("host-none-16", "floor-nostat-16", 1.2, "a name tag that admits none, 16 workers, × no-stat floor")
    ratio("host-pruned-half-16", "host-16", 0.6, "pruning half the top directories, × every file (about half)")
    ratio("host-16-deep", "host-16", 1.0, "64 directories in flight, warm, × 16 workers")
    ratio("ferrow-find-count", "ferrow-find-count-j16", 1.0, "ferrow-find -c on its own threads (64 in flight), warm, × -j 16")
    for workers in (1, 16):
        host, floor = f"host-{workers}", f"floor-{workers}"
        if host in memory and floor in memory:
            limit = 2 * memory[floor] + 10
            verdict = "met" if memory[host] <= limit else "NOT met"
            checks.append(
                f"- peak memory, {workers} worker(s): {memory[host]:.1f} MB "
                f"(target ≤ 2 × {memory[floor]:.1f} + 10 = {limit:.1f} MB) {verdict}"
            )
    return checks


def cold_targets(medians):
    checks = []
    for name, reference, limit, label in [
        ("ferrow-find-count", "floor-16", 0.75, "ferrow-find -c, cold, × floor at 16 threads"),
        ("ferrow-find-count", "floor-64", 0.95, "ferrow-find -c, cold, × the depth-first floor at 64 threads"),
        ("ferrow-find-count", "fd", 0.5, "ferrow-find -c, cold, × fd"),
        ("ferrow-find-count-j16", "floor-16", 0.75, "(ferrow-find -c -j 16, cold, × floor at 16 threads)"),
        ("host-16-deep", "floor-64", 1.0, "(counting host, 64 in flight, cold, × floor at 64 threads)"),
    ]:
        line = ratio_check(medians, name, reference, limit, label)
        if line:
            checks.append(line)
    return checks


def device_table(results):
    """The cold pass of bench/device_profile.py: where each command waited."""
    try:
        with open(os.path.join(results, "device.jsonl")) as device_file:
            rows = [json.loads(line) for line in device_file if line.strip()]
    except OSError:
        return []
    lines = [
        "",
        "Where a cold run waits (one extra run each):",
        "",
        "| command | wall s | user s | system s | CPU ÷ wall | device reads | MiB | device busy | requests in flight | ms per read |",
        "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for row in rows:
        cpu = (row["user_s"] + row["system_s"]) / row["wall_s"] if row["wall_s"] else 0
        lines.append(
            f"| {row['name']} | {row['wall_s']:.3f} | {row['user_s']:.2f} | {row['system_s']:.2f} | {cpu:.1f} | "
            f"{row['device_reads']} | {row['device_mib']:.0f} | {row['device_busy']:.0%} | "
            f"{row['requests_in_flight']:.1f} | {row['mean_read_ms']:.2f} |"
        )
    return lines


def plot(results, medians, plot_file):
    series = [
        ("host-{}", "library, every file (counting host)"),
        ("floor-{}", "floor: getdents64 + fstatat"),
    ]
    data_path = os.path.join(results, "scaling.dat")
    with open(data_path, "w") as data:
        data.write("# workers " + " ".join(pattern.format("N") for pattern, _ in series) + "\n")
        for workers in WORKERS:
            row = [medians.get(pattern.format(workers), float("nan")) for pattern, _ in series]
            data.write(f"{workers} " + " ".join(f"{value:.4f}" for value in row) + "\n")
    peers = [(name, label) for name, label in [
        ("ferrow-find-paths", "ferrow-find, paths (16)"),
        ("ferrow-find-long", "ferrow-find -l (16)"),
        ("fd", "fd -S (its default threads)"),
        ("bfs", "bfs -size"),
        ("find", "GNU find -printf"),
    ] if name in medians]
    commands = [
        "set terminal pngcairo size 900,600 noenhanced",
        f"set output '{plot_file}'",
        "set title 'Every file with its size and time, warm cache, median of the rounds'",
        "set xlabel 'worker threads'",
        "set ylabel 'seconds'",
        "set logscale xy",
        "set xtics (1, 2, 4, 8, 16)",
        "set grid",
        "set key bottom left box opaque",
        "set xrange [0.9:18]",
    ]
    plots = [
        f"'{data_path}' using 1:{column + 2} with linespoints lw 2 title '{label}'"
        for column, (_, label) in enumerate(series)
    ]
    plots += [f"{medians[name]:.4f} with lines dashtype 2 title '{label}'" for name, label in peers]
    commands.append("plot " + ", ".join(plots))
    subprocess.run(["gnuplot"], input="\n".join(commands) + "\n", text=True, check=True)


def main():
    cold = sys.argv[1:2] == ["--cold"]
    if cold:
        results, plot_file = sys.argv[2], None
    else:
        results, plot_file = sys.argv[1], sys.argv[2]
    order, times, medians, memory = load(results)
    lines = table(order, times, medians, memory)
    if cold:
        lines += device_table(results) + ["", "Targets, cold:"] + cold_targets(medians)
    else:
        lines += ["", "Targets:"] + targets(medians, memory)
    if "ferrow-find-paths" in medians and "fd" in medians:
        lines.append(f"- fd ÷ ferrow-find printing every path: {medians['fd'] / medians['ferrow-find-paths']:.2f}")
    text = "\n".join(lines) + "\n"
    print(text, end="")
    with open(os.path.join(results, "summary.md"), "w") as summary:
        summary.write(text)
    if plot_file:
        plot(results, medians, plot_file)
        print(f"plot: {plot_file}")


if __name__ == "__main__":
    main()
