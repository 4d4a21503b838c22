#!/bin/sh
# Builds and runs the end-to-end simulation benchmark: endpoint runs on a
# generated model of 1,000,000 cells with 100,000 particles, on 1, 2, 4 and
# 8 tracking threads. Speed-up = wall time of 1 thread / wall time of n.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build-bench"}
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKVTXI_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j3 --target bench_simulation_bench >/dev/null
"$build/bench/bench_simulation_bench" --benchmark_counters_tabular=true
