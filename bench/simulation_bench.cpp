// End-to-end endpoint simulations on a generated block model of 1,000,000
// cells with 100,000 particles, for 1, 2, 4 and 8 tracking threads. Run it
// through bench/simulation_bench.sh; it reports wall time, particles and
// velocity evaluations per second, and the memory the model takes per cell.
#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "cells/cell.h"
#include "flowmodels/flowmodel.h"
#include "shell/console.h"
#include "tracking/simulation_runs.h"

namespace {

constexpr int ncol = 1000, nrow = 1000;
constexpr double cell_size = 1.0;
// The count of points written to the start shapefile; the particle rate is worked out from this
// constant, not from the finished run.
constexpr int particle_count = 100000;

// Velocity evaluations, counted per thread on separate cache lines so the
// count does not serialise the workers it measures.
struct alignas(64) padded_counter {
  std::atomic<long long> value{0};
};
// There are 64 slots because the index wraps at 64. A 65th thread would share slot 0, which costs
// speed but not accuracy, as the slots are atomic.
padded_counter counters[64];
std::atomic<int> next_counter{0};
thread_local int counter_index = -1;

// An analytic field that ignores the cell, y and z, so the work per call is the same everywhere.
// The sine repeats every 100 units of x: at x = 25 its argument is about 1.5708 and vy is 0.2, at
// x = 75 vy is -0.2. The signature must match the cells' velocity_function.
void bench_velocity(cls_cell*, double x, double, double, double* vx, double* vy, double* vz) {
  // A thread claims its slot on its first call and keeps it for life; -1 means none claimed yet.
  if (counter_index < 0) counter_index = next_counter.fetch_add(1) % 64;
  counters[counter_index].value.fetch_add(1, std::memory_order_relaxed);
  *vx = 1.0;
  *vy = 0.2 * std::sin(x * 0.0628318530717958);
  *vz = 0.0;
}

// The sum runs from program start and is never reset, so callers subtract two readings. Read it
// only while no worker is tracking, or the total may miss calls in progress.
long long evaluations() {
  long long n = 0;
  for (const padded_counter& c : counters) n += c.value.load();
  return n;
}

// A one-layer block grid with cells found by index arithmetic and two time
// steps, 0 to 500 and 500 to 1000.
class block_model : public cls_flowmodel {
 public:
  block_model() : cls_flowmodel(Json::Value(Json::objectValue)) {
    // Inside the class the inherited members hide the constants of the same name, hence the ::
    // prefix.
    ncol = ::ncol;
    nrow = ::nrow;
    nlay = 1;
    layer_count = 1;
    cell_count = ncol * nrow;
    cells.assign(static_cast<std::size_t>(cell_count), nullptr);
    for (int m = 0; m < cell_count; ++m) {
      // Cell numbers are 1-based while the vector is 0-based: cell m + 1 sits at index m.
      auto* c = new cls_bhlt_cell(m + 1, 1, 1, 0, 10.0, 0.0, 1.0, 1.0, 1.0, 0.3, 1.0, 0.0, 0.0, 0.0);
      c->saturated_top = 10.0;
      c->velocity_function = bench_velocity;
      cells[static_cast<std::size_t>(m)] = c;
    }
    x_extent = ncol * cell_size;
    y_extent = nrow * cell_size;
    vertical_extent = 10.0;
    for (double end : {500.0, 1000.0}) {
      // The step number comes from the size before the push, giving 1 and then 2.
      auto step = std::make_unique<time_step_record>(1, static_cast<std::int32_t>(master_time_steps.size() + 1), end);
      step->start_time = end - 500.0;
      step->DELT = 500.0;
      master_time_steps.push_back(std::move(step));
    }
  }

  // Hands out the queued steps in order and returns null once the queue is empty. Popping drops
  // only the pointer, not the step.
  time_step_record* advance_time_step() override {
    if (time_step_queue.empty()) return nullptr;
    time_step_record* step = time_step_queue.front();
    time_step_queue.pop_front();
    return step;
  }
  cls_cell* find_cell_in_layer(double x, double y, int layer) override {
    return layer == 1 ? at(x, y) : nullptr;
  }
  // The height is ignored, so a point above or below the block still gets the cell of its column.
  cls_cell* find_cell_xyz(double x, double y, double) override { return at(x, y); }
  cls_cell* find_cell_from_layer_down(double x, double y, int layer) override {
    return layer == 1 ? at(x, y) : nullptr;
  }

