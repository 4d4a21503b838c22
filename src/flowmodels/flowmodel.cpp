#include "flowmodels/flowmodel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iomanip>
#include <limits>
#include <sstream>
#include <atomic>
#include <filesystem>
#include <future>
#include <mutex>
#include <system_error>

#include <unistd.h>

#include "cells/R-Tree/RTreeTemplate/RTree.h"
#include "cells/cell.h"
#include "cells/cell_block.h"
#include "cells/gsf_grid.h"
#include "cells/parallel_build.h"
#include "cells/polygon.h"
#include "flowmodels/output_files.h"
#include "shell/console.h"
#include "shell/run_files.h"
#include "shell/switches.h"
#include "simulator/utilities/format.h"

flow_pool::flow_pool(std::ptrdiff_t workers)
    : flow_barrier_start(workers + 1),
      flow_barrier_done(workers + 1),
      face_indexes(static_cast<std::size_t>(workers)) {}

namespace {

// Runs one load, carrying what it throws to the thread that waits in
// advance_time_step: a worker must still reach the done barrier, or that
// thread would wait for ever.
template <class Load>
void load_carrying_failure(flow_pool& pool, Load&& load) {
  try {
    load();
  } catch (...) {
    const std::lock_guard<std::mutex> lock(pool.load_error_mutex);
    if (!pool.load_exception) pool.load_exception = std::current_exception();
  }
}

// The barrier loop of every loader thread; `step_work` runs once per step.
template <class Work>
void loader_loop(flow_worker_arg* arg, Work&& step_work) {
  const std::unique_ptr<flow_worker_arg> own(arg);
  cls_flowmodel& model = *own->model;
  flow_pool& pool = *model.pool;
  for (;;) {
    pool.flow_barrier_start.arrive_and_wait();
    if (pool.flow_stop_flag) return;
    step_work(model, pool, own->thread_index);
    pool.flow_barrier_done.arrive_and_wait();
  }
}

}  // namespace

void run_flow_worker(flow_worker_arg* arg, flow_item_loader load) {
  loader_loop(arg, [load](cls_flowmodel& model, flow_pool& pool, std::int32_t) {
    for (;;) {
      const binary_record_item* item = nullptr;
      {
        const std::lock_guard<std::mutex> lock(pool.flow_work_mutex);
        const time_step_record* step = pool.flow_current_step;
        if (step && pool.flow_work_counter < step->items.size()) item = step->items[pool.flow_work_counter++].get();
      }
      if (!item) break;
      load_carrying_failure(pool, [&] { load(model, *item); });
    }
  });
}

void run_share_worker(flow_worker_arg* arg, flow_share_loader load) {
  loader_loop(arg, [load](cls_flowmodel& model, flow_pool& pool, std::int32_t thread_index) {
    const time_step_record* step = pool.flow_current_step;
    if (!step) return;
    const std::int64_t workers = static_cast<std::int64_t>(model.worker_threads.size());
    load_carrying_failure(pool, [&] { load(model, *step, thread_index - 1, workers); });
  });
}

cls_flowmodel::cls_flowmodel(const Json::Value& section) {
  std::int64_t thread_count = 1;
  bool valid = true;
  if (section.isObject() && section.isMember("THREAD_COUNT")) {
    const Json::Value& value = section["THREAD_COUNT"];
    valid = value.isInt();
    if (valid) thread_count = value.asInt();
  }
  if (!valid || thread_count < 1 || thread_count > max_thread_count) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    set_error("Invalid THREAD_COUNT (" + Json::writeString(writer, section["THREAD_COUNT"]) +
                  ") in the flow model section. It must be a whole number from 1 to " +
                  std::to_string(max_thread_count) + ".",
              "Set THREAD_COUNT to the number of threads that load the flow model's time steps, or leave it out "
              "to use one.");
    return;
  }
  worker_threads.resize(static_cast<std::size_t>(thread_count));
  thread_count_ = static_cast<std::size_t>(thread_count);
  pool = std::make_unique<flow_pool>(thread_count);
}

cls_flowmodel::~cls_flowmodel() {
  stop_workers();
  time_step_queue.clear();
  tracking_steps.clear();
  master_time_steps.clear();
  release_cells();
}

