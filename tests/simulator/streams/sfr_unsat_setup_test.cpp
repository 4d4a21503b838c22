// Set-up of the unsaturated zone beneath reaches, and the column walks down
// to the active node and up to the land surface.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "simulator/core/model_state.h"
#include "simulator/streams/sfr_input.h"
#include "simulator/streams/sfr_state.h"

namespace {

using sim::sfr_state;

// Three layers of 4 nodes each, numbered layer by layer (IVSD -1), every
// node active, heads `head`.
void column_grid(double head) {
  sim::reset_model_state();
  auto& d = sim::global_dimensions;
  d.NLAY = 3;
  d.NODES = d.NEQS = 12;
  d.IVSD = -1;
  auto& c = sim::global_connectivity;
  c.LAST_NODE_IN_LAYER.allocate(4, 0, 0);
  for (int k = 1; k <= 3; ++k) c.LAST_NODE_IN_LAYER(k) = 4 * k;
  auto& cells = sim::global_cell_arrays;
  cells.IBOUND.allocate(12, 1);
  cells.HNEW.allocate(12, head);
  cells.TOP.allocate(12, 20.0);
}

// One reach of length 100 in node 3 (layer 1) with bottom B, one segment of
// ICALC `icalc`, thR 0.1, thI 0.2, thS 0.3, Ks 2, eps 3.5.
void one_reach(int icalc, float bottom, int columns = 1, int waves_per_column = 2) {
  sim::SFR_DEALLOCATE();
  auto& s = sfr_state;
  s.NSTRM = s.NSS = 1;
  s.unsat_flag = 1;
  s.unsat_column_count = columns;
  s.wave_capacity = columns * waves_per_column;
  s.manning_constant = 1.0f;
  s.reach_location.allocate(7, 1);
  s.reach_location(1, 1) = 1;
  s.reach_location(4, 1) = 1;
  s.reach_location(5, 1) = 1;
  s.reach_location(6, 1) = 3;
  s.reach_data.allocate(30, 1);
  s.reach_data(1, 1) = 100.0f;
  s.reach_data(4, 1) = bottom;
  s.reach_data(5, 1) = 5.0f;
  s.segment_flags.allocate(4, 1);
  s.segment_flags(1, 1) = icalc;
  s.segment_cross_section.allocate(16, 1);
  const float xz[16] = {0, 1, 2, 3, 4, 5, 6, 7, 3, 2, 1, 0, 0, 1, 2, 3};
  for (int k = 1; k <= 16; ++k) s.segment_cross_section(k, 1) = xz[k - 1];
  for (auto* t : {&s.unsat_saturated_content, &s.unsat_residual_content, &s.unsat_initial_content,
                  &s.unsat_brooks_corey_epsilon})
    t->allocate(1);
  s.unsat_saturated_content(1) = 0.3;
  s.unsat_residual_content(1) = 0.1;
  s.unsat_initial_content(1) = 0.2;
  s.unsat_brooks_corey_epsilon(1) = 3.5;
  s.unsat_vertical_conductivity.allocate(1, 1, 2.0f);
  for (auto* t : {&s.unsat_column_perimeter, &s.unsat_column_infiltration, &s.unsat_column_storage,
                  &s.unsat_column_top_flux, &s.unsat_column_width})
    t->allocate(columns, 1);
  s.wave_count_old.allocate(columns, 1, 1);
  for (auto* t : {&s.wave_depth_old, &s.wave_theta_old, &s.wave_flux_old, &s.wave_speed_old})
    t->allocate(s.wave_capacity, 1, -5.0);  // a value no set-up writes
}

const double half_power = 2.0 * std::pow(0.5, 3.5);  // Ks ((thI - thR) / (thS - thR))^eps

TEST(SfrUnsatSetup, OneColumnBeneathAWideChannel) {
  struct setup_case {
    const char* name;
    double head;
    int mode;
    bool steady;
    double infiltration;
    double theta, flux, depth, storage;
  };
  // Bottom 10; V = 100 x 5 x (10 - h).
  const setup_case cases[] = {
      {"first period, transient", 6.0, 1, false, 0.0, 0.2, half_power, 4.0, 100.0 * 5.0 * 4.0 * 0.1},
      {"first period, steady", 6.0, 1, true, 0.0, 0.1, 0.0, 4.0, 0.0},
      {"water table at the streambed bottom", 10.0, 1, false, 0.0, 0.1, 0.0, 0.0, 0.0},
      {"after a steady period, no infiltration", 6.0, 2, false, 0.0, 0.1, 0.0, 4.0, 0.0},
      // thR + (thS - thR) (q / Ks)^(1/eps) = 0.1 + 0.2 x 0.5 for q = Ks 0.5^eps.
      {"after a steady period, infiltration", 6.0, 2, false, half_power, 0.2, half_power, 4.0, 200.0},
  };
  for (const setup_case& c : cases) {
    SCOPED_TRACE(c.name);
    column_grid(c.head);
    one_reach(1, 10.0f);
    sfr_state.unsat_column_infiltration(1, 1) = c.infiltration;
    sim::sfr_unsat_setup(1, c.mode, c.steady);
    EXPECT_EQ(sfr_state.reach_location(7, 1), 3);
    EXPECT_NEAR(sfr_state.wave_theta_old(1, 1), c.theta, 1e-7);
    EXPECT_NEAR(sfr_state.wave_flux_old(1, 1), c.flux, 1e-7);
    EXPECT_NEAR(sfr_state.wave_depth_old(1, 1), c.depth, 1e-12);
    EXPECT_EQ(sfr_state.wave_speed_old(1, 1), 0.0);
    EXPECT_NEAR(sfr_state.unsat_column_storage(1, 1), c.storage, 1e-4);
    EXPECT_DOUBLE_EQ(sfr_state.unsat_column_perimeter(1, 1), 5.0);
    EXPECT_NEAR(sfr_state.wave_theta_old(2, 1), 0.1, 1e-12);  // later slots at thR
  }
}

TEST(SfrUnsatSetup, NoActiveNodeBeneath) {
  // Node 3 and the nodes 7 and 11 below it inactive: the walk ends at the
  // bottom node and the reach gets the dry first wave.
  column_grid(6.0);
  for (int n : {3, 7, 11}) sim::global_cell_arrays.IBOUND(n) = 0;
  one_reach(1, 10.0f);
  sim::sfr_unsat_setup(1, 1, false);
  EXPECT_EQ(sfr_state.reach_location(7, 1), 11);
  EXPECT_DOUBLE_EQ(sfr_state.wave_theta_old(1, 1), 0.1);
  EXPECT_EQ(sfr_state.wave_depth_old(1, 1), 0.0);
  EXPECT_EQ(sfr_state.wave_flux_old(1, 1), 0.0);
  EXPECT_EQ(sfr_state.unsat_column_storage(1, 1), 0.0);

  // A constant-head node beneath an inactive reach node: no zone either.
  column_grid(6.0);
  sim::global_cell_arrays.IBOUND(3) = 0;
  sim::global_cell_arrays.IBOUND(7) = -1;
  one_reach(1, 10.0f);
  sim::sfr_unsat_setup(1, 1, false);
  EXPECT_EQ(sfr_state.reach_location(7, 1), 7);
  EXPECT_EQ(sfr_state.wave_flux_old(1, 1), 0.0);
}

TEST(SfrUnsatSetup, CrossSectionColumnsShareTheStorage) {
  column_grid(6.0);
  one_reach(2, 10.0f, 3);
  sim::sfr_unsat_setup(1, 1, false);
  const double r2 = std::sqrt(2.0);
  const double shares[3] = {2 * r2 + 1, 2 * r2, 2 * r2};
  for (int j = 1; j <= 3; ++j) {
    const int first = (j - 1) * 2 + 1;
    EXPECT_NEAR(sfr_state.unsat_column_perimeter(j, 1), shares[j - 1], 1e-5);
    EXPECT_NEAR(sfr_state.unsat_column_storage(j, 1), shares[j - 1] * 100.0 * 4.0 * 0.1, 1e-3);
    // The width the column drains over is the one its water is booked over.
    EXPECT_NEAR(sfr_state.unsat_column_width(j, 1), shares[j - 1], 1e-5);
    EXPECT_NEAR(sfr_state.wave_flux_old(first, 1), half_power, 1e-7);
    EXPECT_NEAR(sfr_state.unsat_column_top_flux(j, 1), half_power, 1e-7);
    EXPECT_NEAR(sfr_state.wave_theta_old(first, 1), 0.2, 1e-12);
    EXPECT_NEAR(sfr_state.wave_theta_old(first + 1, 1), 0.1, 1e-12);
  }
  // Mode 2 with infiltration only in column 2: columns 1 and 3 stay dry.
  column_grid(6.0);
  one_reach(2, 10.0f, 3);
  sfr_state.unsat_column_infiltration(2, 1) = half_power;
  sim::sfr_unsat_setup(1, 2, false);
  EXPECT_EQ(sfr_state.wave_flux_old(1, 1), 0.0);
  EXPECT_NEAR(sfr_state.wave_theta_old(3, 1), 0.2, 1e-7);
  EXPECT_EQ(sfr_state.unsat_column_storage(3, 1), 0.0);
}

// A reach of ICALC 3 gets its active node and no waves.
TEST(SfrUnsatSetup, PowerLawReachGetsOnlyItsNode) {
  column_grid(6.0);
  sim::global_cell_arrays.IBOUND(3) = 0;
  one_reach(3, 10.0f);
  sim::sfr_unsat_setup(1, 1, false);
  EXPECT_EQ(sfr_state.reach_location(7, 1), 7);
  EXPECT_EQ(sfr_state.wave_depth_old(1, 1), -5.0);
}

// Connection lists of an unstructured column 1 - 2 - 3 (one node per
// layer); every off-diagonal connection vertical.
void chain(const std::vector<std::vector<int>>& rows) {
  sim::reset_model_state();
  auto& d = sim::global_dimensions;
  d.NLAY = d.NODES = d.NEQS = static_cast<int>(rows.size());
  d.IVSD = 0;
  auto& c = sim::global_connectivity;
  c.LAST_NODE_IN_LAYER.allocate(rows.size() + 1, 0, 0);
  for (int k = 1; k <= d.NLAY; ++k) c.LAST_NODE_IN_LAYER(k) = k;
  std::vector<int> ja;
  c.IA.allocate(rows.size() + 1);
  for (std::size_t n = 0; n < rows.size(); ++n) {
    c.IA(static_cast<std::ptrdiff_t>(n + 1)) = static_cast<int>(ja.size()) + 1;
    ja.push_back(static_cast<int>(n + 1));
    for (int m : rows[n]) ja.push_back(m);
  }
  c.IA(static_cast<std::ptrdiff_t>(rows.size() + 1)) = static_cast<int>(ja.size()) + 1;
  c.JA.allocate(ja.size());
  c.SYMMETRIC_INDEX.allocate(ja.size());
  c.VERT_CONNECT_INDEX.allocate(ja.size(), 1);
  for (std::size_t p = 0; p < ja.size(); ++p) {
    c.JA[p] = ja[p];
    c.SYMMETRIC_INDEX[p] = static_cast<int>(p + 1);
  }
  auto& cells = sim::global_cell_arrays;
  cells.IBOUND.allocate(rows.size(), 0);
}

TEST(SfrColumnWalks, UpAndDownFollowNodeNumbers) {
  // Node 2 lists the node below before the node above: the walk up takes
  // node 1, the walk down node 3.
  chain({{2}, {3, 1}, {2}});
  EXPECT_EQ(sim::SFR_TOP_NODE_OF_COLUMN(2, 2), 1);
  EXPECT_EQ(sim::SFR_TOP_NODE_OF_COLUMN(3, 3), 1);
  EXPECT_EQ(sim::sfr_active_node_beneath(1, 1), 3);
  // No node above 3 and none below 1: each walk ends where it starts.
  chain({{}, {}, {}});
  EXPECT_EQ(sim::SFR_TOP_NODE_OF_COLUMN(3, 3), 3);
  EXPECT_EQ(sim::sfr_active_node_beneath(1, 1), 1);
  // The walk down stops at the first active node.
  chain({{2}, {1, 3}, {2}});
  sim::global_cell_arrays.IBOUND(2) = 1;
  EXPECT_EQ(sim::sfr_active_node_beneath(1, 1), 2);
}

}  // namespace
