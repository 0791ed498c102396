#!/usr/bin/env python3
"""Times a command against a reference command, run alternately in one run so
that both see the same machine, and prints the median times and their ratio.

  bench/alternate.py [--runs N] [--warmup N] [--cwd DIR] [--prepare CMD] [--direct]
                     [--succeeds-with STATUS ...] REFERENCE CANDIDATE

Each command is run by `sh -c`, with standard input from /dev/null and its
output thrown away unless the command redirects it itself. The peak resident
memory of each (the largest of its runs, from the kernel's accounting of the
waited-for process tree, as /usr/bin/time reports it) is printed too, and
the median processor time of its runs (user and system time of the waited-for
process tree) with the processors that it kept busy on average (processor
time over wall time).

--prepare CMD runs CMD (by `sh -c`) before every run of either command,
outside the timing. --direct starts each command itself, its words split as
the shell would, with neither `sh` nor /usr/bin/time around it, so that a
command of a millisecond or two is not mostly the cost of starting those
two; the peak memory is not taken then. A command that ends with a status
other than 0 stops the script, unless --succeeds-with names that status too
(keldormap diff ends with 1 for maps that differ).
"""
import argparse
import os
import resource
import shlex
import statistics
import tempfile
import subprocess
import time


def children_cpu() -> float:
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run_once(command: str, cwd: str, direct: bool = False,
             succeeds: frozenset = frozenset({0})) -> tuple[float, int, float]:
    cpu = children_cpu()
    elapsed, peak = run_timed(command, cwd, direct, succeeds)
    return elapsed, peak, children_cpu() - cpu


def run_timed(command: str, cwd: str, direct: bool,
              succeeds: frozenset = frozenset({0})) -> tuple[float, int]:
    if direct:
        words = shlex.split(command)
        start = time.perf_counter()
        status = subprocess.call(words, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        if status not in succeeds:
            raise SystemExit(f"command failed ({status}): {command}")
        return elapsed, 0
    # The peak is taken by /usr/bin/time around the command: the kernel's
    # figure for a child forked from this script would also count the memory
    # of the script itself, copied at the fork.
    with tempfile.NamedTemporaryFile("r") as peak:
        start = time.perf_counter()
        status = subprocess.call(["/usr/bin/time", "-f", "%M", "-o", peak.name, "sh", "-c", command],
                                 cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        if status not in succeeds:
            raise SystemExit(f"command failed ({status}): {command}")
        return elapsed, int(peak.read().split()[-1])


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--warmup", type=int, default=1)
    parser.add_argument("--cwd", default=".")
    parser.add_argument("--prepare", default=None)
    parser.add_argument("--direct", action="store_true")
    parser.add_argument("--succeeds-with", type=int, action="append", default=[])
    parser.add_argument("reference")
    parser.add_argument("candidate")
    args = parser.parse_args()

    def run(command: str) -> tuple[float, int, float]:
        if args.prepare is not None:
            subprocess.check_call(["sh", "-c", args.prepare], cwd=args.cwd, stdin=subprocess.DEVNULL)
        return run_once(command, args.cwd, args.direct, frozenset({0, *args.succeeds_with}))

    for _ in range(args.warmup):
        run(args.reference)
        run(args.candidate)
    times = {args.reference: [], args.candidate: []}
    cpus = {args.reference: [], args.candidate: []}
    peaks = {args.reference: 0, args.candidate: 0}
    for _ in range(args.runs):
        for command in (args.reference, args.candidate):
            elapsed, peak, cpu = run(command)
            times[command].append(elapsed)
            cpus[command].append(cpu)
            peaks[command] = max(peaks[command], peak)
    reference = statistics.median(times[args.reference])
    candidate = statistics.median(times[args.candidate])
    for label, command in (("reference", args.reference), ("candidate", args.candidate)):
        values = times[command]
        print(f"{label}: {command}")
        peak = "" if args.direct else f"peak RSS {peaks[command] / 1024:.1f} MiB, "
        print(f"  median {statistics.median(values) * 1000:.2f} ms, "
              f"min {min(values) * 1000:.2f} ms, max {max(values) * 1000:.2f} ms, "
              f"{peak}{len(values)} runs")
        cpu = statistics.median(cpus[command])
        print(f"  processor time median {cpu * 1000:.2f} ms, "
              f"{cpu / statistics.median(values):.2f} processors busy")
    print(f"ratio candidate/reference (medians): {candidate / reference:.2f}")


if __name__ == "__main__":
    main()