void cls_flowmodel::start_workers(flow_worker_procedure procedure) {
  if (error_flag || !pool || workers_started) return;
  if (!procedure) {
    set_error("The flow model has no loader thread procedure.", "Report this fault; the input is not the cause.");
    return;
  }
  workers_started = true;
  std::size_t started = 0;
  try {
    for (; started < worker_threads.size(); ++started) {
      auto arg = std::make_unique<flow_worker_arg>(flow_worker_arg{static_cast<std::int32_t>(started + 1), this});
      worker_threads[started] = std::thread(procedure, arg.get());
      arg.release();
    }
  } catch (...) {
    // The threads that were not created never meet the barriers: give up
    // their places so that the running ones can still be stopped.
    for (std::size_t missing = started; missing < worker_threads.size(); ++missing) {
      pool->flow_barrier_start.arrive_and_drop();
      pool->flow_barrier_done.arrive_and_drop();
    }
    worker_threads.resize(started);
    try {
      throw;
    } catch (const std::system_error& e) {
      set_error("Unable to start the flow model's loader threads (" + std::string(e.what()) + ").",
                "Use a smaller THREAD_COUNT in the flow model section, or free system resources, and try again.");
    }
  }
}

void cls_flowmodel::stop_workers() {
  if (!workers_started) return;
  workers_started = false;
  if (worker_threads.empty()) return;
  pool->flow_stop_flag = true;
  pool->flow_barrier_start.arrive_and_wait();
  for (std::thread& worker : worker_threads)
    if (worker.joinable()) worker.join();
  worker_threads.clear();
}

// The model owns every cell of `cells` (also any entry beyond cell_count,
// which would otherwise leak) and every R-tree; cln_cells only points at
// cells of `cells`.
void cls_flowmodel::release_cells() {
  forget_lookup_shortcut();
  // Each cell frees only its own members, so a large model is taken down on
  // the build's threads.
  for_each_block(build_threads(), cells.size(), [this](std::size_t begin, std::size_t end) {
    for (std::size_t n = begin; n < end; ++n) {
      cls_cell*& cell = cells[n];
      if (cell_storage && cell_storage->holds(cell)) {
        cell->~cls_cell();
      } else {
        delete cell;
      }
      cell = nullptr;
    }
  });
  cells.clear();
  cell_storage.reset();
  step_storage.reset();
  step_values_placed = false;
  step_values_cells = nullptr;
  step_values_count = 0;
  face_flow_storage.reset();
  face_flow_storage_size = 0;
  connection_storage.reset();
  neighbour_storage.reset();
  cell_list_storage.reset();
  vertical_link_storage.clear();
  for (layer_rtree*& tree : layer_rtrees) {
    delete tree;
    tree = nullptr;
  }
  layer_rtrees.clear();
  cln_cells.clear();
  cln_orientation.clear();
}

void cls_flowmodel::place_step_values() {
  if (step_values_placed && step_values_cells == cells.data() && step_values_count == cells.size()) return;
  step_values_placed = false;
  step_storage.reset(new double[cells.size()]);
  // Each cell moves only its own value, so blocks of cells go on the
  // build's threads (and the array's pages are first touched there).
  for_each_block(build_threads(), cells.size(), [this](std::size_t begin, std::size_t end) {
    for (std::size_t n = begin; n < end; ++n) {
      if (cells[n]) cells[n]->storage_flow.place(&step_storage[n]);
      else step_storage[n] = 0.0;
    }
  });
  step_values_cells = cells.data();
  step_values_count = cells.size();
  step_values_placed = true;
}

void cls_flowmodel::face_flow_block_deleter::operator()(face_flow_entry* block) const { delete[] block; }

void cls_flowmodel::keep_vertical_links(vertical_link_arena& arena) {
  static std::mutex lock;
  std::vector<std::unique_ptr<vertical_link[]>> chunks = arena.take_chunks();
  std::lock_guard<std::mutex> guard(lock);
  for (auto& chunk : chunks) vertical_link_storage.push_back(std::move(chunk));
}

void cls_flowmodel::make_face_flow_rows(const std::int32_t* ia) {
  face_flow_storage_size = static_cast<std::size_t>(ia[cell_count] - 1);
  face_flow_storage.reset(new face_flow_entry[face_flow_storage_size]);
  connection_storage.reset(new cls_cell*[face_flow_storage_size]);
  neighbour_storage.reset(new cls_cell*[face_flow_storage_size]);
}

void cls_flowmodel::connect_rows(const std::int32_t* ia, const std::int32_t* ja, std::size_t begin, std::size_t end) {
  const std::int32_t nodes = cell_count;
  for (std::size_t n = begin; n < end; ++n) {
    const std::int32_t j = static_cast<std::int32_t>(n) + 1;
    cls_cell* cell = cells[n];
    if (cell == nullptr) continue;
    // The row's other cells bound the cell's connections: each list is
    // allocated once instead of growing entry by entry.
    std::size_t row = 0;
    for (std::int32_t k = ia[n]; k < ia[n + 1]; ++k) {
      const std::int32_t m = ja[k - 1];
      if (m >= 1 && m <= nodes && m != j) ++row;
    }
    if (row > 0) {
      cell->face_flow.place(face_flow_storage.get() + (ia[n] - 1), row);
      cell->connections.place(connection_storage.get() + (ia[n] - 1), row);
    }
    for (std::int32_t k = ia[n]; k < ia[n + 1]; ++k) {
      const std::int32_t m = ja[k - 1];
      if (m >= 1 && m <= nodes && m != j) cell->add_connection(cells[static_cast<std::size_t>(m - 1)]);
    }
  }
}

