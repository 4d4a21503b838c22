// Reading a QUARLEN-ZEB model of 1,000,000 cells (100 layers of 100 x 100,
// the grid of the simulator's solver benchmark) for tracking, split by step:
//   basic_s     LOAD_MODEL_BASIC: name file, basic, discretization, output
//               control
//   packages_s  LOAD_MODEL_PACKAGES: LPF, CHD, PATH and the budget-file names
//   copy_s      COPY_MODEL_AND_RELEASE: the copy and the release of the
//               simulator
//   build_s     the rest of read_model: cells, GSF outlines, connections,
//               R-trees, master steps, indexing of the head and budget files
//   total_s     the whole of read_model
// The model (with one step of heads and a compact budget of made-up values)
// is written once into ./loader_bench_model.
//
//   peak_bytes_per_cell  the process's peak resident memory over the cells
// Argument: THREAD_COUNT of the model (1 and 8); run one per process
// (--benchmark_filter=BM_read_model/8/) for its own peak.
//
// Measured (Release, 8 shared cores under a load of about 19, 2 iterations):
// basic 1.33 s, packages 0.22 s, copy 0.71 s, build 12.8 s, total 15.1 s.
//
// After the cells moved into one block built on THREAD_COUNT threads, each
// cell's face flows into its row's place of one block and the layer trees
// onto the threads (as for FRAMEWORK models), old and new program run
// alternately on the shared machine (load 8-12; the old program builds on
// one thread whatever THREAD_COUNT is):
//   program threads build_s    total_s    peak bytes/cell
//   before        1  4.38-7.04  6.52-8.76  1,619
//   after         1  4.01-4.04  5.35-6.00  1,485
//   after         8  1.31-1.55  3.60-5.49  1,647-1,648
// The basic input (name file, discretization, arrays), the packages and the
// copy stay on one thread: with 8 threads they are 2.3-3.9 s of the total.
// Peak memory stays about twice the goal of 800 bytes per cell: the cell
// object (504 bytes) and its separately allocated lists, outline and centre
// remain; with 8 threads the threads' own heaps add some 160 bytes.
//
// The profile of those three steps then showed no reading at all (the
// bench's arrays are constants): zero-filling freshly allocated arrays, and
// the page faults of that first write, were about 80 % of the basic input,
// of the PATH package and of sizing the copy's arrays. Arrays allocated as
// zeros now take zeroed storage unwritten (arrays a load never touches cost
// nothing) and large arrays get 2 MiB pages advised before their first
// write; text records are read a line at a time instead of a character at a
// time through the locking getc, and real fields are normalised without
// temporary strings, and free-format values are scanned as views into
// their record. Old and new program run alternately on the shared machine,
// first at load 7-10 (the spread is the machine's; before the views, which
// this model's constant arrays hardly reach), then at load 4-5:
//   program threads basic_s    packages_s copy_s     total_s
//   load 7-10
//   before        8  1.22-3.93  0.26-0.74  0.65-1.62  3.26-6.63
//   after         8  0.29-0.69  0.11-0.23  0.23-0.65  1.67-4.65
//   before        1  0.83-1.84  0.19-0.37  0.47-0.79  4.63-6.05
//   after         1  0.24-0.28  0.08-0.09  0.16-0.26  4.00-4.76
//   load 4-5
//   before        8  2.19-2.38  0.29-0.32  0.70-0.84  3.70-3.72
//   after         8  0.25-0.28  0.11       0.15-0.16  1.49-1.72
//   before        1  1.08-1.25  0.14-0.17  0.32-0.35  3.57-4.05
//   after         1  0.17-0.20  0.06-0.07  0.08-0.24  3.02-3.21
// Peak memory is unchanged (1,485 bytes per cell at 1 thread, 1,639-1,656
// at 8). build_s is total_s less the three steps timed on their own before
// read_model; the same steps inside read_model run on memory the first ones
// freed and take another time (before the change less, so that build_s then
// came out too small, down to 0 under load): read total_s. With the starting
// heads of all 10^6 cells given as a free-format array (18 MB of text) the
// basic input takes 0.47-0.78 s against 1.64-2.15 s before (total 1.81-1.84 s
// against 3.13-4.04 s at load 4); the read of that array went from about
// 0.95 s to 0.32 s (one thread, profile, before the views). What is
// left in the three steps is the kernel's zeroing of the pages written,
// the discretization's connection maps and, for text arrays, the
// list-directed scanning; the rest of the total is the build.
// After the cells' lists, vertical links and outlines moved into blocks of
// the model and of the grid (none allocated per cell any more), old and new
// program run alternately, twice (load 3-4):
//   program threads total_s    peak bytes/cell
//   before        1  4.61-5.11  1,485
//   after         1  3.47-3.99  1,271-1,272
//   before        8  3.12-3.18  1,637-1,648
//   after         8  2.42-2.49  1,272-1,277
// The peak no longer grows with the threads; 1 and 8 threads now give about
// the same figure, which the simulator's arrays and the copy of them (the
// basic input, packages and copy steps) hold up as much as the cells.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <sstream>

