// Loading the time steps of a 1,000,000-cell budget file into the cells,
// against a plain sequential read of the same file. Both report bytes per
// second over the file's bytes: reading a step should be bound by the disk
// (here: the page cache the file was just written to), not by parsing and
// booking.
//
// Figures, 8-core shared machine (load 5), before and after the loader
// workers shared every record by cell ranges (no cell lock, positioned
// reads without the read lock, face-flow and storage arrays booked
// together cell by cell, face flows in connection order by a slot index
// instead of a search), the two programs run alternately, three times:
//   file (MB)                  workers  before           after
//   faces (69)                 1        206-286 MB/s     250-331 MB/s
//                              4        315-408 MB/s     689-750 MB/s
//   full, recharge (104)       1        118-127 MB/s     139-184 MB/s
//                              4        185-203 MB/s     276-429 MB/s
//   connections (137)          1        432-494 MB/s     544-613 MB/s
//                              4        304-689 MB/s     1.28-1.81 GB/s
// A plain read of the same files: 3.9-9.3 GB/s. What is left is the memory
// of a million separate cell objects: each cell's face-flow header and
// block, its storage and, for a boundary term, its named-flow and face-tag
// blocks are separate cache lines that every step must reach (about 25 ns
// per cell and array on one worker); the first iteration also makes the
// per-model connection index.
//
// After the face flows of all cells moved into one block per model (cells
// in index order, each cell's entries in key order; the connected-cell set
// reads the same keys), the two programs run alternately, three times (load
// 2.5-4.1; the connection-order file three more times at load 2.1-2.5):
//   file (MB)                  workers  before           after
//   faces (69)                 1        334-419 MB/s     558-589 MB/s
//                              4        0.94-1.11 GB/s   1.38-1.44 GB/s
//   full, recharge (104)       1        154-181 MB/s     201-245 MB/s
//                              4        443-480 MB/s     496-547 MB/s
//   connections (137)          1        421-780 MB/s     455-792 MB/s
//                              4        1.42-2.05 GB/s   1.22-1.76 GB/s
// A plain read of the same files: 4.1-6.7 GB/s. The face-pair arrays gain
// most (two searches per face, each now in a block next to the last cell's);
// in connection order, where the slot index already spared the search and
// the per-cell blocks lay in build order, the spread of the shared machine
// hides any change.
//
// At the start of a round on the model's data at scale (loader unchanged
// by it; machine shared with six other builds, load about 8, two runs):
//   file (MB)                  workers  load             plain read
//   faces (69)                 1        213 MB/s         8.0 GB/s
//                              4        248-254 MB/s
//   full, recharge (104)       1        147 MB/s         9.2 GB/s
//                              4        223-348 MB/s
//   connections (137)          1        681 MB/s         2.6 GB/s
//                              4        1.12-1.37 GB/s
// Half a plain read is not reached for any file: the booked values still
// live in the cell objects (face-flow pairs found by two searches, storage
// and boundary terms in each cell's own fields and named-flow lists), so a
// step visits a million objects per array instead of streaming through
// model-wide arrays.

// After the loader workers write face flows straight into the model's
// face-flow block (a per-worker index of where each value goes, made on the
// first step: one byte per connection-order value, two entry numbers per
// cell and face-pair array), the two programs run alternately, twice
// (shared machine, load 6.7-7.9; the first iteration's index is counted):
//   file (MB)                  workers  before           after
//   faces (69)                 1        150-168 MB/s     402-469 MB/s
//                              4        0.37-0.58 GB/s   0.70-1.10 GB/s
//   full, recharge (104)       1        80-121 MB/s      128-163 MB/s
//                              4        0.20-0.29 GB/s   0.34-0.38 GB/s
//   connections (137)          1        614-701 MB/s     693-855 MB/s
//                              4        1.25-2.09 GB/s   1.50-1.57 GB/s
// A plain read of the same files: 3.3-6.0 GB/s. Half of it is still not
// reached: storage is booked in each cell object (a cache line per cell and
// step), a boundary term on every cell goes through the cell's named-flow
// and face-tag lists, and in connection order the time now goes mostly to
// reading the values.

