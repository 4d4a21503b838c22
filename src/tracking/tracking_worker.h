#pragma once

#include <atomic>
#include <barrier>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tracking/output_files.h"

class cls_cell;
class cls_flowmodel;
class cls_particle;
struct time_step_record;

// The state a simulation run shares with its tracking workers. The run
// alone changes the lists and the current step, and only while every worker
// waits at `barrier_start`; between the two barriers the workers take
// particles from the active list and hand them back as finished or
// continuing.
struct tracking_state {
  explicit tracking_state(std::ptrdiff_t workers);

  // Not yet released, in creation order.
  std::vector<cls_particle*> pending_particles;
  // The work of the current step; workers take entries by `next_active`.
  std::vector<cls_particle*> active_particles;
  std::atomic<std::size_t> next_active{0};
  // Guarded by result_mutex.
  std::vector<cls_particle*> finished_particles;
  std::vector<cls_particle*> continuing_particles;
  // The particles of the current step handed back so far, of
  // `step_particles` (the active list's size, set by the run with the
  // list); guarded by result_mutex. The worker that hands back the last one
  // tells `step_drained`, so that the run, which waits on it to show its
  // progress, wakes at once.
  std::size_t step_handed_back = 0;
  std::size_t step_particles = 0;
  std::condition_variable step_drained;
  const time_step_record* current_step = nullptr;

  // The main thread and the workers meet here at the start of every step,
  // and once more for the exit; and here when the active list is drained.
  std::barrier<> barrier_start;
  std::barrier<> barrier_done;
  std::mutex result_mutex;
  // Held while a worker writes whole records into the output file.
  std::mutex output_mutex;
  bool stop_flag = false;
  particle_bin_file* output = nullptr;

  // The first exception a worker met, for the main thread to raise; once
  // set, no worker takes another particle.
  void record_failure(std::exception_ptr failure);
  std::exception_ptr failure() const;
  std::atomic<bool> failed{false};

  // Takes the next active particle, or null when none is left.
  cls_particle* take_active();
  // Hands a processed particle back: to the finished list (`finished`) or
  // to the continuing list.
  void hand_back(cls_particle* particle, bool finished);

 private:
  mutable std::mutex failure_mutex;
  std::exception_ptr first_failure;
};

// What one worker is given; the worker owns it.
struct tracking_worker_arg {
  std::int32_t thread_index = 1;  // 1 to THREAD_COUNT; seeds its dispersion
  double adaptive_step_error = 1e-6;
  cls_flowmodel* flow_model = nullptr;
  double max_stepsize = 1e6;
  double stagnation_dt = 1e-15;
  double euler_dt = 1e-16;
  bool dispersion = false;
  bool retard = false;
  bool dopri = false;
  bool do_not_drop = false;
  double capture_radius = 10.0;
  double initial_step = 0.1;  // negative for backward tracking
  tracking_state* state = nullptr;
  output_record_options record_options;
};

// Whether a particle gets anywhere. Where the cells' velocities all point
// towards one place (at a vertex of outlines that do not fit the flows
// booked on them, or at a weak sink that no capture rule takes), the step's
// error control accepts the steps whose result it cannot tell from that of
// two half steps and rejects longer ones: the steps settle at about the
// error tolerance's length over the speed, far above STAGNATION_DT, and the
// particle goes to and fro about that place while its time creeps on, for
// as many sub-steps as the rest of the time step takes (hundreds of
// millions). In a steady velocity field a particle that is getting
// somewhere is never carried back on itself; this one is carried back by
// each step as far as the step before carried it on. A particle whose steps
// the error control keeps shortening and whose advective moves over
// `window` of them add up to less than 1 / `detour` of their lengths added
// up has stagnated. The moves by random-walk dispersion do not count (they
// go to and fro by their nature), nor do steps as long as they were allowed
// to be (the rest of the time step, MAX_STEPSIZE), which restart the count:
// they are progress in time. Holds one particle's count, on the worker that
// moves it; allocates nothing.
class progress_watch {
 public:
  static constexpr std::int32_t window = 1000;
  static constexpr double detour = 100.0;

  // Starts counting afresh.
  void restart();
  // After a sub-step's move: `shortened` when the integrator's step was
  // shorter than the longest it was allowed. True when the particle has
  // made no progress over the last `window` shortened steps.
  bool stalled(const cls_particle& particle, bool shortened);

 private:
  // The advective moves of the window added up, and their lengths.
  double sum_x = 0.0, sum_y = 0.0, sum_z = 0.0;
  double way = 0.0;
  std::int32_t count = 0;
};

// The thread procedures of the three kinds of simulation.
void pathline_worker(std::unique_ptr<tracking_worker_arg> arg);
void endpoint_worker(std::unique_ptr<tracking_worker_arg> arg);
void velocity_worker(std::unique_ptr<tracking_worker_arg> arg);

// A cell is dry when its bottom lies strictly above its saturated top.
bool cell_is_dry(const cls_cell* cell);

// Moves a particle in a dry cell down to the first cell below that is not
// dry (within the model's layers); when every cell down the column is dry
// it is terminated with "At X,Y location all layers are dry.". Its position
// and local z do not change.
void drop_dry_particle(cls_particle& particle, std::int32_t layer_count);

// The time tolerances of the sub-step loop.
inline constexpr double tracking_time_tolerance = 1.0 / 70368744177664.0;  // 2^-46
inline constexpr double tracking_step_tolerance = 100.0 * tracking_time_tolerance;
inline constexpr double pathline_least_time = 1e-10;
