#pragma once

#include <functional>
#include <vector>

#include "support/grid_flow_model.h"

// A block-grid flow model with master time steps, for simulation runs in
// tests. Loading a step calls `on_load` (book flows, dry cells ...) instead
// of reading files; `fail_at_load` makes the n-th load fail (1-based) the
// way a model whose files cannot be read does.
class stepped_grid_model : public grid_flow_model {
 public:
  // Master steps of stress period 1 ending at the given times, the first
  // starting at `start`.
  stepped_grid_model(const layout& shape, ::velocity_function method, const std::vector<double>& step_ends,
                     double start = 0.0);

  time_step_record* advance_time_step() override;

  std::function<void(stepped_grid_model&, time_step_record&)> on_load;
  int fail_at_load = 0;
  int loads = 0;
};
