// Barriers, the transient boundary array, adaptive stepping and the
// fast-forward start in runs of the driver's order with the real solver.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "support/driver_loop.h"

namespace {

using namespace sim;
using flow_fixture::model_text;

constexpr double HCLOSE = 1.0e-9;

// A row of three cells between constant heads 20 and 10.
model_text chain(const std::string& delr, const std::string& delc, const std::string& top, int laytyp) {
  model_text m;
  m.dis = "1 1 3 1 4 2\n0\nCONSTANT " + delr + "\nCONSTANT " + delc + "\nCONSTANT " + top +
          "\nCONSTANT 0.0\n1.0 1 1.0 SS\n";
  m.bas = "INTERNAL 1 (FREE) 0\n-1 1 -1\n-999.0\nINTERNAL 1.0 (FREE) 0\n20 15 10\n";
  m.lpf = "50 -1.0E30 0\n" + std::to_string(laytyp) + "\n0\n1.0\n0\n0\nCONSTANT 1.0\nCONSTANT 1.0\n";
  return m;
}

std::vector<sim_test::fixture_file> with(std::vector<sim_test::fixture_file> files, const std::string& type,
                                         int unit, const std::string& text) {
  files[0].content += type + " " + std::to_string(unit) + " m." + type + "\n";
  files.push_back({"m." + type, text});
  return files;
}

double run_middle_head(const std::vector<sim_test::fixture_file>& files) {
  double h2 = NAN;
  sim_test::driver_hooks hooks;
  hooks.after_step = [&](const sim_test::driver_step&) { h2 = global_cell_arrays.HNEW(2); };
  const auto run = sim_test::run_driver(files, "m.nam", hooks);
  EXPECT_FALSE(run.stopped) << run.stop_text << run.list_file;
  return h2;
}

TEST(DriverPackages, BarrierBetweenCellsTwoAndThree) {
  struct barrier_case {
    const char* name;
    model_text model;
    std::string hfb;
    double h2;
  };
  // Fixed layer: K 1, thickness 10, DELR 10, DELC 4: C 4; W u = 4 x 1 with
  // characteristic 0.1, so C' = 2 and h2 = (4 x 20 + 2 x 10) / 6.
  const std::vector<barrier_case> cases = {
      {"fixed layer", chain("10.0", "4.0", "10.0", 0), "0 0 1\n1 1 2 1 3 0.1\n", 50.0 / 3.0},
      {"two barriers in series: C' = 4/3", chain("10.0", "4.0", "10.0", 0),
       "0 0 2\n1 1 2 1 3 0.1\n1 1 3 1 2 0.1\n", 17.5},
      {"characteristic 0 closes the connection", chain("10.0", "4.0", "10.0", 0), "0 0 1\n1 1 2 1 3 0\n", 20.0},
      // Convertible, heads above TOP 1, unit cells: C 1, barrier 1, C' 0.5.
      {"convertible, full cells", chain("1.0", "1.0", "1.0", 1), "0 0 1\n1 1 2 1 3 1.0\n", 50.0 / 3.0},
  };
  for (const barrier_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(run_middle_head(with(flow_fixture::files(c.model), "HFB6", 18, c.hfb)), c.h2, 1e-6);
  }
}

TEST(DriverPackages, BarrierInAConvertibleLayerFollowsTheSaturatedThickness) {
  // Heads below TOP 100, unit cells, harmonic means of T = K h:
  // T12 (20 - h2) = C'23 (h2 - 10) with T23 = 2 x 10 h2 / (10 + h2) and the
  // barrier's W b = (h2 + 10) / 2 in series; found by bisection.
  const auto imbalance = [](double h) {
    const double t12 = 2.0 * 20.0 * h / (20.0 + h);
    const double t23 = 2.0 * 10.0 * h / (10.0 + h);
    const double b = static_cast<float>((h + 10.0) * 0.5);
    const double c23 = t23 * b / (t23 + b);
    return t12 * (20.0 - h) - c23 * (h - 10.0);
  };
  double lo = 10.0, hi = 20.0;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (imbalance(mid) > 0.0 ? lo : hi) = mid;
  }
  const double h2 = run_middle_head(
      with(flow_fixture::files(chain("1.0", "1.0", "100.0", 1)), "HFB6", 18, "0 0 1\n1 1 2 1 3 1.0\n"));
  EXPECT_NEAR(h2, lo, 1e-6);
}

TEST(DriverPackages, TransientBoundaryArraySwitchesACellOffForTheSecondPeriod) {
  model_text m = chain("1.0", "1.0", "30.0", 0);
  m.dis = "1 1 3 2 4 2\n0\nCONSTANT 1.0\nCONSTANT 1.0\nCONSTANT 30.0\nCONSTANT 0.0\n1.0 1 1.0 SS\n1.0 1 1.0 SS\n";
  m.oc = "HEAD SAVE UNIT 51\nPERIOD 1 STEP 1\nSAVE HEAD\nPERIOD 2 STEP 1\nSAVE HEAD\n";
  std::vector<double> heads;
  sim_test::driver_hooks hooks;
  hooks.after_step = [&](const sim_test::driver_step&) { heads.push_back(global_cell_arrays.HNEW(2)); };
  const auto run = sim_test::run_driver(
      with(flow_fixture::files(m), "TIB", 19, "0 0 0\n1 0 0\nCONSTANT 3\n"), "m.nam", hooks);
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_NEAR(heads[0], 15.0, 1e-7);
  EXPECT_NEAR(heads[1], 20.0, 1e-7);  // only the head of 20 is left beside it
}

