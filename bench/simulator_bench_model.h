#pragma once

// The steady one-layer model of the simulator benchmark (simulator_bench.sh),
// also the source of the heterogeneous matrices of pcgu_bench: ROWS x COLS
// cells of 10 m, LPF (K 5 m/day, 20 m thick, start head 10), constant heads
// 12 and 8 on the west and east columns, 100 wells of -50, uniform recharge
// 1e-4, SMS with PCGU (CG, ILU0).

#include <vector>

#include "support/simulator_model.h"

inline sim_test::simulator_model simulator_bench_model(int rows, int cols) {
  sim_test::simulator_model m;
  m.name = "bench";
  m.rows = rows;
  m.columns = cols;
  m.delr.assign(static_cast<std::size_t>(cols), 10.0);
  m.delc.assign(static_cast<std::size_t>(rows), 10.0);
  m.top = 20.0;
  m.bottoms = {0.0};
  m.hk = 5.0;
  m.start_head = 10.0;
  m.hclose = 1.0e-4;
  m.inner_iterations = 2000;
  m.print_budget = true;
  std::vector<sim_test::chd_cell> heads;
  for (int r = 1; r <= rows; ++r) {
    heads.push_back({1, r, 1, 12.0, 12.0});
    heads.push_back({1, r, cols, 8.0, 8.0});
  }
  m.chd = {heads};
  std::vector<sim_test::well_cell> wells;
  for (int i = 1; i <= 10; ++i)
    for (int j = 1; j <= 10; ++j) wells.push_back({1, i * rows / 11, j * cols / 11, -50.0});
  m.wel = {wells};
  m.recharge = {1.0e-4};
  return m;
}
