// Stream input at scale: SFR_ALLOCATE_READ and SFR_READ_PERIOD on 100,000
// reaches in 10,000 segments of 10 reaches, with ISFROPT 0 (streambed given
// per segment end) and ISFROPT 5 (unsaturated flow, properties per segment
// end). Time per reach is reported through items_per_second (one item = one
// reach); the wave tables' bytes per reach are a counter of the
// allocate-and-read benchmark. The grid (1 x 1000 x 100 cells, one reach
// per cell) is set up directly in the shared model state; the stream files
// are written once into a temporary folder.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "simulator/core/model_state.h"
#include "simulator/streams/sfr_input.h"
#include "simulator/utilities/units.h"
#include "stream_bench_folder.h"

namespace {

constexpr int reach_count = 100000, segment_count = 10000, per_segment = 10;
constexpr int input_unit = 30, list_unit = 7;

void grid() {
  sim::reset_model_state();
  auto& d = sim::global_dimensions;
  d.NLAY = 1;
  d.NROW = 1000;
  d.NCOL = 100;
  d.NODES = d.NEQS = reach_count;
  d.IVSD = -1;
  d.SIMULATION_KIND = 0;
  d.LIST_UNIT = list_unit;
  const auto n = static_cast<std::size_t>(reach_count);
  auto& c = sim::global_connectivity;
  c.LAST_NODE_IN_LAYER.allocate(2, 0, 0);
  c.LAST_NODE_IN_LAYER(1) = reach_count;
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
}

// Segment s: ICALC 1, tops 99 -> 98 (above the heads: an unsaturated zone).
std::string segment_records(int isfropt, bool first_period) {
  std::string text;
  text.reserve(static_cast<std::size_t>(segment_count) * 120);
  for (int s = 1; s <= segment_count; ++s) {
    text += std::to_string(s) + " 1 " + std::to_string(s < segment_count ? s + 1 : 0) + " 0 1.0 0.5 0.0 0.0 0.03\n";
    if (isfropt == 0) {
      text += "2.0 1.0 99.0 10.0\n1.0 1.0 98.0 12.0\n";
    } else if (first_period) {
      text += "2.0 1.0 99.0 10.0 0.35 0.2 3.5 0.5\n1.0 1.0 98.0 12.0 0.30 0.2 3.5 0.4\n";
    } else {
      text += "2.5\n1.5\n";
    }
  }
  return text;
}

std::string head_and_reaches(int isfropt) {
  std::string text = isfropt == 0 ? std::to_string(reach_count) + " " + std::to_string(segment_count) +
                                        " 0 0 1.0 0.0001 0 0\n"
                                  : "REACHINPUT\n" + std::to_string(reach_count) + " " +
                                        std::to_string(segment_count) + " 0 0 1.0 0.0001 0 0 5 4 2 2\n";
  text.reserve(static_cast<std::size_t>(reach_count) * 24);
  for (int r = 0; r < reach_count; ++r) {
    const int seg = r / per_segment + 1, reach = r % per_segment + 1;
    text += "1 " + std::to_string(r / 100 + 1) + " " + std::to_string(r % 100 + 1) + " " + std::to_string(seg) + " " +
            std::to_string(reach) + " 10.0\n";
  }
  return text;
}

struct files {
  stream_bench_folder place{"kvtxi_sfr_bench", list_unit};
  std::string allocate[2], period[2];
  files() {
    for (int k = 0; k < 2; ++k) {
      const int isfropt = k == 0 ? 0 : 5;
      allocate[k] = place.file("allocate" + std::to_string(isfropt) + ".sfr");
      period[k] = place.file("period" + std::to_string(isfropt) + ".sfr");
      std::ofstream(allocate[k]) << head_and_reaches(isfropt) << std::to_string(segment_count) << " 1 0\n"
                                 << segment_records(isfropt, true);
      std::ofstream(period[k]) << std::to_string(segment_count) << " 1 0\n" << segment_records(isfropt, false);
    }
  }
};

files& bench_files() {
  static files f;
  return f;
}

void allocate_read(int k) {
  sim::open_unit(input_unit, bench_files().allocate[k], sim::unit_form::formatted, sim::unit_status::old_file,
                 sim::unit_action::read);
  int unit = input_unit;
  sim::SFR_ALLOCATE_READ(unit, 0, 0, 0, 0, 1, list_unit);
  sim::close_unit(input_unit);
}

// Bytes the wave tables (working and old copies, counts and the budget work
// array) take per reach: what the wave capacity costs.
std::size_t wave_bytes_per_reach(const sim::sfr_state_record& s) {
  const std::size_t w = static_cast<std::size_t>(s.wave_capacity);
  return w * (8 * sizeof(double) + 4 * sizeof(int)) + static_cast<std::size_t>(s.unsat_column_count) * sizeof(int);
}

void BM_SfrAllocateRead(benchmark::State& state) {
  const int k = static_cast<int>(state.range(0));
  bench_files();
  grid();
  for (auto _ : state) {
    allocate_read(k);
    sim::rewind_unit(list_unit);
  }
  state.SetItemsProcessed(state.iterations() * reach_count);
  state.counters["wave_bytes_per_reach"] = static_cast<double>(wave_bytes_per_reach(sim::sfr_state));
  state.counters["wave_slots_per_reach"] = sim::sfr_state.wave_capacity;
  sim::SFR_DEALLOCATE();
}

void BM_SfrReadPeriod(benchmark::State& state) {
  const int k = static_cast<int>(state.range(0));
  bench_files();
  grid();
  allocate_read(k);
  sim::open_unit(input_unit, bench_files().period[k], sim::unit_form::formatted, sim::unit_status::old_file,
                 sim::unit_action::read);
  for (auto _ : state) {
    sim::rewind_unit(input_unit);
    sim::rewind_unit(list_unit);
    sim::SFR_READ_PERIOD(input_unit, 0, 0, 2, 1, list_unit);
  }
  state.SetItemsProcessed(state.iterations() * reach_count);
  sim::close_unit(input_unit);
  sim::SFR_DEALLOCATE();
}

}  // namespace

// Argument: 0 for ISFROPT 0, 1 for ISFROPT 5.
BENCHMARK(BM_SfrAllocateRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SfrReadPeriod)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