#include <sys/resource.h>

#include "loader/model_loader.h"
#include "loader/quarlen_model.h"
#include "shell/console.h"
#include "simulator/utilities/units.h"
#include "support/flow_files.h"
#include "support/framework_files.h"
#include "support/simulator_model.h"

namespace {

constexpr int side = 100;

void write_model(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  sim_test::simulator_model m;
  m.layers = m.rows = m.columns = side;
  m.delr.assign(side, 10.0);
  m.delc.assign(side, 10.0);
  m.top = 1000.0;
  m.hk = m.vk = 10.0;
  m.path = true;
  std::vector<sim_test::chd_cell> chd;
  for (int k = 1; k <= side; ++k)
    for (int r = 1; r <= side; ++r) {
      chd.push_back({k, r, 1, 100.0, 100.0});
      chd.push_back({k, r, side, 90.0, 90.0});
    }
  m.chd = {chd};
  sim_test::write_simulator_model(m, folder.string());
  framework_files::write_text((folder / "m.gsf").string(), framework_files::gsf_rect_text(side, m.delr, m.delc));

  const int per_layer = side * side, cells = per_layer * side;
  flow_files::writer heads(4), budget(4);
  std::vector<double> layer(per_layer, 95.0);
  for (int k = 1; k <= side; ++k) {
    flow_files::head_header h;
    h.pertim = h.totim = 1.0;
    h.text = "            HEAD";
    h.ncol = h.nrow = side;
    h.ilay = k;
    heads.head_record(h, layer);
  }
  flow_files::budget_header b;
  b.ncol = b.nrow = side;
  b.nlay = -side;
  b.delt = b.pertim = b.totim = 1.0;
  b.imeth = 1;
  const std::vector<double> flows(static_cast<std::size_t>(cells), 0.5);
  for (const char* text : {"FLOW RIGHT FACE ", "FLOW FRONT FACE ", "FLOW LOWER FACE "}) {
    b.text = text;
    budget.budget_array(b, flows);
  }
  std::vector<flow_files::list_entry> constant_heads;
  for (int n = 1; n <= cells; n += side) constant_heads.push_back({n, 0.5});
  b.imeth = 2;
  b.text = "   CONSTANT HEAD";
  budget.budget_list(b, constant_heads);
  heads.save((folder / "m.hds").string());
  budget.save((folder / "m.cbb").string());
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_read_model(benchmark::State& state) {
  const std::filesystem::path folder = std::filesystem::absolute("loader_bench_model");
  if (!std::filesystem::exists(folder / "m.cbb")) write_model(folder);
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  std::ostringstream quiet;
  const console_handle_t console = console_handle;
  console_handle = console_handle_t{&quiet};
  sim::set_console_stream(&quiet);
  Json::Value section;
  section["NAME_FILE"] = "m.nam";
  section["GSF_FILE"]["TYPE"] = "GSF_V.1.1.0";
  section["GSF_FILE"]["FILE_NAME"] = "m.gsf";
  section["THREAD_COUNT"] = static_cast<int>(state.range(0));
  double basic = 0, packages = 0, copy = 0, total = 0;
  for (auto _ : state) {
    // The three loader steps alone.
    auto start = std::chrono::steady_clock::now();
    int nlay = 0, ncol = 0, nrow = 0, nja = 0, nper = 0, highest = 0, ncln = 0, error = 0;
    std::vector<int> last;
    sim::package_unit_table units;
    sim::LOAD_MODEL_BASIC("m.nam", nlay, ncol, nrow, nja, last, nper, highest, units, ncln, error);
    basic += seconds_since(start);
    start = std::chrono::steady_clock::now();
    sim::budget_file_name_table names;
    sim::LOAD_MODEL_PACKAGES(names, error);
    packages += seconds_since(start);
    start = std::chrono::steady_clock::now();
    sim::loaded_model_arrays arrays;
    arrays.allocate(nlay, ncol, nrow, nja, nper, ncln, last.back());
    sim::COPY_MODEL_AND_RELEASE(arrays);
    copy += seconds_since(start);
    if (error != 0 || arrays.error != 0) state.SkipWithError("the loader failed");
    // The whole read.
    cls_quarlen model(section);
    start = std::chrono::steady_clock::now();
    model.read_model();
    total += seconds_since(start);
    if (model.error_flag) state.SkipWithError(model.log.toStyledString().c_str());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["basic_s"] = basic / n;
  state.counters["packages_s"] = packages / n;
  state.counters["copy_s"] = copy / n;
  state.counters["total_s"] = total / n;
  state.counters["build_s"] = (total - basic - packages - copy) / n;
  // The peak of the whole process so far: run one thread count per process
  // for its own figure.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_bytes_per_cell"] = static_cast<double>(usage.ru_maxrss) * 1024.0 / (side * side * side);
  sim::set_console_stream(&std::cout);
  console_handle = console;
  std::filesystem::current_path(saved);
}

BENCHMARK(BM_read_model)->Arg(1)->Arg(8)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

}  // namespace
