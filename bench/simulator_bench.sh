#!/bin/sh
# End-to-end benchmark of the stand-alone simulator: zeb-transport runs a
# generated steady model of ROWS x COLS cells (one layer of 10 m cells, LPF,
# constant heads on the west and east columns, 100 wells, recharge, SMS with
# PCGU: CG with ILU0), then the same model runs once more in the generator's
# own process through the driver with every call timed.
#
# Usage: bench/simulator_bench.sh [BUILD_DIR]
# Settings (environment, defaults in brackets):
#   KVTXI_BENCH_DIR   work folder [/tmp/kvtxi-simulator-bench]
#   KVTXI_BENCH_ROWS  rows [1000]
#   KVTXI_BENCH_COLS  columns [1000]
#   KVTXI_BENCH_KEEP  1 keeps the work folder afterwards [0]
#
# It prints the wall time and peak resident memory of the zeb-transport run
# (/usr/bin/time -v), the peak memory per cell, the outer iterations with
# their inner iterations (from the list file), and from the timed run the
# input time, the time per outer iteration (formulate and solve) and the
# time of the budgets and output.
#
# Figures of the full size (1,000,000 cells, 1000 x 1000) on the 8-core build
# machine, shared with other builds at the time (load average 13 to 18, so
# the times spread widely between runs):
#   zeb-transport wall 53 s to 88 s, peak resident 490 MB = 501 to 505 bytes/cell
#   outer iterations 2: 1125 and 4 inner iterations (CG, ILU0, HCLOSE 1e-4)
#   timed run: input 3.3 s to 13.8 s (the basic input 2.0 s to 11.6 s, the
#     SMS and PCGU input 1.1 s to 1.9 s, flow properties 0.15 s to 0.2 s);
#     per outer iteration formulate 0.09 s to 0.16 s and solve 10.8 s to
#     13.4 s (about 19 ms to 24 ms per inner iteration); budgets and output
#     0.21 s to 0.27 s
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build-bench"}
work=${KVTXI_BENCH_DIR:-/tmp/kvtxi-simulator-bench}
rows=${KVTXI_BENCH_ROWS:-1000}
cols=${KVTXI_BENCH_COLS:-1000}
cells=$((rows * cols))

# The compiler cache speeds a rebuild where it is installed; elsewhere the
# launcher is cleared (a build folder keeps it from an earlier configure).
if command -v ccache >/dev/null 2>&1; then
  launcher=ccache
else
  launcher=
fi
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKVTXI_BUILD_BENCH=ON \
  -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" >/dev/null
cmake --build "$build" -j4 --target zeb-transport bench_simulator_model_generator >/dev/null
build=$(cd "$build" && pwd)

rm -rf "$work"
mkdir -p "$work/run" "$work/phases"
"$build/bench/bench_simulator_model_generator" write "$work/run" "$rows" "$cols"
cp "$work"/run/* "$work/phases/"

cd "$work/run"
if [ -x /usr/bin/time ]; then
  /usr/bin/time -v "$build/apps/zeb-transport" bench.nam >console.txt 2>time.txt
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' time.txt)
  rss_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' time.txt)
  echo "zeb-transport: wall $wall, peak resident ${rss_kb} kB, $((rss_kb * 1024 / cells)) bytes/cell"
else
  "$build/apps/zeb-transport" bench.nam >console.txt
  echo "zeb-transport ran (no /usr/bin/time: no memory figure)"
fi
tail -1 console.txt
# Outer iterations and their inner iterations, from the list file's table.
awk '/Outer-Iteration  Inner-Iteration/ {on = 1; next}
     on && NF == 0 {on = 0}
     on && $1 ~ /^[0-9]+$/ {n++; inner += $2; printf "  outer %d: %d inner iterations\n", $1, $2}
     END {printf "outer iterations %d, inner iterations %d\n", n, inner}' kvtxi_quarlen.lst

cd "$work/phases"
"$build/bench/bench_simulator_model_generator" phases "$work/phases" 2>/dev/null | grep -E '^[a-z_]+ ' || true

if [ "${KVTXI_BENCH_KEEP:-0}" != 1 ]; then rm -rf "$work"; fi