// After storage moved into a model-wide array by cell index (the loader
// workers write it without reaching the cells) and each worker reads only
// its own values of a term on a layer's cells (plus the last value), the
// two programs run alternately, twice (shared machine, load 6-8.5; CPU:
// bytes per CPU-second of the whole process while a step loads, which the
// load of the machine moves less than the wall time):
//   file (MB)                  workers  before           after
//   faces (69)                 1        275-430 MB/s     359-511 MB/s
//                              4        0.62-1.12 GB/s   0.95-1.29 GB/s
//                              4, CPU   355-394 MB/s     438-555 MB/s
//   full, recharge (104)       1        89-146 MB/s      130-169 MB/s
//                              4        0.22-0.27 GB/s   0.28-0.41 GB/s
//                              4, CPU   90-125 MB/s      91-139 MB/s
//   connections (137)          1        565-785 MB/s     599-800 MB/s
//                              4        1.15-1.35 GB/s   1.57-2.02 GB/s
//                              4, CPU   593-640 MB/s     768-886 MB/s
// A plain read of the same files: 3.4-8.6 GB/s. With 20 iterations instead
// of 3 (the first step's one-time work spread thin), 4 workers: faces
// 0.82-1.27 -> 1.33-2.14 GB/s, full 0.49-0.56 -> 0.70-1.01 GB/s,
// connections 1.48-1.95 -> 2.74-3.77 GB/s. Half a plain read is reached
// only in that steady state, for faces and nearly for connections. What is
// left, by the profile: the first step makes every cell's named-flow and
// face-tag blocks (three heap blocks per cell on the workers' heaps, their
// growth and page faults outweigh the booking in a 3-iteration run); after
// it, a term on every cell still goes through each cell object's named-flow
// and face-tag lists (booking and those lists about 40 % of a worker's
// time), each worker still reads and checks all of a layer list's
// indicators (about 10 %), and the reads' copies take about 10 %.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "cells/cell.h"
#include "flowmodels/flow_workers.h"
#include "flowmodels/flowmodel.h"
#include "flowmodels/output_files.h"
#include "support/rect_grid.h"

namespace {

constexpr int grid_side = 1000;  // 1000 x 1000 cells, one layer
constexpr int step_count = 3;
constexpr int well_count = 10000;

// A compact double-precision budget file: per step the right and front face
// flows, storage, recharge by layer indicator and a list of wells.
class budget_file_writer {
 public:
  explicit budget_file_writer(const std::string& path) : out_(path, std::ios::binary) {}

  void header(int tstp, const char* text, int imeth, int ncol, int nrow, double totim) {
    i32(tstp);
    i32(1);
    char label[16];
    std::memset(label, ' ', 16);
    std::memcpy(label, text, std::strlen(text));
    out_.write(label, 16);
    i32(ncol);
    i32(nrow);
    i32(-1);
    i32(imeth);
    real(10.0);
    real(totim);
    real(totim);
  }
  void i32(std::int32_t v) { out_.write(reinterpret_cast<const char*>(&v), 4); }
  void real(double v) { out_.write(reinterpret_cast<const char*>(&v), 8); }
  bool good() const { return static_cast<bool>(out_); }

 private:
  std::ofstream out_;
};

// The files: face flows by direction, storage and wells (faces); the same
// with a term on every cell (recharge), whose booking makes each cell record
// the term by name and face (full); face flows in compressed connection
// order as FRAMEWORK models write them, storage and wells (connections).
enum file_kind { faces = 0, full = 1, connections = 2 };

std::string write_budget_file(const std::string& path, int kind) {
  budget_file_writer w(path);
  const int n = grid_side * grid_side;
  // A row per cell, its own position first, then its 2 to 4 neighbours.
  const int nja = n + 4 * grid_side * (grid_side - 1);
  for (int tstp = 1; tstp <= step_count; ++tstp) {
    const double totim = 10.0 * tstp;
    if (kind == connections) {
      w.header(tstp, "FLOW-JA-FACE", 1, nja, 1, totim);
      for (int j = 0; j < nja; ++j) w.real(1e-3 * (j % 89) - 0.05 * tstp);
    }
    for (const char* text : {"FLOW RIGHT FACE", "FLOW FRONT FACE", "STORAGE"}) {
      if (kind == connections && text[0] == 'F') continue;
      w.header(tstp, text, 1, grid_side, grid_side, totim);
      for (int l = 0; l < n; ++l) w.real(1e-3 * (l % 97) - 0.05 * tstp);
    }
    if (kind == full) {
      w.header(tstp, "RECHARGE", 3, grid_side, grid_side, totim);
      for (int l = 0; l < n; ++l) w.i32(1);
      for (int l = 0; l < n; ++l) w.real(2e-4);
    }
    w.header(tstp, "WELLS", 2, grid_side, grid_side, totim);
    w.i32(well_count);
    for (int k = 0; k < well_count; ++k) {
      w.i32(1 + (k * 7919) % n);
      w.real(-50.0 - k);
    }
  }
  return w.good() ? std::string() : "cannot write " + path;
}

// CPU time of the whole process, every thread, user and system.
double process_cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A grid model loading the file with the double-precision workers.
class bench_model : public cls_flowmodel {
 public:
  bench_model(const std::string& budget_path, int threads) : cls_flowmodel(section(threads)) {
    rect_grid_layout layout;
    layout.ncol = grid_side;
    layout.nrow = grid_side;
    layout.outlines = false;
    if (!build_rect_grid(*this, layout, grid).empty()) error_flag = true;
    file = std::make_unique<quarlen_cbb_file>(budget_path, "double");
    if (!file->error_flag) file->index_budget(0, 1, grid_side * grid_side);
    if (file->error_flag) error_flag = true;
    set_master_timing_from_files(nullptr, {file.get()}, true);
    start_workers(&flow_worker_double);
  }

