#!/usr/bin/env python3
"""bench/python_compare.py [--tree DIR] [--rounds N] [--build DIR]

Times ways of listing every file of a tree from Python against each other in
one run, warm cache: os.walk counting files, os.scandir recursion with
is_file(), ferrow.walk reading every file's size, and the C host
bench/c_interface_host.c doing that through the C interface, in its pull
form (as the package does) and through a batch callback. Each
figure is the median over the rounds; the rounds alternate the methods, so a
change of the machine's load spreads over all of them. Each method runs in a
fresh interpreter, timed from inside it (the interpreter's start is left
out; the C host is timed from outside, its start included).

It also measures each method's peak resident memory against a bare
interpreter's, and how long a KeyboardInterrupt takes to stop a walk and join
its threads, with the consumer in its loop and with it waiting in the walk.

The package must be importable (PYTHONPATH at an installed copy, as
bindings/python/run_tests.sh makes one); the default tree is the hard-linked
copies that bench/make-trees builds.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import textwrap
import time

CHECKOUT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Each method prints "SECONDS FILES PEAK_KIB".
PRELUDE = textwrap.dedent(
    """
    import os, resource, sys, time
    root = sys.argv[1]
    def report(started, files):
        elapsed = time.perf_counter() - started
        print(elapsed, files, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
    """
)

# A recursion over os.scandir with an explicit stack; `tally` is what else
# it reads of each file.
SCANDIR = """
    started = time.perf_counter()
    files = size = 0
    stack = [root]
    while stack:
        with os.scandir(stack.pop()) as listing:
            for entry in listing:
                if entry.is_dir(follow_symlinks=False):
                    stack.append(entry.path)
                elif entry.is_file(follow_symlinks=False):
                    files += 1
                    {tally}
    report(started, files)
"""

# ferrow.walk with other keyword arguments, or more read of each entry.
FERROW = """
    import ferrow
    started = time.perf_counter()
    files = size = 0
    for entry in ferrow.walk(root, kinds="file"{arguments}):
        files += 1
        size += entry.size{extra}
    report(started, files)
"""

METHODS = {
    "os.walk, counting files": """
        started = time.perf_counter()
        files = sum(len(names) for _, _, names in os.walk(root))
        report(started, files)
    """,
    "os.scandir recursion, is_file()": SCANDIR.format(tally=""),
    "os.scandir recursion, stat().st_size": SCANDIR.format(
        tally="size += entry.stat(follow_symlinks=False).st_size"),
    "ferrow.walk, every file's size": FERROW.format(arguments="", extra=""),
    "ferrow.walk, size and path": FERROW.format(arguments="", extra=" + len(entry.path)"),
    "ferrow.walk, 1 thread": FERROW.format(arguments=", threads=1", extra=""),
    "ferrow.walk, exclude names": FERROW.format(arguments=', exclude={"no such name", "nor this"}', extra=""),
    "ferrow.walk, exclude callable": FERROW.format(arguments=", exclude=lambda path: False", extra=""),
    "bare interpreter": """
        report(time.perf_counter(), 0)
    """,
}

# Prints the seconds from SIGINT to the end of the except block, the walk
# freed and its threads joined, and whether only the main thread is left.
INTERRUPT = textwrap.dedent(
    """
    import os, signal, sys, threading, time
    import ferrow
    root, waiting = sys.argv[1], sys.argv[2] == "waiting"
    # A shell's background job starts with SIGINT ignored, and Python then
    # leaves it so.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    sent = []
    def interrupt():
        sent.append(time.perf_counter())
        os.kill(os.getpid(), signal.SIGINT)
    timer = threading.Timer(0.1, interrupt)
    timer.start()
    try:
        # Waiting: no entry is a fifo, so the consumer waits in the walk
        # while the threads list the tree.
        for entry in ferrow.walk(root, kinds="fifo" if waiting else "file"):
            pass
        print("finished before the interrupt", file=sys.stderr)
        sys.exit(1)
    except KeyboardInterrupt:
        stopped = time.perf_counter()
    timer.join()
    print(stopped - sent[0], len(os.listdir("/proc/self/task")))
    """
)


def run_python(code, tree):
    out = subprocess.run([sys.executable, "-c", PRELUDE + textwrap.dedent(code), tree], capture_output=True,
                         text=True, check=True).stdout.split()
    return float(out[0]), int(out[1]), int(out[2])


def build_c_host(build, directory):
    host = os.path.join(directory, "c_interface_host")
    library = os.path.join(build, "src")
    subprocess.run(["cc", "-O2", "-std=c99", "-I", os.path.join(CHECKOUT, "include"),
                    os.path.join(CHECKOUT, "bench", "c_interface_host.c"), "-L", library, "-lferrow",
                    f"-Wl,-rpath,{library}", "-o", host], check=True)
    return host


C_HOSTS = {"C host, pull form": "pull", "C host, batch callback": "batch"}


def run_c(host, form, tree):
    started = time.perf_counter()
    out = subprocess.run([host, form, tree], capture_output=True, text=True, check=True).stdout.split()
    return time.perf_counter() - started, int(out[0])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tree", default=os.path.join(os.environ.get("FERROW_BENCH_DIR", "/var/tmp/ferrow-bench"),
                                                       "copies"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--build", default=os.path.join(CHECKOUT, "build", "ci"))
    arguments = parser.parse_args()
    tree = arguments.tree

    with tempfile.TemporaryDirectory() as scratch:
        host = build_c_host(arguments.build, scratch)
        times = {name: [] for name in METHODS}
        times.update({name: [] for name in C_HOSTS})
        files = {}
        peaks = {}
        run_c(host, "batch", tree)  # warms the cache
        for round_number in range(arguments.rounds):
            for method, code in METHODS.items():
                elapsed, count, peak = run_python(code, tree)
                times[method].append(elapsed)
                files[method] = count
                peaks[method] = max(peaks.get(method, 0), peak)
            for name, form in C_HOSTS.items():
                elapsed, count = run_c(host, form, tree)
                times[name].append(elapsed)
                files[name] = count
            print(f"round {round_number + 1} of {arguments.rounds} done", file=sys.stderr)

        medians = {method: statistics.median(values) for method, values in times.items()}
        ferrow_time = medians["ferrow.walk, every file's size"]
        print(f"tree: {tree}, {files['C host, pull form']:,} files; {arguments.rounds} rounds, warm; "
              f"load average {os.getloadavg()[0]:.0f} on {os.cpu_count()} CPUs\n")
        print("| method | files | median s | min s | ferrow.walk is x faster | peak RSS MiB |")
        print("|---|---|---|---|---|---|")
        for method, values in times.items():
            if method == "bare interpreter":
                continue
            peak = f"{peaks[method] / 1024:.0f}" if method in peaks else "-"
            print(f"| {method} | {files[method]:,} | {medians[method]:.3f} | {min(values):.3f} | "
                  f"{medians[method] / ferrow_time:.2f} | {peak} |")
        bare = peaks["bare interpreter"] / 1024
        walk_peak = peaks["ferrow.walk, every file's size"] / 1024
        print("\n| target | measured | goal |")
        print("|---|---|---|")
        for what, value, goal in (
            ("os.walk / ferrow.walk", medians["os.walk, counting files"] / ferrow_time, "at least 3"),
            ("os.scandir recursion / ferrow.walk", medians["os.scandir recursion, is_file()"] / ferrow_time,
             "at least 2.5"),
            ("ferrow.walk / C host, pull form", ferrow_time / medians["C host, pull form"], "at most 1.3"),
            ("ferrow.walk / C host, batch callback", ferrow_time / medians["C host, batch callback"], "-"),
        ):
            print(f"| {what} | {value:.2f} | {goal} |")
        print(f"| peak RSS of ferrow.walk, MiB | {walk_peak:.0f} | at most {2 * bare + 50:.0f} "
              f"(2 x bare interpreter's {bare:.0f} + 50) |")

        print("\n| KeyboardInterrupt to threads joined | median ms | max ms | threads left |")
        print("|---|---|---|---|")
        for mode in ("in the loop", "waiting"):
            latencies, left = [], set()
            for _ in range(arguments.rounds):
                child = subprocess.run([sys.executable, "-c", INTERRUPT, tree, mode.split()[-1]],
                                       capture_output=True, text=True)
                if child.returncode != 0:
                    print(f"interrupt run failed ({child.returncode}): {child.stderr.strip()}", file=sys.stderr)
                    continue
                out = child.stdout.split()
                latencies.append(float(out[0]) * 1000)
                left.add(int(out[1]))
            if not latencies:
                continue
            print(f"| consumer {mode} | {statistics.median(latencies):.1f} | {max(latencies):.1f} | "
                  f"{', '.join(map(str, sorted(left)))} |")


if __name__ == "__main__":
    main()
