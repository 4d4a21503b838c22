// The time-variant materials package's per-step work on models of 10^6
// nodes read through the simulator's own input (the tests' model writer and
// the driver's input rows, up to the step where the measured routine runs):
//
//   Advance/hk: 2 confined layers of 500 x 1000 cells, a block that changes
//     HK of every node linearly over a period: TVM_ADVANCE (interpolation of
//     10^6 records and the conductance rebuild: factors restored, vertical
//     conductances, fixed transmissivities). "input_ms" is the time the
//     flow-property input (BCF_ALLOCATE_READ, which forms the same stored
//     conductances from the same HK, CONSTANT arrays) took in the model read.
//   Rebuild: the conductance rebuild alone.
//   Formulate/confined: one confined layer of 1000 x 1000 cells, an SS
//     record on every node: TVM_FORMULATE per storage position.
//   Formulate/upstream: the same layer with LAYTYP 4 (saturation form of
//     the stored volume), SS and SY records on every node.
//     "read_s" is the whole model read, the TVM blocks included.
//
// Every benchmark counts the allocations of its timed calls ("allocations",
// 0 expected: the global allocator is replaced in this program).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "simulator/core/model_state.h"
#include "simulator/driver/driver.h"
#include "simulator/processes/tvm_package.h"
#include "simulator/utilities/stop.h"
#include "simulator/utilities/units.h"
#include "support/instrumented_allocator.h"
#include "support/simulator_model.h"

