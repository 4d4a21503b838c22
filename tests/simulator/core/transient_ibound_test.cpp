/*
 * Runs the transient IBOUND reader on small text inputs against a five-node grid and checks the
 * cell states, heads, list output and stop messages that result. The fixture keeps the grid in
 * global arrays, which the reader changes in place, so table-driven tests rebuild it before each
 * case. A stop arrives as an exception and is turned into a string, which lets one helper serve
 * both the accepted and the rejected inputs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulator/core/model_state.h"
#include "simulator/core/transient_ibound.h"
#include "simulator/utilities/array_test_fixture.h"
#include "simulator/utilities/stop.h"
#include "five_node_grid.h"

namespace {

using namespace sim;

class TransientIbound : public array_reader_test {
 protected:
  void SetUp() override {
    array_reader_test::SetUp();
    fresh();
  }

  // The grid with nodes 1-3 active at heads 10, 5, 14 and 4, 5 inactive.
  void fresh() {
    five_node_grid::install();
    global_dimensions.LIST_UNIT = list;
    global_options.NO_FLOW_HEAD = -999.0f;
    five_node_grid::load(global_cell_arrays.IBOUND, {1, 1, 1, 0, 0});
    // Inactive nodes start at the NO_FLOW_HEAD value, so a cell switched off later ends up with
    // the same head as one that was never active.
    five_node_grid::load(global_cell_arrays.HNEW, {10.0, 5.0, 14.0, -999.0, -999.0});
  }

  // Reads one period block; the stop text, "" when it returns.
  std::string read(const std::string& text, int period = 2) {
    package(text);
    std::string stop;
    try {
      TIB_READ_PERIOD(in, period);
    } catch (const simulator_stop& s) {
      stop = s.what();
    }
    // Sits after the catch so the unit is closed on a stop as well, before the next case opens its
    // own text.
    close_unit(in);
    return stop;
  }

  std::vector<int> ibound() const {
    return {global_cell_arrays.IBOUND.begin(), global_cell_arrays.IBOUND.end()};
  }
  std::vector<double> heads() const { return {global_cell_arrays.HNEW.begin(), global_cell_arrays.HNEW.end()}; }
};

TEST_F(TransientIbound, EmptyBlockOnlyReportsThatNothingChanges) {
  global_options.FREE_FORMAT_FLAG = 1;
  EXPECT_EQ(read("# no changes\n0 0 0\n"), "");
  EXPECT_EQ(ibound(), (std::vector<int>{1, 1, 1, 0, 0}));
  const std::vector<std::string> lines = listing();
  // The whole listing is compared, so blank lines and the echoed # line count too.
  const std::vector<std::string> expected = {
      " ",
      " TIB -- TRANSIENT IBOUND PACKAGE, VERSION 1,  12/24/2012, INPUT READ FROM UNIT   11",
      " # no changes",
      " ",
      " NO CELLS INACTIVATED FROM LAST STRESS PERIOD",
      " ",
      " NO CELLS ACTIVATED FROM LAST STRESS PERIOD",
      "",
      " NO CELLS PRESCRIBED HEAD FROM LAST STRESS PERIOD"};
  EXPECT_EQ(lines, expected);
}

TEST_F(TransientIbound, CellsChangeStateAndTakeTheirHeads) {
  struct tib_case {
    const char* name;
    bool free_format;
    std::string text;
    std::vector<int> ibound;
    std::vector<double> heads;
  };
  // In the AVHEAD case the inactive neighbour is left out of the mean: (14 + 10) / 2 = 12. In "the
  // last group wins", node 4 is first activated at head 1, so the prescribed group finds it active
  // and needs no head: it ends as -1 with head 1.
  const std::vector<tib_case> cases = {
      {"switched off", true, "2 0 0\nINTERNAL 1 (FREE) 0\n3 1\n", {0, 1, 0, 0, 0}, {-999, 5, -999, -999, -999}},
      {"made active with HEAD", true, "0 1 0\n4 head 12.5\n", {1, 1, 1, 1, 0}, {10, 5, 14, 12.5, -999}},
      // neighbours of node 2: 3 (14), 1 (10), 5 inactive (-999)
      {"AVHEAD", true, "0 0 1\n2 AVHEAD\n", {1, -1, 1, 0, 0}, {10, 12, 14, -999, -999}},
      {"active cell made prescribed keeps its head", true, "0 0 1\n# note\n2\n", {1, -1, 1, 0, 0},
       {10, 5, 14, -999, -999}},
      {"the last group wins", true, "0 1 1\n4 HEAD 1\n4\n", {1, 1, 1, -1, 0}, {10, 5, 14, 1, -999}},
      {"fixed fields", false, "         0         1         0\n         5 HEAD 3.5\n", {1, 1, 1, 0, 1},
       {10, 5, 14, -999, 3.5}},
  };
  for (const tib_case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    global_options.FREE_FORMAT_FLAG = c.free_format ? 1 : 0;
    // An unexpected stop ends the whole test here, since the arrays would be only partly updated.
    ASSERT_EQ(read(c.text), "");
    EXPECT_EQ(ibound(), c.ibound);
    // Exact comparison works because heads such as 12.5 and 3.5 have exact binary values.
    EXPECT_EQ(heads(), c.heads);
  }
}

TEST_F(TransientIbound, InputThatLeavesNoDefinedStateStops) {
  struct stop_case {
    const char* name;
    std::string text;
    std::string stop;        // part of the stop text
    std::string list_line;   // a line of the list file, "" for none
  };
  const std::string where = "TIB INPUT (UNIT 11 (FILE ";
  // CONSTANT 3 fills the one-entry switch-off list with node 3. The count case has no list after
  // its header, so 6 must be rejected against 5 nodes before any list is read.
  const std::vector<stop_case> cases = {
      {"switched off, then on without a head", "1 1 0\nCONSTANT 3\n3\n", " ",
       " *** NEED TO SET HEAD IF INACTIVE CELL IS MADE ACTIVE FOR CELL         3, STOPPING ***"},
      {"inactive made prescribed without a head", "0 0 1\n4\n", " ",
       " *** NEED TO SET HEAD IF INACTIVE CELL IS MADE PRESCRIBED HEAD FOR CELL         4, STOPPING ***"},
      // node 4's neighbours: 5 inactive, 1 switched off
      {"AVHEAD without an active neighbour", "1 1 0\nCONSTANT 1\n4 AVHEAD\n",
       "STRESS PERIOD 2: AVHEAD FOR NODE 4, WHICH HAS NO ACTIVE NEIGHBOUR", ""},
      {"node beyond the model", "0 1 0\n6 HEAD 1\n", "STRESS PERIOD 2: NODE 6 IS OUTSIDE 1..5", ""},
      {"node 0 in the switch-off list", "1 0 0\nCONSTANT 0\n", "NODE 0 IS OUTSIDE 1..5", ""},
      {"count above the nodes", "6 0 0\n", "6 CELLS TO SWITCH OFF EXCEED THE 5 NODES OF THE MODEL", ""},
  };
  for (const stop_case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    global_options.FREE_FORMAT_FLAG = 1;
    const std::string stop = read(c.text);
    EXPECT_NE(stop.find(c.stop), std::string::npos) << stop;
    // A single space marks cases whose message goes to the list file. It still proves a stop,
    // because read() returns "" otherwise and that contains no space.
    if (c.stop != " ") {
      EXPECT_NE(stop.find(where), std::string::npos) << stop;
    }
    if (!c.list_line.empty()) {
      EXPECT_EQ(listing().back(), c.list_line);
    }
  }
}

}  // namespace
