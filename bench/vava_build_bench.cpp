// Reading a VAVA model of 250,000 cells (a 500 x 500 grid of 10 m cells,
// search radius 10, one event of heads) for tracking: read_model, which
// reads the GSF grid, connects the cells, builds the R-tree and finds every
// cell's search neighbours, with THREAD_COUNT 1 and 8. The cells themselves
// are made by the constructor (counted in total_s, not in read_s).
//   read_s               read_model
//   total_s              constructor and read_model
//   peak_bytes_per_cell  the process's peak resident memory over the cells;
//                        run one thread count per process
//                        (--benchmark_filter=BM_vava_build/8/) for its own
// The grid files are written once into ./vava_build_bench_model.
//
// Measured when the cells moved into one block built on THREAD_COUNT
// threads and the connections and the tree onto the threads, old and new
// program run alternately, three runs each (machine shared with six other
// builds, load 6.5-8, so the times spread by a factor of two):
//   program threads read_s     total_s    peak bytes/cell
//   before        1  0.91-1.78  1.24-2.71  1,195
//   after         1  0.68-1.10  0.85-1.48  1,207
//   before        8  0.68-2.02  0.94-3.32  1,194
//   after         8  0.61-1.01  0.68-1.11  1,317
// The search-neighbour queries (one R-tree query per cell) still run on one
// thread and take most of read_s. With 8 threads the peak grows by the
// threads' own heaps, which take the cells' separately allocated parts
// (the VAVA part, lists and outlines): the goal of 800 bytes per cell needs
// those in model-wide arrays.
//
// After the connections were made through the rows of a connection list (the
// cells' edges) like the other kinds, and the edge links, centres, polygons
// and rings moved into blocks of the grid, old and new program run
// alternately, twice, and four more runs of 8 threads (load 3.7-4):
//   program threads read_s     total_s    peak bytes/cell
//   before        1  0.98-1.00  1.07-1.09  1,207
//   after         1  0.74-1.05  0.81-1.13  1,068
//   before        8  0.55-0.87  0.60-0.94  1,296-1,357
//   after         8  0.51-0.80  0.54-0.86  1,187-1,206
// What stays per cell: the cell object (448 bytes) and its VAVA part with
// its search neighbours, the face flows and connections, the outline in the
// grid's blocks, the model's R-tree and the kriging data of the step.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <vector>

#include <sys/resource.h>

#include "flowmodels/vava_model.h"
#include "shell/console.h"
#include "support/vava_files.h"

namespace {

constexpr int side = 500;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_vava_build(benchmark::State& state) {
  const std::filesystem::path folder = std::filesystem::absolute("vava_build_bench_model");
  vava_files::rect_grid grid;
  grid.ncols = grid.nrows = side;
  const std::string gsf = (folder / "grid.gsf").string();
  const std::string heads = (folder / "heads.asc").string();
  if (!std::filesystem::exists(heads)) {
    std::filesystem::create_directories(folder);
    vava_files::write_gsf(gsf, grid);
    vava_files::write_values(heads, 6, std::vector<double>(static_cast<std::size_t>(side) * side, 1.0), 10);
  }
  Json::Value section = vava_files::section(gsf, grid, 2.0, 0.25, 10.0, {heads});
  section["THREAD_COUNT"] = static_cast<int>(state.range(0));
  std::ostringstream quiet;
  const console_handle_t console = console_handle;
  console_handle = console_handle_t{&quiet};
  double read = 0, total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    cls_vava model(section);
    const auto read_start = std::chrono::steady_clock::now();
    if (!model.error_flag) model.read_model();
    read += seconds_since(read_start);
    total += seconds_since(start);
    if (model.error_flag) state.SkipWithError(model.log.toStyledString().c_str());
  }
  console_handle = console;
  const double n = static_cast<double>(state.iterations());
  state.counters["read_s"] = read / n;
  state.counters["total_s"] = total / n;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_bytes_per_cell"] = static_cast<double>(usage.ru_maxrss) * 1024.0 / (side * side);
}

BENCHMARK(BM_vava_build)->Arg(1)->Arg(8)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

}  // namespace
