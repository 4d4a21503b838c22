/*
 * Books single rows of the transport mass budget straight into the shared transport record and
 * reads the stored numbers back, with no grid, input file or solve. Each booking takes its row
 * from the shared term counter and its step length from the time record, so a test sets the
 * counter before it books a given row again. Setup rebuilds that state from defaults, and teardown
 * clears it for the tests that follow.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "simulator/core/model_state.h"
#include "simulator/transport/bct_state.h"
#include "simulator/transport/transport_budget_row.h"
#include "simulator/utilities/stop.h"

namespace {

class transport_budget_row_test : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& t = sim::bct_transport;
    t = sim::bct_transport_record{};
    t.MCOMP = 2;
    // Four columns by 100 rows by MCOMP species, with 100 labels a species below; the row tests
    // index by these sizes.
    t.TRANSPORT_BUDGET_TERMS.allocate(4 * 100 * 2, 0.0);
    t.TRANSPORT_BUDGET_LABELS.assign(200, std::string(16, ' '));
    t.TRANSPORT_BUDGET_TERM_COUNT = 1;
    sim::time_discretization.DELT = 0.5;
  }
  void TearDown() override {
    sim::bct_transport = sim::bct_transport_record{};
    sim::time_discretization = sim::time_discretization_record{};
  }
  static double value(int species, int row, int column) {
    // Columns 1 and 2 are the cumulative masses in and out, 3 and 4 the rates. Species 2, row 1,
    // column 3 is element 4 * 100 + 2 = 402.
    return sim::bct_transport.TRANSPORT_BUDGET_TERMS.data()[4 * ((species - 1) * 100 + row - 1) + column - 1];
  }
};

TEST_F(transport_budget_row_test, rates_are_rounded_cumulative_masses_are_not) {
  const double in = 0.1, out = 1.0 / 3.0;
  sim::book_transport_budget_row(2, "    MASS STORAGE", in, out);
  EXPECT_EQ(sim::bct_transport.TRANSPORT_BUDGET_TERM_COUNT, 2);
  // 0.1 has no exact binary form, so its widened single differs from the double and an exact
  // comparison shows the rounding.
  EXPECT_EQ(value(2, 1, 3), static_cast<double>(0.1f));
  EXPECT_EQ(value(2, 1, 4), static_cast<double>(static_cast<float>(1.0 / 3.0)));
  EXPECT_EQ(value(2, 1, 1), 0.1 * 0.5);
  EXPECT_EQ(value(2, 1, 2), (1.0 / 3.0) * 0.5);
  EXPECT_EQ(value(1, 1, 1), 0.0);  // species 1 untouched
  EXPECT_EQ(sim::bct_transport.TRANSPORT_BUDGET_LABELS[100], "    MASS STORAGE");

  // The next step of the same row: the rates are replaced, the masses grow.
  sim::bct_transport.TRANSPORT_BUDGET_TERM_COUNT = 1;
  // With the counter back at 1 this lands on row 1 again; mass in becomes 0.05 + 2.0 * 0.5 = 1.05.
  sim::book_transport_budget_row(2, "    MASS STORAGE", 2.0, 0.0);
  EXPECT_EQ(value(2, 1, 3), 2.0);
  EXPECT_EQ(value(2, 1, 4), 0.0);
  EXPECT_EQ(value(2, 1, 1), 0.1 * 0.5 + 1.0);
  EXPECT_EQ(value(2, 1, 2), (1.0 / 3.0) * 0.5);
}

TEST_F(transport_budget_row_test, a_short_label_is_padded_and_a_full_table_stops) {
  sim::book_transport_budget_row(1, "PCB", 0.0, 0.0);
  EXPECT_EQ(sim::bct_transport.TRANSPORT_BUDGET_LABELS[0], "PCB             ");
  // Row 101 of species 1 would start at element 400, which is row 1 of species 2.
  sim::bct_transport.TRANSPORT_BUDGET_TERM_COUNT = 101;
  EXPECT_THROW(sim::book_transport_budget_row(1, "X", 0.0, 0.0), sim::simulator_stop);
  EXPECT_EQ(value(2, 1, 1), 0.0);  // nothing written into the next species
}

// A rate that is not finite, or that single precision cannot hold, never
// reaches the table: the stop names the species, the term, the column, the
// period and the step.
TEST_F(transport_budget_row_test, a_figure_that_is_not_finite_stops) {
  struct row {
    const char* title;
    double in, out;
    std::string stop;
  };
  const std::string tail = " IN STRESS PERIOD 2, TIME STEP 3; NOTHING THAT IS NOT A FINITE NUMBER IS WRITTEN AS A RESULT";
  // An infinite or NaN rate already spoils rate times DELT, so the mass is named first. 1.0e39
  // gives a finite mass of 5.0e38 in double and fails only as a single-precision rate.
  const row rows[] = {
      {"a rate of infinity", std::numeric_limits<double>::infinity(), 0.0,
       "NON-FINITE RESULT: TRANSPORT MASS BUDGET OF SPECIES 2, PRESCRIBED CONCS CUMULATIVE MASS IN IS Infinity" +
           tail},
      {"a rate beyond single precision", 0.0, 1.0e39,
       "NON-FINITE RESULT: TRANSPORT MASS BUDGET OF SPECIES 2, PRESCRIBED CONCS RATE OUT IS Infinity" + tail},
      {"a rate that is no number", std::numeric_limits<double>::quiet_NaN(), 0.0,
       "NON-FINITE RESULT: TRANSPORT MASS BUDGET OF SPECIES 2, PRESCRIBED CONCS CUMULATIVE MASS IN IS NaN" + tail},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.title);
    // Puts the counter back to 1 and empties the table, whatever the previous stop left.
    SetUp();
    sim::bct_transport.CURRENT_PERIOD = 2;
    sim::bct_transport.CURRENT_TIME_STEP = 3;
    std::string stop;
    try {
      sim::book_transport_budget_row(2, "PRESCRIBED CONCS", r.in, r.out);
    } catch (const sim::simulator_stop& s) {
      stop = s.what();
    }
    EXPECT_EQ(stop, r.stop);
  }
  SetUp();
  sim::book_transport_budget_row(2, "PRESCRIBED CONCS", 3.0e38, 0.0);  // the largest single is finite
  EXPECT_EQ(value(2, 1, 3), static_cast<double>(3.0e38f));
}

}  // namespace
