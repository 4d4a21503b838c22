// Steady and transient flow of small models run in the driver's order with
// the real solver, against solutions derived by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "simulator/core/model_state.h"
#include "simulator/flow/flow_budget.h"
#include "support/driver_loop.h"

namespace {

using namespace sim;
using flow_fixture::model_text;

constexpr double HCLOSE = 1.0e-9;

// Budget row of `label` in the current step: {rate in, rate out, cum in, cum out}.
struct row_values {
  double rate_in = 0, rate_out = 0, volume_in = 0, volume_out = 0;
};
row_values budget_row(const std::string& label) {
  const auto& b = budget_accumulators;
  for (int r = 0; r < b.BUDGET_TERM_COUNT - 1; ++r)
    if (b.BUDGET_LABELS[r] == label)
      return {b.BUDGET_TERMS[r][2], b.BUDGET_TERMS[r][3], b.BUDGET_TERMS[r][0], b.BUDGET_TERMS[r][1]};
  ADD_FAILURE() << "no budget row " << label;
  return {};
}

// Flow from node n toward node m as the budget computed it.
double flow_between(int n, int m) {
  const auto& c = global_connectivity;
  for (int p = c.IA(n) + 1; p < c.IA(n + 1); ++p)
    if (c.JA(p) == m) return global_cell_arrays.CONNECTION_FLOW(p);
  ADD_FAILURE() << "no connection " << n << " - " << m;
  return 0.0;
}

struct chain_case {
  std::string title;
  model_text model;
  std::vector<double> heads;            // NaN: not checked
  std::vector<std::array<int, 2>> chain;  // connections along the flow path
  double chain_flow;                    // flow along every one of them
  double recharge_in;                   // expected recharge rate in (0: none)
  double tolerance = 10 * HCLOSE;       // of the heads
};

// Linear heads between 10 and 0 in node-centre coordinates, and K A dh / L.
std::vector<chain_case> cases() {
  std::vector<chain_case> out;
  const std::string confined_lpf_1 = "50 -1.0E30 0\n0\n0\n1.0\n0\n0\nCONSTANT 2.0\nCONSTANT 2.0\n";
  {
    // Along a row: DELR 1 2 3 4 (centres 0.5 2 4.5 8), DELC 1, thickness 10,
    // K 2: Q = 2 x 10 x 10 / 7.5.
    chain_case c;
    c.title = "row with uneven DELR";
    c.model.dis = "1 1 4 1 4 2\n0\nINTERNAL 1.0 (FREE) 0\n1 2 3 4\nCONSTANT 1.0\nCONSTANT 10.0\nCONSTANT 0.0\n1.0 1 1.0 SS\n";
    c.model.bas = "INTERNAL 1 (FREE) 0\n-1 1 1 -1\n-999.0\nINTERNAL 1.0 (FREE) 0\n10 5 5 0\n";
    c.model.lpf = confined_lpf_1;
    c.heads = {10.0, 10.0 * (1.0 - 1.5 / 7.5), 10.0 * (1.0 - 4.0 / 7.5), 0.0};
    c.chain = {{1, 2}, {2, 3}, {3, 4}};
    c.chain_flow = 2.0 * 10.0 * 10.0 / 7.5;
    c.recharge_in = 0.0;
    out.push_back(c);
  }
  {
    // Down a column: DELC 4 1 2 (centres 2 4.5 6), DELR 3: Q = 2 x 30 x 10 / 4.
    chain_case c;
    c.title = "column with uneven DELC";
    c.model.dis = "1 3 1 1 4 2\n0\nCONSTANT 3.0\nINTERNAL 1.0 (FREE) 0\n4 1 2\nCONSTANT 10.0\nCONSTANT 0.0\n1.0 1 1.0 SS\n";
    c.model.bas = "INTERNAL 1 (FREE) 0\n-1\n1\n-1\n-999.0\nINTERNAL 1.0 (FREE) 0\n10\n5\n0\n";
    c.model.lpf = confined_lpf_1;
    c.heads = {10.0, 10.0 * (1.0 - 2.5 / 4.0), 0.0};
    c.chain = {{1, 2}, {2, 3}};
    c.chain_flow = 2.0 * 30.0 * 10.0 / 4.0;
    c.recharge_in = 0.0;
    out.push_back(c);
  }
  {
    // Three layers 2, 4 and 6 thick (centres 11, 8, 3), unit area, Kv 2:
    // Q = 2 x 1 x 10 / 8.
    chain_case c;
    c.title = "three layers of unequal thickness";
    c.model.dis = "3 1 1 1 4 2\n0 0 0\nCONSTANT 1.0\nCONSTANT 1.0\nCONSTANT 12.0\nCONSTANT 10.0\nCONSTANT 6.0\nCONSTANT 0.0\n1.0 1 1.0 SS\n";
    c.model.bas = "CONSTANT -1\nCONSTANT 1\nCONSTANT -1\n-999.0\nCONSTANT 10.0\nCONSTANT 5.0\nCONSTANT 0.0\n";
    c.model.lpf = "50 -1.0E30 0\n0 0 0\n0 0 0\n1.0 1.0 1.0\n0 0 0\n0 0 0\n"
                  "CONSTANT 2.0\nCONSTANT 2.0\nCONSTANT 2.0\nCONSTANT 2.0\nCONSTANT 2.0\nCONSTANT 2.0\n";
    c.heads = {10.0, 10.0 * (8.0 - 3.0) / 8.0, 0.0};
    c.chain = {{1, 2}, {2, 3}};
    c.chain_flow = 2.0 * 10.0 / 8.0;
    c.recharge_in = 0.0;
    out.push_back(c);
  }
  {
    // Five unit cells, T = 2 x 10 = 20, R = 0.4 on the three active cells:
    // h = 10 - 10 x/4 + R x (4 - x) / (2 T) at x = 0..4.
    chain_case c;
    c.title = "row with uniform recharge";
    c.model.dis = "1 1 5 1 4 2\n0\nCONSTANT 1.0\nCONSTANT 1.0\nCONSTANT 10.0\nCONSTANT 0.0\n1.0 1 1.0 SS\n";
    c.model.bas = "INTERNAL 1 (FREE) 0\n-1 1 1 1 -1\n-999.0\nINTERNAL 1.0 (FREE) 0\n10 5 5 5 0\n";
    c.model.lpf = confined_lpf_1;
    c.model.rch = "1 0\n1\nCONSTANT 0.4\n";
    const double R = 0.4, T = 20.0;
    for (int x = 0; x <= 4; ++x) c.heads.push_back(10.0 - 2.5 * x + R * x * (4 - x) / (2.0 * T));
    c.chain = {};
    c.chain_flow = 0.0;
    c.recharge_in = 3 * R;
    out.push_back(c);
  }
  {
    // Unconfined, arithmetic mean of the transmissivities K h: the flow
    // K (h_i^2 - h_j^2) / 2 between unit cells is the same on every face, so
    // h^2 falls linearly from 100 to 25.
    chain_case c;
    c.title = "unconfined row, arithmetic mean";
    c.model.dis = "1 1 5 1 4 2\n0\nCONSTANT 1.0\nCONSTANT 1.0\nCONSTANT 20.0\nCONSTANT 0.0\n1.0 1 1.0 SS\n";
    c.model.bas = "INTERNAL 1 (FREE) 0\n-1 1 1 1 -1\n-999.0\nINTERNAL 1.0 (FREE) 0\n10 9 8 7 5\n";
    c.model.lpf = "50 -1.0E30 0\n1\n3\n1.0\n0\n0\nCONSTANT 2.0\nCONSTANT 2.0\n";
    for (int x = 0; x <= 4; ++x) c.heads.push_back(std::sqrt(100.0 - 75.0 * x / 4.0));
    c.chain = {{1, 2}, {2, 3}, {3, 4}, {4, 5}};
    c.chain_flow = 2.0 * 75.0 / 4.0 / 2.0;
    c.recharge_in = 0.0;
    // Transmissivities are single-precision values.
    c.tolerance = 1e-6;
    out.push_back(c);
  }
  return out;
}

TEST(FlowClosedForms, SteadyChainsMatchTheirSolutions) {
  for (const chain_case& c : cases()) {
    SCOPED_TRACE(c.title);
    bool checked = false;
    sim_test::driver_hooks hooks;
    hooks.after_budget = [&](const sim_test::driver_step& s) {
      EXPECT_EQ(s.converged, 1);
      const int nodes = global_dimensions.NODES;
      ASSERT_EQ(nodes, static_cast<int>(c.heads.size()));
      for (int n = 1; n <= nodes; ++n)
        EXPECT_NEAR(global_cell_arrays.HNEW(n), c.heads[static_cast<std::size_t>(n - 1)], c.tolerance) << "node " << n;
      for (const auto& link : c.chain) {
        EXPECT_NEAR(flow_between(link[0], link[1]), c.chain_flow, 1e-5) << link[0] << "-" << link[1];
        EXPECT_NEAR(flow_between(link[1], link[0]), -c.chain_flow, 1e-5) << link[1] << "-" << link[0];
      }
      checked = true;
    };
    hooks.after_step = [&](const sim_test::driver_step&) {
      const row_values ch = budget_row("   CONSTANT HEAD");
      if (c.recharge_in == 0.0) {
        EXPECT_NEAR(ch.rate_in, c.chain_flow, 1e-5);
        EXPECT_NEAR(ch.rate_out, c.chain_flow, 1e-5);
      } else {
        const row_values rch = budget_row("        RECHARGE");
        EXPECT_NEAR(rch.rate_in, c.recharge_in, 1e-6);
        EXPECT_NEAR(ch.rate_out - ch.rate_in, c.recharge_in, 1e-6);
      }
      const row_values storage = budget_row("         STORAGE");
      EXPECT_EQ(storage.rate_in, 0.0);
      EXPECT_EQ(storage.rate_out, 0.0);
    };
    const auto run = sim_test::run_driver(flow_fixture::files(c.model), "m.nam", hooks);
    ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
    EXPECT_TRUE(checked);
    // Both discrepancies print as 0.00 (a rounding residue may carry a sign).
    const std::regex zero(" PERCENT DISCREPANCY = +-?0\\.00     PERCENT DISCREPANCY = +-?0\\.00\n");
    EXPECT_TRUE(std::regex_search(run.list_file, zero)) << run.list_file;
  }
}

// A convertible cell below a confined constant head of 15, beside a constant
// head of 2: the vertical flow is driven down to the cell's top (C = 1/5 from
// the upper half-cell alone), 0.2 x (15 - 10) = 1, and leaves through the
// arithmetic-mean face (h + 2)/2 x (h - 2) = 1, so h = sqrt(6).
TEST(FlowClosedForms, ConvertibleCellBelowAConfinedHead) {
  model_text m;
  m.dis = "2 1 2 1 4 2\n0 0\nCONSTANT 1.0\nCONSTANT 1.0\nCONSTANT 20.0\nCONSTANT 10.0\nCONSTANT 0.0\n1.0 1 1.0 SS\n";
  m.bas = "INTERNAL 1 (FREE) 0\n-1 0\nINTERNAL 1 (FREE) 0\n1 -1\n-999.0\n"
          "INTERNAL 1.0 (FREE) 0\n15 15\nINTERNAL 1.0 (FREE) 0\n5 2\n";
  m.lpf = "50 -1.0E30 0\n0 1\n0 3\n1.0 1.0\n0 0\n0 0\n"
          "CONSTANT 1.0\nCONSTANT 1.0\nCONSTANT 1.0\nCONSTANT 1.0\n";
  bool checked = false;
  sim_test::driver_hooks hooks;
  hooks.after_budget = [&](const sim_test::driver_step& s) {
    EXPECT_EQ(s.converged, 1);
    EXPECT_NEAR(global_cell_arrays.HNEW(3), std::sqrt(6.0), 10 * HCLOSE);
    EXPECT_NEAR(flow_between(1, 3), 1.0, 1e-7);
    // Both rows of the vertical connection carry the same flow.
    EXPECT_NEAR(flow_between(3, 1), -1.0, 1e-7);
    EXPECT_NEAR(flow_between(3, 4), 1.0, 1e-7);
    EXPECT_NEAR(global_cell_arrays.NODE_FLOW_BALANCE(3), 0.0, 1e-7);
    // The constant heads' own balances are cancelled by their budget.
    EXPECT_NEAR(global_cell_arrays.NODE_FLOW_BALANCE(1), 0.0, 1e-12);
    EXPECT_NEAR(global_cell_arrays.NODE_FLOW_BALANCE(4), 0.0, 1e-12);
    checked = true;
  };
  hooks.after_step = [&](const sim_test::driver_step&) {
    const row_values ch = budget_row("   CONSTANT HEAD");
    EXPECT_NEAR(ch.rate_in, 1.0, 1e-7);
    EXPECT_NEAR(ch.rate_out, 1.0, 1e-7);
  };
  const auto run = sim_test::run_driver(flow_fixture::files(m), "m.nam", hooks);
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  EXPECT_TRUE(checked);
}

// A cell at 10 beside a constant head of 0, S/dt = 1 and C = 1: each step
// halves the head, 10 -> 5 -> 2.5; storage gives what the constant head takes.
TEST(FlowClosedForms, TransientPairOverTwoSteps) {
  model_text m;
  m.dis = "1 1 2 1 4 2\n0\nCONSTANT 1.0\nCONSTANT 1.0\nCONSTANT 1.0\nCONSTANT 0.0\n2.0 2 1.0 TR\n";
  m.bas = "INTERNAL 1 (FREE) 0\n-1 1\n-999.0\nINTERNAL 1.0 (FREE) 0\n0 10\n";
  m.lpf = "50 -1.0E30 0\n0\n0\n1.0\n0\n0\nCONSTANT 1.0\nCONSTANT 1.0\nCONSTANT 1.0\n";
  m.oc = "HEAD SAVE UNIT 51\nCOMPACT BUDGET\nPERIOD 1 STEP 1\nPRINT BUDGET\nSAVE HEAD\nSAVE BUDGET\n"
         "PERIOD 1 STEP 2\nPRINT BUDGET\nSAVE HEAD\nSAVE BUDGET\n";
  std::vector<double> heads;
  std::vector<row_values> storage, constant_head;
  sim_test::driver_hooks hooks;
  hooks.after_step = [&](const sim_test::driver_step& s) {
    EXPECT_EQ(s.converged, 1);
    heads.push_back(global_cell_arrays.HNEW(2));
    storage.push_back(budget_row("         STORAGE"));
    constant_head.push_back(budget_row("   CONSTANT HEAD"));
  };
  const auto run = sim_test::run_driver(flow_fixture::files(m), "m.nam", hooks);
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_NEAR(heads[0], 5.0, 10 * HCLOSE);
  EXPECT_NEAR(heads[1], 2.5, 10 * HCLOSE);
  EXPECT_NEAR(storage[0].rate_in, 5.0, 1e-7);
  EXPECT_EQ(storage[0].rate_out, 0.0);
  EXPECT_NEAR(constant_head[0].rate_out, 5.0, 1e-7);
  EXPECT_EQ(constant_head[0].rate_in, 0.0);
  EXPECT_NEAR(storage[1].rate_in, 2.5, 1e-7);
  EXPECT_NEAR(constant_head[1].rate_out, 2.5, 1e-7);
  // Cumulative volumes over the two unit steps.
  EXPECT_NEAR(storage[1].volume_in, 7.5, 1e-7);
  EXPECT_NEAR(constant_head[1].volume_out, 7.5, 1e-7);
  EXPECT_NE(run.list_file.find("  VOLUMETRIC BUDGET FOR ENTIRE MODEL AT END OF TIME STEP       2 IN STRESS PERIOD       1"),
            std::string::npos);
}

}  // namespace
