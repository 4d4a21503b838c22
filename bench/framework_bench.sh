#!/bin/sh
# End-to-end benchmark of the real program on a FRAMEWORK model read from its
# files: kor-vantexi runs an endpoint simulation of 100,000 particles through
# a generated structured model of 1000 x 1000 cells (uniform flow in +x,
# boundary terms on the first and last columns, one period in 4 steps), with
# THREAD_COUNT 1, 2, 4 and 8 for both the flow model and the simulation.
#
# Usage: bench/framework_bench.sh [BUILD_DIR]
# Settings (environment, defaults in brackets):
#   KVTXI_BENCH_DIR        work folder for the model and runs [/tmp/kvtxi-framework-bench]
#   KVTXI_BENCH_ROWS       rows of the grid [1000]
#   KVTXI_BENCH_COLS       columns of the grid [1000]
#   KVTXI_BENCH_PARTICLES  particles [100000]; a smaller count gives a quicker,
#                          smaller run (the figures then are not the full size)
#   KVTXI_BENCH_UPSTREAM   columns the particles start in (from column 2) [100]
#   KVTXI_BENCH_STEPS      time steps of the period [4]
#   KVTXI_BENCH_THREADS    thread counts to run ["1 2 4 8"]
#   KVTXI_BENCH_MAX_STEP   MAX_STEPSIZE in days [10]: in uniform flow the
#                          adaptive step would grow to the whole time step, so
#                          this sets the work of a run (0.4 m per step, 25 per
#                          cell crossed)
#   KVTXI_BENCH_KEEP       1 keeps the work folder afterwards [0]
#
# Per thread count it prints the wall time and peak resident memory measured
# by /usr/bin/time -v, the program's own "Tracking" and "Reading" times, the
# particle steps per second of tracking, the peak memory per cell and the
# speed-up over one thread (of the wall time and of the tracking time).
# The particle steps are counted once, from a pathline run on the most threads
# of a sample of about 1000 of the particles (every k-th; its file has one
# record per step and one per release), scaled to all particles: in uniform
# flow every particle takes the same steps, and endpoint and pathline runs
# step alike.
#
# Figures of the full size on an 8-core machine (8 cores, 1 thread per core;
# 37.1 million particle steps, 371 per particle):
#   threads wall_s track_s other_s steps/s(track) bytes/cell speed-up(wall) speed-up(track)
#         1  94.3    83.1    10.9      446,724       2041       1.00           1.00
#         2  51.7    43.1     8.1      860,190       2081       1.82           1.93
#         4  31.8    23.0     8.3    1,615,924       2122       2.96           3.62
#         8  21.1    12.0     8.4    3,094,245       2170       4.47           6.93
# Tracking scales at 0.87 x the thread count or better; the wall time does
# not, because reading and building the model (other_s, about 8 s) ran on
# one thread whatever THREAD_COUNT was (see below for the threaded build). Other work on the machine lowers the
# figures of 4 and 8 threads sharply: check the load column.
#
# After the lookup shortcut (a thread's last cell of the layer and its box
# neighbours tried before the R-tree) and the cells and connections built on
# THREAD_COUNT threads, measured with 20,000 particles (7.42 million steps)
# on the same machine shared with other builds (load 5-10), old and new
# program run alternately:
#   program threads wall_s track_s steps/s(track)
#   before        1  37.4    25.5       291,000
#   after         1  26.7    14.0       532,000
#   before        8  16.8     4.0     1,855,000
#   after         8  13.7     2.0     3,671,000
# (a second pair at 8 threads gave 14.4 s / 3.3 s before and 14.5 s / 4.0 s
# after: at that load the 8-thread figures are noise). Reading and building
# the model still take about 10 s of the wall time, most of it first touches
# of fresh heap memory inside malloc; the program's tracking instructions
# (callgrind, 200 x 300 cells, 500 particles) fell from 5.61 G to 3.29 G.
#
# After the face flows and connected cells of each cell moved into sorted
# arrays, with 2,000 particles, old and new program run alternately (load 4-6):
#   program threads wall_s track_s read_s bytes/cell
#   before        1  12.9     1.9     0.44     2005
#   after         1  10.9-11.6 1.5-1.6 0.26-0.38 1637
#   before        4   9.0-9.6 0.5-0.6 0.45-1.1 2046-2085
#   after         4   7.9-8.8 0.5-0.6 0.41-0.77 1677
#
# After the tracking core's third round (the full step's and the first half
# step's stages side by side with a two-lane series derivative, a cell's fit
# kept while its flows stay bit for bit the same, no polygon test inside the
# lone box of a box-shaped cell, the divisions of zero flow terms left out,
# the derivative's loops unrolled; every output byte-identical), with 20,000
# particles (7.42 million steps), old and new program run alternately, four
# pairs of runs per thread count in two sittings (load 4-6.3):
#   program threads wall_s    track_s     steps/s(track)        peak KB
#   before        1  21.6-23.1 13.45-14.48   512,000-552,000    1,647,108
#   after         1  16.1-21.2  8.36-10.67   695,000-888,000    1,655,708
#   before        8   9.0-12.3  2.82-3.85  1,930,000-2,630,000
#   after         8   8.7-10.2  1.87-2.35  3,160,000-3,970,000
# and at the full size (37.1 million steps, load 4.5-5.7):
#   threads wall_s track_s read_s other_s steps/s(track) bytes/cell speed-up(wall) speed-up(track)
#         1  57.1    44.07    0.32   12.72      841,862      1699       1.00           1.00
#         8  17.7     8.92    1.18    7.59    4,158,727      1827       3.23           4.94
# Tracking instructions (callgrind, 200 x 300 cells, 500 particles, 185,500
# steps): 3.33 G before, 2.58 G after (17,900 -> 13,900 per step). A step
# (one accepted attempt) makes 11 velocity evaluations and 12 to 13 cell
# lookups; 8 of the evaluations now lie one after the other on the step's
# chain of dependent results, down from 11, each a 16-term complex Horner
# recurrence (about 150 cycles of latency) followed by three divisions.
# Where the tracking time goes now (perf, 20,000 particles, 1 thread): the
# series derivative 34 % (21 % single, 13 % in pairs), the velocity set-up
# and finish around it 24 %, the cell lookups 19 %, the fits of cells new to
# a step 6 %, the integrator's own work, moves and termination checks the
# rest. The 1.0 M steps per second per core are not reached on this shared
# machine: the derivative chains cannot be shortened without changing the
# order of their operations, and the remaining lookups and set-up are spread
# over many small costs.
#
# After the model build moved onto THREAD_COUNT threads (cells in one mapped
# block, the GSF text read whole and parsed in pieces, outlines given and the
# layer R-trees built beside the connections, large pages for the big
# arrays), with 2,000 particles, old and new program run alternately (load
# 2.5-4.7; other_s = wall - track - read; tracking and loading unchanged):
#   program threads wall_s    other_s   bytes/cell
#   before        1  9.6-12.6  7.9-10.5  1638
#   after         1  6.8-7.8   5.3-5.8   1570-1571
#   before        8  5.1-7.1   4.5-5.7   1726-1774
#   after         8  4.2-4.8   3.2-3.8   1657-1704
# Reading and building the model alone (cls_veva::read_model, timed inside
# the program) took 4.1-4.5 s at 8 threads before and 2.2-2.5 s after: files
# 0.5 s (GRB read, its echo of the elevations and the PATH arrays, on one
# thread), copies 0.1 s, cells 0.1 s, GSF 0.7 s (read 0.15, parse 0.2, vertices
# 0.15, outlines 0.25), connections and R-trees 0.9 s (the R-tree of a layer
# is built by one thread: 0.8 s for 10^6 inserts). The rest of other_s is
# start, particles, output and the release. Peak memory stays above 1,000
# bytes per cell: the cell object itself is 672 bytes, its connection lists
# about 220 (four blocks), its outline, centre and edge links about 240, the
# R-tree 90, the lookup shortcut 97; every fresh page of it costs a fault,
# which on this virtual machine is most of the build's time.
#
# After the lookups settled by the thread's hint (a point strictly inside the
# lone box of its last cell of the layer answered without the shortcut's
# lists, a wet cell returned before any further call) and the step control
# without a pow where the growth limit sets the next step (every output
# byte-identical), with 20,000 particles (7.42 million steps), old and new
# program run alternately, three pairs (load 1.0):
#   program threads track_s     steps/s(track)
#   before        1  8.09-8.28   896,000-917,000
#   after         1  7.30-7.41 1,001,000-1,017,000
# Tracking instructions (callgrind, 200 x 300 cells, 500 particles): 2.52 G
# before, 2.18 G after (13,600 -> 11,800 per step); a lookup went from about
# 250 instructions to about 100. Where the tracking time goes now (perf,
# 20,000 particles, 1 thread): the series derivative 45 %, the velocity
# set-up and finish 27 % (mostly waiting on the derivative and on the
# divisions after it), the cell lookups 10 %, the fits of cells new to a
# step 7 %, the integrator's own work 7 %, moves and termination checks the
# rest. With 5,000 particles on the machine shared with other work (load
# 3-4), two pairs: 0.72-0.74 M steps per second before, 0.73-0.77 M after.
#
# After the build held each array once (the reader's copies of the PATH
# arrays, IA and JA and the elevations freed as soon as the build has
# copied them, which before stayed for the whole run; the build's own
# per-node arrays freed after their step; the reader's release freeing its
# vectors instead of only emptying them), the small fields of a cell put
# together (648 -> 632 bytes), the lookup shortcut reading the boxes from
# the cells instead of a copy of its own, and the build's freed pages handed
# back (malloc_trim), with 2,000 particles, old and new program run
# alternately, two pairs per thread count (load 2.9-3.1; every output
# byte-identical):
#   program threads wall_s    track_s    bytes/cell
#   before        1  7.3-7.8   1.43-1.44  1582
#   after         1  5.8-6.0   1.05-1.38  1332-1334
#   before        8  3.2-3.8   0.31-0.35  1574-1575
#   after         8  3.0-3.3   0.21-0.23  1331
# The peak lies at the end of tracking. Of its 1,332 bytes per cell: the
# cell object 632; its connection lists about 225 (connections, the
# connected set, the face flows, the side neighbours: four heap blocks with
# their malloc headers); outline, centre and edge links about 190 and the
# grid's vertices about 45; the R-tree about 90; the loader's scratch 40;
# the cell pointers 8; the rest the fits of the cells met, the shortcut's
# lists of the cells met, the program and its threads. Handing the pages
# back costs about 0.1 s at 8 threads (they are faulted in again later).
#
# Beside that (measured from the same parent), after the face flows of all
# cells moved into one block per model (each
# cell's entries at its row's place in the connection list; the connected-cell
# set reads their keys instead of keeping a copy), with 2,000 particles, old
# and new program run alternately, three pairs (load 2.4-3.7):
#   program threads wall_s    read_s     other_s    bytes/cell
#   before        1  6.18-7.16 0.14-0.17  4.90-5.89  1582-1584
#   after         1  5.73-6.18 0.14-0.16  4.50-4.92  1503
#   before        4  3.24-3.87 0.04-0.05  2.74-3.35  1575
#   after         4  3.46-4.12 0.04-0.06  3.00-3.60  1495-1497
# Two heap blocks less per cell (about 80 bytes at peak); the build and the
# reading times stay within the shared machine's spread.
#
# After the cell lost its own booking mutex (book_flow and set_head lock one
# of a fixed table shared by all cells; the loader books without a lock) and
# the VAVA-only fields moved into a part made only for VAVA cells (the cell
# object 632 -> 504 bytes), with 2,000 particles, old and new program run
# alternately on the same model, two pairs per thread count (load 1.6-2.1;
# every output byte-identical):
#   program threads wall_s    track_s      bytes/cell
#   before        1  6.00-6.16 0.941-0.994  1250-1251
#   after         1  5.65-6.08 0.945-0.971  1156-1158
#   before        8  2.90-2.92 0.186-0.194  1249
#   after         8  2.64-2.84 0.175-0.183  1154-1155
# Then the loader reading a face-flow array in connection order a block of
# 65,536 values at a time instead of a worker's whole part at once (that
# buffer stayed with each worker for the rest of the run), the same model,
# before = the parent of both changes, two rounds (load 1.8-2.5):
#   program threads wall_s    track_s    read_s       bytes/cell
#   before        1  5.17-7.66 0.97-1.25  0.117-0.151  1250-1252
#   after         1  5.88-5.98 1.18-1.19  0.127-0.133  1120
#   before        8  2.95-3.08 0.18-0.23  0.025-0.032  1249
#   after         8  2.57-2.60 0.16-0.20  0.027        1130
#
# The program at the start of the third to sixth rounds (paired stages and
# hinted lookups, the threaded build, loader workers by cell ranges, face
# flows in one block, smaller cells) and after them, full size, run one
# after the other on the same machine (load 1.8-3.6; every output
# byte-identical):
#   program threads wall_s track_s read_s other_s steps/s(track) bytes/cell speed-up(wall) speed-up(track)
#   before        1  66.58   54.70   0.32   11.56       678,295       1690      1.00           1.00
#   before        8  17.78    9.94   0.67    7.17     3,733,521       1818      3.74           5.50
#   after         1  44.03   39.54   0.24    4.26       938,362       1214      1.00           1.00
#   after         8   8.59    5.59   0.03    2.97     6,636,852       1216      5.13           7.07
#
# A round on the model's data at scale. The current program at its start,
# full size, on the machine shared with six other builds (load 7.3-8.3, so
# the 8-thread figures are those of about 2.4 free cores), two runs:
#   threads wall_s    track_s      read_s    other_s   steps/s(track)      bytes/cell
#         1  41.1-42.5 35.4-36.0    0.13-0.21 5.5-6.3   1,030,000-1,048,000 1214-1216
#         8  22.4-22.6 15.8-16.0    0.07-0.09 6.4-6.6   2,323,000-2,342,000 1216
# A profile of the model build at 8 threads (2,000 particles): fresh memory
# takes most of it (page clearing 13 %, malloc growing the threads' heaps
# 19 %, some 70,000 mprotect calls as they grow page by page, the hypervisor's
# interrupt handling 10 %), then the per-cell face-flow inserts (6 %), the GSF
# parse and the layer's R-tree (3 %). Timed inside the program: the GRB read
# 0.1-0.2 s, the echo of the elevations 0.2-0.3 s (written line by line; its
# formatting, now on THREAD_COUNT threads, was only some 30 ms of CPU), IA,
# JA and IDOMAIN 0.2-0.3 s, TDIS and PATH (six arrays of fresh memory) 0.2-0.5
# s. After the echo's formatting moved onto the threads and the connections
# into their rows through the routine the QUARLEN-ZEB build now shares, old
# and new program run alternately, 20,000 particles (7.42 million steps),
# load 7.3-9.9 (the spread is the machine's):
#   program threads wall_s     track_s    read_s     peak KB
#   before        1  21.4-21.5  8.8-9.9    0.12-0.19  1,154,340-1,154,352
#   after         1  16.9-22.2  9.7-10.4   0.14-0.23  1,155,776-1,156,216
#   before        8   6.9-13.2  2.0-4.4    0.04-0.09  1,157,452-1,158,272
#   after         8   6.9-10.2  2.0-3.7    0.04-0.07  1,156,428-1,156,448
# Results byte-identical (bench/identity_check.sh, 8 cases, also on a grid of
# 400 x 300 whose echo runs on two threads). Peak memory is unchanged: the
# goal of 700 bytes per cell needs the cell's lists, outline and booked
# values in model-wide arrays, which this round did not reach.
#
# After the layer R-trees took their nodes from one block reserved before
# the inserts (large pages; the same tree, so the same hits in the same
# order), and the FRAMEWORK arrays' copies and the PATH arrays' presets ran
# side by side on THREAD_COUNT threads (every output byte-identical:
# bench/identity_check.sh 8 cases on 120 x 300 and on 400 x 300 cells,
# tracker_identity). Malloc settings were tried first and left out: a top
# pad of 64 MB changed nothing measurable, one arena (all threads on the
# main heap) doubled the build. The machine was shared with six other
# builds (load 6.4-12.7), so the 8-thread figures are those of two to
# three free cores. The tree alone (10^6 inserts of the bench's boxes on a
# thread of its own, same hits and order): 1.58-1.79 s -> 0.76-1.04 s,
# its release 0.03-0.04 -> 0.01 s. Inside the program, 2,000 particles,
# 8 threads, old and new run alternately, twice (seconds; load 6.4-7.8):
#   program  files  copy       cells      GSF        connections+trees  read+build
#   before   0.68-0.88  0.17-0.19  0.18-0.59  1.06-1.53  1.31-2.48          3.8-5.2
#   after    0.65-1.31  0.06-0.14  0.04-0.08  1.08-1.64  0.69-1.18          2.5-4.4
# (on the quiet machine at the start, before: files 0.51-0.59, copy
# 0.10-0.19, GSF 0.51-0.54, tree 0.79-0.94, read+build 2.0-2.6 s.)
# Full size, the new program (load 10.0-10.1):
#   threads wall_s track_s read_s other_s steps/s(track) bytes/cell speed-up(wall) speed-up(track)
#         1  55.68   41.96    0.33   13.39       884,154       1200       1.00           1.00
#         8  15.41   11.02    0.07    4.31     3,365,385       1205       3.61           3.81
# and at 8 threads old and new alternately, twice (load 9.6-12.7):
#   program threads wall_s  track_s  other_s
#   before        8  28.85   17.11   11.68
#   after         8  20.11   15.46    4.57
#   before        8  17.10   11.87    5.17
#   after         8  10.74    7.56    3.12
# At this load neither the wall-time speed-up nor the 2 s of read and build
# can be shown; what is left of the serial part: the GSF read and parse
# (0.5 s on a quiet machine), the GRB read with its echo (0.3 s, the IA and
# JA arrays held three times on their way into the build), the tree's
# 10^6 inserts themselves (one thread; a tree split by parts would not give
# the same order of hits where outlines overlap, so it stays one tree).
# After the cells' lists, vertical links and outlines moved into blocks of
# the model and of the grid (connections in their rows' places, neighbour
# lists on runs of the connections, edge links, centres, polygons and rings
# in the grid's blocks, vertical links in the build threads' chunks, a list
# 16 bytes in the cell, the cell object 504 -> 448 bytes, a cell outline 64 ->
# 40 bytes), with 2,000 particles, old and new program run alternately, two
# pairs (load 2.9-4.4; every output byte-identical):
#   program threads wall_s    track_s    bytes/cell
#   before        1  5.95-6.13 1.04-1.26  1108-1110
#   after         1  4.73-5.54 0.94-1.26  915
#   before        8  3.27-3.85 0.33       1132-1134
#   after         8  2.68-3.38 0.17-0.29  1007
# Of the 915 bytes: the cell object 448, its face-flow row 80 (five places of
# 16 bytes, one kept for the row's diagonal entry), connections 40, edge
# links 32, centre, polygon and ring 120, the grid's vertices 48, the R-tree
# about 90, the cell pointers 8, the rest the fits and step maps of the cells
# met. At 8 threads the loader workers' and trackers' heaps add about 90.
# At the full size (100,000 particles; load 4.7-5.6), one run each:
#   program threads wall_s track_s bytes/cell
#   before        1  42.30   34.34   1202
#   after         1  43.11   39.09   1010
#   before        8  11.04    7.64   1203
#   after         8  14.00   10.46   1050
# (the tracking times are the load's: with 20,000 particles, alternately
# twice, 1 thread, before 10.43-10.99 s and after 8.88-9.59 s of tracking,
# 1169 and 976-978 bytes per cell).
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build-bench"}
mkdir -p "$build"
build=$(cd "$build" && pwd)
work=${KVTXI_BENCH_DIR:-/tmp/kvtxi-framework-bench}
rows=${KVTXI_BENCH_ROWS:-1000}
cols=${KVTXI_BENCH_COLS:-1000}
particles=${KVTXI_BENCH_PARTICLES:-100000}
upstream=${KVTXI_BENCH_UPSTREAM:-100}
steps=${KVTXI_BENCH_STEPS:-4}
threads=${KVTXI_BENCH_THREADS:-"1 2 4 8"}
max_step=${KVTXI_BENCH_MAX_STEP:-10}
cells=$((rows * cols))

