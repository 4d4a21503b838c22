// General heads, drains and rivers on a 1 x 3 x 3 grid: the terms each adds
// to the equations and the rates of its budget, worked out by hand; the
// print listing; the budget rows of two steps of different lengths.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boundary_fixture.h"
#include "simulator/boundaries/boundary_common.h"
#include "simulator/boundaries/head_dependent.h"
#include "simulator/boundaries/list_package.h"

namespace {

struct hand_case {
  std::string what;
  std::string package;  // "GHB", "DRN", "RIV"
  std::string row;      // the list row on the centre cell (node 5)
  double head;
  double diagonal;
  double rhs;
  double rate;
};

}  // namespace

class head_dependent_test : public boundary_test {
 protected:
  void SetUp() override {
    boundary_test::SetUp();
    grid(1, 3, 3);
  }
  // Reads one period of one row with the package's frame.
  void read(const std::string& package_name, const std::string& row, int budget_unit = 0) {
    int unit = open_package("3 " + std::to_string(budget_unit) + "\n1\n" + row + "\n");
    if (package_name == "GHB") {
      sim::GHB_ALLOCATE_READ(unit);
      sim::GHB_READ_PERIOD(unit);
    } else if (package_name == "DRN") {
      sim::DRN_ALLOCATE_READ(unit);
      sim::DRN_READ_PERIOD(unit);
    } else {
      sim::RIV_ALLOCATE_READ(unit);
      sim::RIV_READ_PERIOD(unit);
    }
  }
  static void formulate(const std::string& p) {
    if (p == "GHB") sim::GHB_FORMULATE();
    if (p == "DRN") sim::DRN_FORMULATE();
    if (p == "RIV") sim::RIV_FORMULATE();
  }
  static void budget(const std::string& p, int kstp = 1, int kper = 1) {
    if (p == "GHB") sim::GHB_BUDGET(kstp, kper);
    if (p == "DRN") sim::DRN_BUDGET(kstp, kper);
    if (p == "RIV") sim::RIV_BUDGET(kstp, kper);
  }
  static const sim::list_package_state& state(const std::string& p) {
    return p == "GHB" ? sim::ghb_state : p == "DRN" ? sim::drn_state : sim::riv_state;
  }
};

// Each case: one row on the centre cell (node 5) at one head.
TEST_F(head_dependent_test, terms_and_rates_by_hand) {
  const std::vector<hand_case> cases = {
      {"general head C 2, head 5, h 3", "GHB", "1 2 2 5.0 2.0", 3.0, -2.0, -10.0, 4.0},
      {"general head above the boundary", "GHB", "1 2 2 5.0 2.0", 6.5, -2.0, -10.0, -3.0},
      {"drain at its elevation is off", "DRN", "1 2 2 5.0 2.0", 5.0, 0.0, 0.0, 0.0},
      {"drain below its elevation is off", "DRN", "1 2 2 5.0 2.0", 4.0, 0.0, 0.0, 0.0},
      {"running drain", "DRN", "1 2 2 5.0 2.0", 6.0, -2.0, -10.0, -2.0},
      {"river above its bottom", "RIV", "1 2 2 5.0 2.0 1.0", 3.0, -2.0, -10.0, 4.0},
      {"river with the head at the bottom", "RIV", "1 2 2 5.0 2.0 1.0", 1.0, 0.0, -8.0, 8.0},
      {"river with the head below the bottom", "RIV", "1 2 2 5.0 2.0 1.0", -4.0, 0.0, -8.0, 8.0},
      {"stage below the bottom, head below both", "RIV", "1 2 2 0.5 2.0 1.0", -4.0, 0.0, 1.0, -1.0},
  };
  for (const hand_case& c : cases) {
    SCOPED_TRACE(c.what);
    release_packages();
    sim::close_unit(in);
    clear_equations();
    sim::budget_accumulators.BUDGET_TERM_COUNT = 1;
    sim::budget_accumulators.zero_rows();
    read(c.package, c.row);
    heads(c.head);
    formulate(c.package);
    EXPECT_EQ(diagonal(5), c.diagonal);
    EXPECT_EQ(rhs(5), c.rhs);
    for (int n = 1; n <= 9; ++n) {
      if (n != 5) {
        EXPECT_EQ(rhs(n), 0.0) << n;
      }
    }
    // The rate is the flow into the cell at this head: what the equations
    // give as diagonal x h - right-hand side.
    EXPECT_EQ(c.diagonal * c.head - c.rhs, c.rate);
    sim::global_cell_arrays.NODE_FLOW_BALANCE.fill(0.0);
    budget(c.package);
    const auto& s = state(c.package);
    EXPECT_EQ(s.list(1, s.row_width), static_cast<float>(c.rate)) << "flow column";
    EXPECT_EQ(sim::global_cell_arrays.WORK_BUFFER(5), static_cast<float>(c.rate));
    const double* row = sim::budget_accumulators.BUDGET_TERMS[0];
    const bool drain = c.package == "DRN";
    EXPECT_EQ(row[2], c.rate > 0 && !drain ? c.rate : 0.0) << "rate in";
    EXPECT_EQ(row[3], c.rate < 0 ? -c.rate : 0.0) << "rate out";
    // Every term's flow enters the node balance (the flow imbalance that
    // the transport's flow correction subtracts).
    EXPECT_EQ(sim::global_cell_arrays.NODE_FLOW_BALANCE(5), c.rate) << "node balance";
    EXPECT_EQ(sim::budget_accumulators.BUDGET_TERM_COUNT, 2);
  }
}

