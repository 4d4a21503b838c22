// The network's budget steps on a chain of three network nodes between two
// grid cells (grid 1 - net 1 - net 2 - net 3 - grid 2), with flows worked
// out by hand from the heads and the coefficients:
//
//   heads      grid 1: 10, grid 2: 0, net 1: 8, net 2: 5, net 3: 1
//   C          grid 1-net 1: 2, net 1-net 2: 3, net 2-net 3: 4, net 3-grid 2: 5
//   flows      net 1 -> net 2: 9, net 2 -> net 3: 16, net 1 -> grid 1: -4,
//              net 3 -> grid 2: 5 (positive leaving the row's node)

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "simulator/cln/cln_budget.h"
#include "simulator/cln/cln_network.h"
#include "simulator/cln/network_state_fixture.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/flow/flow_budget.h"
#include "simulator/utilities/stop.h"
#include "support/instrumented_allocator_state.h"

namespace {

using namespace sim;
using cln_test::budget_record;

constexpr double UNTOUCHED = 99.0;

class ClnBudget : public cln_test::network_state_test {
 protected:
  void chain(bool steady = false) {
    build({.grid_nodes = 2,
           .grid_pairs = {{1, 2}},
           .network_nodes = 3,
           .network_pairs = {{1, 2}, {2, 3}},
           .exchanges = {{1, 1}, {3, 2}}},
          steady);
    auto& h = global_cell_arrays.HNEW;
    h(1) = 10;
    h(2) = 0;
    h(N(1)) = 8;
    h(N(2)) = 5;
    h(N(3)) = 1;
    conductance(1, 2, 1);
    conductance(1, N(1), 2);
    conductance(N(1), N(2), 3);
    conductance(N(2), N(3), 4);
    conductance(N(3), 2, 5);
    for (std::size_t i = 0; i < global_cell_arrays.CONNECTION_FLOW.size(); ++i)
      global_cell_arrays.CONNECTION_FLOW[i] = UNTOUCHED;
  }
  // The flows of the network rows as the budget steps leave them: grid rows
  // hold what the grid's budget would give them.
  void network_flows() {
    CLN_GWF_FLOWS();
    flow(1, 2) = 10;
    flow(2, 1) = -10;
    flow(1, N(1)) = 4;
    flow(2, N(3)) = -5;
  }
  int step = 1, period = 1;
};

TEST_F(ClnBudget, ConnectionFlowsOfTheNetworkRowsAreHeadDifferenceTimesCoefficient) {
  chain();
  CLN_GWF_FLOWS();
  EXPECT_EQ(flow(N(1), N(2)), 9.0);
  EXPECT_EQ(flow(N(1), 1), -4.0);
  EXPECT_EQ(flow(N(2), N(1)), -9.0);
  EXPECT_EQ(flow(N(2), N(3)), 16.0);
  EXPECT_EQ(flow(N(3), N(2)), -16.0);
  EXPECT_EQ(flow(N(3), 2), 5.0);
  // Grid rows and diagonals belong to other steps.
  EXPECT_EQ(flow(1, N(1)), UNTOUCHED);
  EXPECT_EQ(flow(1, 2), UNTOUCHED);
  EXPECT_EQ(flow(N(2), N(2)), UNTOUCHED);
}

TEST_F(ClnBudget, FlowsBetweenFixedHeadsAndToInactiveNodesAreLeftAlone) {
  struct row {
    int chtoch;
    bool computed;
  };
  for (const row r : {row{0, false}, row{1, true}}) {
    SCOPED_TRACE(r.chtoch);
    chain();
    global_options.CHTOCH_FLAG = r.chtoch;
    auto& ib = global_cell_arrays.IBOUND;
    ib(1) = -1;
    ib(N(1)) = -1;
    ib(N(3)) = 0;
    CLN_GWF_FLOWS();
    EXPECT_EQ(flow(N(1), 1), r.computed ? -4.0 : UNTOUCHED);
    // A fixed head next to an active node always flows.
    EXPECT_EQ(flow(N(1), N(2)), 9.0);
    EXPECT_EQ(flow(N(2), N(3)), UNTOUCHED);
    EXPECT_EQ(flow(N(3), 2), UNTOUCHED);
    TearDown();
    SetUp();
  }
}

TEST_F(ClnBudget, VerticalFlowCorrectionDrivesFlowTowardTheDownstreamEffectiveHead) {
  chain();
  CLN_WADI_FLAG = 1;
  auto& net = cln_network;
  // Net 2 (head 5) lies below the bottom 6 of its conduit: its effective head
  // is the bottom, so net 1 drives (8 - 6) x 3 = 6 into it, from both rows.
  net.node(2, 5) = 6;
  net.ICCWADI(2) = 1;
  // Net 3 (head 1) drains into grid 2 (head 0) whose bottom 0.5 lies above
  // the conduit's: (1 - 0.5) x 5 = 2.5.
  net.node(3, 5) = -5;
  global_cell_arrays.BOT(2) = 0.5;
  net.ICGWADI(2) = 1;
  CLN_GWF_FLOWS();
  EXPECT_EQ(flow(N(1), N(2)), 6.0);
  EXPECT_EQ(flow(N(2), N(1)), -6.0);
  EXPECT_EQ(flow(N(3), 2), 2.5);
  // Connections without the correction keep the plain difference.
  EXPECT_EQ(flow(N(2), N(3)), 16.0);
  EXPECT_EQ(flow(N(1), 1), -4.0);
}

TEST_F(ClnBudget, SteadyPeriodAddsAZeroStorageRowAndNoRecord) {
  chain(true);
  output_control.ICBCFL = 1;
  for (int n = 1; n <= 3; ++n) cln_network.IFLIN(n) = -1;
  CLN_BUDGET_STORAGE(step, period);
  EXPECT_EQ(budget_accumulators.BUDGET_TERM_COUNT, 2);
  EXPECT_EQ(row_label(1), "     CLN STORAGE");
  EXPECT_EQ(row_values(1), (std::vector<double>{0, 0, 0, 0}));
  EXPECT_TRUE(budget_file().empty());
}

TEST_F(ClnBudget, StorageOfPartlyFullNodesFromTheirSaturationChange) {
  // Vertical conduits of length 10 and bottom 0, area 0.5, DELT 2:
  // Q = 1/2 x 0.5 x 10 x (S_old - S). Net 1 drains from 1.0 to 0.4 (1.5 in),
  // net 3 fills from 0.5 to 0.9 (1.0 out); net 2 runs full (IFLIN 1).
  for (const int icbcfl : {1, 2}) {
    SCOPED_TRACE(icbcfl);
    chain();
    output_control.ICBCFL = icbcfl;
    time_discretization.DELT = 2.0;
    auto& net = cln_network;
    auto& cells = global_cell_arrays;
    net.IFLIN(1) = -1;
    net.IFLIN(3) = -3;
    for (int n = 1; n <= 3; ++n) cells.AREA(N(n)) = 0.5;
    cells.HNEW(N(1)) = 4;
    cells.HNEW(N(3)) = 9;
    cells.CELL_SATURATION_OLD(N(3)) = 0.5;
    CLN_BUDGET_STORAGE(step, period);
    const std::vector<double> row = row_values(1);
    EXPECT_NEAR(row[2], 1.5, 1e-5);
    EXPECT_NEAR(row[3], 1.0, 1e-5);
    EXPECT_NEAR(row[0], 3.0, 2e-5);  // volumes: rates x DELT
    EXPECT_NEAR(row[1], 2.0, 2e-5);
    EXPECT_NEAR(flow(N(1), N(1)), -1.5, 1e-5);
    EXPECT_NEAR(flow(N(3), N(3)), 1.0, 1e-5);
    EXPECT_EQ(flow(N(2), N(2)), UNTOUCHED);
    const std::vector<budget_record> records = budget_file();
    ASSERT_EQ(records.size(), 1u);
    const budget_record& r = records[0];
    EXPECT_EQ(r.text, "     CLN STORAGE");
    EXPECT_EQ(r.ncol, 3);
    EXPECT_EQ(r.nrow, 1);
    EXPECT_EQ(r.nlay, icbcfl == 1 ? 1 : -1);
    EXPECT_EQ(r.imeth, icbcfl == 1 ? 0 : 1);
    ASSERT_EQ(r.values.size(), 3u);
    EXPECT_NEAR(r.values[0], 1.5f, 1e-5);
    EXPECT_EQ(r.values[1], 0.0f);
    EXPECT_NEAR(r.values[2], -1.0f, 1e-5);
    TearDown();
    SetUp();
  }
}

TEST_F(ClnBudget, FixedHeadNodeAddsEachConnectionToItsOwnSide) {
  // Net 2 fixed: 16 leaves it toward net 3 (in), 9 reaches it from net 1
  // (out), its rate 7. Its diagonal (storage) is not part of the rate.
  for (const int icbcfl : {1, 2}) {
    SCOPED_TRACE(icbcfl);
    chain();
    output_control.ICBCFL = icbcfl;
    global_options.TRANSPORT_FLAG = 1;
    global_cell_arrays.IBOUND(N(2)) = -1;
    network_flows();
    flow(N(2), N(2)) = -5;
    global_cell_arrays.NODE_FLOW_BALANCE(N(2)) = -2;
    CLN_BUDGET_CONSTANT_HEAD(step, period);
    EXPECT_EQ(row_label(1), "  CLN CONST HEAD");
    EXPECT_EQ(row_values(1), (std::vector<double>{16, 9, 16, 9}));
    EXPECT_EQ(global_cell_arrays.NODE_FLOW_BALANCE(N(2)), 5.0);
    EXPECT_EQ(global_cell_arrays.WORK_BUFFER(N(2)), 7.0f);
    ASSERT_EQ(transport_flow_exchange.TRANSPORT_CONSTANT_HEAD_FLOWS.size(), 5u);
    EXPECT_EQ(transport_flow_exchange.TRANSPORT_CONSTANT_HEAD_FLOWS(N(2)), 7.0f);
    const std::vector<budget_record> records = budget_file();
    ASSERT_EQ(records.size(), 1u);
    const budget_record& r = records[0];
    EXPECT_EQ(r.text, "  CLN CONST HEAD");
    EXPECT_EQ(r.ncol, 3);
    if (icbcfl == 1) {
      EXPECT_EQ(r.values, (std::vector<float>{0, 7, 0}));
    } else {
      EXPECT_EQ(r.imeth, 2);
      EXPECT_EQ(r.entries, (std::vector<std::pair<int, float>>{{2, 7.0f}}));
    }
    TearDown();
    SetUp();
  }
}

TEST_F(ClnBudget, NoFixedHeadGivesAZeroRowAndAnEmptyList) {
  chain();
  output_control.ICBCFL = 2;
  network_flows();
  CLN_BUDGET_CONSTANT_HEAD(step, period);
  EXPECT_EQ(row_values(1), (std::vector<double>{0, 0, 0, 0}));
  const std::vector<budget_record> records = budget_file();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].imeth, 2);
  EXPECT_TRUE(records[0].entries.empty());
}

