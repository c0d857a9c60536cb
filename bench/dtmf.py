"""The result of dtmf_benchmark."""

import json
import statistics
import subprocess

from driver.waiting import PATIENCE

from rig import BUILD, Row

REPETITIONS = 5


def measure():
    output = subprocess.run([BUILD / "bench/dtmf_benchmark", "--benchmark_format=json",
                             f"--benchmark_repetitions={REPETITIONS}"],
                            stdout=subprocess.PIPE, check=True, timeout=REPETITIONS * PATIENCE).stdout
    runs = [run for run in json.loads(output)["benchmarks"] if run["run_type"] == "iteration"]
    for run in runs:
        assert not run.get("error_occurred"), run["error_message"]
    nanoseconds = statistics.median(1e9 / run["items_per_second"] for run in runs)
    allocations = sum(run["allocations"] for run in runs)
    return [Row("DTMF detector", "at most 25 ns a sample, no allocation",
                f"{nanoseconds:.1f} ns; {allocations:.0f} allocations", nanoseconds <= 25 and allocations == 0)]