 private:
  // Row-major lookup: x = 12.5, y = 3.2 gives column 12, row 3 and index 3012, which is cell 3013.
  // The upper bounds are exclusive, so x = 1000 is outside and the column never exceeds 999.
  // Writing the test as a negation also turns NaN away before the casts.
  cls_cell* at(double x, double y) const {
    if (!(x >= 0.0 && x < ncol * cell_size && y >= 0.0 && y < nrow * cell_size)) return nullptr;
    const int col = static_cast<int>(x / cell_size);
    const int row = static_cast<int>(y / cell_size);
    return cells[static_cast<std::size_t>(row * ncol + col)];
  }
};

// Resident memory in KiB as Linux reports it, or 0 where the file or the entry is absent.
long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

struct bench_setup {
  std::filesystem::path folder;
  std::unique_ptr<block_model> model;
  double bytes_per_cell = 0.0;

  bench_setup() {
    folder = std::filesystem::temp_directory_path() / "kvtxi_simulation_bench";
    std::filesystem::create_directories(folder);
    const long before = resident_kib();
    // The model is built between the two memory readings and before the shapefile work, so that
    // only its own growth is counted. Growth of 200,000 KiB would give 204.8 bytes per cell.
    model = std::make_unique<block_model>();
    bytes_per_cell = 1024.0 * static_cast<double>(resident_kib() - before) / model->cell_count;

    const std::string base = (folder / "start").string();
    SHPHandle shp = SHPCreate(base.c_str(), SHPT_POINT);
    DBFHandle dbf = DBFCreate(base.c_str());
    DBFAddField(dbf, "CELLID", FTInteger, 9, 0);
    DBFAddField(dbf, "TIME", FTDouble, 18, 8);
    DBFAddField(dbf, "ZLOC", FTDouble, 18, 8);
    // The fixed seed repeats the same starts in every run. Starting x lies below 200, so at an x
    // velocity of 1 the east edge is 800 to 1000 time units away.
    std::mt19937_64 engine(7);
    std::uniform_real_distribution<double> xs(0.0, 200.0), ys(0.0, nrow * cell_size);
    for (int i = 0; i < particle_count; ++i) {
      double x = xs(engine), y = ys(engine);
      SHPObject* point = SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr);
      SHPWriteObject(shp, -1, point);
      SHPDestroyObject(point);
      // Must follow the same row-major numbering as block_model::at, plus one.
      const int cell = static_cast<int>(y / cell_size) * ncol + static_cast<int>(x / cell_size) + 1;
      DBFWriteIntegerAttribute(dbf, i, 0, cell);
      DBFWriteDoubleAttribute(dbf, i, 1, 0.0);
      DBFWriteDoubleAttribute(dbf, i, 2, 0.5);
    }
    // Closing completes both files on disk, which has to happen before a simulation opens them.
    SHPClose(shp);
    DBFClose(dbf);
  }

  Json::Value section(int threads) const {
    Json::Value s;
    // The thread count is part of the name, so the cases do not share an output name.
    s["NAME"] = (folder / ("bench_" + std::to_string(threads))).string();
    s["THREAD_COUNT"] = threads;
    s["MAX_STEPSIZE"] = 10.0;
    s["PARTICLE_START_LOCATIONS"]["SHAPEFILE"]["FILE_NAME"] = (folder / "start.shp").string();
    s["PARTICLE_START_LOCATIONS"]["SHAPEFILE"]["CELLID_ATTR"] = "CELLID";
    s["PARTICLE_START_LOCATIONS"]["SHAPEFILE"]["TIME_ATTR"] = "TIME";
    s["PARTICLE_START_LOCATIONS"]["SHAPEFILE"]["ZLOC_ATTR"] = "ZLOC";
    return s;
  }
};

// Built on first use and shared by all thread counts, which keeps model and file creation out of
// the timed loop.
bench_setup& setup() {
  static bench_setup s;
  return s;
}

void BM_EndpointSimulation(benchmark::State& state) {
  bench_setup& s = setup();
  const int threads = static_cast<int>(state.range(0));
  std::ostringstream quiet;
  const console_handle_t saved = console_handle;
  // The console writes into a local stream during the runs; the saved handle must be put back
  // before that stream goes out of scope.
  console_handle = console_handle_t{&quiet};
  long long evaluated = 0;
  for (auto _ : state) {
    const long long before = evaluations();
    auto record = run_endpoint_simulation(s.section(threads), s.model.get());
    evaluated += evaluations() - before;
    if (record->error_flag) state.SkipWithError(record->log.toStyledString().c_str());
  }
  console_handle = saved;
  state.counters["particles_per_s"] =
      benchmark::Counter(static_cast<double>(particle_count) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["evaluations_per_s"] = benchmark::Counter(static_cast<double>(evaluated), benchmark::Counter::kIsRate);
  state.counters["model_bytes_per_cell"] = s.bytes_per_cell;
}

}  // namespace

// One run per case, timed by wall clock, because the main thread's CPU time would miss the work of
// the tracking threads.
BENCHMARK(BM_EndpointSimulation)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
