/*
 * Tracks particles through the time steps of a simulation on worker threads. Each thread procedure
 * wraps its argument in a worker that circles between two barriers: past the first it draws
 * particles from the shared active list, moves each by sub-steps of integration, move and
 * termination test, hands it back as finished or continuing, and then meets the second. Velocity
 * runs evaluate a particle once without moving it, and pathline runs also collect a record per
 * sub-step. Drawing relies on an atomic counter, while hand-backs, output and failures each have
 * their own mutex.
 */
#include "tracking/tracking_worker.h"

#include <algorithm>
#include <cmath>

#include "cells/cell.h"
#include "flowmodels/flowmodel.h"
#include "flowmodels/time_step.h"
#include "tracking/integration.h"
#include "tracking/particle.h"

namespace {

enum class worker_kind { pathline, endpoint, velocity };

// A pathline worker gathers its records here and writes them in batches of
// whole records, so the output lock is taken rarely and records of different
// particles never interleave.
constexpr std::size_t record_batch_bytes = 1 << 16;

struct worker {
  tracking_worker_arg& arg;
  tracking_state& state;
  worker_kind kind;
  std::unique_ptr<cls_pathline_integration> integrator;
  std::string records;
  progress_watch progress{};

  void flush_records() {
    if (records.empty()) return;
    {
      std::lock_guard<std::mutex> lock(state.output_mutex);
      if (state.output != nullptr) state.output->write_bytes(records);
    }
    records.clear();
  }

  // Moves one particle through the rest of the current step.
  void process(cls_particle& p) {
    if (p.cell != nullptr && cell_is_dry(p.cell)) {
      if (arg.do_not_drop && kind != worker_kind::velocity) {
        p.terminated = true;
        p.status = "Above water table.";
      } else {
        drop_dry_particle(p, arg.flow_model->layer_count);
      }
    }

    double vx = 0.0, vy = 0.0, vz = 0.0, vx_disp = 0.0, vy_disp = 0.0, vz_disp = 0.0;
    if (kind == worker_kind::velocity) {
      // One evaluation at the start location, with the release step's flows.
      if (p.cell != nullptr) integrator->step(p, 0.1, vx, vy, vz, vx_disp, vy_disp, vz_disp);
      // A particle without a cell keeps zeros here; the dispersive parts are not stored.
      p.vx_adv = vx;
      p.vy_adv = vy;
      p.vz_adv = vz;
      // Evaluated once, in its release step: never tracked again.
      state.hand_back(&p, true);
      return;
    }

    const double r = remaining_time(p, *state.current_step);
    // With 5e-11 of time left, an endpoint particle is still moved, while a pathline particle is
    // handed back unmoved and without a record.
    const double least = kind == worker_kind::pathline ? pathline_least_time : tracking_time_tolerance;
    if (std::fabs(r) > tracking_step_tolerance) {
      double used = 0.0;
      progress.restart();
      while (!p.terminated && r > least) {
        // With 10 left and a largest step of 4, full steps run 4, 4 and 2, so the last one ends on
        // the time step's end.
        const double largest = std::min(r - used, arg.max_stepsize);
        integrator->step(p, largest, vx, vy, vz, vx_disp, vy_disp, vz_disp);
        const bool shortened = std::fabs(p.last_step) < largest;
        p.move(arg.flow_model, vx, vy, vz, vx_disp, vy_disp, vz_disp);
        p.check_termination(arg.capture_radius, arg.flow_model->drift_list, arg.stagnation_dt, arg.flow_model,
                            progress.stalled(p, shortened));
        // Added only after the termination test, because a drift capture may have cut last_step
        // back; the absolute value serves negative steps too.
        used += std::fabs(p.last_step);
        if (kind == worker_kind::pathline) {
          append_particle_record(records, p, arg.record_options, p.status);
          if (records.size() >= record_batch_bytes) flush_records();
        }
        if (!p.terminated) p.cross_vertical_face(arg.initial_step);
        // Without this tolerance, the rounding residue of r - used would be asked for as one more
        // step.
        if (std::fabs(r - used) <= tracking_step_tolerance) break;
      }
    }
    state.hand_back(&p, p.terminated);
  }