void cls_flowmodel::build_layer_rtrees(std::size_t threads) {
  for (layer_rtree*& tree : layer_rtrees) delete tree;
  const std::size_t layers = static_cast<std::size_t>(std::max(layer_count, 0));
  layer_rtrees.assign(layers, nullptr);
  for (layer_rtree*& tree : layer_rtrees) tree = new layer_rtree();
  // The cells of a DISU layer need not be numbered together: each layer's
  // cells are listed first (in node order, the order of insertion).
  std::vector<std::vector<int>> members(layers);
  for (std::size_t n = 0; n < cells.size(); ++n) {
    const cls_cell* cell = cells[n];
    if (cell == nullptr || cell->layer < 1 || static_cast<std::size_t>(cell->layer) > layers) continue;
    members[static_cast<std::size_t>(cell->layer - 1)].push_back(static_cast<int>(n));
  }
  const auto build = [&](std::size_t layer) {
    layer_rtree& tree = *layer_rtrees[layer];
    tree.reserve(members[layer].size());
    for (const int n : members[layer]) {
      const cls_cell* cell = cells[static_cast<std::size_t>(n)];
      const double lo[2] = {cell->min_x, cell->min_y};
      const double hi[2] = {cell->max_x, cell->max_y};
      tree.insert(lo, hi, n);
    }
  };
  // The trees are independent: one layer at a time per thread.
  threads = std::max<std::size_t>(1, std::min(threads, layers));
  std::atomic<std::size_t> next{0};
  const auto run = [&] {
    for (std::size_t layer = next++; layer < layers; layer = next++) build(layer);
  };
  if (threads == 1) {
    run();
    return;
  }
  std::vector<std::future<void>> helpers;
  // Layers whose thread cannot be started are taken by the others.
  try {
    for (std::size_t t = 1; t < threads; ++t) helpers.push_back(std::async(std::launch::async, run));
  } catch (const std::system_error&) {
  }
  run();
  for (std::future<void>& helper : helpers) helper.get();
}

namespace {

std::string property_text(const char* name, double value, const char* range) {
  std::ostringstream text;
  text << "a " << name << " of ";
  if (std::isfinite(value)) text << std::setprecision(9) << value;
  else text << sim::value_text(value);
  text << "; " << range;
  return text.str();
}

}  // namespace

std::string porosity_problem(double porosity) {
  if (porosity < float_epsilon || (std::isfinite(porosity) && porosity <= 1.0)) return {};
  return property_text("POROSITY", porosity, "it must be above 0 and at most 1");
}

cls_flowmodel::property_refusal cls_flowmodel::used_property_refusal(bool retard, bool dispersion) const {
  if (!retard && !dispersion) return {};
  for (const cls_cell* c : cells) {
    if (c == nullptr || c->ibound == 0) continue;
    property_refusal refusal;
    // A retardation of 0 or less would give the cell an effective porosity
    // of 0 or less; one between 0 and 1 is physical (a solute kept out of
    // part of the pores) and moves it faster than the water.
    if (retard && !(std::isfinite(c->retardation) && c->retardation > 0.0))
      refusal = {property_text("RETARDATION", c->retardation,
                               "with the retard option it must be above 0 (the effective porosity is the porosity "
                               "times the retardation)"),
                 "retard"};
    const std::pair<const char*, double> dispersivities[] = {{"LONGITUDINAL DISPERSIVITY", c->dl},
                                                             {"TRANSVERSE HORIZONTAL DISPERSIVITY", c->dth},
                                                             {"TRANSVERSE VERTICAL DISPERSIVITY", c->dtv}};
    for (const auto& [name, value] : dispersivities)
      if (dispersion && refusal.message.empty() && !(std::isfinite(value) && value >= 0.0))
        refusal = {property_text(name, value, "with the dispersion option it must be 0 or more"), "dispersion"};
    if (refusal.message.empty()) continue;
    const std::string cell = uniform_properties ? std::string("every cell")
                                                : "the active cell " + std::to_string(c->node) + " (layer " +
                                                      std::to_string(c->layer) + ")";
    refusal.message = property_source + " gives " + cell + " " + refusal.message + ".";
    return refusal;
  }
  return {};
}

