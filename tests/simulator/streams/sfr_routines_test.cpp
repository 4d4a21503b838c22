// The stream helpers the formulate and budget steps share, checked against
// hand calculations: the diversion rule, the depth smoothing, the secant
// depth of an eight-point section, the kinematic wave of a reach without
// storage, the time average of tabular inflows, the step-start inflows of
// lake-fed segments, one reach's exchange terms, and the leakage of a reach
// whose depth iteration closes on a dry bed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "sfr_fixture.h"
#include "simulator/core/budget_table.h"
#include "simulator/core/model_state.h"
#include "simulator/solvers/sms_controls.h"
#include "simulator/streams/sfr_input.h"
#include "simulator/streams/sfr_solution.h"
#include "simulator/utilities/single_precision.h"

namespace {

using sim::sfr_state;

struct diversion_case {
  int iprior;
  double available, wanted, taken;
};

TEST(SfrDiversionFlow, EachRuleTakesItsShare) {
  const diversion_case cases[] = {
      {0, 6.0, 4.0, 4.0},    // what is wanted
      {0, 3.0, 4.0, 3.0},    // at most everything
      {-1, 3.0, 4.0, 0.0},   // all or nothing
      {-1, 6.0, 4.0, 4.0},
      {-2, 6.0, 0.25, 1.5},  // a fraction
      {-3, 6.0, 4.0, 2.0},   // the excess over a threshold
      {-3, 4.0, 4.0, 0.0},
      {7, 6.0, 4.0, 4.0},    // no rule: unchanged
  };
  for (const diversion_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.iprior) + " " + std::to_string(c.available));
    double d = c.wanted;
    sim::SFR_DIVERSION_FLOW(c.iprior, c.available, d);
    EXPECT_DOUBLE_EQ(d, c.taken);
  }
}

TEST(SfrDepthSmoothing, RisesFromZeroToOneOverTheFirstTenMicrometres) {
  struct point {
    double depth, factor, slope;
  };
  // f(x) = (2/e - x/e^2) x with e = 1e-5: f(5e-6) = 0.75, f'(5e-6) = 1e5.
  for (const point& p : {point{0.0, 0.0, 0.0}, point{-1.0, 0.0, 0.0}, point{5.0e-6, 0.75, 1.0e5},
                         point{1.0e-5, 1.0, 0.0}, point{1.0e-4, 1.0, 0.0}}) {
    SCOPED_TRACE(p.depth);
    double slope = -1.0;
    EXPECT_NEAR(sim::SFR_DEPTH_SMOOTHING(p.depth, slope), p.factor, 1e-12);
    EXPECT_NEAR(slope, p.slope, 1e-6);
  }
}

// A trapezoid with banks: x 0..70, bed at 0 between x 30 and 40.
void one_section() {
  sim::SFR_DEALLOCATE();
  sfr_state.manning_constant = 1.0f;
  sfr_state.segment_cross_section.allocate(16, 1);
  const float x[8] = {0, 10, 20, 30, 40, 50, 60, 70};
  const float z[8] = {6, 5, 4, 0, 0, 4, 5, 6};
  for (int k = 0; k < 8; ++k) {
    sfr_state.segment_cross_section(k + 1, 1) = x[k];
    sfr_state.segment_cross_section(k + 9, 1) = z[k];
  }
}

