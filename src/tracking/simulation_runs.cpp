#include "tracking/simulation_runs.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <new>
#include <system_error>

#include "cells/cell.h"
#include "flowmodels/flowmodel.h"
#include "flowmodels/time_step.h"
#include "shell/console.h"
#include "shell/run_files.h"
#include "tracking/output_files.h"
#include "tracking/particle.h"
#include "tracking/tracking_worker.h"

namespace {

using worker_procedure = void (*)(std::unique_ptr<tracking_worker_arg>);

struct run_kind {
  output_kind output;
  worker_procedure worker;
  bool release_on_totim;      // a forward particle whose time equals TOTIM is due
  bool release_records;       // pathline: a record per release, dry drop at release
  bool widens_step;           // instant_capture widens the step
  bool final_records;         // endpoint and velocity
};

constexpr run_kind pathline_run{output_kind::pathline, pathline_worker, true, true, true, false};
constexpr run_kind endpoint_run{output_kind::endpoint, endpoint_worker, false, false, true, true};
constexpr run_kind velocity_run{output_kind::velocity, velocity_worker, false, false, false, true};

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Starts the workers, meets them at the barriers and, on every path out of
// the run (errors and exceptions included), lets them leave and joins them.
class worker_pool {
 public:
  worker_pool(tracking_state& state, std::vector<std::thread>& threads) : state(state), threads(threads) {}
  ~worker_pool() { stop(); }
  worker_pool(const worker_pool&) = delete;
  worker_pool& operator=(const worker_pool&) = delete;

  // Starts one thread per argument. False when a thread cannot be made: the
  // parties that will never come are dropped from both barriers, so the
  // threads already running are still stopped and joined.
  bool start(worker_procedure procedure, std::vector<std::unique_ptr<tracking_worker_arg>>& args) {
    threads.clear();
    threads.reserve(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
      try {
        threads.emplace_back(procedure, std::move(args[i]));
      } catch (const std::system_error&) {
        for (std::size_t k = i; k < args.size(); ++k) {
          (void)state.barrier_start.arrive_and_drop();
          (void)state.barrier_done.arrive_and_drop();
        }
        return false;
      }
    }
    return true;
  }

  void begin_step() {
    state.barrier_start.arrive_and_wait();
    in_step = true;
  }
  void end_step() {
    state.barrier_done.arrive_and_wait();
    in_step = false;
  }

  void stop() {
    if (stopped) return;
    stopped = true;
    if (in_step) end_step();
    state.stop_flag = true;
    state.barrier_start.arrive_and_wait();
    for (std::thread& t : threads)
      if (t.joinable()) t.join();
  }