double physical_memory_bytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) return 0.0;
  return static_cast<double>(pages) * static_cast<double>(page_size);
}

void cls_flowmodel::add_input_file(const std::string& name) {
  if (std::find(input_files.begin(), input_files.end(), name) == input_files.end()) input_files.push_back(name);
}

bool cls_flowmodel::list_file_is_input(const std::string& list_file, const std::string& model_kind) {
  const std::string input = input_among(list_file, input_files);
  if (input.empty()) return false;
  std::error_code ec;
  const std::filesystem::path where = std::filesystem::absolute(list_file, ec);
  set_error("The input file (" + input + ") of the " + model_kind + " model is the list file " + list_file +
                " that reading the model writes in the run folder (" + (ec ? list_file : where.string()) +
                "): it would be replaced.",
            "Rename the input file (and every name of it in the model's files), or run kor-VANTEXI in another "
            "folder, and try again.");
  return true;
}

bool cls_flowmodel::make_master_steps(const std::vector<double>& perlen, const std::vector<std::int32_t>& nstp,
                                      const std::vector<double>& tsmult, const std::vector<std::int32_t>* steady,
                                      const std::string& source, const std::string& source_file) {
  time_source = source;
  time_source_file = source_file;
  const std::int64_t nper = static_cast<std::int64_t>(std::min({perlen.size(), nstp.size(), tsmult.size()}));
  Json::Value& periods_log = log["Stress period(s)"];
  Json::Value columns(Json::arrayValue);
  for (const char* c : {"TSTP", "SPER", "DELT", "TOTIM", "TYPE"}) columns.append(c);
  periods_log["Periods"].append(columns);
  std::int64_t step_count = 0;
  for (std::int64_t p = 0; p < nper; ++p) step_count += std::max<std::int32_t>(nstp[static_cast<std::size_t>(p)], 0);
  if (!master_steps_fit(step_count)) return false;
  double total = 0.0;
  for (std::int32_t p = 1; p <= nper; ++p) {
    const std::size_t q = static_cast<std::size_t>(p - 1);
    const double length = perlen[q];
    const double multiplier = tsmult[q];
    const std::int32_t steps = nstp[q];
    const bool logged = verbose_log || p <= 3 || p >= nper - 3;
    if (!logged && p == 4)
      periods_log["Periods"].append("... Skipped periods - use the VERBOSE command line switch to see all ...");
    double delt = multiplier == 1.0 ? length / steps
                                    : length * (1.0 - multiplier) / (1.0 - std::pow(multiplier, steps));
    for (std::int32_t t = 1; t <= steps; ++t) {
      if (t > 1) delt *= multiplier;
      total += delt;
      // Lengths that overflow or vanish (a multiplier raised to a large
      // step count) would give steps of no length or no finite end.
      if (!std::isfinite(delt) || !std::isfinite(total) || delt < 0.0 || (length > 0.0 && !(delt > 0.0))) {
        std::ostringstream text;
        text << "The time steps of stress period " << p << " (PERLEN " << length << ", NSTP " << steps
             << ", TSMULT " << multiplier << ") of " << source << " cannot be computed: step " << t
             << " has no finite, positive length.";
        set_error(text.str(), "Check PERLEN, NSTP and TSMULT of the period and try again.", source_file);
        return false;
      }
      auto step = std::make_unique<time_step_record>(p, t, total);
      step->DELT = delt;
      master_time_steps.push_back(std::move(step));
      if (logged) {
        Json::Value row(Json::arrayValue);
        row.append(t);
        row.append(p);
        row.append(delt);
        row.append(total);
        if (steady && q < steady->size()) row.append((*steady)[q] == 1 ? "Steady-state" : "Transient");
        periods_log["Periods"].append(row);
      }
    }
  }
  return true;
}

bool cls_flowmodel::master_steps_fit(std::int64_t steps) {
  // A master step, its copy in a tracking sequence and their items: a few
  // hundred bytes; the bound only has to keep an impossible count from
  // being allocated step by step until the memory runs out.
  constexpr double bytes_per_step = 2.0 * (sizeof(time_step_record) + 8 * sizeof(std::shared_ptr<int>));
  const double have = physical_memory_bytes();
  const double need = static_cast<double>(steps) * bytes_per_step;
  if (have <= 0.0 || need <= have) return true;
  std::ostringstream text;
  text << "The time discretization of " << time_source << " gives " << steps
       << " time steps in all; their records alone would need about " << std::setprecision(3) << need
       << " bytes, more than the memory of this computer (" << have << " bytes).";
  set_error(text.str(), "Check NSTP of the stress periods and try again.", time_source_file);
  return false;
}

