// Time-variant specified heads: marking of the cells, heads interpolated in
// the period, a cell listed twice, a period of zero length, the stop on a
// no-flow cell.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boundary_fixture.h"
#include "simulator/boundaries/list_package.h"
#include "simulator/boundaries/chd_package.h"
#include "simulator/utilities/stop.h"

class specified_heads_test : public boundary_test {
 protected:
  void SetUp() override {
    boundary_test::SetUp();
    grid(2, 2, 3);
  }
  void read(const std::string& periods) {
    int unit = open_package("4\n" + periods);
    sim::CHD_ALLOCATE_READ(unit);
    sim::CHD_READ_PERIOD(unit);
  }
};

TEST_F(specified_heads_test, head_moves_linearly_through_the_period) {
  read("1\n2 1 2 5.0 7.0\n");
  const int n = 8;
  EXPECT_EQ(sim::global_cell_arrays.IBOUND(n), -1);
  sim::time_discretization.PERLEN(1) = 10.0f;
  sim::time_discretization.PERTIM = 2.5;
  sim::GWF2CHD7AD(1);
  EXPECT_EQ(sim::global_cell_arrays.HNEW(n), 5.5);
  sim::time_discretization.PERTIM = 10.0;
  sim::GWF2CHD7AD(1);
  EXPECT_EQ(sim::global_cell_arrays.HNEW(n), 7.0);
  // FRAC in single precision: 1/3 of the period.
  sim::time_discretization.PERTIM = 10.0 / 3.0;
  sim::GWF2CHD7AD(1);
  const float frac = static_cast<float>(10.0 / 3.0 / 10.0);
  EXPECT_EQ(sim::global_cell_arrays.HNEW(n), static_cast<double>(5.0f + 2.0f * frac));
}

// Kept as specified: a cell listed twice gets the sum of its rows' heads.
TEST_F(specified_heads_test, cell_listed_twice_gets_the_sum) {
  read("2\n1 1 1 5.0 5.0\n1 1 1 3.0 3.0\n");
  sim::GWF2CHD7AD(1);
  EXPECT_EQ(sim::global_cell_arrays.HNEW(1), 8.0);
}

TEST_F(specified_heads_test, zero_length_period_uses_the_end_head_and_warns) {
  sim::time_discretization.PERLEN(1) = 0.0f;
  read("1\n2 2 3 4.0 6.0\n");
  const std::size_t mark = listing().size();
  sim::GWF2CHD7AD(1);
  EXPECT_EQ(sim::global_cell_arrays.HNEW(12), 6.0);
  EXPECT_EQ(lines_from(mark), (std::vector<std::string>{
                                  "",
                                  " ***WARNING***  FOR CHD CELL (  2,    2,    3), START HEAD AND END HEAD DIFFER",
                                  " FOR A STRESS PERIOD OF ZERO LENGTH --",
                                  " USING ENDING HEAD AS CONSTANT HEAD (GWF2CHD7AD)",
                                  ""}));
}

// IBOUND 2 becomes -2, a negative one stays, marks outlive the list, and
// an empty list leaves heads alone.
TEST_F(specified_heads_test, marking_keeps_fixed_cells_and_outlives_the_list) {
  auto& ibound = sim::global_cell_arrays.IBOUND;
  ibound(1) = 2;
  ibound(2) = -3;
  read("2\n1 1 1 1.0 1.0\n1 1 2 1.0 1.0\n0\n");
  EXPECT_EQ(ibound(1), -2);
  EXPECT_EQ(ibound(2), -3);
  sim::GWF2CHD7AD(1);
  sim::CHD_READ_PERIOD(in);
  EXPECT_EQ(sim::CHD_COUNT(), 0);
  sim::global_cell_arrays.HNEW(1) = 1.0;
  sim::GWF2CHD7AD(2);
  EXPECT_EQ(ibound(1), -2);
  EXPECT_EQ(sim::global_cell_arrays.HNEW(1), 1.0);
}

TEST_F(specified_heads_test, no_flow_cell_stops) {
  sim::global_cell_arrays.IBOUND(9) = 0;
  const std::size_t mark = listing().size();
  EXPECT_THROW(read("1\n2 1 3 1.0 1.0\n"), sim::simulator_stop);
  const std::vector<std::string> tail = lines_from(mark);
  ASSERT_GE(tail.size(), 2u);
  EXPECT_EQ(tail[tail.size() - 2], " CELL (  2,    1,    3) IS NO FLOW (IBOUND=0)");
  EXPECT_EQ(tail.back(), " NO-FLOW CELLS CANNOT BE CONVERTED TO SPECIFIED HEAD");
}
