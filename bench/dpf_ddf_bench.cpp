// The dual-porosity flow package's outer-iteration work and the density-
// dependent flow module's formulate step, set up directly in the shared
// model state:
//
//   Dpf/<layer type>: DPF_FORMULATE, DPF_CONDENSE and DPF_UPDATE_IMMOBILE_HEAD
//     of one transient iteration on one layer of 1000 x 1000 nodes, every node
//     with an immobile domain; layer type 0 (constant storage) and 1
//     (convertible: saturations at two heads per node). Reported per node.
//   Ddf: the three passes of DDF_FORMULATE (buoyancy, density weighting,
//     density storage) on 100 x 100 x 100 cells with a 7-point stencil,
//     densities rising with depth. Reported per distinct connection (the
//     flow formulate step's measure).
//
// Neither may allocate: each benchmark counts the requests made during its
// timed calls (this program replaces the global allocator) and reports them
// as "allocations"; anything but 0 is a fault.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "layered_rows.h"
#include "one_period.h"
#include "unconnected_layer.h"

#include "simulator/core/model_state.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/processes/ddf_package.h"
#include "simulator/processes/dpf_package.h"
#include "simulator/solvers/sms_controls.h"
#include "simulator/transport/bct_state.h"
#include "simulator/transport/dpt_immobile_state.h"
#include "support/instrumented_allocator.h"