TEST_F(ClnBudget, NegativeUnitListsFaceFlowsEveryStepAndFixedHeadsOnlyWhenAsked) {
  for (const int icbcfl : {0, 1}) {
    SCOPED_TRACE(icbcfl);
    chain();
    cln_network.ICLNCB = -1;
    output_control.ICBCFL = icbcfl;
    cln_network.IFLIN(1) = -1;
    global_cell_arrays.IBOUND(N(3)) = -1;
    network_flows();
    step = 3;
    period = 2;
    time_discretization.STEADY_STATE_FLAGS.allocate(2, 0);
    CLN_BUDGET_STORAGE(step, period);
    CLN_BUDGET_CONSTANT_HEAD(step, period);
    CLN_BUDGET_FACE_FLOWS(step, period);
    CLN1BDGWFWR(step, period);
    std::vector<std::string> expected;
    if (icbcfl != 0) {
      expected = {" ", "   CLN CONST HEAD   PERIOD  2   STEP  3", " NODE       3   RATE   -11.0000    "};
    }
    const std::vector<std::string> faces = {
        " ",
        " WRITING \"   FLOW CLN FACE\" BELOW AT TIME STEP      3, STRESS PERIOD      2",
        " CLN CELL AND LIST OF CONNECTED CLN CELLS AND FLOWS",
        "         1         2   -9.00000    ",
        "         2         1    9.00000             3   -16.0000    ",
        "         3         2    16.0000    "};
    expected.insert(expected.end(), faces.begin(), faces.end());
    EXPECT_EQ(listing(), expected);
    EXPECT_TRUE(budget_file().empty());
    TearDown();
    SetUp();
  }
}