  static Json::Value section(int threads) {
    Json::Value s(Json::objectValue);
    s["THREAD_COUNT"] = threads;
    return s;
  }

  gsf_grid grid;
  std::unique_ptr<quarlen_cbb_file> file;
};

struct shared_files {
  explicit shared_files(int kind) {
    dir = std::filesystem::temp_directory_path() /
          ("kvtxi_flow_load_bench_" + std::to_string(::getpid()) + "_" + std::to_string(kind));
    std::filesystem::create_directories(dir);
    path = (dir / "grid.cbb").string();
    error = write_budget_file(path, kind);
    if (error.empty()) bytes = static_cast<std::int64_t>(std::filesystem::file_size(path));
  }
  ~shared_files() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::filesystem::path dir;
  std::string path;
  std::string error;
  std::int64_t bytes = 0;
};

// The file of a file_kind, written when first needed.
shared_files& files(int kind) {
  static std::unique_ptr<shared_files> made[3];
  if (!made[kind]) made[kind] = std::make_unique<shared_files>(kind);
  return *made[kind];
}

// One model at a time (a million cells each): kept between the runs of one
// benchmark, replaced when the file or the worker count changes.
bench_model* model_for(int kind, int threads) {
  static std::unique_ptr<bench_model> model;
  static int model_key = -1;
  const int key = threads * 3 + kind;
  if (!model || model_key != key) {
    model.reset();
    model = std::make_unique<bench_model>(files(kind).path, threads);
    model_key = key;
  }
  return model->error_flag ? nullptr : model.get();
}

// Argument: the file_kind.
void BM_PlainSequentialRead(benchmark::State& state) {
  const shared_files& file = files(static_cast<int>(state.range(0)));
  if (!file.error.empty()) return state.SkipWithError(file.error.c_str());
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) {
    std::ifstream in(file.path, std::ios::binary);
    std::int64_t total = 0;
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
      total += in.gcount();
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(state.iterations() * file.bytes);
}
BENCHMARK(BM_PlainSequentialRead)->Arg(faces)->Arg(full)->Arg(connections)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every step of the file, loaded into the reset cells; the resets are not
// timed. Arguments: the file as above, the number of loader workers.
void BM_LoadAllSteps(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const shared_files& file = files(kind);
  if (!file.error.empty()) return state.SkipWithError(file.error.c_str());
  bench_model* model = model_for(kind, static_cast<int>(state.range(1)));
  if (!model) return state.SkipWithError("the benchmark model could not be built");
  double load_cpu = 0.0;
  for (auto _ : state) {
    model->set_tracking_time_steps("forward", nullptr, 0.0, 0.0);
    while (!model->time_step_queue.empty()) {
      state.PauseTiming();
      for (cls_cell* cell : model->cells) cell->reset_flows();
      state.ResumeTiming();
      const double cpu_before = process_cpu_seconds();
      if (!model->advance_time_step()) return state.SkipWithError(model->log.toStyledString().c_str());
      load_cpu += process_cpu_seconds() - cpu_before;
    }
  }
  state.SetBytesProcessed(state.iterations() * file.bytes);
  // Bytes per second of the workers' CPU time, summed over the workers (the
  // caller waits meanwhile): on a shared machine it varies less than the
  // wall time, and 4 workers that each keep a core busy read 4 times this.
  if (load_cpu > 0.0)
    state.counters["bytes_per_cpu_second"] =
        benchmark::Counter(static_cast<double>(state.iterations() * file.bytes) / load_cpu);
}
BENCHMARK(BM_LoadAllSteps)
    ->ArgsProduct({{faces, full, connections}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
