// The simple stream package's reach pass per formulate: 100,000 reaches in
// 1,000 segments of 100, each segment the tributary of the next, every tenth
// segment a diversion from the one before it (100 diversions). Time per
// reach; the pass must stay linear in the reaches and allocation-free.

#include <benchmark/benchmark.h>

#include "simulator/core/model_state.h"
#include "simulator/streams/str_state.h"

namespace {

// Fills the shared model state directly, with no input file. The grid is a single row with one
// cell per reach, so reach l lies in cell l and both have the same count.
void build_network(int segments, int reaches_per_segment) {
  using namespace sim;
  const int reaches = segments * reaches_per_segment;
  auto& d = global_dimensions;
  d.NLAY = 1;
  d.NROW = 1;
  d.NCOL = reaches;
  d.NODES = d.NEQS = d.NJA = reaches;
  auto& cells = global_cell_arrays;
  cells.IBOUND.allocate(static_cast<std::size_t>(reaches), 1);
  cells.HNEW.allocate(static_cast<std::size_t>(reaches), 5.0);
  cells.RIGHT_HAND_SIDE.allocate(static_cast<std::size_t>(reaches), 0.0);
  cells.MATRIX_COEFFICIENTS.allocate(static_cast<std::size_t>(reaches), 0.0);
  global_connectivity.IA.allocate(static_cast<std::size_t>(reaches) + 1, 0);
  // Each matrix row holds one entry, its diagonal, so row n starts at position n. The extra last
  // value closes the final row.
  for (int n = 1; n <= reaches + 1; ++n) global_connectivity.IA(n) = n;

  // Starts from a fresh record so that nothing from the previous benchmark case carries over.
  str_state = str_state_record{};
  str_state_record& s = str_state;
  s.created = true;
  s.segment_count = segments;
  s.tributary_count = 1;
  s.diversion_flag = 1;
  s.row_width = STR_FIXED_COLUMNS;
  s.row_capacity = reaches;
  s.first_parameter_row = reaches + 1;
  s.reach_count = reaches;
  s.reach_values.allocate(s.row_width, reaches);
  s.reach_location.allocate(5, reaches);
  s.tributary_segments.allocate(segments, 1);
  s.segment_flow_out.allocate(segments);
  s.diversion_source.allocate(segments);
  s.diversion_shortfall.allocate(segments);
  s.segment_first_row.allocate(segments);
  s.diversion_served.allocate(segments);
  for (int l = 1; l <= reaches; ++l) {
    // With 100 reaches per segment, l = 250 gives segment 3, reach 50.
    const int segment = (l - 1) / reaches_per_segment + 1;
    const int reach = (l - 1) % reaches_per_segment + 1;
    s.reach_location(1, l) = l;
    s.reach_location(4, l) = segment;
    s.reach_location(5, l) = reach;
    const bool diversion = segment % 10 == 0;
    // Only the first reach of a segment gets a nonzero value here: 1000 for segment 1, 1 for a
    // diversion and -1 for the segments that are given a tributary below.
    s.reach_values(1, l) = reach > 1 ? 0.0f : segment == 1 ? 1000.0f : diversion ? 1.0f : -1.0f;
    s.reach_values(2, l) = 11.0f;
    s.reach_values(3, l) = 0.001f;
    s.reach_values(4, l) = 10.0f;
    s.reach_values(5, l) = 11.0f;
  }
  // Segment 1 has nothing upstream, so the loop starts at 2. Segment 10 diverts from 9, and 11 has
  // 10 as its tributary; a source always has the lower number.
  for (int segment = 2; segment <= segments; ++segment) {
    if (segment % 10 == 0) {
      s.diversion_source(segment) = segment - 1;
    } else {
      s.tributary_segments(segment, 1) = segment - 1;
    }
  }
  // Comes last, after the location, tributary and diversion tables are filled.
  str_index_period();
}

void BM_StrFormulate(benchmark::State& state) {
  const int segments = static_cast<int>(state.range(0));
  // The network is built once, outside the timed loop, so only the formulate pass is measured.
  build_network(segments, 100);
  for (auto _ : state) {
    sim::STR_FORMULATE();
    benchmark::DoNotOptimize(sim::global_cell_arrays.RIGHT_HAND_SIDE(1));
  }
  // The 100 must equal the reaches per segment passed to build_network, or the time per reach is
  // wrong.
  state.SetItemsProcessed(state.iterations() * segments * 100);
  sim::STR_DEALLOCATE();
}
// 10,000 and 100,000 reaches: time per reach stays flat when linear.
BENCHMARK(BM_StrFormulate)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