TEST_F(ClnBudget, FaceFlowsIntoEachNodeInNetworkOrder) {
  for (const int icbcfl : {1, 2}) {
    SCOPED_TRACE(icbcfl);
    chain();
    output_control.ICBCFL = icbcfl;
    network_flows();
    CLN_BUDGET_FACE_FLOWS(step, period);
    const std::vector<budget_record> records = budget_file();
    ASSERT_EQ(records.size(), 1u);
    const budget_record& r = records[0];
    EXPECT_EQ(r.text, "   FLOW CLN FACE");
    EXPECT_EQ(r.ncol, 7);
    EXPECT_EQ(r.imeth, icbcfl == 1 ? 0 : 1);
    // Rows 1: (1) 2; 2: (2) 1 3; 3: (3) 2 - diagonals 0.
    EXPECT_EQ(r.values, (std::vector<float>{0, -9, 0, 9, -16, 0, 16}));
    TearDown();
    SetUp();
  }
}

TEST_F(ClnBudget, FaceFlowsBetweenFixedHeadsOnlyWithChtoch) {
  for (const int chtoch : {0, 1}) {
    SCOPED_TRACE(chtoch);
    chain();
    output_control.ICBCFL = 1;
    global_options.CHTOCH_FLAG = chtoch;
    global_cell_arrays.IBOUND(N(1)) = -1;
    global_cell_arrays.IBOUND(N(2)) = -1;
    CLN_GWF_FLOWS();
    CLN_BUDGET_FACE_FLOWS(step, period);
    const std::vector<budget_record> records = budget_file();
    ASSERT_EQ(records.size(), 1u);
    const float f = chtoch != 0 ? 9.0f : 0.0f;
    EXPECT_EQ(records[0].values, (std::vector<float>{0, -f, 0, f, -16, 0, 16}));
    TearDown();
    SetUp();
  }
}