// A cell at 10 beside a constant head of 0, storage 1 and conductance 1: an
// implicit step of length dt keeps 1 / (1 + dt) of the head.
model_text decaying_pair(const std::string& period, const std::string& oc) {
  model_text m;
  m.dis = "1 1 2 1 4 2\n0\nCONSTANT 1.0\nCONSTANT 1.0\nCONSTANT 1.0\nCONSTANT 0.0\n" + period;
  m.bas = "INTERNAL 1 (FREE) 0\n-1 1\n-999.0\nINTERNAL 1.0 (FREE) 0\n0 10\n";
  m.lpf = "50 -1.0E30 0\n0\n0\n1.0\n0\n0\nCONSTANT 1.0\nCONSTANT 1.0\nCONSTANT 1.0\n";
  m.oc = oc;
  return m;
}

TEST(DriverPackages, AdaptiveStepsGrowAfterFastConvergence) {
  // PERLEN 10, DELTAT 4: one or two outer iterations of MXITER 100 double
  // the step, and the period end trims it: steps 4 and 6.
  const model_text m = decaying_pair("10.0 1 1.0 TR\n", "ATSA\nPERIOD 1\nDELTAT 4\nTADJAT 2\nTCUTAT 5\nSAVE HEAD\n");
  std::vector<double> steps, heads;
  sim_test::driver_hooks hooks;
  hooks.after_step = [&](const sim_test::driver_step&) {
    steps.push_back(time_discretization.DELT);
    heads.push_back(global_cell_arrays.HNEW(2));
  };
  const auto run = sim_test::run_driver(flow_fixture::files(m), "m.nam", hooks);
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  EXPECT_EQ(steps, (std::vector<double>{4.0, 6.0}));
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_NEAR(heads[1], 10.0 / (1.0 + 4.0) / (1.0 + 6.0), 10 * HCLOSE);
}

TEST(DriverPackages, FastForwardResumesFromTheSavedHeadsOfTheFullRun) {
  // Steps 1, 2, 4, 8 (PERLEN 15, TSMULT 2), heads saved at every step.
  const std::string period = "15.0 4 2.0 TR\n";
  const model_text full = decaying_pair(period,
                                        "HEAD SAVE UNIT 51\nPERIOD 1 STEP 1\nSAVE HEAD\nPERIOD 1 STEP 2\nSAVE HEAD\n"
                                        "PERIOD 1 STEP 3\nSAVE HEAD\nPERIOD 1 STEP 4\nSAVE HEAD\n");
  std::string saved;
  std::vector<double> full_heads;
  sim_test::driver_hooks full_hooks;
  full_hooks.after_step = [&](const sim_test::driver_step&) { full_heads.push_back(global_cell_arrays.HNEW(2)); };
  full_hooks.at_end = [&] {
    std::ifstream in("m.hds", std::ios::binary);
    saved.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const auto first = sim_test::run_driver(flow_fixture::files(full), "m.nam", full_hooks);
  ASSERT_FALSE(first.stopped) << first.stop_text;
  ASSERT_EQ(full_heads.size(), 4u);
  ASSERT_FALSE(saved.empty());

  // The fast-forward run: numeric output control, one record for step 4.
  const model_text resumed = decaying_pair(period, "0 0 0 0 FASTFORWARD 1 3 52\n0 1 1 0\n0 0 0 0\n");
  auto files = flow_fixture::files(resumed);
  files[0].content += "DATA(BINARY) 52 full.hds\n";
  files.push_back({"full.hds", saved});
  std::vector<sim_test::driver_step> solved;
  double delt = 0.0, totim = 0.0, head = NAN;
  sim_test::driver_hooks hooks;
  hooks.after_step = [&](const sim_test::driver_step& s) {
    solved.push_back(s);
    delt = time_discretization.DELT;
    totim = time_discretization.TOTIM;
    head = global_cell_arrays.HNEW(2);
  };
  const auto run = sim_test::run_driver(files, "m.nam", hooks);
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  ASSERT_EQ(solved.size(), 1u);
  EXPECT_EQ(solved[0].step, 4);
  EXPECT_EQ(delt, 8.0);
  EXPECT_EQ(totim, 15.0);
  EXPECT_NEAR(head, full_heads[3], 1e-6);  // the saved heads are single precision
}

}  // namespace