  void run() {
    try {
      if (arg.dopri)
        integrator = std::make_unique<cls_DOPRI>(arg.flow_model, arg.adaptive_step_error, arg.stagnation_dt,
                                                 arg.euler_dt, arg.dispersion, arg.retard, arg.thread_index);
      else
        integrator = std::make_unique<cls_rungekutta>(arg.flow_model, arg.adaptive_step_error, arg.stagnation_dt,
                                                      arg.euler_dt, arg.dispersion, arg.retard, arg.thread_index);
    } catch (...) {
      // The thread must not return here, or the barriers would wait for it for ever. The failure
      // flag is now up, so the loop below never reaches the missing integrator.
      state.record_failure(std::current_exception());
    }
    for (;;) {
      state.barrier_start.arrive_and_wait();
      // Leaves without meeting barrier_done, so nobody may wait there once the flag is set.
      if (state.stop_flag) break;
      // A failure never leaves this thread: it is handed to the main thread,
      // and this worker still meets it at the barriers, so nobody waits for
      // ever and every thread is joined.
      try {
        while (!state.failed.load(std::memory_order_relaxed)) {
          cls_particle* p = state.take_active();
          if (p == nullptr) break;
          process(*p);
        }
        // Done before barrier_done, so the step's records are written when the run goes on.
        flush_records();
      } catch (...) {
        records.clear();
        state.record_failure(std::current_exception());
      }
      state.barrier_done.arrive_and_wait();
    }
  }
};

void run_worker(std::unique_ptr<tracking_worker_arg> arg, worker_kind kind) {
  worker w{*arg, *arg->state, kind, nullptr, std::string()};
  w.run();
}

}  // namespace

tracking_state::tracking_state(std::ptrdiff_t workers) : barrier_start(workers + 1), barrier_done(workers + 1) {}

void tracking_state::record_failure(std::exception_ptr failure) {
  std::lock_guard<std::mutex> lock(failure_mutex);
  if (!first_failure) first_failure = failure;
  failed.store(true);
}

std::exception_ptr tracking_state::failure() const {
  std::lock_guard<std::mutex> lock(failure_mutex);
  return first_failure;
}

void tracking_state::hand_back(cls_particle* particle, bool finished) {
  bool drained = false;
  {
    std::lock_guard<std::mutex> lock(result_mutex);
    (finished ? finished_particles : continuing_particles).push_back(particle);
    drained = ++step_handed_back == step_particles;
  }
  // Told after the lock is released, so the woken run does not have to wait for it.
  if (drained) step_drained.notify_all();
}

cls_particle* tracking_state::take_active() {
  // Each draw gets an index of its own, and empty draws count too: 5 particles and 4 workers leave
  // the counter at 9, so it must be reset with each new list.
  const std::size_t i = next_active.fetch_add(1, std::memory_order_relaxed);
  return i < active_particles.size() ? active_particles[i] : nullptr;
}

bool cell_is_dry(const cls_cell* cell) { return cell->bottom > cell->saturated_top; }

void drop_dry_particle(cls_particle& particle, std::int32_t layer_count) {
  cls_cell* c = particle.cell;
  if (c == nullptr) return;
  // Follows the first lower neighbour only, and passes cells whose saturated top equals their
  // bottom as well, although cell_is_dry does not call those dry.
  for (int layer = c->layer; layer <= layer_count && !(c->saturated_top > c->bottom) && !c->lower_neighbours.empty();
       ++layer)
    c = c->lower_neighbours.front();
  particle.cell = c;
  if (cell_is_dry(c)) {
    particle.terminated = true;
    particle.status = "At X,Y location all layers are dry.";
  }
}

void progress_watch::restart() {
  count = 0;
  way = sum_x = sum_y = sum_z = 0.0;
}

bool progress_watch::stalled(const cls_particle& particle, bool shortened) {
  const cls_cell* c = particle.cell;
  if (!shortened || c == nullptr) {
    restart();
    return false;
  }
  // The step's advective move: its mean velocities over the time it took
  // (the vertical one in local elevations, turned into a length).
  const double dt = particle.last_step;
  const double dx = particle.vx_adv * dt;
  const double dy = particle.vy_adv * dt;
  const double dz = particle.vz_adv * dt * (c->saturated_top - c->bottom);
  way += std::sqrt(dx * dx + dy * dy + dz * dz);
  sum_x += dx;
  sum_y += dy;
  sum_z += dz;
  // Windows follow one another without overlap, so a verdict falls only at every 1000th shortened
  // step in a row.
  if (++count < window) return false;
  // For 1000 moves of 0.01, way is 10, and a net move of 0.1 or less counts as turning back.
  // Without way > 0, a particle that did not move would pass the test as 0 <= 0.
  const bool turned_back = way > 0.0 && std::sqrt(sum_x * sum_x + sum_y * sum_y + sum_z * sum_z) * detour <= way;
  restart();
  return turned_back;
}

void pathline_worker(std::unique_ptr<tracking_worker_arg> arg) { run_worker(std::move(arg), worker_kind::pathline); }
void endpoint_worker(std::unique_ptr<tracking_worker_arg> arg) { run_worker(std::move(arg), worker_kind::endpoint); }
void velocity_worker(std::unique_ptr<tracking_worker_arg> arg) { run_worker(std::move(arg), worker_kind::velocity); }