TEST(SfrChannelDepth, InvertsTheSectionRating) {
  one_section();
  for (double depth : {0.5, 1.0, 2.5}) {
    SCOPED_TRACE(depth);
    double p = 0.0, q = 0.0, w = 0.0;
    sim::SFR_CROSS_SECTION_FLOW(depth, 1, 0.03f, 0.05f, 1.0e-3, p, q, w);
    ASSERT_GT(q, 0.0);
    double found = 0.0, p2 = 0.0, w2 = 0.0;
    int iterations = -1;
    sim::SFR_CHANNEL_DEPTH(q, 1.0e-3, 1, 1, 0.03f, 0.05f, p2, found, iterations, w2, 0);
    EXPECT_NEAR(found, depth, 1e-5);
    EXPECT_NEAR(p2, p, 1e-3);
    EXPECT_NEAR(w2, w, 1e-3);
  }
  double p = 1.0, d = 1.0, w = 1.0;
  int iterations = 5;
  sim::SFR_CHANNEL_DEPTH(0.0, 1.0e-3, 1, 1, 0.03f, 0.05f, p, d, iterations, w, 0);
  EXPECT_EQ(d, 0.0);
  EXPECT_EQ(p, 0.0);
  EXPECT_EQ(w, 0.0);
  EXPECT_EQ(iterations, 0);
  sim::SFR_DEALLOCATE();
}

TEST(SfrRouteChan, ReachWithoutStorageFollowsContinuity) {
  // ICALC 0 has no storage: ((1 - W)(q_b - q_a) + W (q_d - q_c)) / L
  // = q_lat - q_s / L, with q_a = q_b = 3, q_c = 5, q_s = 2, q_lat 0.01,
  // L 100: W (q_d - 5) = -1.
  sim::SFR_DEALLOCATE();
  sfr_state.routing_flow_tolerance = 1.0e-6f;
  for (const auto& [weight, expected] : {std::pair{1.0f, 4.0}, std::pair{0.5f, 3.0}}) {
    SCOPED_TRACE(weight);
    sfr_state.routing_weight = weight;
    double qd = -1.0, leakage = 2.0, width = 1.0, depth = 0.0;
    int iterations = 0;
    float residual = 0.0f;
    sim::ROUTE_CHAN(3.0, 3.0, 5.0, qd, 1.0f, 0.0, 0.0, 0.0, 0.0, 1.0, 0, 100.0f, 1.0e-3, 1, 1, iterations, 0.01f,
                    leakage, width, 1, residual, depth);
    EXPECT_NEAR(qd, expected, 1e-6);
    EXPECT_EQ(leakage, 2.0);
  }
  sim::SFR_DEALLOCATE();
}

struct tabular_case {
  const char* name;
  std::vector<float> times, values;
  float t0, t1;
  float expected;
};

TEST(SfrTabularInflow, TimeAverageOverTheStep) {
  const tabular_case cases[] = {
      {"inside the first row", {0, 10}, {1, 3}, 2, 8, 1.0f},
      {"across a row change", {0, 10}, {1, 3}, 5, 15, 2.0f},
      // The last row holds to the step's end: (2 x 1 + 2 x 3) / 4.
      {"past the last time", {0, 10}, {1, 3}, 8, 12, 2.0f},
      {"after the last time", {0, 10}, {1, 3}, 11, 12, 3.0f},
      {"before the first time", {5, 10}, {4, 3}, 1, 3, 4.0f},
      {"one row, at its time", {5}, {7}, 5, 6, 7.0f},
      {"one row, after its time", {5}, {7}, 6, 7, 7.0f},
  };
  for (const tabular_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(sim::sfr_tabular_average(c.times, c.values, c.t0, c.t1, c.t1 - c.t0), c.expected, 1e-6);
  }
}

// One ICALC 0 reach (top 10, bottom 9, K 10, length 100, width 1, depth 1:
// stage 11, C = 1000) in cell 1 of a one-layer grid; inflow `inflow`.
std::string icalc0_reach(double inflow) {
  return "REACHINPUT\n1 1 0 0 1.0 0.0001 0 0 1\n1 1 1 1 1 100.0 10.0 0.001 1.0 10.0\n1 0 0\n1 0 0 0 " +
         std::to_string(inflow) + " 0.0 0.0 0.0\n1.0 1.0\n1.0 1.0\n";
}

sfr_fixture::grid one_layer() {
  sfr_fixture::grid g;
  g.layers = 1;
  g.rows = 1;
  g.columns = 2;
  g.periods = {"1.0 1 1.0 SS"};
  return g;
}