if [ ! -x /usr/bin/time ]; then
  echo "framework_bench: /usr/bin/time is missing (Debian package \"time\")" >&2
  exit 1
fi

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKVTXI_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j3 --target kor-vantexi bench_framework_model_generator >/dev/null
program="$build/apps/kor-vantexi"
generator="$build/bench/bench_framework_model_generator"

rm -rf "$work"
mkdir -p "$work/model"
echo "Generating $rows x $cols cells, $particles particles in $work/model"
start=$(date +%s.%N)
"$generator" model "$work/model" "$rows" "$cols" "$particles" "$upstream" "$steps"
echo "Generated in $(echo "$(date +%s.%N) - $start" | bc) s"

# The input of one run: KIND is ENDPOINT or PATHLINE.
write_input() {
  kind=$1 count=$2 file=$3 starts=$4
  cat >"$file" <<EOF
{
  "FLOW_MODEL_TYPE": {
    "NARG_VEVA": {
      "GRB_FILE": "../model/model.grb",
      "TDIS_FILE": "../model/model.tdis",
      "HDS_FILE": "../model/model.hds",
      "CBB_FILE": "../model/model.cbb",
      "PATH_FILE": "../model/model.path",
      "GSF_FILE": { "TYPE": "GSF_V.1.1.0", "FILE_NAME": "../model/model.gsf" },
      "IFACE": [ { "CHD": 2 } ],
      "OUTPUT_PRECISION": "DOUBLE",
      "THREAD_COUNT": $count
    }
  },
  "SIMULATIONS": [
    {
      "$kind": {
        "NAME": "bench",
        "DIRECTION": "FORWARD",
        "INITIAL_STEPSIZE": 0.1,
        "ADAPTIVE_STEP_ERROR": 1e-6,
        "MAX_STEPSIZE": $max_step,
        "THREAD_COUNT": $count,
        "PARTICLE_START_LOCATIONS": {
          "SHAPEFILE": {
            "FILE_NAME": "../model/$starts",
            "CELLID_ATTR": "CELLID",
            "TIME_ATTR": "TIME",
            "ZLOC_ATTR": "ZLOC"
          }
        }
      }
    }
  ]
}
EOF
}