TEST_F(ClnBudget, TransportRunFillsConnectionFlowsWithoutARecord) {
  chain();
  cln_network.ICLNCB = 0;
  global_options.TRANSPORT_FLAG = 1;
  network_flows();
  CLN_BUDGET_FACE_FLOWS(step, period);
  CLN1BDGWFWR(step, period);
  const auto& c = global_connectivity;
  const auto& exchange = transport_flow_exchange.TRANSPORT_CONNECTION_FLOWS;
  ASSERT_EQ(exchange.size(), static_cast<std::size_t>(global_dimensions.NJAS));
  // Flow from the lower- into the higher-numbered node of each pair.
  EXPECT_EQ(exchange(c.SYMMETRIC_INDEX(position(N(1), N(2)))), 9.0);
  EXPECT_EQ(exchange(c.SYMMETRIC_INDEX(position(N(2), N(3)))), 16.0);
  EXPECT_TRUE(budget_file().empty());
  EXPECT_TRUE(listing().empty());
}

TEST_F(ClnBudget, AFaceListingOfMoreThan200PartnersGoesOnOnFurtherLines) {
  cln_test::network_layout star;
  star.grid_nodes = 1;
  star.network_nodes = 202;
  for (int m = 2; m <= 202; ++m) star.network_pairs.emplace_back(1, m);
  build(star);
  cln_network.ICLNCB = -1;
  // Node 1 one above its partners, every coefficient 1: 1 leaves it along
  // each connection.
  global_cell_arrays.HNEW(N(1)) = 1.0;
  for (int m = 2; m <= 202; ++m) conductance(N(1), N(m), 1.0);
  CLN_GWF_FLOWS();
  CLN_BUDGET_FACE_FLOWS(step, period);
  const std::vector<std::string> lines = listing();
  ASSERT_EQ(lines.size(), 3u + 2u + 201u);
  // Node 1: its number and 200 pairs, then the 201st pair alone.
  EXPECT_EQ(lines[3].size(), 10u + 200u * 25u);
  EXPECT_EQ(lines[3].substr(0, 60), "         1         2   -1.00000             3   -1.00000    ");
  EXPECT_EQ(lines[4], "       202   -1.00000    ");
  EXPECT_EQ(lines[5], "         2         1    1.00000    ");
  EXPECT_EQ(lines[205], "       202         1    1.00000    ");
}

TEST_F(ClnBudget, ExchangeWithTheGridFromTheNetworkSide) {
  for (const int icbcfl : {1, 2}) {
    SCOPED_TRACE(icbcfl);
    chain();
    output_control.ICBCFL = icbcfl;
    network_flows();
    CLN1BDGWFWR(step, period);
    const std::vector<budget_record> records = budget_file();
    ASSERT_EQ(records.size(), 1u);
    const budget_record& r = records[0];
    EXPECT_EQ(r.text, "             GWF");
    EXPECT_EQ(r.ncol, 3);
    // Into net 1 from grid 1: 4; into net 3 from grid 2: -5.
    if (icbcfl == 1)
      EXPECT_EQ(r.values, (std::vector<float>{4, 0, -5}));
    else
      EXPECT_EQ(r.entries, (std::vector<std::pair<int, float>>{{1, 4.0f}, {3, -5.0f}}));
    TearDown();
    SetUp();
  }
}