struct exchange_case {
  double head, leakage, outflow, rhs, diagonal;
};

TEST(SfrFormulate, GivenStageReachTermsAgainstTheHead) {
  // Head 10.5 above the bottom: leakage C (11 - 10.5) = 500, the terms
  // -C on the diagonal and -C x stage on the right-hand side. Head 8 below
  // the bottom: C (11 - 9) = 2000 is more than the 1000 the reach carries,
  // so all of it leaks as a fixed recharge and nothing goes on the diagonal.
  for (const exchange_case& c : {exchange_case{10.5, 500.0, 500.0, -11000.0, -1000.0},
                                 exchange_case{8.0, 1000.0, 0.0, -1000.0, 0.0}}) {
    SCOPED_TRACE(c.head);
    sfr_fixture::options o;
    o.inspect = [&c] {
      auto& cells = sim::global_cell_arrays;
      const int n = sim::global_dimensions.NEQS;
      cells.RIGHT_HAND_SIDE.allocate(static_cast<std::size_t>(n), 0.0);
      cells.MATRIX_COEFFICIENTS.allocate(static_cast<std::size_t>(sim::global_dimensions.NJA), 0.0);
      cells.HNEW(1) = c.head;
      sim::time_discretization.DELT = 1.0;
      sim::time_discretization.TOTIM = 1.0;
      sim::sms_controls.NONLINMETH = 0;
      sim::SFR_FORMULATE(1, 1, 1, 0);
      EXPECT_NEAR(sfr_state.reach_data(11, 1), c.leakage, 1e-3);
      EXPECT_NEAR(sfr_state.reach_data(9, 1), c.outflow, 1e-3);
      EXPECT_NEAR(cells.RIGHT_HAND_SIDE(1), c.rhs, 1e-3);
      EXPECT_NEAR(cells.MATRIX_COEFFICIENTS(sim::global_connectivity.IA(1)), c.diagonal, 1e-6);
      EXPECT_EQ(cells.RIGHT_HAND_SIDE(2), 0.0);
    };
    const auto r = sfr_fixture::read(one_layer(), icalc0_reach(1000.0), o);
    EXPECT_FALSE(r.stopped) << r.stop_text;
  }
}

// Cleared matrix and right-hand side, cell 1's head, a one-day step that is
// the run's first, and the linearisation of the next formulate call.
void ready_to_formulate(double head, int newton) {
  auto& cells = sim::global_cell_arrays;
  cells.RIGHT_HAND_SIDE.allocate(static_cast<std::size_t>(sim::global_dimensions.NEQS), 0.0);
  cells.MATRIX_COEFFICIENTS.allocate(static_cast<std::size_t>(sim::global_dimensions.NJA), 0.0);
  cells.HNEW(1) = head;
  sim::time_discretization.DELT = 1.0;
  sim::time_discretization.TOTIM = 1.0;
  sim::sms_controls.NONLINMETH = newton;
}

struct newton_term_case {
  double head;
  double derivative;  // what the Newton terms add to the diagonal
};