# Runs the program in folder $work/$1 on input $2; leaves the console output
# in console.txt and the measurements in time.txt there.
run_program() {
  (cd "$work/$1" && /usr/bin/time -v -o time.txt "$program" "$2" >console.txt 2>&1) || {
    echo "framework_bench: the run in $work/$1 failed:" >&2
    tail -20 "$work/$1/console.txt" >&2
    exit 1
  }
  if ! grep -q "Done" "$work/$1/console.txt"; then
    echo "framework_bench: the run in $work/$1 did not finish its simulation:" >&2
    tail -20 "$work/$1/console.txt" >&2
    exit 1
  fi
}

# Wall seconds of "Elapsed (wall clock) time (h:mm:ss or m:ss): M:SS.ss".
wall_seconds() {
  sed -n 's/.*Elapsed (wall clock) time.*: //p' "$1" | awk -F: '{ s = 0; for (i = 1; i <= NF; ++i) s = s * 60 + $i; print s }'
}
peak_kib() { sed -n 's/.*Maximum resident set size (kbytes): //p' "$1"; }
tracking_seconds() { sed -n 's/.*Tracking: \([0-9.]*\) Reading: .*/\1/p' "$1" | tail -1; }
reading_seconds() { sed -n 's/.*Tracking: [0-9.]* Reading: \([0-9.]*\).*/\1/p' "$1" | tail -1; }