namespace {

constexpr int ghost_row = sim_test::GHOST_NODE_ROW;
using sim_test::driver_table_with_ghost_row;

// Cells 1 and 3 at constant heads 10 and 0, unit conductances; the ghost
// node of entry 2 -> 3 leans on cell 1 with factor 0.5:
// 10 - h2 = (0.5 h2 + 5) - 0, so h2 = 10 (1 - a) / (2 - a) = 10 / 3.
std::vector<sim_test::fixture_file> ghost_chain(const std::string& gnc, const std::string& solver,
                                                const std::string& laytyp_layavg = "0\n0\n") {
  model_text m;
  // Heads above the cell tops: convertible cells are full, all conductances equal.
  m.dis = "1 1 3 1 4 2\n0\nCONSTANT 1.0\nCONSTANT 1.0\nCONSTANT -1.0\nCONSTANT -100.0\n1.0 1 1.0 SS\n";
  m.bas = "INTERNAL 1 (FREE) 0\n-1 1 -1\n-999.0\nINTERNAL 1.0 (FREE) 0\n10 5 0\n";
  m.lpf = "50 -1.0E30 0\n" + laytyp_layavg + "1.0\n0\n0\nCONSTANT 1.0\nCONSTANT 1.0\n";
  m.sms = "1.0E-9 1.0E-11 100 500 0 0 2\n" + solver + " 1 0 0 1.0E-11\n";
  return with(flow_fixture::files(m), "GNCT", 20, gnc);
}

TEST(DriverPackages, GhostNodeCorrectsTheFlowAcrossItsConnection) {
  for (const char* form : {"0 0 1 1 0 0 0\n2 3 1 0.5\n", "0 0 1 1 0 1 0\n2 3 1 0.5\n"}) {
    SCOPED_TRACE(form);
    double h2 = NAN, flow23 = NAN, flow13 = NAN;
    sim_test::driver_hooks hooks;
    hooks.after_budget = [&](const sim_test::driver_step&) {
      h2 = global_cell_arrays.HNEW(2);
      const auto& c = global_connectivity;
      for (int p = c.IA(2) + 1; p < c.IA(3); ++p)
        if (c.JA(p) == 3) flow23 = global_cell_arrays.CONNECTION_FLOW(p);
      for (int p = c.IA(1) + 1; p < c.IA(2); ++p)
        if (c.JA(p) == 3) flow13 = global_cell_arrays.CONNECTION_FLOW(p);
    };
    const auto run = sim_test::run_driver(ghost_chain(form, "BCGS"), "m.nam", hooks,
                                          {&driver_table_with_ghost_row(), ghost_row});
    ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
    EXPECT_NEAR(h2, 10.0 / 3.0, 1e-7);
    EXPECT_NEAR(flow23, 99.0 * 20.0 / 3.0, 1e-4);  // conductance K x 99
    if (form[10] == '0') {
      EXPECT_EQ(flow13, 0.0);  // the added connection carries nothing
    } else {
      EXPECT_TRUE(std::isnan(flow13));  // the explicit form adds no connection
    }
    // Balanced to the budget's single-precision rounding.
    EXPECT_TRUE(std::regex_search(run.list_file, std::regex("PERCENT DISCREPANCY = +-?0\\.00 ")));
  }
}

TEST(DriverPackages, ConnectionsAddedByGhostNodesStayClosedWhateverTheMean) {
  // The added connection 1-3 has no geometry: distance-weighted means over
  // it would divide 0 by 0.
  for (const char* layers : {"0\n4\n", "1\n4\n", "1\n0\n", "0\n3\n"}) {
    SCOPED_TRACE(layers);
    double h2 = NAN, flow13 = NAN, coefficient13 = NAN;
    sim_test::driver_hooks hooks;
    hooks.after_budget = [&](const sim_test::driver_step&) {
      h2 = global_cell_arrays.HNEW(2);
      flow13 = global_cell_arrays.CONNECTION_FLOW(3);  // row 1: 1, 2, then the added 3
      coefficient13 = global_cell_arrays.MATRIX_COEFFICIENTS(3);
    };
    const auto run = sim_test::run_driver(ghost_chain("0 0 1 1 0 0 0\n2 3 1 0.5\n", "BCGS", layers), "m.nam",
                                          hooks, {&driver_table_with_ghost_row(), ghost_row});
    ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file.substr(run.list_file.size() > 1500 ? run.list_file.size() - 1500 : 0);
    EXPECT_NEAR(h2, 10.0 / 3.0, 1e-7);
    EXPECT_EQ(flow13, 0.0);
    EXPECT_EQ(coefficient13, 0.0);
  }
}

TEST(DriverPackages, UnsymmetricGhostNodeFormNeedsAnUnsymmetricSolver) {
  const auto run = sim_test::run_driver(ghost_chain("0 0 1 1 0 0 0\n2 3 1 0.5\n", "CG"), "m.nam", {},
                                        {&driver_table_with_ghost_row(), ghost_row});
  ASSERT_TRUE(run.stopped);
  EXPECT_NE(run.list_file.find("***ISYMGNCn and ISYMFLG mismatch, unsymmetric option selected with symmetric solver. "
                               "Stopping.***"),
            std::string::npos)
      << run.list_file;
}

}  // namespace
