// The gage writers of one time step: 1,000 lake gages (volumes and changes,
// 18 values a line) and 1,000 stream gages (channel and exchange values, 12
// a line) on files of their own. Time per gage line; after the first step
// the writers allocate nothing.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "simulator/core/model_state.h"
#include "simulator/lakes/gage_state.h"
#include "simulator/lakes/lak_state.h"
#include "simulator/streams/gage_streams.h"
#include "simulator/utilities/units.h"

namespace {

// Gages count from 1, so 1,000 of them take units 201 to 1200; release_gages must walk the same
// range.
constexpr int first_unit = 200;

std::string output_name(int k) { return "/tmp/kvtxi_gage_bench_" + std::to_string(k) + ".out"; }

// `count` gages of one kind, each on its own file and lake or reach.
void build_gages(int count, bool lakes) {
  using namespace sim;
  // A fresh record first, so that nothing of an earlier benchmark's gages is carried into this
  // one.
  gage_state = gage_state_record{};
  gage_state.count_allocated = true;
  gage_state.NUMGAGE = count;
  gage_state.gage_table.assign(static_cast<std::size_t>(4 * count), 0);
  for (int i = 1; i <= count; ++i) {
    // The sign tells the two kinds apart: lake gage 7 is stored as location -7 with reach 0,
    // stream gage 7 as location 7 with reach 7.
    gage_state.gage_location(i) = lakes ? -i : i;
    gage_state.gage_reach(i) = lakes ? 0 : i;
    gage_state.gage_unit(i) = first_unit + i;
    gage_state.OUTTYPE(i) = lakes ? 3 : 4;
    open_unit(first_unit + i, output_name(i), unit_form::formatted, unit_status::replace, unit_action::write);
  }
  time_discretization.DELT = 1.0;
  auto& l = lak_state;
  l.NLAKES = count;
  const auto n = static_cast<std::size_t>(count);
  l.LAK_STAGE_NEW.allocate(n, 12.345678);
  // These arrays take a double fill, the group below a float one; each holds one value per lake.
  for (auto* a : {&l.LAK_PRECIP_RATE, &l.LAK_PRECIP, &l.LAK_EVAP, &l.LAK_WITHDRAWAL, &l.LAK_UZF_FROM_LAKE})
    a->allocate(n, 0.125);
  for (auto* a : {&l.LAK_VOLUME, &l.LAK_VOLUME_INITIAL, &l.LAK_RUNOFF_RATE, &l.LAK_RUNOFF_AREA, &l.LAK_UZF_RUNOFF,
                  &l.LAK_STREAM_INFLOW, &l.LAK_STREAM_OUTFLOW, &l.LAK_CONDUCTANCE_SUM, &l.LAK_STAGE_CHANGE,
                  &l.LAK_STAGE_CHANGE_TOTAL, &l.LAK_VOLUME_CHANGE, &l.LAK_PERCENT_DISCREPANCY,
                  &l.LAK_CUM_PERCENT_DISCREPANCY})
    a->allocate(n, 1234.5f);
  auto& s = sfr_state;
  s.NSTRM = count;
  s.reach_data.allocate(30, count, 3.5f);
  s.reach_flows.allocate(5, count, 2.25f);
  s.segment_flags.allocate(4, count);
  s.unsat_profile_points = 1;
}

// The count must be the one given to build_gages, or units stay open and files stay in /tmp. Each
// unit is closed before its file is removed, and the shared gage, lake and stream records are then
// cleared for the next benchmark.
void release_gages(int count) {
  for (int i = 1; i <= count; ++i) {
    sim::close_unit(first_unit + i);
    std::remove(output_name(i).c_str());
  }
  sim::GAGE_DEALLOCATE();
  sim::reset_lak_state();
  sim::sfr_state = sim::sfr_state_record{};
}

void BM_GageWriteLake(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  build_gages(count, true);
  // One value per lake in each vector; inflow is built first because the other three are copies of
  // it.
  const std::vector<float> inflow(static_cast<std::size_t>(count), 1.5f), outflow(inflow), influx(inflow),
      start(inflow);
  float time = 0.0f;
  // The time moves on by 1 per iteration, so successive steps write different times. Whole numbers
  // stay exact in a float up to 16,777,216.
  for (auto _ : state) sim::GAGE_WRITE_LAKE(0, time += 1.0f, inflow, outflow, influx, start, 1, 1);
  // One call covers every gage, so the items are calls times gages: 50 iterations with 1,000 gages
  // count as 50,000 lines.
  state.SetItemsProcessed(state.iterations() * count);
  release_gages(count);
}
BENCHMARK(BM_GageWriteLake)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_GageWriteStream(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  build_gages(count, false);
  float time = 0.0f;
  for (auto _ : state) sim::GAGE_WRITE_STREAM(0, time += 1.0f, sim::sfr_state.reach_flows, 0, 1, 1);
  state.SetItemsProcessed(state.iterations() * count);
  release_gages(count);
}
BENCHMARK(BM_GageWriteStream)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