// A row on an inactive or fixed-head cell adds nothing and books 0.
TEST_F(head_dependent_test, rows_on_inactive_and_fixed_head_cells_do_nothing) {
  for (int code : {0, -1}) {
    SCOPED_TRACE(code);
    release_packages();
    sim::close_unit(in);
    clear_equations();
    sim::budget_accumulators.BUDGET_TERM_COUNT = 1;
    read("GHB", "1 2 2 5.0 2.0");
    sim::global_cell_arrays.IBOUND(5) = code;
    heads(3.0);
    sim::GHB_FORMULATE();
    EXPECT_EQ(diagonal(5), 0.0);
    EXPECT_EQ(rhs(5), 0.0);
    sim::ghb_state.list(1, 6) = 99.0f;
    sim::GHB_BUDGET(1, 1);
    EXPECT_EQ(sim::ghb_state.list(1, 6), 0.0f);
    EXPECT_EQ(sim::budget_accumulators.BUDGET_TERMS[0][2], 0.0);
  }
}

// Two steps of lengths 1 and 2.5: the rates of each step, the cumulative
// volumes grown by rate x DELT; the labels of the three packages.
TEST_F(head_dependent_test, budget_rows_after_two_steps_of_different_length) {
  read("GHB", "1 2 2 5.0 2.0");
  sim::close_unit(in);
  read("DRN", "1 2 1 5.0 2.0");
  sim::close_unit(in);
  read("RIV", "1 2 3 5.0 2.0 1.0");
  auto& b = sim::budget_accumulators;
  auto step = [&](double delt, double h) {
    sim::time_discretization.DELT = delt;
    heads(h);
    b.BUDGET_TERM_COUNT = 1;
    sim::GHB_BUDGET(1, 1);
    sim::DRN_BUDGET(1, 1);
    sim::RIV_BUDGET(1, 1);
  };
  step(1.0, 3.0);  // GHB +4, DRN off, RIV +4
  step(2.5, 6.0);  // GHB -2, DRN -2, RIV -2
  EXPECT_EQ(b.BUDGET_LABELS[0], " HEAD DEP BOUNDS");
  EXPECT_EQ(b.BUDGET_LABELS[1], "          DRAINS");
  EXPECT_EQ(b.BUDGET_LABELS[2], "   RIVER LEAKAGE");
  const double ghb[4] = {4.0, 5.0, 0.0, 2.0};
  const double drn[4] = {0.0, 5.0, 0.0, 2.0};
  const double riv[4] = {4.0, 5.0, 0.0, 2.0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(b.BUDGET_TERMS[0][i], ghb[i]) << i;
    EXPECT_EQ(b.BUDGET_TERMS[1][i], drn[i]) << i;
    EXPECT_EQ(b.BUDGET_TERMS[2][i], riv[i]) << i;
  }
}

// GHB and RIV round their totals to single precision, DRN does not.
TEST_F(head_dependent_test, general_heads_round_their_totals_drains_do_not) {
  read("GHB", "1 2 2 0.0 1.0");
  sim::close_unit(in);
  read("DRN", "1 2 2 0.0 1.0");
  const double h = -0.1;  // rate of the boundary 0.1 in, of the drain nothing
  heads(h);
  sim::GHB_BUDGET(1, 1);
  EXPECT_EQ(sim::budget_accumulators.BUDGET_TERMS[0][2], sim::widen(0.1f));
  heads(0.1);
  sim::DRN_BUDGET(1, 1);
  EXPECT_EQ(sim::budget_accumulators.BUDGET_TERMS[1][3], 0.1);
}

// Print mode: a negative budget unit lists the rows of active cells when
// ICBCFL is not 0, nothing when it is 0.
TEST_F(head_dependent_test, negative_budget_unit_prints_the_rows) {
  read("GHB", "1 2 2 5.0 2.0", -1);
  heads(3.0);
  sim::output_control.ICBCFL = 0;
  std::size_t mark = listing().size();
  sim::GHB_BUDGET(1, 1);
  EXPECT_TRUE(lines_from(mark).empty());
  sim::output_control.ICBCFL = 1;
  mark = listing().size();
  sim::GHB_BUDGET(3, 2);
  EXPECT_EQ(lines_from(mark), (std::vector<std::string>{
                                  "",
                                  "  HEAD DEP BOUNDS   PERIOD    2   STEP   3",
                                  " BOUNDARY      1   LAYER   1   ROW     2   COL     2   RATE    4.000000E+00"}));
  sim::close_unit(in);
  release_packages();
  read("RIV", "1 3 1 5.0 2.0 1.0", -1);
  mark = listing().size();
  sim::RIV_BUDGET(1, 1);
  EXPECT_EQ(lines_from(mark), (std::vector<std::string>{
                                  "",
                                  "    RIVER LEAKAGE   PERIOD    1   STEP   1",
                                  " REACH      1   LAYER   1   ROW     3   COL     1   RATE   4.000000E+00"}));
  sim::close_unit(in);
  release_packages();
  read("DRN", "1 1 3 5.0 2.0", -1);
  heads(6.0);
  mark = listing().size();
  sim::DRN_BUDGET(1, 1);
  EXPECT_EQ(lines_from(mark), (std::vector<std::string>{
                                  "",
                                  "           DRAINS   PERIOD        1   STEP        1",
                                  " DRAIN      1   LAYER   1   ROW     1   COL     3   RATE   -2.000000E+00"}));
}

TEST(budget_term_labels, every_label_has_sixteen_characters) {
  for (std::string_view label : sim::budget_term_labels::all) EXPECT_EQ(label.size(), 16u) << label;
}