TEST_F(ClnBudget, ExchangeIsZeroForInactiveOrFixedHeadPairs) {
  chain();
  output_control.ICBCFL = 2;
  network_flows();
  global_cell_arrays.IBOUND(1) = -1;
  global_cell_arrays.IBOUND(N(1)) = -1;
  global_cell_arrays.IBOUND(2) = 0;
  CLN1BDGWFWR(step, period);
  const std::vector<budget_record> records = budget_file();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].entries, (std::vector<std::pair<int, float>>{{1, 0.0f}, {3, 0.0f}}));
}

TEST_F(ClnBudget, AnExchangeMissingFromTheConnectivityStops) {
  // Also when nothing is written: a transport run checks every connection.
  for (const int unit : {BUDGET, 0}) {
    SCOPED_TRACE(unit);
    chain();
    output_control.ICBCFL = 1;
    cln_network.ICLNCB = unit;
    global_options.TRANSPORT_FLAG = unit == 0 ? 1 : 0;
    cln_network.gwf(1, 2) = 2.0f;  // net 1 is not joined to grid 2
    try {
      CLN1BDGWFWR(step, period);
      ADD_FAILURE() << "no stop";
    } catch (const simulator_stop& stop) {
      EXPECT_NE(std::string(stop.what()).find("error in CLN1BDGWFWR"), std::string::npos);
    }
    TearDown();
    SetUp();
  }
}

TEST_F(ClnBudget, IdleStepsWithoutTransportWriteAndTouchNothing) {
  chain();
  output_control.ICBCFL = 0;
  network_flows();
  global_cell_arrays.WORK_BUFFER(N(1)) = 3.0f;
  CLN_BUDGET_FACE_FLOWS(step, period);
  CLN1BDGWFWR(step, period);
  EXPECT_EQ(global_cell_arrays.WORK_BUFFER(N(1)), 3.0f);
  EXPECT_TRUE(budget_file().empty());
  EXPECT_TRUE(listing().empty());
}

TEST_F(ClnBudget, SaturationFromHeadsOfActivePartlyFullNodes) {
  chain();
  auto& net = cln_network;
  auto& cells = global_cell_arrays;
  net.IFLIN(1) = -1;
  net.IFLIN(2) = -1;
  cells.IBOUND(N(2)) = 0;
  for (int n = 1; n <= 3; ++n) cells.CELL_SATURATION(N(n)) = 7.0;
  cells.HNEW(N(1)) = 2.5;  // a quarter of the conduit's length 10
  CLN_SATURATION_FROM_HEADS();
  EXPECT_NEAR(cells.CELL_SATURATION(N(1)), 0.25, 1e-6);
  EXPECT_EQ(cells.CELL_SATURATION(N(2)), 7.0);  // inactive
  EXPECT_EQ(cells.CELL_SATURATION(N(3)), 7.0);  // runs full
}

TEST_F(ClnBudget, StepsThatWriteNothingAllocateNothingAfterTheFirst) {
  // Every connection under the vertical flow correction, a fixed head, and a
  // transport run: the second step's budget reuses what the first made.
  chain();
  CLN_WADI_FLAG = 1;
  for (int n = 1; n <= 3; ++n) {
    cln_network.ICCWADI(n) = 1;
    cln_network.IFLIN(n) = -1;
  }
  cln_network.ICGWADI(1) = cln_network.ICGWADI(2) = 1;
  global_cell_arrays.IBOUND(N(2)) = -1;
  global_options.TRANSPORT_FLAG = 1;
  output_control.ICBCFL = 0;
  const auto budget = [&] {
    budget_accumulators.BUDGET_TERM_COUNT = 1;
    CLN_BUDGET_STORAGE(step, period);
    CLN_GWF_FLOWS();
    CLN_BUDGET_CONSTANT_HEAD(step, period);
    CLN_BUDGET_FACE_FLOWS(step, period);
    CLN1BDGWFWR(step, period);
  };
  budget();
  const long before = allocation_count;
  budget();
  const long allocations = allocation_count - before;
  EXPECT_EQ(allocations, 0);
}

}  // namespace