# The particle steps, from a pathline run on the most threads.
most=$(for t in $threads; do echo "$t"; done | sort -n | tail -1)
mkdir -p "$work/pathline"
write_input PATHLINE "$most" "$work/pathline/input.json" starts_sample
echo "Counting particle steps (pathline run of a sample, $most threads)"
run_program pathline input.json
records=$("$generator" count "$work/pathline/bench_PATHLINE.bin")
stride=$((particles / 1000 > 1 ? particles / 1000 : 1))
sample=$(((particles + stride - 1) / stride))
particle_steps=$(((records - sample) * particles / sample))
rm -f "$work/pathline/bench_PATHLINE.bin"
echo "Particle steps: $particle_steps ($(echo "scale=1; $particle_steps / $particles" | bc) per particle)"

table="$work/results.txt"
printf "%7s %9s %9s %9s %9s %14s %12s %9s %9s %6s %8s %6s\n" threads wall_s track_s read_s other_s steps_per_s \
  bytes_cell speedup track_sp cpu% user_s load >"$table"
wall1="" track1=""
for t in $threads; do
  mkdir -p "$work/endpoint_$t"
  write_input ENDPOINT "$t" "$work/endpoint_$t/input.json" starts
  echo "Endpoint run, THREAD_COUNT $t"
  # Other work on the machine takes cores from the threads: its load before
  # the run goes into the table.
  load=$(cut -d" " -f1 /proc/loadavg)
  run_program "endpoint_$t" input.json
  wall=$(wall_seconds "$work/endpoint_$t/time.txt")
  kib=$(peak_kib "$work/endpoint_$t/time.txt")
  track=$(tracking_seconds "$work/endpoint_$t/console.txt")
  read=$(reading_seconds "$work/endpoint_$t/console.txt")
  [ -n "$wall1" ] || wall1=$wall
  [ -n "$track1" ] || track1=$track
  cpu=$(sed -n 's/.*Percent of CPU this job got: //p' "$work/endpoint_$t/time.txt")
  user=$(sed -n 's/.*User time (seconds): //p' "$work/endpoint_$t/time.txt")
  awk -v t="$t" -v wall="$wall" -v track="$track" -v read="$read" -v kib="$kib" -v cells="$cells" \
    -v steps="$particle_steps" -v wall1="$wall1" -v track1="$track1" -v cpu="$cpu" -v user="$user" -v load="$load" \
    'BEGIN {
      printf "%7d %9.2f %9.2f %9.2f %9.2f %14.0f %12.0f %9.2f %9.2f %6s %8.2f %6s\n", t, wall, track, read,
        wall - track - read, steps / track, kib * 1024 / cells, wall1 / wall, track1 / track, cpu, user, load }' >>"$table"
  rm -f "$work/endpoint_$t/bench_ENDPOINT.bin"
done

echo
echo "kor-vantexi, endpoint simulation: $rows x $cols = $cells cells, $particles particles, $particle_steps particle steps"
echo "(wall_s and bytes_cell from /usr/bin/time -v; track_s and read_s the program's \"Tracking\" and \"Reading\";"
echo " other_s = wall - tracking - reading: model files, first step, output; steps_per_s per tracking second;"
echo " speedup = wall of the first thread count / wall, track_sp the same of the tracking time;"
echo " cpu% and user_s of the whole run from /usr/bin/time, load the 1-minute load average before it)"
cat "$table"
[ "${KVTXI_BENCH_KEEP:-0}" = 1 ] || rm -rf "$work"