namespace {

using namespace sim;

constexpr int SIDE = 1000;
constexpr int NCOL = 100, NROW = 100, NLAY = 100;

void build_dual_porosity(int layer_type) {
  reset_model_state();
  install_unconnected_layer(SIDE, SIDE);
  const auto& d = global_dimensions;
  const auto nodes = static_cast<std::size_t>(d.NODES);
  auto& cells = global_cell_arrays;
  cells.IBOUND.allocate(nodes, 1);
  cells.HNEW.allocate(nodes, 5.0);
  cells.TOP.allocate(nodes, 10.0);
  cells.BOT.allocate(nodes, 0.0);
  cells.RIGHT_HAND_SIDE.allocate(nodes, 0.0);
  cells.MATRIX_COEFFICIENTS.allocate(nodes, -1.0);
  one_transient_period();
  bcf_flow_properties = bcf_flow_properties_record{};
  bcf_flow_properties.LAYCON.allocate(1, layer_type);
  sms_controls.NONLINMETH = 0;
  auto& s = dpf_immobile_state;
  s.IMMOBILE_IBOUND.allocate(nodes, 1);
  s.TRANSFER_RATE.allocate(nodes, 0.5f);
  s.PRIMARY_STORAGE.allocate(nodes, 0.1f);
  s.SECONDARY_STORAGE.allocate(nodes, 2.0f);
  for (model_array<double>* a : {&s.IMMOBILE_HEAD, &s.IMMOBILE_HEAD_OLD, &s.IMMOBILE_DIAGONAL, &s.IMMOBILE_RHS,
                                 &s.MOBILE_COUPLING, &s.IMMOBILE_COUPLING})
    a->allocate(nodes, 0.0);
  for (int n = 1; n <= d.NODES; ++n) s.IMMOBILE_HEAD(n) = s.IMMOBILE_HEAD_OLD(n) = 4.0 + (n % 7) * 0.5;
  dpt_immobile_transport.IMMOBILE_SATURATION.allocate(nodes, 0.5);
  dpt_immobile_transport.IMMOBILE_SATURATION_OLD.allocate(nodes, 0.5);
  global_options.DPF_FLAG = 1;
}

void BM_Dpf(benchmark::State& state) {
  build_dual_porosity(static_cast<int>(state.range(0)));
  const auto iteration = [] {
    DPF_FORMULATE(1);
    DPF_CONDENSE(1);
    DPF_UPDATE_IMMOBILE_HEAD(1);
  };
  iteration();  // first touch outside the timing
  const long before = allocation_count;
  for (auto _ : state) {
    iteration();
    benchmark::DoNotOptimize(dpf_immobile_state.IMMOBILE_HEAD.data());
  }
  state.counters["allocations"] = static_cast<double>(allocation_count - before);
  state.counters["ns_per_node"] = benchmark::Counter(
      static_cast<double>(SIDE) * SIDE, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  dpf_immobile_state = dpf_immobile_state_record{};
}

void build_density_column() {
  reset_model_state();
  install_layered_rows(NCOL, NROW, NLAY);
  auto& d = global_dimensions;
  d.NJAS = (d.NJA - d.NEQS) / 2;
  const int per_layer = NCOL * NROW;
  const auto nodes = static_cast<std::size_t>(d.NODES);
  auto& cells = global_cell_arrays;
  cells.IBOUND.allocate(nodes, 1);
  cells.HNEW.allocate(nodes, 0.0);
  cells.TOP.allocate(nodes);
  cells.BOT.allocate(nodes);
  cells.AREA.allocate(nodes, 1.0);
  cells.CELL_SATURATION.allocate(nodes, 1.0);
  cells.RIGHT_HAND_SIDE.allocate(nodes, 0.0);
  cells.MATRIX_COEFFICIENTS.allocate(static_cast<std::size_t>(d.NJA), 0.0);
  auto& t = bct_transport;
  t.MCOMP = 1;
  t.CONC.allocate(nodes, 0.0);
  t.CONC_OLD.allocate(nodes, 0.0);
  t.POROSITY.allocate(nodes, 0.3f);
  for (int n = 1; n <= d.NODES; ++n) {
    const int k = (n - 1) / per_layer + 1;
    cells.TOP(n) = -(k - 1);
    cells.BOT(n) = -k;
    cells.HNEW(n) = 0.1 * (n % 5);
    t.CONC(n) = 35.0 * k / NLAY;
    t.CONC_OLD(n) = 35.0 * (k - 1) / NLAY;
  }
  one_transient_period();
  auto& s = ddf_density;
  s = ddf_density_record{};
  s.RHOFRESH = 1000.0;
  s.RHOSTD = 1025.0;
  s.CSTD = 35.0;
  s.DENSITY_SLOPE = 25.0 / 35.0;
  s.DENSITY_RATIO.allocate(nodes, 1.0);
  s.CELL_ELEVATION.allocate(nodes, 0.0);
  for (int n = 1; n <= d.NODES; ++n) {
    s.DENSITY_RATIO(n) = ddf_density_ratio(n);
    s.CELL_ELEVATION(n) = (cells.TOP(n) + cells.BOT(n)) * 0.5;
  }
}

// Conductance 1 on every connection, the diagonal minus their sum.
void reset_matrix() {
  const auto& c = global_connectivity;
  auto& cells = global_cell_arrays;
  for (int n = 1; n <= global_dimensions.NEQS; ++n) {
    cells.MATRIX_COEFFICIENTS(c.IA(n)) = -(c.IA(n + 1) - c.IA(n) - 1);
    for (int j = c.IA(n) + 1; j < c.IA(n + 1); ++j) cells.MATRIX_COEFFICIENTS(j) = 1.0;
  }
}

void BM_Ddf(benchmark::State& state) {
  build_density_column();
  reset_matrix();
  DDF_FORMULATE(1, 1);  // first touch outside the timing
  const long before = allocation_count;
  for (auto _ : state) {
    state.PauseTiming();
    reset_matrix();
    state.ResumeTiming();
    DDF_FORMULATE(1, 1);
    benchmark::DoNotOptimize(global_cell_arrays.RIGHT_HAND_SIDE.data());
  }
  state.counters["allocations"] = static_cast<double>(allocation_count - before);
  state.counters["ns_per_connection"] =
      benchmark::Counter(static_cast<double>(global_dimensions.NJAS),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  DDF_DEALLOCATE();
}

}  // namespace

BENCHMARK(BM_Dpf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ddf)->Unit(benchmark::kMillisecond);