 private:
  tracking_state& state;
  std::vector<std::thread>& threads;
  bool in_step = false;
  bool stopped = false;
};

// How often the bar is redrawn while a step runs, and the most it shows
// before the particles of the last step are all back.
constexpr std::chrono::milliseconds progress_interval{100};
constexpr double progress_before_the_end = 0.99;

// Draws the progress bar under the redraw rule: after the first drawing at
// most one more per two percentage points.
struct progress_display {
  int drawings = 0;
  void draw(double fraction) {
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (100.0 * fraction < 2.0 * drawings) return;
    ++drawings;
    simulation_console() << progress_bar_text(fraction) << std::flush;
  }
};

void reset_cells(cls_flowmodel& model) {
  for (std::int32_t i = 0; i < model.cell_count; ++i) {
    cls_cell* c = model.cells[static_cast<std::size_t>(i)];
    if (c != nullptr) c->reset_flows();
  }
}

// A file of this NAME and kind left from an earlier run would pass for this
// run's result. Only a file of the simulation's own NAME, and never one the
// run reads.
void remove_stale_output(simulation_record& record, const std::string& path, const cls_flowmodel& model) {
  if (!record.name_accepted || !run_inputs().input_at(path, model.input_files).empty()) return;
  std::error_code ignored;
  if (std::filesystem::remove(path, ignored))
    record.log[record.name]["Note(s)"].append("Removed the output file " + path +
                                              " of an earlier run: this simulation wrote no output.");
}

// Whether any particle passes the release test of some step of the
// tracking sequence: the test is monotonic in the step's bounds, so the
// latest end (forward) or the earliest start (backward) decides.
bool any_particle_due(const run_kind& kind, const simulation_record& record, const cls_flowmodel& model) {
  if (record.backward) {
    double earliest = std::numeric_limits<double>::infinity();
    for (const time_step_record* step : model.time_step_queue) earliest = std::min(earliest, step->TOTIM - step->DELT);
    for (const auto& p : record.particles)
      if (p->location.value > earliest) return true;
    return false;
  }
  double latest = -std::numeric_limits<double>::infinity();
  for (const time_step_record* step : model.time_step_queue) latest = std::max(latest, step->TOTIM);
  for (const auto& p : record.particles)
    if (kind.release_on_totim ? latest >= p->location.value : latest > p->location.value) return true;
  return false;
}

// Integration steps one particle is taken to be able to go through in a
// run: a tracking worker makes a few million steps a second, so more would
// keep a run going for minutes per particle, and a pathline run would write
// a record for each of them.
constexpr double most_steps_per_particle = 1e8;

std::string figure_text(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.4g", v);
  return text;
}

// MAX_STEPSIZE against the time the simulation tracks: the time from the
// first release (forward: the earliest; backward: the latest) to the end of
// the tracking sequence, which a particle that nothing stops goes through
// in steps no longer than MAX_STEPSIZE. A step lost in the rounding of those
// times could never move a particle's time, and the run would never end: an
// error. A step count beyond most_steps_per_particle is warned of, in the
// simulation's "Warning(s)" and on the console, with the figure. With
// instant_capture a step runs on until its particles stop: a particle that
// is not stopped within the tracked time goes through at least as many
// steps, so the same figure bounds it from below. A velocity run takes no
// steps. False after an error.
bool check_step_count(const run_kind& kind, simulation_record& record, const cls_flowmodel& model,
                      const output_record_options& options) {
  if (model.time_step_queue.empty() || kind.output == output_kind::velocity) return true;
  const time_step_record& first = *model.time_step_queue.front();
  const time_step_record& last = *model.time_step_queue.back();
  const double from = record.backward ? std::min(record.max_release, first.TOTIM)
                                      : std::max(record.min_release, first.TOTIM - first.DELT);
  const double to = record.backward ? last.TOTIM - last.DELT : last.TOTIM;
  const double span = std::fabs(to - from);
  const double largest = std::max({std::fabs(from), std::fabs(to), span});
  const std::string range = figure_text(span) + " time units this simulation tracks (from " + figure_text(from) +
                            " to " + figure_text(to) + ")";
  if (largest + record.max_stepsize == largest) {
    record.set_error("MAX_STEPSIZE " + figure_text(record.max_stepsize) + " is lost in the rounding of the " + range +
                         ": a step that short cannot move a particle's time, and the run would never end.",
                     "Increase MAX_STEPSIZE and try again.");
    return false;
  }
  const double steps = span / record.max_stepsize;
  if (!(steps > most_steps_per_particle)) return true;
  std::string warning = "MAX_STEPSIZE " + figure_text(record.max_stepsize) + " against the " + range +
                        " means at least " + figure_text(steps) +
                        " integration steps for each particle that is not stopped before the end" +
                        (record.instant_capture && kind.widens_step
                             ? std::string(" (with instant_capture it goes on until it stops)")
                             : std::string()) +
                        ", more than the " +
                        figure_text(most_steps_per_particle) + " a run can hold: it may not end in any time one can "
                        "wait";
  if (kind.release_records && !record.particles.empty()) {
    std::string one;
    append_particle_record(one, *record.particles.front(), options, release_status);
    warning += ", and its pathline file would grow by about " +
               figure_text(steps * static_cast<double>(one.size())) + " bytes per particle";
  }
  warning += ". Increase MAX_STEPSIZE unless the flow needs steps that short.";
  record.log[record.name]["Warning(s)"].append(warning);
  print_justified_yellow(simulation_console(), warning);
  return true;
}

// No time step to track. When the model's time discretization gives its
// time steps no length at all (every period of length 0), the range of the
// simulation is not at fault: the error names the file and its periods.
void report_nothing_to_track(simulation_record& record, const cls_flowmodel& model) {
  const char* const message = "No time step of the flow model lies within the tracking range of this simulation.";
  const auto& steps = model.master_time_steps;
  const bool no_length =
      !steps.empty() && !model.time_source_file.empty() &&
      std::all_of(steps.begin(), steps.end(), [](const auto& step) { return step->DELT == 0.0 && step->TOTIM == 0.0; });
  if (!no_length) {
    record.set_error(message, "Check SIMULATION_END_TIME, DIRECTION and the release times of the starting locations.");
    return;
  }
  const std::int32_t first = steps.front()->SPER, last = steps.back()->SPER;
  const std::string periods = first == last ? "stress period " + std::to_string(first) + " has"
                                            : "stress periods " + std::to_string(first) + " to " +
                                                  std::to_string(last) + " all have";
  record.set_file_error(std::string(message) + " The time steps come from " + model.time_source + ", whose " +
                            periods + " the length 0 (PERLEN): every time step ends at time 0.",
                        "Give the stress period a length above 0 (PERLEN) and try again.", model.time_source_file);
}

void track(const run_kind& kind, const Json::Value& section, cls_flowmodel* model, simulation_record* record);

std::unique_ptr<simulation_record> run_simulation(const run_kind& kind, const Json::Value& section,
                                                  cls_flowmodel* model) {
  auto record = std::make_unique<simulation_record>();
  try {
    track(kind, section, model, record.get());
  } catch (const std::bad_alloc&) {
    // The memory of the particles goes first, so that the record (and its
    // section of the run log) can still be kept.
    record->particles.clear();
    record->particles.shrink_to_fit();
    record->set_error(record->out_of_memory_text(), fewer_particles_action);
  }
  return record;
}

void track(const run_kind& kind, const Json::Value& section, cls_flowmodel* model, simulation_record* record) {
  record->read_options(section, model);
  if (!record->error_flag) record->read_run_settings(section);
  const std::string path = output_file_name(record->name, kind.output);
  if (record->error_flag || record->particles.empty()) {
    remove_stale_output(*record, path, *model);
    return;
  }
  // Nothing the run writes may replace a file it reads.
  const std::string input = run_inputs().input_at(path, model->input_files);
  if (!input.empty()) {
    record->set_file_error(output_replaces_input_text("The output file", path, input),
                           "Give the simulation another NAME, or move the output away from the input files.", path);
    return;
  }
  // Backward tracking from the model's start has as little to track as a
  // range without time steps.
  if (model->time_step_queue.empty() || !any_particle_due(kind, *record, *model)) {
    report_nothing_to_track(*record, *model);
    remove_stale_output(*record, path, *model);
    return;
  }

  const output_record_options record_options{record->dispersion, &record->int_attr_names,
                                             &record->double_attr_names, &record->string_attr_names};
  if (!check_step_count(kind, *record, *model, record_options)) {
    remove_stale_output(*record, path, *model);
    return;
  }

  record->memory_use = "tracking";
  const std::int32_t thread_count = record->thread_count;
  tracking_state state(thread_count);
  // Each list may come to hold every particle: made whole now, none grows
  // while the workers run.
  state.pending_particles.reserve(record->particles.size());
  state.active_particles.reserve(record->particles.size());
  state.continuing_particles.reserve(record->particles.size());
  state.finished_particles.reserve(record->particles.size());
  for (const auto& p : record->particles) state.pending_particles.push_back(p.get());

  std::vector<std::unique_ptr<tracking_worker_arg>> args;
  for (std::int32_t i = 0; i < thread_count; ++i) {
    auto arg = std::make_unique<tracking_worker_arg>();
    arg->thread_index = i + 1;
    arg->adaptive_step_error = record->adaptive_step_error;
    arg->flow_model = model;
    arg->max_stepsize = record->max_stepsize;
    arg->stagnation_dt = record->stagnation_dt;
    arg->euler_dt = record->euler_dt;
    arg->dispersion = record->dispersion;
    arg->retard = record->retard;
    arg->dopri = record->dopri;
    arg->do_not_drop = record->do_not_drop;
    arg->capture_radius = record->capture_radius;
    arg->initial_step = record->initial_step;
    arg->state = &state;
    arg->record_options = record_options;
    args.push_back(std::move(arg));
  }

  particle_bin_file output;
  state.output = &output;
  worker_pool pool(state, record->threads);
  if (!pool.start(kind.worker, args)) {
    record->set_error("Unable to start " + std::to_string(thread_count) + " tracking threads.",
                      "Reduce THREAD_COUNT and try again.");
    return;
  }
  print_centred_white(simulation_console(), std::to_string(thread_count) + " threads initialized");

  // Raises a worker's exception here, after every thread has been joined.
  auto check_workers = [&]() {
    if (std::exception_ptr failure = state.failure()) {
      pool.stop();
      std::rethrow_exception(failure);
    }
  };
  auto load_failed = [&]() {
    record->set_error("Unable to load a time step of the flow model for this simulation.",
                      "See the errors of the flow model in the run log.");
  };

  reset_cells(*model);
  const std::size_t step_count = model->time_step_queue.size();
  time_step_record* step = model->advance_time_step();
  if (step == nullptr) {
    load_failed();
    return;
  }

  if (!output.open(path)) {
    record->set_error("Unable to open the output file " + path + ".",
                      "Check that its folder exists and can be written, and try again.");
    return;
  }

  const bool backward = record->backward;
  const bool widen = record->instant_capture && kind.widens_step;
  const bool in_step_progress = step_count == 1 || widen;
  progress_display progress;
  double tracking_seconds = 0.0;
  double reading_seconds = 0.0;
  std::size_t k = 1;

  for (;;) {
    // The survivors of the last step are this step's work.
    state.active_particles.swap(state.continuing_particles);
    state.continuing_particles.clear();
    state.next_active.store(0);
    state.current_step = step;

    // Releases, in pending order.
    std::size_t kept = 0;
    for (cls_particle* p : state.pending_particles) {
      const double t = p->location.value;
      const bool due = backward ? t > step->TOTIM - step->DELT
                                : (kind.release_on_totim ? step->TOTIM >= t : step->TOTIM > t);
      if (!due) {
        state.pending_particles[kept++] = p;
        continue;
      }
      if (kind.release_records) {
        if (p->cell != nullptr && cell_is_dry(p->cell)) drop_dry_particle(*p, model->layer_count);
        output.write_record(*p, record_options, release_status);
      }
      state.active_particles.push_back(p);
    }
    state.pending_particles.resize(kept);

    const std::size_t e = state.active_particles.size();
    if (widen) {
      if (backward) {
        step->start_time = -1e12;
        step->DELT = step->TOTIM + 1e12;
      } else {
        step->TOTIM = 1e12;
      }
    }

    {
      std::lock_guard<std::mutex> lock(state.result_mutex);
      state.step_handed_back = 0;
      state.step_particles = e;
    }
    pool.begin_step();
    const auto t0 = std::chrono::steady_clock::now();
    // The bar shows what is done while a step takes its time: the share of
    // the step's particles handed back, within the step's own share of the
    // run when the bar counts steps. It never shows the whole before every
    // particle of the last step is back.
    const double done_before = in_step_progress ? 0.0 : static_cast<double>(k - 1);
    const double share = in_step_progress ? 1.0 : static_cast<double>(step_count);
    const auto fraction = [&](std::size_t n) {
      const double f = (done_before + static_cast<double>(n) / static_cast<double>(e)) / share;
      return n < e ? std::min(f, progress_before_the_end) : f;
    };
    if (e > 0) {
      std::unique_lock<std::mutex> lock(state.result_mutex);
      if (in_step_progress) {
        lock.unlock();
        progress.draw(0.0);
        lock.lock();
      }
      const auto drained = [&] { return state.step_handed_back >= e || state.failed.load(); };
      while (!state.step_drained.wait_for(lock, progress_interval, drained)) {
        const std::size_t n = state.step_handed_back;
        lock.unlock();
        progress.draw(fraction(n));
        lock.lock();
      }
      if (in_step_progress) {
        const std::size_t n = state.step_handed_back;
        lock.unlock();
        progress.draw(fraction(n));
      }
    }
    pool.end_step();
    tracking_seconds += seconds_since(t0);
    check_workers();
    if (!output.good()) break;

    if (!in_step_progress && step_count > 1) progress.draw(static_cast<double>(k) / static_cast<double>(step_count));
    if (model->time_step_queue.empty()) break;

    reset_cells(*model);
    const auto t1 = std::chrono::steady_clock::now();
    step = model->advance_time_step();
    reading_seconds += seconds_since(t1);
    if (step == nullptr) {
      load_failed();
      break;
    }
    ++k;
  }

  if (!record->error_flag && output.good() && kind.final_records) {
    print_centred_cyan(simulation_console(), "Writing final particle locations");
    for (const auto& p : record->particles) output.write_record(*p, record_options, p->status);
  }
  char timing[128];
  std::snprintf(timing, sizeof timing, "Tracking: %.3f Reading: %.3f (time)", tracking_seconds, reading_seconds);
  const bool written = output.close();
  if (!written && !record->error_flag)
    record->set_error("Unable to write the output file " + path + "; its records are incomplete.",
                      "Check the free space and the permissions of its folder, and try again.");
  if (!record->error_flag) {
    print_centred_cyan(simulation_console(), timing);
    print_centred_green(simulation_console(), "Done");
  }

  pool.stop();
  state.pending_particles.clear();
  state.active_particles.clear();
  state.finished_particles.clear();
  state.continuing_particles.clear();
  record->particles.clear();
}

}  // namespace

std::string progress_bar_text(double fraction) {
  fraction = std::clamp(fraction, 0.0, 1.0);
  std::string text(16, ' ');
  text += '[';
  const int filled = static_cast<int>(fraction * 30.0);
  for (int i = 0; i < 30; ++i) text += i < filled ? '|' : ' ';
  text += ']';
  char percent[16];
  std::snprintf(percent, sizeof percent, "%4d", static_cast<int>(fraction * 100.0));
  text += percent;
  text += " %\r";
  return text;
}

std::unique_ptr<simulation_record> run_pathline_simulation(const Json::Value& section, cls_flowmodel* flow_model) {
  return run_simulation(pathline_run, section, flow_model);
}

std::unique_ptr<simulation_record> run_endpoint_simulation(const Json::Value& section, cls_flowmodel* flow_model) {
  return run_simulation(endpoint_run, section, flow_model);
}

std::unique_ptr<simulation_record> run_velocity_simulation(const Json::Value& section, cls_flowmodel* flow_model) {
  return run_simulation(velocity_run, section, flow_model);
}
