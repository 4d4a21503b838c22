// The solver's Newton matrix with the network's terms against a
// finite-difference Jacobian of the network's formulated flows, and the
// bottom guard of free-surface network nodes.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cln_system_fixture.h"
#include "simulator/boundaries/list_package.h"

namespace {

using namespace sim;
using namespace cln_test;

class ClnNewton : public ::testing::Test {
 protected:
  void TearDown() override {
    wel_state.autoflowreduce = 0;
    release();
  }

  // Every entry of every active row of the Newton matrix against the
  // finite-difference Jacobian, relative to the row's largest entry.
  static void expect_newton_matches_jacobian(const std::vector<double>& heads) {
    const auto& c = global_connectivity;
    const std::vector<double> fd = finite_difference_jacobian(heads);
    const std::vector<double> newton = newton_matrix(heads);
    double largest_anywhere = 0.0;
    for (const double v : fd) largest_anywhere = std::max(largest_anywhere, std::abs(v));
    ASSERT_GT(largest_anywhere, 0.0);
    for (int n = 1; n <= global_dimensions.NEQS; ++n) {
      if (global_cell_arrays.IBOUND(n) <= 0) continue;
      double largest = 0.0;
      for (int p = c.IA(n); p < c.IA(n + 1); ++p) largest = std::max(largest, std::abs(fd[size_of(p - 1)]));
      for (int p = c.IA(n); p < c.IA(n + 1); ++p)
        EXPECT_NEAR(newton[size_of(p - 1)], fd[size_of(p - 1)], 1.0e-5 * std::max(largest, 1.0e-12))
            << "row " << n << " column " << c.JA(p);
    }
  }
};

// Two horizontal circular conduits of radius 2 running partly full (IFLIN
// -4, Manning): the node factors, the pair factor and the Manning gradient
// factor all vary with the heads.
TEST_F(ClnNewton, PartlyFullHorizontalManningPair) {
  struct head_case {
    const char* title;
    double bottom1, bottom2, head1, head2;
  };
  const head_case cases[] = {
      {"level bottoms, node 2 upstream", 0.0, 0.0, 1.1, 3.2},
      {"level bottoms, node 1 upstream", 0.0, 0.0, 3.3, 1.2},
      // Water rises from the lower-lying node 2 into node 1: the higher
      // node's wetted geometry at the upstream head.
      {"upstream node lies lower", 0.5, 0.0, 1.2, 3.4},
  };
  for (const head_case& hc : cases) {
    SCOPED_TRACE(hc.title);
    system_layout s;
    s.circles = {{2.0, 0.013}};
    s.nodes = {{.type = 1, .orientation = 1, .length = 100.0, .bottom = hc.bottom1, .iflin = -4},
               {.type = 1, .orientation = 1, .length = 300.0, .bottom = hc.bottom2, .iflin = -4}};
    s.cln_pairs = {{1, 2}};
    install(s);
    CLN_CONNECTION_GEOMETRY();
    expect_newton_matches_jacobian({0.0, hc.head1, hc.head2});
  }
}

// A full Manning pair whose downstream node carries the vertical flow
// correction: its head is replaced by its smoothed bottom, in the flow and
// in the gradient factor alike.
TEST_F(ClnNewton, CorrectedDownstreamNode) {
  struct head_case {
    const char* title;
    double downstream_head;
  };
  const head_case cases[] = {
      {"downstream head far below its bottom", -3.0},
      {"downstream head within the smoothing band", 5.0 + 4.0e-5},
      {"downstream head above its bottom", 6.0},
  };
  for (const head_case& hc : cases) {
    SCOPED_TRACE(hc.title);
    system_layout s;
    s.circles = {{0.5, 0.013}};
    s.nodes = {{.length = 100.0, .bottom = 5.0, .iflin = 4, .iccwadi = 1},
               {.length = 300.0, .bottom = 7.0, .iflin = 4}};
    s.cln_pairs = {{1, 2}};
    install(s);
    CLN_CONNECTION_GEOMETRY();
    expect_newton_matches_jacobian({0.0, hc.downstream_head, 9.0});
  }
}

// A partly full vertical conduit (IFLIN -1) in a cell whose bottom is level
// with it, joined with the correction on the connection.
TEST_F(ClnNewton, CorrectedNetworkToGridConnection) {
  struct head_case {
    const char* title;
    double cell_head, conduit_head;
  };
  const head_case cases[] = {
      {"cell downstream, far below the bottom", -2.0, 4.0},
      {"cell downstream, within the smoothing band", 3.0 - 5.0e-5, 4.0},
      {"conduit downstream, within the smoothing band", 6.0, 3.0 + 2.0e-5},
      {"conduit downstream, above the bottom", 6.0, 4.5},
  };
  for (const head_case& hc : cases) {
    SCOPED_TRACE(hc.title);
    system_layout s;
    s.bottom = 3.0;
    s.circles = {{0.25, 1.0}};
    s.nodes = {{.length = 5.0, .bottom = 3.0, .iflin = -1}};
    s.links = {{.w = 1, .g = 1, .type = 2, .skin = 2.5f, .icgwadi = 1}};
    install(s);
    CLN_CONNECTION_GEOMETRY();
    expect_newton_matches_jacobian({hc.cell_head, hc.conduit_head});
  }
}

TEST_F(ClnNewton, BottomGuardOfFreeSurfaceNodes) {
  system_layout s;
  s.circles = {{0.5, 1.0}};
  s.nodes = {{.bottom = 2.0, .iflin = -1}, {.bottom = 2.0, .iflin = 1}};
  install(s);
  struct guard_case {
    const char* title;
    int node;
    bool autoflowreduce;
    double head, expected;
  };
  const double z = 2.0, previous = 3.0;
  const guard_case cases[] = {
      // 90 percent of the way from the previous head to the bottom, with the
      // single-precision weights.
      {"free-surface node below its bottom", 1, true, 1.0, widen(0.9f) * z + (1.0 - widen(0.9f)) * previous},
      {"free-surface node above its bottom", 1, true, 2.5, 2.5},
      {"without AUTOFLOWREDUCE", 1, false, 1.0, 1.0},
      {"full conduit", 2, true, 1.0, 1.0},
  };
  for (const guard_case& g : cases) {
    SCOPED_TRACE(g.title);
    wel_state.autoflowreduce = g.autoflowreduce ? 1 : 0;
    double h = g.head;
    cln_bottom_guard(g.node, previous, h);
    EXPECT_DOUBLE_EQ(h, g.expected);
  }
}

}  // namespace
