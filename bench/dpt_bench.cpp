// Dual-porosity transport's work per species and pass, set up directly in
// the shared model state: DPT_FORMULATE, DPT_CONDENSE and
// DPT_UPDATE_IMMOBILE_CONC of one species on one layer of 1000 x 1000 nodes,
// every node with an immobile domain, in a transient period with dual-
// porosity flow (immobile heads, storages and water exchange of both
// signs), linear sorption and both decay orders of the dissolved phase.
// Layer type 0 (transfer unscaled) and 1 (scaled by the saturations).
// Reported per node.
//
// It may not allocate: the requests made during the timed calls are counted
// (this program replaces the global allocator) and reported as
// "allocations"; anything but 0 is a fault.

#include <benchmark/benchmark.h>

#include <cstddef>

#include "one_period.h"
#include "unconnected_layer.h"

#include "simulator/core/model_state.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/processes/dpf_package.h"
#include "simulator/transport/bct_state.h"
#include "simulator/transport/dpt_immobile_state.h"
#include "simulator/transport/dpt_package.h"
#include "support/instrumented_allocator.h"

namespace {

using namespace sim;

constexpr int SIDE = 1000;

void build(int layer_type) {
  reset_model_state();
  install_unconnected_layer(SIDE, SIDE);
  const auto& d = global_dimensions;
  const auto nodes = static_cast<std::size_t>(d.NODES);
  auto& c = global_connectivity;
  c.NODE_LAYER.allocate(nodes, 1);
  auto& cells = global_cell_arrays;
  cells.TOP.allocate(nodes, 10.0);
  cells.BOT.allocate(nodes, 0.0);
  cells.AREA.allocate(nodes, 4.0);
  cells.CELL_SATURATION.allocate(nodes, 0.9);
  cells.RIGHT_HAND_SIDE.allocate(nodes, 0.0);
  cells.MATRIX_COEFFICIENTS.allocate(nodes, -1.0);
  one_transient_period();
  bcf_flow_properties = bcf_flow_properties_record{};
  bcf_flow_properties.LAYCON.allocate(1, layer_type);

  auto& m = bct_transport;
  m.MCOMP = 1;
  m.neqs = m.nodes = d.NODES;
  m.ICBUND.allocate(nodes, 1);
  m.CONC.allocate(nodes, 0.5);

  auto& s = dpf_immobile_state;
  s.IMMOBILE_IBOUND.allocate(nodes, 1);
  s.PRIMARY_STORAGE.allocate(nodes, 0.1f);
  s.SECONDARY_STORAGE.allocate(nodes, 2.0f);
  s.IMMOBILE_HEAD.allocate(nodes, 0.0);
  s.IMMOBILE_HEAD_OLD.allocate(nodes, 0.0);
  s.IMMOBILE_STORAGE_RATE.allocate(nodes, 0.0);
  for (int n = 1; n <= d.NODES; ++n) {
    s.IMMOBILE_HEAD(n) = 8.0 + (n % 7) * 0.5;
    s.IMMOBILE_HEAD_OLD(n) = 9.0 + (n % 5) * 0.5;
    s.IMMOBILE_STORAGE_RATE(n) = (n % 3 - 1) * 0.01;
  }
  global_options.DPF_FLAG = 1;
  global_options.DPT_FLAG = 1;

  auto& t = dpt_immobile_transport;
  t.nodes = d.NODES;
  t.IADSORBIM = 1;
  t.IZODIM = 1;
  t.IFODIM = 1;
  t.IMMOBILE_SATURATION.allocate(nodes, 0.8);
  t.IMMOBILE_SATURATION_OLD.allocate(nodes, 0.7);
  t.IMMOBILE_ICBUND.allocate(nodes, 1);
  t.IMMOBILE_POROSITY.allocate(nodes, 0.3f);
  t.MASS_TRANSFER_RATE.allocate(nodes, 0.2f);
  t.IMMOBILE_ADSORPTION_COEFFICIENT.allocate(nodes, 0.5f);
  t.IMMOBILE_ZERO_ORDER_DECAY_WATER.allocate(nodes, 0.001f);
  t.IMMOBILE_FIRST_ORDER_DECAY_WATER.allocate(nodes, 0.01f);
  t.IMMOBILE_CONC.allocate(nodes, 0.2);
  t.IMMOBILE_CONC_OLD.allocate(nodes, 0.3);
  for (model_array<double>* a : {&t.IMMOBILE_DIAGONAL, &t.IMMOBILE_RIGHT_HAND_SIDE,
                                 &t.IMMOBILE_ROW_MOBILE_COEFFICIENT, &t.MOBILE_ROW_IMMOBILE_COEFFICIENT})
    a->allocate(nodes, 0.0);
}

void BM_DptSpeciesPass(benchmark::State& state) {
  build(static_cast<int>(state.range(0)));
  const auto pass = [] {
    DPT_FORMULATE(1, 1, 0);
    DPT_CONDENSE(1);
    DPT_UPDATE_IMMOBILE_CONC(1, 1);
  };
  pass();  // first touch outside the timing
  const long before = allocation_count;
  for (auto _ : state) {
    pass();
    benchmark::DoNotOptimize(dpt_immobile_transport.IMMOBILE_CONC.data());
  }
  state.counters["allocations"] = static_cast<double>(allocation_count - before);
  state.counters["ns_per_node"] = benchmark::Counter(
      static_cast<double>(SIDE) * SIDE, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  reset_model_state();
}

}  // namespace

BENCHMARK(BM_DptSpeciesPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