TEST(SfrFormulate, NewtonTermsKeepTheExchangeAtTheCurrentHead) {
  // The reach of above carrying 5000, so that its leakage is never cut to
  // its flow. Newton runs evaluate the reach again a head step of 1e-7
  // higher and add the difference quotient of its terms to the diagonal;
  // the right-hand side takes the same quotient times the head, so that
  // at the current head the exchange the equation holds, diagonal x head
  // - right-hand side, is the Picard one and the solution keeps its place.
  // Just below the bed bottom 9 the raised head crosses it: the fixed
  // 1000 x (11 - 9) becomes 1000 x (11 - h), and the quotient is
  // 1000 (9 - h) / 1e-7 = 400 at h = 9 - 4e-8.
  const double step = static_cast<double>(1.0e-7f);
  for (const newton_term_case& c : {newton_term_case{8.0, 0.0}, newton_term_case{9.0 - 4.0e-8, 1000.0 * 4.0e-8 / step},
                                    newton_term_case{10.5, 0.0}}) {
    SCOPED_TRACE(c.head);
    double exchange[2] = {0.0, 0.0}, diagonal[2] = {0.0, 0.0};
    for (int newton = 0; newton < 2; ++newton) {
      sfr_fixture::options o;
      o.inspect = [&] {
        auto& cells = sim::global_cell_arrays;
        ready_to_formulate(c.head, newton);
        sim::SFR_FORMULATE(1, 1, 1, 0);
        diagonal[newton] = cells.MATRIX_COEFFICIENTS(sim::global_connectivity.IA(1));
        exchange[newton] = diagonal[newton] * c.head - cells.RIGHT_HAND_SIDE(1);
        sim::sms_controls.NONLINMETH = 0;
      };
      const auto r = sfr_fixture::read(one_layer(), icalc0_reach(5000.0), o);
      ASSERT_FALSE(r.stopped) << r.stop_text;
    }
    EXPECT_NEAR(diagonal[1] - diagonal[0], c.derivative, 1e-3 * std::max(1.0, c.derivative));
    EXPECT_NEAR(exchange[1], exchange[0], 1e-6 * std::fabs(exchange[0]));
  }
}

TEST(SfrFormulate, SecondNewtonPassLeavesTheStageOfItsRaisedHead) {
  // A wide channel (ICALC 1) losing to its cell: its stage comes from the
  // depth iteration against the head, so it moves with the head. The
  // second pass of a Newton evaluation, a head step of 1e-7 higher, leaves
  // in the routing table the stage that a Picard evaluation at that raised
  // head gives from the same start (the first pass's depth), not the first
  // pass's stage; its exchange terms are formed from it.
  const std::string reach =
      "REACHINPUT\n1 1 0 0 1.0 1.0E-9 0 0 1\n1 1 1 1 1 100.0 10.0 0.001 1.0 10.0\n1 0 0\n"
      "1 1 0 0 50.0 0.0 0.0 0.0 0.03\n2.0\n2.0\n";
  const double head = 10.2, step = static_cast<double>(1.0e-7f);
  double stage_at_head = 0.0, newton_stage = 0.0, raised_stage = 0.0;
  for (int newton = 0; newton < 2; ++newton) {
    sfr_fixture::options o;
    o.inspect = [&] {
      ready_to_formulate(head, newton);
      sim::SFR_FORMULATE(1, 1, 1, 0);
      if (newton == 1) {
        newton_stage = sfr_state.routing_stage(1, 1);
      } else {
        stage_at_head = sfr_state.routing_stage(1, 1);
        sim::global_cell_arrays.HNEW(1) = head + step;
        sim::SFR_FORMULATE(2, 1, 1, 0);
        raised_stage = sfr_state.routing_stage(1, 1);
      }
      sim::sms_controls.NONLINMETH = 0;
    };
    const auto r = sfr_fixture::read(one_layer(), reach, o);
    ASSERT_FALSE(r.stopped) << r.stop_text;
  }
  ASSERT_GT(stage_at_head, 10.0);  // the reach carries water over its bed
  EXPECT_NE(raised_stage, stage_at_head);
  EXPECT_EQ(newton_stage, raised_stage);
}

