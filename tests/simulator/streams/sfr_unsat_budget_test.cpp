// The unsaturated-zone budget of one reach against hand calculations: the
// five cases of the water table (no zone now or before, a zone that vanished
// this step, a steady zone, a zone now and before, a zone formed this step)
// with every budget term, the rate accumulators, the rate the aquifer
// receives and the reach columns each case fills.
//
// Every case uses theta_r 0.1, theta_s 0.4, epsilon 3.5, Ks 1, a streambed
// bottom at 10 and a reach 10 long over columns 1 wide. Brooks-Corey gives
// theta(q = 0.1) = 0.1 + 0.3 x 0.1^(1/3.5) = 0.2553842 and a front into dry
// soil moving at 0.1 / (0.2553842 - 0.1) = 0.6435659.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "simulator/streams/sfr_input.h"
#include "simulator/streams/sfr_solution.h"
#include "simulator/streams/sfr_unsat.h"

namespace {

using sim::sfr_state;

constexpr double theta_r = 0.1, theta_s = 0.4, eps = 3.5;
const double theta_q01 = 0.1 + 0.3 * std::pow(0.1, 1.0 / 3.5);  // 0.2553842

double flux_of(double theta) { return std::pow((theta - theta_r) / (theta_s - theta_r), eps); }

// One reach (bed bottom 10, length 10) with `columns` columns of `trailing`
// x `sets` slots each, every column one dry wave at theta_r.
void one_reach(int columns, int trailing = 3, int sets = 4) {
  sim::SFR_DEALLOCATE();
  sim::sfr_state_record& s = sfr_state;
  s.trailing_wave_count = trailing;
  s.NSFRSETS = sets;
  s.unsat_column_count = columns;
  s.wave_capacity = columns * trailing * sets;
  s.reach_data.allocate(30, 1);
  s.reach_data(1, 1) = 10.0f;
  s.reach_data(4, 1) = 10.0f;
  s.unsat_saturated_content.allocate(1, 1, theta_s);
  s.unsat_residual_content.allocate(1, 1, theta_r);
  s.unsat_initial_content.allocate(1, 1, theta_r);
  s.unsat_brooks_corey_epsilon.allocate(1, 1, eps);
  s.unsat_vertical_conductivity.allocate(1, 1, 1.0f);
  s.unsat_budget_terms.allocate(10);
  s.unsat_leakage_previous.allocate(1);
  for (auto* t : {&s.unsat_column_perimeter, &s.unsat_column_width, &s.unsat_column_infiltration,
                  &s.unsat_column_recharge, &s.unsat_column_storage, &s.unsat_column_top_flux,
                  &s.unsat_column_storage_change})
    t->allocate(columns, 1);
  s.unsat_column_width.fill(1.0);
  s.unsat_column_perimeter.fill(1.0);
  s.wave_count_old.allocate(columns, 1, 1);
  for (auto* t : {&s.wave_depth, &s.wave_theta, &s.wave_flux, &s.wave_speed, &s.wave_depth_old, &s.wave_theta_old,
                  &s.wave_flux_old, &s.wave_speed_old})
    t->allocate(s.wave_capacity, 1);
  s.wave_theta_old.fill(theta_r);
  for (auto* t : {&s.wave_fan_count, &s.wave_trailing, &s.wave_fan_count_old, &s.wave_trailing_old})
    t->allocate(s.wave_capacity, 1);
  s.wave_budget_work.allocate(s.wave_capacity);
  s.reach_leakage_average.allocate(1);
  s.reach_unsat_recharge.allocate(1);
  s.reach_head_old.allocate(1);
}

// Wave k of column c (committed state).
void set_wave(int c, int k, double depth, double theta) {
  const int slot = (c - 1) * (sfr_state.wave_capacity / sfr_state.unsat_column_count) + k;
  sfr_state.wave_depth_old(slot, 1) = depth;
  sfr_state.wave_theta_old(slot, 1) = theta;
  sfr_state.wave_flux_old(slot, 1) = theta > theta_r ? flux_of(theta) : 0.0;
}

// Column 1 of three waves 2 below the bed: 0.15 at the bottom, fronts at
// 1.5 (0.2) and 0.5 (0.3), moving at the chord speeds between them.
void three_waves() {
  sfr_state.wave_count_old(1, 1) = 3;
  set_wave(1, 1, 2.0, 0.15);
  set_wave(1, 2, 1.5, 0.2);
  set_wave(1, 3, 0.5, 0.3);
  for (int k = 2; k <= 3; ++k)
    sfr_state.wave_speed_old(k, 1) = (sfr_state.wave_flux_old(k, 1) - sfr_state.wave_flux_old(k - 1, 1)) /
                                     (sfr_state.wave_theta_old(k, 1) - sfr_state.wave_theta_old(k - 1, 1));
}

struct budget_case {
  const char* name;
  double h, h_old, leakage, dt;
  int icalc = 1;
  void (*prepare)() = nullptr;
  // Expected: the ten terms, rate in, rate out, the aquifer's rate, the
  // volumes booked (recharge, storage change) and reach columns 22, 23, 29.
  std::array<double, 10> terms{};
  double rate_in = 0.0, rate_out = 0.0, rate = 0.0, recharge = 0.0, storage_change = 0.0;
  double col22 = 0.0, col23 = 0.0, col29 = 0.0;
  double tolerance = 1e-5;
};

TEST(SfrUnsatBudget, EachWaterTableCaseBooksItsTerms) {
  const double v1 = 0.1553842;  // water held by a column 1 deep at theta(0.1) per unit area
  // Water table falls from 1 to 1.5 below the bed under a column at
  // theta(0.1): the old front (now 0.5 above the table) arrives after
  // 0.5 / 0.6435659 = 0.7769210; the rest of the step of 4 recharges 0.1.
  const double arrive = 0.5 / (0.1 / (theta_q01 - theta_r));
  const double fall_recharge = 10.0 * 0.1 * (4.0 - arrive);
  const double fall_storage = 10.0 * 1.5 * (theta_q01 - theta_r);
  const double fall_change = fall_storage - 10.0 * v1;
  // A rise from 2 to 0.8 below the bed over waves (bottom 2 at 0.15, 1.5 at
  // 0.2, 0.5 at 0.3) overtakes the front at 1.5: the water between 2 and 0.8
  // is released, 0.5 x 0.05 + 0.7 x 0.1 = 0.095 per unit area; what is left
  // is 0.3 x 0.1 + 0.5 x 0.2 = 0.13.
  const double rise_old = 10.0 * (0.5 * 0.05 + 1.0 * 0.1 + 0.5 * 0.2);
  std::vector<budget_case> cases = {
      // 1. Head above the bed now and before: the averaged leakage goes
      // straight to the aquifer, in or out by the sign of the leakage.
      {.name = "no zone, losing", .h = 11.0, .h_old = 10.5, .leakage = 5.0, .dt = 4.0,
       .terms = {0, 0, 0, 0, 0, 0, 0, 5.0, 0, 0}, .rate_in = 5.0, .rate = 5.0},
      {.name = "no zone, gaining", .h = 11.0, .h_old = 11.0, .leakage = -2.0, .dt = 4.0,
       .terms = {0, 0, 0, 0, 0, 0, 0, 0, 2.0, 0}, .rate_out = 2.0, .rate = -2.0},
      // 2. The table rose above the bed: a dry column releases nothing, the
      // storage recorded at the last step (3) leaves the zone; V is the
      // reach's recharge booked so far (2).
      {.name = "vanished, losing", .h = 11.0, .h_old = 9.0, .leakage = 5.0, .dt = 4.0,
       .prepare = [] {
         sfr_state.unsat_column_storage(1, 1) = 3.0;
         sfr_state.reach_unsat_recharge(1) = 2.0;
       },
       .terms = {0, -2.0, 2.0, 0, -0.5, 0.5, 0, 5.0, 0, 0}, .rate_in = 5.5, .rate = 5.5, .storage_change = 3.0,
       .col22 = 0.75, .col29 = 3.0},
      {.name = "vanished, gaining", .h = 11.0, .h_old = 9.0, .leakage = -1.0, .dt = 4.0,
       .prepare = [] {
         sfr_state.unsat_column_storage(1, 1) = 3.0;
         sfr_state.reach_unsat_recharge(1) = 2.0;
       },
       .terms = {0, -2.0, 2.0, 0, -0.5, 0.5, 0, 0, 1.0, 0}, .rate_in = 0.5, .rate_out = 1.0, .rate = -0.5,
       .storage_change = 3.0, .col22 = 0.75, .col29 = 3.0},
      // 3. Steady: one wave at theta(0.1) 1 deep, infiltration unchanged:
      // recharge 10 x 1 x 0.1 x 4 = 4, storage 10 x 0.1553842, both the
      // reach's (columns 21 and 23) as in the branch of a zone present now
      // and before.
      {.name = "steady", .h = 9.0, .h_old = 9.0, .leakage = 0.7, .dt = 4.0,
       .prepare = [] {
         set_wave(1, 1, 1.0, theta_q01);
         sfr_state.unsat_column_infiltration(1, 1) = sfr_state.unsat_column_top_flux(1, 1) = 0.1;
       },
       .terms = {2.8, 0, 4.0, 0.7, 0, 1.0, 0.7, 0.7, 0, 10.0 * v1}, .rate_in = 1.0, .rate = 1.0,
       .recharge = 4.0, .col23 = 10.0 * v1},
      // 3. Steady also when the zone formed this step, 1e-4 below the bed
      // (the steady test asks nothing of the old head): the dry single wave
      // deepens by 1e-4 and holds nothing above theta_r, the infiltration
      // passes straight through, 10 x 1 x 0.1 x 4 = 4. A zone-formed
      // booking would recharge nothing in this step.
      {.name = "steady, formed at the bed", .h = 9.9999, .h_old = 10.0, .leakage = 0.4, .dt = 4.0,
       .prepare = [] { sfr_state.unsat_column_infiltration(1, 1) = sfr_state.unsat_column_top_flux(1, 1) = 0.1; },
       .terms = {1.6, 0, 4.0, 0.4, 0, 1.0, 0.4, 0.4, 0, 0}, .rate_in = 1.0, .rate = 1.0, .recharge = 4.0},
      // 4. Present now and before, the table falls 0.5.
      {.name = "present, table falls", .h = 8.5, .h_old = 9.0, .leakage = 1.0, .dt = 4.0,
       .prepare = [] {
         set_wave(1, 1, 1.0, theta_q01);
         sfr_state.unsat_column_infiltration(1, 1) = sfr_state.unsat_column_top_flux(1, 1) = 0.1;
         sfr_state.unsat_column_storage(1, 1) = 10.0 * 0.1553842;
       },
       .terms = {4.0, fall_change, fall_recharge, 1.0, fall_change / 4.0, fall_recharge / 4.0, 1.0, 1.0, 0,
                 fall_storage},
       .rate_in = fall_recharge / 4.0, .rate = fall_recharge / 4.0, .recharge = fall_recharge,
       .storage_change = fall_change, .col22 = fall_change / 4.0, .col23 = fall_storage, .col29 = fall_change},
      // 4. Present now and before, the table rises 1.2 past one front in a
      // step short enough (1e-6) that the fronts stand still.
      {.name = "present, table overtakes a front", .h = 9.2, .h_old = 8.0, .leakage = 0.0, .dt = 1.0e-6,
       .prepare = [] {
         three_waves();
         sfr_state.unsat_column_infiltration(1, 1) = sfr_state.unsat_column_top_flux(1, 1) = flux_of(0.3);
         sfr_state.unsat_column_storage(1, 1) = 10.0 * (0.5 * 0.05 + 1.0 * 0.1 + 0.5 * 0.2);
       },
       .terms = {0, 1.3 - rise_old, 0.95, 0, (1.3 - rise_old) / 1e-6, 0.95 / 1e-6, 0, 0, 0, 1.3},
       .rate_in = 0.95 / 1e-6, .rate = 0.95 / 1e-6, .recharge = 0.95, .storage_change = 1.3 - rise_old,
       .col22 = (1.3 - rise_old) / 1e-6, .col23 = 1.3, .col29 = 1.3 - rise_old, .tolerance = 2e-5},
      // 5. Formed: the table drops from above the bed to 1 below it and a
      // front of q 0.1 crosses it in the step of 5 (arrival 1.553842); what
      // the column holds is booked as storage change, nothing as recharge.
      {.name = "formed", .h = 9.0, .h_old = 11.0, .leakage = 0.5, .dt = 5.0,
       .prepare = [] { sfr_state.unsat_column_infiltration(1, 1) = 0.1; },
       .terms = {2.5, 10.0 * v1, 0, 0.5, 2.0 * v1, 0, 0.5, 0.5, 0, 0}, .storage_change = 10.0 * v1,
       .col22 = 2.0 * v1, .col29 = 10.0 * v1},
  };
  for (const budget_case& c : cases) {
    SCOPED_TRACE(c.name);
    one_reach(1);
    sfr_state.reach_leakage_average(1) = c.leakage;
    if (c.prepare) c.prepare();
    double rate_in = 0.0, rate_out = 0.0;
    const sim::unsat_booking b =
        sim::SFR_UNSAT_BUDGET(1, c.h, c.h_old, c.icalc, c.leakage, c.dt, true, rate_in, rate_out);
    for (int t = 1; t <= 10; ++t) {
      const double want = c.terms[static_cast<std::size_t>(t - 1)];
      EXPECT_NEAR(sfr_state.unsat_budget_terms(t), want, c.tolerance * std::max(1.0, std::fabs(want)))
          << "term " << t;
    }
    const auto near = [&](double got, double want, const char* what) {
      EXPECT_NEAR(got, want, c.tolerance * std::max(1.0, std::fabs(want))) << what;
    };
    near(rate_in, c.rate_in, "rate in");
    near(rate_out, c.rate_out, "rate out");
    near(b.rate, c.rate, "rate to the aquifer");
    near(b.storage_change, c.storage_change, "storage change");
    near(b.recharge, c.recharge, "recharge");
    // The reach's recharge rate: what the branch's columns pass over the step.
    near(sfr_state.reach_data(21, 1), c.recharge / c.dt, "column 21");
    near(sfr_state.reach_data(22, 1), c.col22, "column 22");
    near(sfr_state.reach_data(23, 1), c.col23, "column 23");
    near(sfr_state.reach_data(29, 1), c.col29, "column 29");
  }
  sim::SFR_DEALLOCATE();
}

// Only the last sub-step books: an earlier one moves the waves but adds no
// term, no accumulator and no rate.
TEST(SfrUnsatBudget, EarlierSubStepsBookNothing) {
  for (const auto& [h, h_old] : std::vector<std::pair<double, double>>{{11, 11}, {11, 9}, {9, 9}, {8.5, 9}, {9, 11}}) {
    SCOPED_TRACE(std::to_string(h) + " " + std::to_string(h_old));
    one_reach(1);
    set_wave(1, 1, 1.0, theta_q01);
    sfr_state.unsat_column_infiltration(1, 1) = sfr_state.unsat_column_top_flux(1, 1) = 0.1;
    sfr_state.reach_leakage_average(1) = 1.0;
    double rate_in = 0.0, rate_out = 0.0;
    const sim::unsat_booking b = sim::SFR_UNSAT_BUDGET(1, h, h_old, 1, 1.0, 4.0, false, rate_in, rate_out);
    for (int t = 1; t <= 10; ++t)
      if (t != 10) {
        EXPECT_EQ(sfr_state.unsat_budget_terms(t), 0.0f) << "term " << t;
      }
    EXPECT_EQ(rate_in, 0.0);
    EXPECT_EQ(rate_out, 0.0);
    EXPECT_EQ(b.rate, 0.0);
  }
  sim::SFR_DEALLOCATE();
}

TEST(SfrUnsatBudget, HeadAboveTheBedKeepsOneDryWaveAtTheBed) {
  one_reach(2);
  set_wave(1, 1, 1.0, theta_q01);
  set_wave(2, 1, 0.7, theta_q01);
  sfr_state.reach_leakage_average(1) = 3.0;  // the sub-steps' average, not the last rate
  double rate_in = 0.0, rate_out = 0.0;
  sim::SFR_UNSAT_BUDGET(1, 10.5, 10.2, 2, 2.5, 1.0, true, rate_in, rate_out);
  const int P = sfr_state.wave_capacity / 2;
  for (int c = 1; c <= 2; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(sfr_state.wave_depth_old(1 + (c - 1) * P, 1), 0.0);
    EXPECT_EQ(sfr_state.wave_theta_old(1 + (c - 1) * P, 1), theta_r);
    EXPECT_EQ(sfr_state.unsat_column_storage(c, 1), 0.0);
  }
  EXPECT_DOUBLE_EQ(rate_in, 3.0);
  sim::SFR_DEALLOCATE();
}

// Several columns (ICALC 2) in a steady zone: each recharges exactly
// length x width x infiltration x dt.
TEST(SfrUnsatBudget, SteadyColumnsRechargeTheirInfiltration) {
  one_reach(3);
  const std::array<double, 3> width = {2.0, 0.5, 1.25}, q = {0.1, 0.02, 0.05};
  const int P = sfr_state.wave_capacity / 3;
  for (int c = 1; c <= 3; ++c) {
    const double theta = theta_r + (theta_s - theta_r) * std::pow(q[c - 1], 1.0 / eps);
    sfr_state.wave_depth_old(1 + (c - 1) * P, 1) = 1.0;
    sfr_state.wave_theta_old(1 + (c - 1) * P, 1) = theta;
    sfr_state.wave_flux_old(1 + (c - 1) * P, 1) = q[c - 1];
    sfr_state.unsat_column_width(c, 1) = width[c - 1];
    sfr_state.unsat_column_infiltration(c, 1) = sfr_state.unsat_column_top_flux(c, 1) = q[c - 1];
  }
  double rate_in = 0.0, rate_out = 0.0;
  const sim::unsat_booking b = sim::SFR_UNSAT_BUDGET(1, 9.0, 9.0, 2, 0.0, 3.0, true, rate_in, rate_out);
  double total = 0.0;
  for (int c = 1; c <= 3; ++c) {
    const double want = 10.0 * width[c - 1] * q[c - 1] * 3.0;
    EXPECT_DOUBLE_EQ(sfr_state.unsat_column_recharge(c, 1), want) << c;
    EXPECT_EQ(sfr_state.unsat_column_storage_change(c, 1), 0.0);
    total += want;
  }
  EXPECT_DOUBLE_EQ(sfr_state.reach_unsat_recharge(1), total);
  EXPECT_DOUBLE_EQ(b.rate, total / 3.0);
  EXPECT_DOUBLE_EQ(rate_in, total / 3.0);
  // The reach's recharge rate (column 21, listed and gaged) is what the
  // steady zone recharges, not the branch's own sum, which stays 0.
  EXPECT_EQ(sfr_state.reach_data(21, 1), static_cast<float>(total / 3.0));
  EXPECT_GT(sfr_state.reach_data(21, 1), 0.0f);
  EXPECT_DOUBLE_EQ(b.recharge, total);
  sim::SFR_DEALLOCATE();
}

// A rise past the lead of a fan: the lead's content becomes the bottom's,
// its followers above the table move on as independent trailing waves at
// the chord speed between neighbours, (q[w-1] - q[w]) / (theta[w-1] -
// theta[w]) with q = Ks x ((theta - theta_r) / (theta_s - theta_r))^eps.
TEST(SfrUnsatBudget, RisePastAFanLeadFreesItsFollowers) {
  one_reach(1);
  sim::sfr_state_record& s = sfr_state;
  s.wave_count_old(1, 1) = 4;
  set_wave(1, 1, 2.0, 0.12);
  set_wave(1, 2, 1.4, 0.3);  // the fan's lead
  set_wave(1, 3, 1.0, 0.25);
  set_wave(1, 4, 0.6, 0.2);
  s.wave_trailing_old(2, 1) = 1;
  s.wave_fan_count_old(3, 1) = 2;
  s.wave_speed_old(2, 1) = (flux_of(0.3) - flux_of(0.12)) / (0.3 - 0.12);
  s.wave_speed_old(3, 1) = (flux_of(0.3) - flux_of(0.25)) / 0.05;
  s.wave_speed_old(4, 1) = (flux_of(0.25) - flux_of(0.2)) / 0.05;
  s.unsat_column_infiltration(1, 1) = s.unsat_column_top_flux(1, 1) = flux_of(0.2);
  double rate_in = 0.0, rate_out = 0.0;
  // Table from 2 to 1.2 below the bed in a step of 1e-6 (the waves stand).
  sim::SFR_UNSAT_BUDGET(1, 8.8, 8.0, 1, 0.0, 1.0e-6, true, rate_in, rate_out);
  ASSERT_EQ(s.wave_count_old(1, 1), 3);
  EXPECT_DOUBLE_EQ(s.wave_theta_old(1, 1), 0.3);
  EXPECT_NEAR(s.wave_depth_old(1, 1), 1.2, 1e-6);
  EXPECT_EQ(s.wave_trailing_old(1, 1), 0);
  const double theta[] = {0.3, 0.25, 0.2};
  for (int k = 2; k <= 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_DOUBLE_EQ(s.wave_theta_old(k, 1), theta[k - 1]);
    EXPECT_EQ(s.wave_trailing_old(k, 1), 1);
    EXPECT_EQ(s.wave_fan_count_old(k, 1), 0);
    const double chord = (flux_of(theta[k - 2]) - flux_of(theta[k - 1])) / (theta[k - 2] - theta[k - 1]);
    EXPECT_NEAR(s.wave_speed_old(k, 1), chord, 1e-5 * chord);
  }
  // What is left is stored from the new profile: (d1 - d2) x 0.2 + (d2 - d3)
  // x 0.15 + d3 x 0.1 per unit area (the followers' depths are the
  // kernel's: a fan keeps its followers where its geometry puts them).
  const double d2 = s.wave_depth_old(2, 1), d3 = s.wave_depth_old(3, 1);
  EXPECT_NEAR(s.unsat_column_storage(1, 1), 10.0 * ((1.2 - d2) * 0.2 + (d2 - d3) * 0.15 + d3 * 0.1), 1e-4);
  sim::SFR_DEALLOCATE();
}

// Column 1 counts even when it holds nothing above theta_r; a dry second
// column with one wave does not. A zone formed under two columns of which
// only the second receives water books the second's storage only, yet
// column 1 is reset and accounted (storage 0).
TEST(SfrUnsatBudget, ColumnOneIsAlwaysAccounted) {
  one_reach(2);
  sfr_state.unsat_column_storage(1, 1) = 7.0;  // left from an earlier step
  sfr_state.unsat_column_storage(2, 1) = 9.0;
  double rate_in = 0.0, rate_out = 0.0;
  // Zone present now and before, both columns dry with one wave, the table
  // falls 0.5: column 1 is marked and gets storage 0, change -7; column 2 is
  // not marked and keeps its figures.
  sim::SFR_UNSAT_BUDGET(1, 8.5, 9.0, 2, 0.0, 1.0, true, rate_in, rate_out);
  EXPECT_EQ(sfr_state.unsat_column_storage(1, 1), 0.0);
  EXPECT_NEAR(sfr_state.unsat_column_storage_change(1, 1), -7.0, 1e-6);
  EXPECT_EQ(sfr_state.unsat_column_storage(2, 1), 9.0);
  EXPECT_NEAR(sfr_state.unsat_budget_terms(2), -7.0f, 1e-6);
  sim::SFR_DEALLOCATE();
}

// Water content averaged over (a, b) of a column holding `upper` from the
// bed down to `front` and `lower` below it.
double layer_content(double a, double b, double front, double upper, double lower) {
  const double top_part = std::clamp(front, a, b) - a;
  return (top_part * upper + (b - a - top_part) * lower) / (b - a);
}

struct profile_case {
  const char* name;
  int leakage_mode, gage_unit;
  bool filled;
};

// The gage profile of a reach: the table rises from 2 to 0.8 below the bed
// (the step of 1e-6 leaves the fronts where they are) under two columns.
// Column 1 keeps 0.3 down to its front at 0.5 and, the overtaken front's
// content, 0.2 below it; column 2 holds 0.25 throughout. With perimeters 1
// and 3 the averaged profile weighs column 2 three times. Twenty points
// D / 20.001 apart; the 21st is left alone.
TEST(SfrUnsatBudget, GageProfileFollowsTheCommittedWaves) {
  const profile_case cases[] = {
      {"saved step, gages active", 1, 90, true},
      {"listed step (mode -1)", -1, 90, true},
      {"leakage neither listed nor saved", 0, 90, false},
      {"no gages", 2, 0, false},
  };
  for (const profile_case& c : cases) {
    SCOPED_TRACE(c.name);
    one_reach(2);
    sim::sfr_state_record& s = sfr_state;
    s.unsat_profile_points = 21;
    for (auto* t : {&s.unsat_profile_a, &s.unsat_profile_b, &s.unsat_profile_c}) t->allocate(21, 1, -1.0f);
    const int P = s.wave_capacity / 2;
    three_waves();
    s.wave_depth_old(1 + P, 1) = 2.0;
    s.wave_theta_old(1 + P, 1) = 0.25;
    s.wave_flux_old(1 + P, 1) = flux_of(0.25);
    s.unsat_column_infiltration(1, 1) = s.unsat_column_top_flux(1, 1) = flux_of(0.3);
    s.unsat_column_infiltration(2, 1) = s.unsat_column_top_flux(2, 1) = flux_of(0.25);
    s.unsat_column_perimeter(2, 1) = 3.0;
    double rate_in = 0.0, rate_out = 0.0;
    sim::SFR_UNSAT_BUDGET(1, 9.2, 8.0, 2, 0.0, 1.0e-6, true, rate_in, rate_out, c.leakage_mode, c.gage_unit);
    if (!c.filled) {
      for (int k = 1; k <= 21; ++k) EXPECT_EQ(s.unsat_profile_a(k, 1), -1.0f) << k;
      continue;
    }
    const double D = 0.8;
    ASSERT_NEAR(s.wave_depth_old(1, 1), D, 1e-9);
    const float dz = static_cast<float>(D / 20.001);
    float z = 0.0f;
    for (int k = 1; k <= 20; ++k) {
      SCOPED_TRACE(k);
      const float above = z;
      z += dz;
      EXPECT_FLOAT_EQ(s.unsat_profile_a(k, 1), z);
      const double first = layer_content(above, z, 0.5, 0.3, 0.2);
      EXPECT_NEAR(s.unsat_profile_c(k, 1), first, 1e-5);
      EXPECT_NEAR(s.unsat_profile_b(k, 1), (first + 3.0 * 0.25) / 4.0, 1e-5);
    }
    EXPECT_LT(s.unsat_profile_a(20, 1), D);
    EXPECT_EQ(s.unsat_profile_a(21, 1), -1.0f);
    EXPECT_EQ(s.unsat_profile_b(21, 1), -1.0f);
  }
  // A table above the bed leaves the profile as it was.
  one_reach(1);
  for (auto* t : {&sfr_state.unsat_profile_a, &sfr_state.unsat_profile_b, &sfr_state.unsat_profile_c})
    t->allocate(21, 1, -1.0f);
  sfr_state.unsat_profile_points = 21;
  double rate_in = 0.0, rate_out = 0.0;
  sim::SFR_UNSAT_BUDGET(1, 10.5, 9.0, 1, 0.0, 1.0, true, rate_in, rate_out, 1, 90);
  EXPECT_EQ(sfr_state.unsat_profile_a(1, 1), -1.0f);
  sim::SFR_DEALLOCATE();
}

}  // namespace

namespace {

// The table of the unsaturated zone's budget checks every figure it shows,
// the totals it forms among them, before it writes any line.
TEST(SfrUnsatBudget, TableFigureThatIsNotFiniteStops) {
  one_reach(1);
  sfr_state.unsat_budget_terms(3) = 3.0e38f;  // cumulative recharge
  sfr_state.unsat_budget_terms(2) = 3.0e38f;  // and storage: their sum overflows
  std::string text = "no stop";
  try {
    sim::SFR_PRINT_UNSAT_BUDGET(2, 1);
  } catch (const sim::simulator_stop& stop) {
    text = stop.what();
  }
  EXPECT_EQ(text, "NON-FINITE RESULT: SFR CUMULATIVE TOTAL OUT OF THE UNSATURATED-ZONE BUDGET IS Infinity IN STRESS "
                  "PERIOD 1, TIME STEP 2; NOTHING THAT IS NOT A FINITE NUMBER IS WRITTEN AS A RESULT");
  sim::SFR_DEALLOCATE();
}

}  // namespace
