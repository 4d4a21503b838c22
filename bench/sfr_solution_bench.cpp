// Stream formulate and budget at scale: SFR_FORMULATE and SFR_BUDGET on
// 100,000 reaches in 10,000 segments of 10 (ICALC 1), steady (ISFROPT 0),
// transient with the unsaturated zone beneath every reach (ISFROPT 5, two
// trailing waves in two sets), steady-input transient routing in 4
// sub-steps, and eight-point channels (ICALC 2) over an unsaturated zone in
// 10 columns of 10 slots (five trailing waves in two sets). Time per reach per outer iteration is reported through
// items_per_second (one item = one reach). The grid (1 x 1000 x 100 cells,
// one reach per cell, heads far below the beds) is set up directly in the
// shared model state; the stream files are written once into a temporary
// folder.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/streams/sfr_input.h"
#include "simulator/streams/sfr_solution.h"
#include "simulator/utilities/units.h"
#include "stream_bench_folder.h"

namespace {

constexpr int reach_count = 100000, segment_count = 10000, per_segment = 10;
constexpr int input_unit = 30, list_unit = 7;

void grid(bool transient) {
  sim::reset_model_state();
  auto& d = sim::global_dimensions;
  d.NLAY = 1;
  d.NROW = 1000;
  d.NCOL = 100;
  d.NODES = d.NEQS = d.NJA = reach_count;
  d.IVSD = -1;
  d.SIMULATION_KIND = transient ? 1 : 0;
  d.LIST_UNIT = list_unit;
  const auto n = static_cast<std::size_t>(reach_count);
  auto& c = sim::global_connectivity;
  c.LAST_NODE_IN_LAYER.allocate(2, 0, 0);
  c.LAST_NODE_IN_LAYER(1) = reach_count;
  // One position per node: its diagonal.
  c.IA.allocate(n + 1);
  for (int k = 1; k <= reach_count + 1; ++k) c.IA(k) = k;
  auto& cells = sim::global_cell_arrays;
  cells.IBOUND.allocate(n, 1);
  cells.HNEW.allocate(n, 50.0);
  cells.STRT.allocate(n, 50.0f);
  cells.TOP.allocate(n, 100.0);
  cells.BOT.allocate(n, 0.0);
  cells.AREA.allocate(n, 1.0);
  cells.DELR.allocate(100, 1.0f);
  cells.DELC.allocate(1000, 1.0f);
  cells.LAYER_TRANSMISSIVITY_VARIES.allocate(1, 0);
  cells.RIGHT_HAND_SIDE.allocate(n, 0.0);
  cells.MATRIX_COEFFICIENTS.allocate(n, 0.0);
  cells.WORK_BUFFER.allocate(n, 0.0f);
  cells.NODE_FLOW_BALANCE.allocate(n, 0.0);
  auto& t = sim::time_discretization;
  t.STEADY_STATE_FLAGS.allocate(1, transient ? 0 : 1);
  t.DELT = 1.0;
  t.TOTIM = 2.0;
  t.PERTIM = 2.0;
  sim::output_control.ICBCFL = 0;
  sim::output_control.BUDGET_PRINT_FLAG = 0;
}

// Segment s: ICALC 1 (or 2 with `channels`), tops 99 -> 98 (above the
// heads: an unsaturated zone).
std::string segment_records(int isfropt, bool channels = false) {
  std::string text;
  text.reserve(static_cast<std::size_t>(segment_count) * 160);
  for (int s = 1; s <= segment_count; ++s) {
    const std::string head = std::to_string(s) + (channels ? " 2 " : " 1 ") +
                             std::to_string(s < segment_count ? s + 1 : 0) + " 0 1.0 0.5 0.0 0.0 0.03";
    if (channels) {
      text += head + " 0.05\n2.0 1.0 99.0 0.35 0.2 3.5 0.5\n1.0 1.0 98.0 0.30 0.2 3.5 0.4\n";
      text += "0 2 4 5 6 7 9 11\n1.5 1.0 0.5 0.0 0.0 0.5 1.0 1.5\n";
      continue;
    }
    text += head + "\n";
    text += isfropt == 0 ? "2.0 1.0 99.0 10.0\n1.0 1.0 98.0 12.0\n"
                         : "2.0 1.0 99.0 10.0 0.35 0.2 3.5 0.5\n1.0 1.0 98.0 12.0 0.30 0.2 3.5 0.4\n";
  }
  return text;
}

// Case 0: ISFROPT 0; 1: ISFROPT 5 (unsaturated zone); 2: ISFROPT 0 with
// routing in 4 sub-steps; 3: ICALC 2, ISFROPT 5 in 10 columns.
constexpr int case_count = 4;
std::string stream_file(int k) {
  const std::string counts = std::to_string(reach_count) + " " + std::to_string(segment_count);
  std::string text = k == 0   ? counts + " 0 0 1.0 0.0001 0 0\n"
                     : k == 1 ? "REACHINPUT\n" + counts + " 0 0 1.0 0.0001 0 0 5 2 1 2\n"
                     : k == 2 ? "REACHINPUT TRANSROUTE\n" + counts + " 0 0 1.0 0.0001 0 0 0 1 4 1.0 0.0001\n"
                              : "REACHINPUT\n" + counts + " 0 0 1.0 0.0001 0 0 5 5 10 2\n";
  text.reserve(static_cast<std::size_t>(reach_count) * 24);
  for (int r = 0; r < reach_count; ++r) {
    const int seg = r / per_segment + 1, reach = r % per_segment + 1;
    text += "1 " + std::to_string(r / 100 + 1) + " " + std::to_string(r % 100 + 1) + " " + std::to_string(seg) + " " +
            std::to_string(reach) + " 10.0\n";
  }
  return text + std::to_string(segment_count) + " 1 0\n" + segment_records(k == 1 || k == 3 ? 5 : 0, k == 3);
}

struct files {
  stream_bench_folder place{"kvtxi_sfr_solution", list_unit};
  std::string path[case_count];
  files() {
    for (int k = 0; k < case_count; ++k) {
      path[k] = place.file("case" + std::to_string(k) + ".sfr");
      std::ofstream(path[k]) << stream_file(k);
    }
  }
};

files& bench_files() {
  static files f;
  return f;
}

// Reads case k and runs one formulate so that every table holds a state.
void set_up(int k) {
  bench_files();
  grid(k != 0);
  sim::open_unit(input_unit, bench_files().path[k], sim::unit_form::formatted, sim::unit_status::old_file,
                 sim::unit_action::read);
  int unit = input_unit;
  sim::SFR_ALLOCATE_READ(unit, 0, 0, 0, 0, 1, list_unit);
  sim::SFR_READ_PERIOD(unit, 0, 0, 1, 1, list_unit);
  sim::close_unit(input_unit);
  sim::SFR_FORMULATE(1, 1, 1, 0);
}

void BM_SfrFormulate(benchmark::State& state) {
  const int k = static_cast<int>(state.range(0));
  set_up(k);
  int iteration = 2;
  for (auto _ : state) sim::SFR_FORMULATE(iteration++, 1, 2, 0);
  state.SetItemsProcessed(state.iterations() * reach_count);
  sim::SFR_DEALLOCATE();
}

void BM_SfrBudget(benchmark::State& state) {
  const int k = static_cast<int>(state.range(0));
  set_up(k);
  for (auto _ : state) {
    sim::budget_accumulators.BUDGET_TERM_COUNT = 1;
    sim::rewind_unit(list_unit);
    sim::SFR_BUDGET(2, 1, 0, 0, 0, 0);
  }
  state.SetItemsProcessed(state.iterations() * reach_count);
  sim::SFR_DEALLOCATE();
}

}  // namespace

// Argument: 0 steady ICALC 1; 1 transient with the unsaturated zone; 2
// transient routing in 4 sub-steps; 3 ICALC 2 over 10 unsaturated columns.
BENCHMARK(BM_SfrFormulate)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SfrBudget)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