TEST(SfrLakeOutflow, SpecifiedInflowsOfLakeFedSegments) {
  sfr_fixture::options o;
  o.inspect = [] {
    sim::SFR_DEALLOCATE();
    sim::sfr_state_record& s = sfr_state;
    s.NSS = 3;
    s.segment_data.allocate(26, 3);
    s.segment_divert.allocate(2, 3);
    s.segment_lake_outflow_given.allocate(3, 1, 9.0f);
    for (int i = 1; i <= 3; ++i) s.segment_divert(1, i) = -1;
    s.segment_data(2, 1) = 2.5f;     // taken as the lake's given outflow
    s.segment_data(2, 2) = 5.0e-7f;  // at or below the lake's 1e-6: unchanged
    s.segment_data(2, 3) = -1.0f;    // refused
    sim::SFR_LAKE_OUTFLOW(1);
    EXPECT_EQ(s.segment_lake_outflow_given(1), 2.5f);
    EXPECT_EQ(s.segment_lake_outflow_given(2), 9.0f);
    EXPECT_EQ(s.segment_lake_outflow_given(3), 0.0f);
    EXPECT_EQ(s.segment_data(2, 3), 0.0f);
    EXPECT_EQ(s.segment_data(2, 2), 5.0e-7f);
  };
  const auto r = sfr_fixture::read(one_layer(), icalc0_reach(1.0), o);
  ASSERT_FALSE(r.stopped) << r.stop_text;
  EXPECT_NE(r.list_file.find("\n     *** WARNING *** NEGATIVE LAKE OUTFLOW NOT ALLOWED; SEG =      3\n"
                             "          CODE WILL ASSUME FLOW = 0.0\n"),
            std::string::npos)
      << r.list_file;
  sim::SFR_DEALLOCATE();
}

TEST(SfrPrintUnsatBudget, TotalsAndDiscrepancies) {
  sfr_fixture::options o;
  o.inspect = [] {
    sfr_state.unsat_budget_terms.allocate(10);
    // Cumulative: loss 10, storage 2, recharge 8 (IN 10, OUT 10);
    // rates: loss 10, storage -2, recharge 8 (IN 12, OUT 8).
    const float terms[6] = {10.0f, 2.0f, 8.0f, 10.0f, -2.0f, 8.0f};
    for (int i = 0; i < 6; ++i) sfr_state.unsat_budget_terms(i + 1) = terms[i];
    sim::SFR_PRINT_UNSAT_BUDGET(3, 2);
    sfr_state.unsat_budget_terms(1) = 0.05f;
    sim::SFR_PRINT_UNSAT_BUDGET(3, 2);
  };
  const auto r = sfr_fixture::read(one_layer(), icalc0_reach(1.0), o);
  ASSERT_FALSE(r.stopped) << r.stop_text;
  const std::string& list = r.list_file;
  EXPECT_NE(list.find("  VOLUMETRIC BUDGET FOR UNSATURATED ZONE BENEATH STREAMS AT END OF TIME STEP   3 STRESS PERIOD   2"),
            std::string::npos)
      << list;
  EXPECT_NE(list.find("\n             TOTAL IN =           10.0000               TOTAL IN =           12.0000\n"),
            std::string::npos)
      << list;
  EXPECT_NE(list.find("\n            TOTAL OUT =           10.0000              TOTAL OUT =            8.0000\n"),
            std::string::npos)
      << list;
  EXPECT_NE(list.find("\n  PERCENT DISCREPANCY =            0.00      PERCENT DISCREPANCY =            40.00\n"),
            std::string::npos)
      << list;
  EXPECT_NE(list.find("\n          STREAM LOSS =        5.0000E-02            STREAM LOSS =           10.0000\n"), std::string::npos) << list;
}

}  // namespace

