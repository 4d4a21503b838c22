#!/bin/sh
# Byte-identity check of the tracker's results between two builds of
# kor-vantexi: a reference (the code before a change) and a candidate. Both
# run the same inputs and every file they write (endpoints, pathlines, run
# log) must be byte-identical; the console and the run log differ only by
# clock times and timings (and the console by its progress bars), so they
# are compared with those left out.
# With several threads the workers write whole records in their own order:
# those files are compared with their records sorted. Both forms come from
# tests/support/output_reader (with_records_sorted, without_clock_lines,
# without_progress_bars),
# which the golden-output test tracker_identity uses too.
#
# Inputs: the bundled example model (pathline and endpoint simulations) and a
# generated FRAMEWORK model of ROWS x COLS cells, each FORWARD and BACKWARD,
# with THREAD_COUNT 1 and 4. The starting locations of both release their
# particles at time 0, where nothing lies before them: the BACKWARD cases
# release the same locations at day 3000 instead (inside both models' time,
# 5000 and 3650 days), so that every case tracks particles. Each case must
# write particle records in both builds; a case that writes none (a refused
# run) counts as different.
#
# Usage: bench/identity_check.sh REFERENCE_PROGRAM CANDIDATE_PROGRAM GENERATOR
#   GENERATOR is bench_framework_model_generator (of either build).
# Settings: KVTXI_IDENTITY_DIR work folder [/tmp/kvtxi-identity],
#   KVTXI_IDENTITY_ROWS [120], KVTXI_IDENTITY_COLS [300] (enough cells for a build on 4 threads),
#   KVTXI_IDENTITY_PARTICLES [1000].
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
reference=$(realpath "$1")
candidate=$(realpath "$2")
generator=$(realpath "$3")
work=${KVTXI_IDENTITY_DIR:-/tmp/kvtxi-identity}
rows=${KVTXI_IDENTITY_ROWS:-120}
cols=${KVTXI_IDENTITY_COLS:-300}
particles=${KVTXI_IDENTITY_PARTICLES:-1000}

rm -rf "$work"
mkdir -p "$work/example" "$work/generated/model"
cp -r "$here/examples/model" "$work/example/model"
"$generator" model "$work/generated/model" "$rows" "$cols" "$particles" 60 4 >/dev/null
backward_release=3000
"$generator" starts_at "$work/example/model/example_starts" "$work/example/model/backward_starts" "$backward_release"
"$generator" starts_at "$work/generated/model/starts" "$work/generated/model/backward_starts" "$backward_release"

# write_input FILE GRB TDIS HDS CBB PATH GSF STARTS DIRECTION THREADS
write_input() {
  cat >"$1" <<EOF
{
  "FLOW_MODEL_TYPE": {
    "NARG_VEVA": {
      "GRB_FILE": "../model/$2", "TDIS_FILE": "../model/$3", "HDS_FILE": "../model/$4",
      "CBB_FILE": "../model/$5", "PATH_FILE": "../model/$6",
      "GSF_FILE": { "TYPE": "GSF_V.1.1.0", "FILE_NAME": "../model/$7" },
      "IFACE": [ { "CHD": 2 } ],
      "OUTPUT_PRECISION": "DOUBLE",
      "THREAD_COUNT": ${10}
    }
  },
  "SIMULATIONS": [
    { "PATHLINE": { "NAME": "paths", "DIRECTION": "$9", "INITIAL_STEPSIZE": 0.1,
        "ADAPTIVE_STEP_ERROR": 1e-6, "MAX_STEPSIZE": 10, "THREAD_COUNT": ${10},
        "PARTICLE_START_LOCATIONS": { "SHAPEFILE": { "FILE_NAME": "../model/$8",
          "CELLID_ATTR": "CELLID", "TIME_ATTR": "TIME", "ZLOC_ATTR": "ZLOC" } } } },
    { "PATHLINE": { "NAME": "paths_dopri", "DIRECTION": "$9", "INITIAL_STEPSIZE": 0.1,
        "ADAPTIVE_STEP_ERROR": 1e-6, "MAX_STEPSIZE": 25, "THREAD_COUNT": ${10}, "OPTIONS": ["dopri"],
        "PARTICLE_START_LOCATIONS": { "SHAPEFILE": { "FILE_NAME": "../model/$8",
          "CELLID_ATTR": "CELLID", "TIME_ATTR": "TIME", "ZLOC_ATTR": "ZLOC" } } } },
    { "ENDPOINT": { "NAME": "ends", "DIRECTION": "$9", "INITIAL_STEPSIZE": 0.1,
        "ADAPTIVE_STEP_ERROR": 1e-6, "THREAD_COUNT": ${10},
        "PARTICLE_START_LOCATIONS": { "SHAPEFILE": { "FILE_NAME": "../model/$8",
          "CELLID_ATTR": "CELLID", "TIME_ATTR": "TIME", "ZLOC_ATTR": "ZLOC" } } } }
  ]
}
EOF
}

failed=0
cases=0
for model in example generated; do
  if [ "$model" = example ]; then
    files="example.dis.grb example.tdis example.hds example.cbc example.path example.gsf"
    forward_starts=example_starts
  else
    files="model.grb model.tdis model.hds model.cbb model.path model.gsf"
    forward_starts=starts
  fi
  for direction in FORWARD BACKWARD; do
    starts=$forward_starts
    [ "$direction" = BACKWARD ] && starts=backward_starts
    for threads in 1 4; do
      records=""
      for side in reference candidate; do
        out="$work/$model/${side}_${direction}_$threads"
        mkdir -p "$out"
        # shellcheck disable=SC2086
        write_input "$out/input.json" $files "$starts" "$direction" "$threads"
        program=$reference
        [ "$side" = candidate ] && program=$candidate
        (cd "$out" && "$program" input.json >console.txt 2>&1) || true
        # The particle records each side wrote, over all its files.
        count=0
        for f in "$out"/*.bin; do
          [ -e "$f" ] || continue
          count=$((count + $("$generator" count "$f")))
        done
        records="$records $side:$count"
        # Clock times, timings and the progress bars differ between runs.
        for f in console.txt KVTXI.log; do
          "$generator" untimed "$out/$f" "$out/$f.cmp"
          rm "$out/$f"
        done
        # Several workers write whole records in their own order.
        if [ "$threads" != 1 ]; then
          for f in "$out"/*.bin; do
            [ -e "$f" ] || continue
            "$generator" canonical "$f" "$f.sorted"
            rm "$f"
          done
        fi
      done
      cases=$((cases + 1))
      a="$work/$model/reference_${direction}_$threads"
      b="$work/$model/candidate_${direction}_$threads"
      if ! diff -r -q "$a" "$b" >"$work/diff.txt" 2>&1; then
        echo "DIFFERENT: $model $direction THREAD_COUNT $threads"
        cat "$work/diff.txt"
        failed=$((failed + 1))
      elif echo "$records" | grep -q ':0'; then
        echo "NO PARTICLE RECORDS: $model $direction THREAD_COUNT $threads (records:$records)"
        failed=$((failed + 1))
      else
        echo "identical: $model $direction THREAD_COUNT $threads ($(ls "$a" | wc -l) files, records:$records)"
      fi
    done
  done
done
echo "$cases cases, $failed different"
[ "$failed" = 0 ]
