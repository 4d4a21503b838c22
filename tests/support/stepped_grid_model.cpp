/*
 * Lays consecutive master time steps over a grid model and hands queued steps out one by one,
 * running a test's hook in place of file reading.
 */
#include "support/stepped_grid_model.h"

stepped_grid_model::stepped_grid_model(const layout& shape, ::velocity_function method,
                                       const std::vector<double>& step_ends, double start)
    : grid_flow_model(shape, method) {
  double previous = start;
  for (std::size_t i = 0; i < step_ends.size(); ++i) {
    // Ends {10, 30} from start 0 give step 1 with DELT 10 and step 2 with DELT 20.
    auto step = std::make_unique<time_step_record>(1, static_cast<std::int32_t>(i + 1), step_ends[i]);
    step->start_time = previous;
    step->DELT = step_ends[i] - previous;
    previous = step_ends[i];
    master_time_steps.push_back(std::move(step));
  }
}

time_step_record* stepped_grid_model::advance_time_step() {
  if (time_step_queue.empty()) return nullptr;
  time_step_record* step = time_step_queue.front();
  time_step_queue.pop_front();
  // Counted before the comparison, so the default fail_at_load of 0 never matches.
  ++loads;
  if (loads == fail_at_load) {
    set_error("Test model: step not loaded.", "None.");
    return nullptr;
  }
  if (on_load) on_load(*this, *step);
  return step;
}
