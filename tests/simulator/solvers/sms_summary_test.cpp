// Change summaries: five iterations to a line, node and layer-row-column
// forms, the network table.

#include <string>
#include <vector>

#include "simulator/solvers/sms_fixture.h"

namespace {

using SmsSummary = sms_test_base;

// Seven iterations: changes with their locations.
const std::vector<double> changes = {1.5, -0.25, 1.0e-4, 0.0, 2.0, 123456.0, -3.0};
const std::vector<int> locations = {1, 1, 1, 2, 1, 2, 3, 1, 3, 4, 0, 0, 5, 2, 1, 6, 1, 1, 7, 1, 2};

TEST_F(SmsSummary, NodeFormFiveToALine) {
  // Nodes are the first location of each iteration.
  sim::SMS_PRINT_CHANGE_SUMMARY(changes, locations, 7, LIST, 1);
  const std::vector<std::string> expected = {
      "",
      " TOTAL OF       7OUTER ITERATIONS",
      "  MAXIMUM CHANGE FOR EACH ITERATION:",
      "   MAX. CHANGE        NODE  MAX. CHANGE        NODE  MAX. CHANGE        NODE  MAX. CHANGE        "
      "NODE  MAX. CHANGE        NODE",
      " " + std::string(132, '-'),
      // G13.5: F9.4 (or F9.5 below 1) and four blanks, or E13.5.
      "    1.5000    ,          1 -0.25000    ,          2  0.10000E-03,          3   0.0000    ,    "
      "      4   2.0000    ,          5",
      // The next line starts again at the repeated group: no leading blank.
      "  0.12346E+06,          6  -3.0000    ,          7",
  };
  EXPECT_EQ(list_lines(), expected);
}

TEST_F(SmsSummary, LayerRowColumnForm) {
  sim::SMS_PRINT_CHANGE_SUMMARY(changes, locations, 7, LIST, 0);
  const std::vector<std::string> expected = {
      "",
      " TOTAL OF       7OUTER ITERATIONS",
      "  MAXIMUM CHANGE FOR EACH ITERATION:",
      "  MAX. CHANGE   LAYER,  ROW,  COL MAX. CHANGE   LAYER,  ROW,  COL MAX. CHANGE   LAYER,  ROW,  "
      "COL MAX. CHANGE   LAYER,  ROW,  COL MAX. CHANGE   LAYER,  ROW,  COL",
      " " + std::string(138, '-'),
      // G12.4: F8.3 (F8.4 below 1) and four blanks, or E12.4.
      "    1.500     (    1,    1,    1) -0.2500     (    2,    1,    2)  0.1000E-03 (    3,    1,    "
      "3)   0.000     (    4,    0,    0)   2.000     (    5,    2,    1)",
      "  0.1235E+06 (    6,    1,    1)  -3.000     (    7,    1,    2)",
  };
  EXPECT_EQ(list_lines(), expected);
}

TEST_F(SmsSummary, NetworkTableOnlyWithANetwork) {
  const std::vector<double> network_changes = {0.5, -2.0};
  const std::vector<int> nodes = {3, 1};
  sim::SMS_PRINT_CLN_CHANGE_SUMMARY(2, LIST, network_changes, nodes, 0);
  EXPECT_TRUE(list_lines().empty());
  sim::SMS_PRINT_CLN_CHANGE_SUMMARY(2, LIST, network_changes, nodes, 1);
  const std::vector<std::string> expected = {
      "",
      "  MAXIMUM CHANGE FOR CLN NODE AT EACH ITERATION:",
      "   MAX. CHANGE    CLN-CELL  MAX. CHANGE    CLN-CELL  MAX. CHANGE    CLN-CELL  MAX. CHANGE    "
      "CLN-CELL  MAX. CHANGE    CLN-CELL",
      " " + std::string(132, '-'),
      "   0.50000    ,          3  -2.0000    ,          1",
  };
  EXPECT_EQ(list_lines(), expected);
}

}  // namespace