namespace {

// The unsaturated seepage's previous value moves on with the time steps of
// transient periods only: the budget of a steady period, which books the
// whole loss as recharge with no zone to route it through, leaves it as the
// last transient step left it, for the seepage's hold test of the next.
TEST(SfrBudget, SteadyPeriodLeavesThePreviousSeepage) {
  // ISFROPT 3: one ICALC 1 reach (top 10, thickness 1, K 0.05, width 1,
  // length 10) over a zone (theta_s 0.4, theta_i 0.2, epsilon 3.5, Ks 1);
  // the head of 8 is below the bed bottom of 9, 10.5 enters.
  const std::string sfr = "REACHINPUT\n1 1 0 0 1.0 1.0E-6 0 0 3 10 1 30\n"
                          "1 1 1 1 1 10.0 10.0 0.09 1.0 0.05 0.4 0.2 3.5 1.0\n"
                          "1 0 0\n1 1 0 0 10.5 0.0 0.0 0.0 0.03\n1.0\n1.0\n";
  sfr_fixture::grid g = one_layer();
  g.head = 8.0;
  sfr_fixture::options o;
  o.inspect = [] {
    auto& cells = sim::global_cell_arrays;
    const int n = sim::global_dimensions.NEQS;
    cells.RIGHT_HAND_SIDE.allocate(static_cast<std::size_t>(n), 0.0);
    cells.MATRIX_COEFFICIENTS.allocate(static_cast<std::size_t>(sim::global_dimensions.NJA), 0.0);
    cells.NODE_FLOW_BALANCE.allocate(static_cast<std::size_t>(n), 0.0);
    sim::time_discretization.DELT = 1.0;
    sim::time_discretization.TOTIM = 1.0;
    sim::sms_controls.NONLINMETH = 0;
    sim::budget_accumulators.BUDGET_TERM_COUNT = 1;
    cells.HNEW(1) = 8.0;
    sfr_state.unsat_leakage_previous(1) = 0.25;  // as an earlier transient step left it
    sim::SFR_FORMULATE(1, 1, 1, 0);
    sim::SFR_BUDGET(1, 1, 0, 0, 0, 0);
    // The reach loses water through its bed (K (d / b + 1) W L with d of
    // about 1: about 1.0), and the value stays.
    EXPECT_GT(sfr_state.reach_data(11, 1), 0.5f);
    EXPECT_EQ(sfr_state.unsat_leakage_previous(1), 0.25);
  };
  const auto r = sfr_fixture::read(g, sfr, o);
  EXPECT_FALSE(r.stopped) << r.stop_text;
}

struct shallow_reach_case {
  const char* depth_coefficient;
  bool dry_in_the_equation;  // the depth iteration closes on a dry bed
};

// A power-law channel (ICALC 3: depth CDPTH Q^0.4, width 3 Q^0.2) whose
// depth iteration ends at or below its closure width of 1e-6 x DLEAK takes
// its bed as dry: no leakage in the cell's equation, the whole flow passes
// on. The budget then forms the leakage again from the stage and the
// conductance the iteration left, as it does for every reach, and books
// C (stage - bottom); the two disagree by that much. A depth above the
// closure width leaks the same in both.
TEST(SfrBudget, PowerLawDepthWithinTheDepthClosureLeaksInTheBudgetAlone) {
  // One reach: length 50, top 11, bed thickness 1 (bottom 10), K 0.2,
  // DLEAK 1e-4; 300 enters, the head of 8 is below the bed. With CDPTH
  // 1e-20 the first bisected depth is CDPTH 300^0.4 / 2, about 5e-20, at
  // once within the closure width 1e-10: the rating there carries
  // Q = 300 / 2^2.5, width 3 Q^0.2, and C = 0.2 x 50 x width / 1 = 66.38.
  const double width = 3.0 * std::pow(300.0 / std::pow(2.0, 2.5), 0.2);
  const double conductance = 0.2 * 50.0 * width / 1.0;
  for (const shallow_reach_case& c : {shallow_reach_case{"1e-20", true}, shallow_reach_case{"1e-10", false}}) {
    SCOPED_TRACE(c.depth_coefficient);
    const std::string sfr = std::string("REACHINPUT\n1 1 0 0 1.0 1.0E-4 0 0 1\n1 1 1 1 1 50.0 11.0 0.005 1.0 0.2\n") +
                            "1 0 0\n1 3 0 0 300.0 0.0 0.0 0.0 " + c.depth_coefficient + " 0.4 3.0 0.2\n";
    sfr_fixture::grid g = one_layer();
    g.top = 12.0;
    g.thickness = 10.0;
    g.head = 8.0;
    sfr_fixture::options o;
    o.inspect = [&] {
      auto& cells = sim::global_cell_arrays;
      ready_to_formulate(8.0, 0);
      cells.NODE_FLOW_BALANCE.allocate(static_cast<std::size_t>(sim::global_dimensions.NEQS), 0.0);
      sim::budget_accumulators.BUDGET_TERM_COUNT = 1;
      sim::SFR_FORMULATE(1, 1, 1, 0);
      // The head is below the bed: the exchange is a fixed recharge, the
      // leakage the iteration found.
      const double equation = -cells.RIGHT_HAND_SIDE(1);
      const double formulated = sfr_state.reach_data(11, 1);
      EXPECT_EQ(cells.MATRIX_COEFFICIENTS(sim::global_connectivity.IA(1)), 0.0);
      EXPECT_NEAR(equation, formulated, 1e-4);
      sim::SFR_BUDGET(1, 1, 0, 0, 0, 0);
      const double booked = sfr_state.reach_data(11, 1);
      EXPECT_NEAR(sfr_state.reach_data(9, 1), 300.0 - booked, 1e-3);
      if (c.dry_in_the_equation) {
        EXPECT_EQ(equation, 0.0);
        EXPECT_EQ(formulated, 0.0f);
        EXPECT_NEAR(sfr_state.reach_data(16, 1), conductance, 1e-4);
        EXPECT_NEAR(booked, conductance * (11.0 - 10.0), 1e-4);
      } else {
        EXPECT_GT(equation, 1.0);
        EXPECT_NEAR(booked, equation, 1e-4 * equation);
      }
    };
    const auto r = sfr_fixture::read(g, sfr, o);
    EXPECT_FALSE(r.stopped) << r.stop_text;
  }
}

// A given depth's stage is kept for the budget in single precision while the
// exchange's equation holds it in double: a reach whose bed passes what the
// stage drives adds the conductance times the rounding of that stage to the
// flow's round-off; a reach that loses all it carries (its leakage cut to
// the flow it has) adds nothing.
TEST(SfrBudget, AGivenDepthsSingleStageAddsItsRoundingWhereTheStageDrivesTheLeakage) {
  // One reach: top 10, depth 0.3 (held as 10066330 x 2^-25), bed bottom 9,
  // C = 10 x 1 x 100 / 1 = 1000; 1000 enters. The stage 10 + 0.3 is
  // 345610650 x 2^-25 in double and 345610656 x 2^-25 (10.3f) in single,
  // where the step is 32 x 2^-25: a rounding of 6 x 2^-25 = 3 x 2^-24. Head
  // 10.5: the reach gains C (10.3 - 10.5) = -200. Head 8: C (10.3 - 9) =
  // 1300 is more than the 1000 it carries.
  const std::string sfr = "REACHINPUT\n1 1 0 0 1.0 0.0001 0 0 1\n1 1 1 1 1 100.0 10.0 0.001 1.0 10.0\n1 0 0\n"
                          "1 0 0 0 1000.0 0.0 0.0 0.0\n1.0 0.3\n1.0 0.3\n";
  struct stage_case {
    double head, rounding;
  };
  for (const stage_case& c : {stage_case{10.5, 1000.0 * 3.0 * std::ldexp(1.0, -24)}, stage_case{8.0, 0.0}}) {
    SCOPED_TRACE(c.head);
    sfr_fixture::options o;
    o.inspect = [&] {
      ready_to_formulate(c.head, 0);
      sim::global_cell_arrays.NODE_FLOW_BALANCE.allocate(static_cast<std::size_t>(sim::global_dimensions.NEQS), 0.0);
      sim::budget_accumulators.BUDGET_TERM_COUNT = 1;
      sim::SFR_FORMULATE(1, 1, 1, 0);
      sim::start_budget_round_off(0, 0);
      sim::SFR_BUDGET(1, 1, 0, 0, 0, 0);
      EXPECT_EQ(sfr_state.reach_data(15, 1), 10.3f);
      EXPECT_DOUBLE_EQ(sim::model_flow_resolution().rate, c.rounding);
    };
    const auto r = sfr_fixture::read(one_layer(), sfr, o);
    EXPECT_FALSE(r.stopped) << r.stop_text;
  }
}

}  // namespace