void cls_flowmodel::set_error(const std::string& message, const std::string& action) {
  log["Error(s)"]["Message"] = message;
  log["Error(s)"]["Possible Action(s)"] = action;
  error_flag = true;
}

void cls_flowmodel::set_error(const std::string& message, const std::string& action, const std::string& file) {
  set_error(message, action);
  if (!file.empty()) log["Error(s)"]["File"] = file;
}

void cls_flowmodel::set_file_error(const std::string& message, const std::string& action,
                                   const quarlen_binary_file& file) {
  set_error(message, action, file.file_name);
  const Json::Value& reason = file.log["Error(s)"]["Message"];
  if (!reason.isNull()) log["Error(s)"]["Reason"] = reason;
}

void cls_flowmodel::warn_of_grid_records_beyond_cells(const std::string& file) {
  const std::string warning = "The GSF file (" + file + ") goes on after the records of the model's " +
                              std::to_string(cell_count) +
                              " cells: what follows is not read. Check that the file is the grid of this model.";
  log["Warning(s)"].append(warning);
  print_justified_yellow(*console_handle.stream, warning);
}

namespace {

std::string area_text(double value, const char* format = "%.9g") {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

std::string cls_flowmodel::cell_place(std::size_t n) const {
  const cls_cell* cell = n < cells.size() ? cells[n] : nullptr;
  if (cell == nullptr) return {};
  if (!unstructured && nrow > 0 && ncol > 0) {
    const std::size_t per_layer = static_cast<std::size_t>(nrow) * static_cast<std::size_t>(ncol);
    return " (layer " + std::to_string(cell->layer) + ", row " + std::to_string(n % per_layer / ncol + 1) +
           ", column " + std::to_string(n % ncol + 1) + ")";
  }
  if (layer_count > 1) return " (layer " + std::to_string(cell->layer) + ")";
  return {};
}

// The messages below name the rounding allowed as a thousandth.
static_assert(grid_rounding_fraction == 1e-3);

namespace {

// The cells whose connections fit how a GSF file places the grid: the
// first ones in node order, enough for the turn to be known far better
// than rounding lets the steps between centroids be, and few enough to
// cost nothing beside the pass over all cells.
constexpr std::size_t placement_sample_cells = std::size_t{1} << 14;

// The kinds of disagreement of a GSF file with its grid file, in the order
// they are told: a cell's area, its contact with a connected cell, then its
// place among them (a cell out of place skews the placement, and its area
// or its gap tells more).
enum gsf_fault { area_fault, gap_fault, place_fault, gsf_fault_kinds };

}  // namespace

bool cls_flowmodel::check_gsf_cells(const std::string& gsf_file, const std::string& grid_kind,
                                    const std::string& grid_file, const std::string& formed,
                                    const std::function<resolved_area(std::size_t)>& grid_area,
                                    const std::function<bool(std::size_t, double&, double&)>& grid_centroid) {
  const std::string action =
      "Check that the GSF file is the grid of this model, its cells numbered as in the " + grid_kind + ", and try again.";
  const auto joins = [](const cls_cell* cell, const cls_cell* other) {
    // Each pair once, from its first cell: the grid files list every
    // connection in the rows of both its cells.
    return other != nullptr && other->polygon != nullptr && other->node > cell->node;
  };
  // A cell's centroid in the GSF file and in the grid file, and how far
  // rounding can move it (centroid_round_off).
  struct centroid_pair {
    double x = 0.0, y = 0.0, grid_x = 0.0, grid_y = 0.0, reach = 0.0;
    bool known = false;
  };
  const auto place_of = [&](const cls_cell& c) {
    centroid_pair place;
    double area = 0.0;
    place.known = grid_centroid && outline_centroid(c, place.x, place.y, area) &&
                  grid_centroid(static_cast<std::size_t>(c.node - 1), place.grid_x, place.grid_y);
    if (place.known) place.reach = centroid_round_off(c, area);
    return place;
  };
  // A cell is asked for as the later cell of each of its connections to
  // earlier cells (in a layered grid, from the west, the north and above,
  // up to a layer's cells before it): each thread keeps the places it
  // found by the cell's index, in a table made once for its block.
  struct place_memo {
    std::vector<std::size_t> index;  // of the cell held in each slot, plus 1; 0 when empty
    std::vector<centroid_pair> place;
  };
  constexpr std::size_t memo_slots = std::size_t{1} << 16;
  const auto remembered_place = [&](const cls_cell& c, place_memo* memo) {
    if (memo == nullptr) return place_of(c);
    const std::size_t m = static_cast<std::size_t>(c.node - 1);
    const std::size_t slot = m & (memo_slots - 1);
    if (memo->index[slot] == m + 1) return memo->place[slot];
    memo->index[slot] = m + 1;
    return memo->place[slot] = place_of(c);
  };

  // How the GSF file places the grid as a whole (grid_placement), fitted
  // over the connections of the first cells.
  grid_placement placement;
  if (grid_centroid) {
    const std::size_t sample = std::min(cells.size(), placement_sample_cells);
    for (std::size_t n = 0; n < sample; ++n) {
      const cls_cell* cell = cells[n];
      if (cell == nullptr || cell->polygon == nullptr) continue;
      const centroid_pair a = place_of(*cell);
      if (!a.known) continue;
      for (const cls_cell* other : cell->connections) {
        if (!joins(cell, other)) continue;
        const centroid_pair b = place_of(*other);
        if (b.known) placement.add(b.grid_x - a.grid_x, b.grid_y - a.grid_y, b.x - a.x, b.y - a.y);
      }
    }
    placement.settle();
  }

  // The fault cell n shows, looking at the kinds up to `wanted` (its area;
  // its contacts; its place), the first kind first: gsf_fault_kinds when
  // none. With `report`, the error that says how. Reads the cells and the
  // grid file's arrays only.
  const auto fault = [&](std::size_t n, gsf_fault wanted, bool report, place_memo* memo) {
    const cls_cell* cell = cells[n];
    if (cell == nullptr || cell->polygon == nullptr) return gsf_fault_kinds;
    // One walk round the outline gives its area and its centroid.
    const ring_figures figures = outline_figures(*cell->polygon);
    if (grid_area) {
      const resolved_area& outline = figures.area;
      const resolved_area expected = grid_area(n);
      if (areas_differ(outline, expected)) {
        if (report)
          set_error("The GSF file (" + gsf_file + ") does not describe the cells of the " + grid_kind + " (" +
                        grid_file + "): cell " + std::to_string(n + 1) + cell_place(n) + " has an area of " +
                        area_text(outline.value) + " in the GSF file and of " + area_text(expected.value) +
                        " in the " + grid_kind + " (" + formed + "), a difference of " +
                        area_text(std::abs(outline.value - expected.value)) +
                        ", more than rounding the numbers of both to a thousandth of the cell's width could "
                        "make (" +
                        area_text(outline.round_off + expected.round_off, "%.2g") + ").",
                    action, gsf_file);
        return area_fault;
      }
    }
    if (wanted == area_fault) return gsf_fault_kinds;
    centroid_pair a;
    if (wanted == place_fault && figures.has_centroid && grid_centroid && grid_centroid(n, a.grid_x, a.grid_y)) {
      a.known = true;
      a.x = figures.centroid_x;
      a.y = figures.centroid_y;
      a.reach = centroid_round_off(*cell, figures.area.value);
    }
    // A connection out of place, kept while the other connections are
    // looked at for a gap, which is told first.
    const cls_cell* misplaced = nullptr;
    double off = 0.0, allowed = 0.0;
    centroid_pair b;
    for (const cls_cell* other : cell->connections) {
      if (!joins(cell, other)) continue;
      double tolerance = 0.0;
      const double gap = outline_gap(*cell, *other, tolerance);
      if (gap > tolerance) {
        if (report) {
          const std::size_t m = static_cast<std::size_t>(other->node - 1);
          set_error("The GSF file (" + gsf_file + ") does not place the cells as the " + grid_kind + " (" +
                        grid_file + ") connects them: cell " + std::to_string(n + 1) + cell_place(n) + " and cell " +
                        std::to_string(m + 1) + cell_place(m) + " are connected in the " + grid_kind +
                        ", but their outlines in the GSF file lie " + area_text(gap) +
                        " apart, more than rounding their coordinates to a thousandth of the cells' widths could "
                        "open (" +
                        area_text(tolerance, "%.2g") + ").",
                    action, gsf_file);
        }
        return gap_fault;
      }
      // The step from this cell's centroid to the other's, in the GSF file
      // and in the grid file as the GSF file places it, may differ by what
      // each file's rounding can move the two centroids.
      if (!a.known || misplaced != nullptr) continue;
      const centroid_pair other_place = remembered_place(*other, memo);
      if (!other_place.known) continue;
      const auto [px, py] = placement.place(other_place.grid_x - a.grid_x, other_place.grid_y - a.grid_y);
      const double ex = other_place.x - a.x - px, ey = other_place.y - a.y - py;
      const double other_allowed = 2.0 * (a.reach + other_place.reach);
      if (!(ex * ex + ey * ey > other_allowed * other_allowed)) continue;
      misplaced = other;
      off = std::sqrt(ex * ex + ey * ey);
      allowed = other_allowed;
      b = other_place;
    }
    if (misplaced == nullptr) return gsf_fault_kinds;
    if (report) {
      const std::size_t m = static_cast<std::size_t>(misplaced->node - 1);
      set_error("The GSF file (" + gsf_file + ") does not lay the cells out as the " + grid_kind + " (" + grid_file +
                    ") does: cell " + std::to_string(n + 1) + cell_place(n) + " and cell " + std::to_string(m + 1) +
                    cell_place(m) + ", connected in the " + grid_kind + ", lie " +
                    area_text(std::hypot(b.x - a.x, b.y - a.y)) + " apart centre to centre in the GSF file and " +
                    area_text(std::hypot(b.grid_x - a.grid_x, b.grid_y - a.grid_y)) + " in the " + grid_kind +
                    "; with the grid turned and moved as the GSF file places it, cell " + std::to_string(m + 1) +
                    " lies " + area_text(off) + " from where the " + grid_kind + " puts it as seen from cell " +
                    std::to_string(n + 1) +
                    ", more than rounding the coordinates of both to a thousandth of the cells' widths could "
                    "make (" +
                    area_text(allowed, "%.2g") + ").",
                action, gsf_file);
    }
    return place_fault;
  };

  // One pass over the cells in blocks on the build's threads, keeping the
  // first cell at fault of each kind in node order; the first kind found is
  // reported, whatever the threads. Past the first area fault no cell is
  // looked at, past the first gap no further gap, and no place once any
  // gap is known.
  std::atomic<std::size_t> first[gsf_fault_kinds];
  for (auto& f : first) f.store(cells.size());
  for_each_block(build_threads(), cells.size(), [&](std::size_t begin, std::size_t end) {
    place_memo memo;
    if (grid_centroid) {
      memo.index.assign(memo_slots, 0);
      memo.place.resize(memo_slots);
    }
    for (std::size_t n = begin; n < end && n < first[area_fault].load(std::memory_order_relaxed); ++n) {
      const std::size_t first_gap = first[gap_fault].load(std::memory_order_relaxed);
      const bool places_open = first_gap == cells.size() && n < first[place_fault].load(std::memory_order_relaxed);
      const gsf_fault wanted = places_open && grid_centroid ? place_fault : n < first_gap ? gap_fault : area_fault;
      const gsf_fault found = fault(n, wanted, false, grid_centroid ? &memo : nullptr);
      if (found == gsf_fault_kinds) continue;
      std::size_t known = first[found].load(std::memory_order_relaxed);
      while (n < known && !first[found].compare_exchange_weak(known, n, std::memory_order_relaxed)) {
      }
    }
  });
  for (int kind = area_fault; kind < gsf_fault_kinds; ++kind) {
    const std::size_t n = first[kind].load();
    if (n == cells.size()) continue;
    fault(n, static_cast<gsf_fault>(kind), true, nullptr);
    return false;
  }
  return true;
}

bool cls_flowmodel::check_gsf_layered_cells(const std::string& gsf_file, const std::string& grid_kind,
                                            const std::string& grid_file, const std::vector<double>& delr,
                                            const std::vector<double>& delc) {
  if (ncol < 1 || nrow < 1 || delr.size() != static_cast<std::size_t>(ncol) ||
      delc.size() != static_cast<std::size_t>(nrow))
    return check_gsf_cells(gsf_file, grid_kind, grid_file, "", {}, {});
  const std::size_t columns = static_cast<std::size_t>(ncol);
  const std::size_t rows = static_cast<std::size_t>(nrow);
  const std::size_t per_layer = rows * columns;
  // The centres of the columns from the west edge and of the rows from the
  // south edge (row 1 is the northernmost), as the structured grid's
  // outlines lie.
  std::vector<double> column_centre(columns), row_centre(rows);
  double edge = 0.0;
  for (std::size_t j = 0; j < columns; ++j) {
    column_centre[j] = edge + delr[j] / 2.0;
    edge += delr[j];
  }
  edge = 0.0;
  for (std::size_t i = rows; i-- > 0;) {
    row_centre[i] = edge + delc[i] / 2.0;
    edge += delc[i];
  }
  // The column and row of node index n. The check asks for them several
  // times a cell: in 32 bits where the grid allows it, whose division costs
  // a fraction of a 64-bit one.
  const bool narrow = cells.size() <= std::numeric_limits<std::uint32_t>::max();
  const auto column_and_row = [columns, per_layer, narrow](std::size_t n) {
    if (narrow) {
      const auto m = static_cast<std::uint32_t>(n), c = static_cast<std::uint32_t>(columns);
      const auto in_layer = m % static_cast<std::uint32_t>(per_layer);
      return std::make_pair(std::size_t{m % c}, std::size_t{in_layer / c});
    }
    return std::make_pair(n % columns, n % per_layer / columns);
  };
  return check_gsf_cells(
      gsf_file, grid_kind, grid_file, "DELR x DELC",
      [&](std::size_t n) {
        const auto [column, row] = column_and_row(n);
        return rectangle_area(delr[column], delc[row]);
      },
      [&](std::size_t n, double& x, double& y) {
        const auto [column, row] = column_and_row(n);
        x = column_centre[column];
        y = row_centre[row];
        return true;
      });
}

void cls_flowmodel::set_grid_error(const Json::Value& grid_log, const std::string& file) {
  const Json::Value& message = grid_log["Error(s)"]["Message"];
  set_error(message.isString() ? message.asString() : "The GSF file could not be read.",
            "Check the GSF file (" + file + ") and try again.", file);
}

void cls_flowmodel::append_error(const std::string& message, const std::string& action, const std::string& file) {
  Json::Value& messages = log["Error(s)"]["Message"];
  if (!messages.isArray()) {
    Json::Value earlier = std::move(messages);
    messages = Json::Value(Json::arrayValue);
    if (!earlier.isNull()) messages.append(std::move(earlier));
  }
  messages.append(message);
  log["Error(s)"]["Possible Action(s)"] = action;
  error_flag = true;
  if (file.empty()) return;
  // The files go with the messages, entry for entry, once more than one
  // message names a file.
  Json::Value& files = log["Error(s)"]["File"];
  if (files.isNull() && messages.size() == 1) {
    files = file;
    return;
  }
  if (!files.isArray()) {
    Json::Value earlier = std::move(files);  // the first message's file, if any
    files = Json::Value(Json::arrayValue);
    if (!earlier.isNull()) files.append(std::move(earlier));
  }
  while (files.size() + 1 < messages.size()) files.append("");
  files.append(file);
}

void cls_flowmodel::report_load_error(const std::string& message, const std::string& action,
                                      const std::string& file) {
  if (!pool) return;
  const std::lock_guard<std::mutex> lock(pool->load_error_mutex);
  if (pool->load_failed) return;
  pool->load_failed = true;
  pool->load_error_message = message;
  pool->load_error_action = action;
  pool->load_error_file = file;
}

bool cls_flowmodel::load_step(time_step_record* step) {
  if (!workers_started || worker_threads.empty()) {
    set_error("The flow model's loader threads are not running, so no time step can be loaded.",
              "Check the flow model's errors above, correct the input and try again.");
    return false;
  }
  if (step->heads_missing_from) {
    // Tracked with the heads the cells hold from another step or simulation,
    // the step would give results that depend on what ran before it.
    set_error("The head-save file (" + *step->heads_missing_from + ") holds no heads for time step " +
                  std::to_string(step->TSTP) + " of stress period " + std::to_string(step->SPER) +
                  ", nor for any step before it: its first head array (HEAD, HEADU or HEADS) is that of a later "
                  "step.",
              "Save heads from the first time step on in the flow model's OUTPUT CONTROL, or release the particles "
              "later, and try again.",
              *step->heads_missing_from);
    return false;
  }
  place_step_values();
  flow_pool& p = *pool;
  p.flow_current_step = step;
  p.flow_work_counter = 0;
  p.load_failed = false;
  p.load_exception = nullptr;
  p.flow_barrier_start.arrive_and_wait();
  p.flow_barrier_done.arrive_and_wait();
  if (p.load_exception) {
    std::exception_ptr failure = p.load_exception;
    p.load_exception = nullptr;
    std::rethrow_exception(failure);
  }
  if (p.load_failed) {
    set_error(p.load_error_message, p.load_error_action, p.load_error_file);
    return false;
  }
  return true;
}

time_step_record* cls_flowmodel::advance_time_step() {
  if (time_step_queue.empty()) return nullptr;
  time_step_record* step = time_step_queue.front();
  time_step_queue.pop_front();
  return load_step(step) ? step : nullptr;
}

void cls_flowmodel::print_summary(std::ostream&) {}
void cls_flowmodel::read_model() {}
void cls_flowmodel::set_master_timing() {}

void cls_flowmodel::set_tracking_time_steps(std::string direction, double* end_time, double min_release,
                                            double max_release) {
  build_tracking_sequence(direction, end_time, min_release, max_release, "Tracking Stress Period - Range");
}

void cls_flowmodel::no_operation() {}
