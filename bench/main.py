"""Measures the release build and prints one table. The status is 1 when a target is missed."""

import argparse
import os
import sys

from driver import network

import dtmf
import instructions
import latency
import load
import rest

MEASURES = {"instructions": instructions.measure, "latency": latency.measure, "rest": rest.measure,
            "dtmf": dtmf.measure, "calls": load.measure_calls, "flood": load.measure_flood}


def chosen_measures():
    parser = argparse.ArgumentParser("bench/run", description=__doc__)
    parser.add_argument("names", nargs="*", metavar="MEASURE",
                        help=f"any of {', '.join(MEASURES)}; without one all, which takes 7 minutes")
    names = parser.parse_args().names
    if unknown := set(names) - set(MEASURES):
        parser.error(f"no such measure: {', '.join(unknown)}")
    return names or MEASURES


def print_table(rows):
    lines = [("measure", "target", "measured", "met"),
             *((row.measure, row.target, row.measured, "yes" if row.met else "NO") for row in rows)]
    widths = [max(map(len, column)) for column in zip(*lines)]
    lines.insert(1, ["-" * width for width in widths])
    for line in lines:
        print("|", " | ".join(map(str.ljust, line, widths)), "|")


def main():
    names = chosen_measures()
    if not network.isolate():
        print("No network namespaces here: using the machine's loopback.", file=sys.stderr)
    rows, loads = [], []
    for name in names:
        print(f"Measuring: {name}", file=sys.stderr)
        rows += MEASURES[name]()
        loads.append(f"{name} {os.getloadavg()[0]:.1f}")
    print_table(rows)
    print(f"\nLoad average on {os.cpu_count()} cores after each measure: {', '.join(loads)}.")
    return 0 if all(row.met for row in rows) else 1


if __name__ == "__main__":
    sys.exit(main())