namespace {

using namespace sim;

constexpr int TVM_UNIT = 41;

struct reached {};  // thrown at the row the benchmark measures: the read ends there

struct loaded {
  int nodes = 0;
  double input_ms = 0.0;  // the flow-property input
  double read_s = 0.0;    // the whole read, TVM blocks included
  bool ok = false;
};

// `records` (node, value) pairs of one property after a count line.
std::string block(const char* counts, int nodes, const char* value) {
  std::string text = counts;
  char line[48];
  for (int n = 1; n <= nodes; ++n) {
    std::snprintf(line, sizeof line, "%d %s\n", n, value);
    text += line;
  }
  return text;
}

// Writes the model and its TVM file, runs the driver up to the first call of
// row `stop` (which does not run) and leaves the model state as it stands.
loaded load(const sim_test::simulator_model& m, const std::string& tvm, const char* stop) {
  TVM_DEALLOCATE();
  const auto folder = std::filesystem::temp_directory_path() / "kvtxi_tvm_bench";
  std::filesystem::create_directories(folder);
  for (const sim_test::written_file& f : sim_test::simulator_model_files(m)) {
    std::string content = f.content;
    if (f.name == m.name + ".nam") content += "TVM " + std::to_string(TVM_UNIT) + " " + m.name + ".tvm\n";
    std::ofstream(folder / f.name) << content;
  }
  std::ofstream(folder / (m.name + ".tvm")) << tvm;

  loaded out;
  const auto here = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  run_simulator_guarded([&] {
    open_unit(DRIVER_NAME_FILE_UNIT, m.name + ".nam", unit_form::formatted, unit_status::old_file, unit_action::read);
    simulation_driver driver;
    for (call_row& r : driver.allocate_read) {
      if (r.name != "BCF_ALLOCATE_READ") continue;
      r.call = [&out, input = r.call] {
        const auto start = std::chrono::steady_clock::now();
        input();
        out.input_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      };
    }
    driver.replace(stop, [] { throw reached{}; });
    const auto start = std::chrono::steady_clock::now();
    try {
      driver.run_model();
    } catch (const reached&) {
      out.ok = true;
    }
    out.read_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The state stays for the benchmark; the units go, so that the next
    // model can open its own.
    close_all_units();
  });
  std::filesystem::current_path(here);
  std::filesystem::remove_all(folder);
  out.nodes = global_dimensions.NODES;
  return out;
}

sim_test::simulator_model layered(int layers, int rows, int columns, int layer_type) {
  sim_test::simulator_model m;
  m.name = "tvm";
  m.layers = layers;
  m.rows = rows;
  m.columns = columns;
  m.delr.assign(static_cast<std::size_t>(columns), 10.0);
  m.delc.assign(static_cast<std::size_t>(rows), 10.0);
  m.top = 20.0;
  m.bottoms = layers == 1 ? std::vector<double>{0.0} : std::vector<double>{10.0, 0.0};
  m.hk = 5.0;
  m.vk = 0.5;
  m.layer_type = layer_type;
  m.start_head = layer_type == 0 ? 25.0 : 15.0;
  m.periods = {sim_test::simulator_period{10.0, 10, 1.0, false}};
  m.print_budget = false;
  return m;
}

const loaded& advance_model() {
  static const loaded l = [] {
    const int nodes = 1000000;
    // Linear HK; block 0 empty, block 1 HK of every node 5 -> 20.
    return load(layered(2, 500, 1000, 0),
                "0 0.0 0.0 0.0 0.0 0.0\n0 0 0 0 0\n" + block((std::to_string(nodes) + " 0 0 0 0\n").c_str(), nodes, "20.0"),
                "TVM_ADVANCE");
  }();
  return l;
}

void count_allocations(benchmark::State& state, long before) {
  state.counters["allocations"] = static_cast<double>(allocation_count - before);
}

void BM_AdvanceHK(benchmark::State& state) {
  const loaded& l = advance_model();
  if (!l.ok) {
    state.SkipWithError("the model read did not reach TVM_ADVANCE");
    return;
  }
  time_discretization.PERTIM = 5.0;
  time_discretization.TOTIM = 5.0;
  TVM_ADVANCE(TVM_UNIT, 0, 0, 0, 1);
  const long before = allocation_count;
  for (auto _ : state) {
    TVM_ADVANCE(TVM_UNIT, 0, 0, 0, 1);
    benchmark::DoNotOptimize(global_connectivity.GEOMETRIC_FACTOR.data());
  }
  count_allocations(state, before);
  state.counters["input_ms"] = l.input_ms;
  state.counters["ns_per_node"] = benchmark::Counter(
      l.nodes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Rebuild(benchmark::State& state) {
  const loaded& l = advance_model();
  if (!l.ok) {
    state.SkipWithError("the model read did not reach TVM_ADVANCE");
    return;
  }
  TVM_REBUILD_CONDUCTANCES(0);
  const long before = allocation_count;
  for (auto _ : state) {
    TVM_REBUILD_CONDUCTANCES(0);
    benchmark::DoNotOptimize(global_connectivity.GEOMETRIC_FACTOR.data());
  }
  count_allocations(state, before);
  state.counters["input_ms"] = l.input_ms;
  state.counters["ns_per_node"] = benchmark::Counter(
      l.nodes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void formulate(benchmark::State& state, int layer_type) {
  const int nodes = 1000000;
  char counts[64];
  std::snprintf(counts, sizeof counts, "0 0 %d %d 0\n", nodes, layer_type == 0 ? 0 : nodes);
  // SS 1e-5 -> 3e-5 (and SY 0.1 -> 0.2) over the period.
  std::string tvm = "0 0.0 0.0 0.0 0.0 0.0\n0 0 0 0 0\n" + block(counts, nodes, "3.0E-5");
  if (layer_type != 0) tvm += block("", nodes, "0.2");
  const loaded l = load(layered(1, 1000, 1000, layer_type), tvm, "TVM_FORMULATE");
  if (!l.ok) {
    state.SkipWithError("the model read did not reach TVM_FORMULATE");
    return;
  }
  TVM_FORMULATE();
  const long before = allocation_count;
  for (auto _ : state) {
    TVM_FORMULATE();
    benchmark::DoNotOptimize(global_cell_arrays.RIGHT_HAND_SIDE.data());
  }
  count_allocations(state, before);
  state.counters["read_s"] = l.read_s;
  state.counters["positions"] = tvm_state.STORAGE_CHANGE_COUNT;
  state.counters["ns_per_position"] = benchmark::Counter(
      tvm_state.STORAGE_CHANGE_COUNT, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FormulateConfined(benchmark::State& state) { formulate(state, 0); }
void BM_FormulateUpstream(benchmark::State& state) { formulate(state, 4); }

}  // namespace

BENCHMARK(BM_AdvanceHK)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormulateConfined)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormulateUpstream)->Unit(benchmark::kMillisecond);
