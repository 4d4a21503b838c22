#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "simulator/core/five_node_grid.h"
#include "simulator/core/model_state.h"
#include "simulator/utilities/array_readers.h"
#include "simulator/utilities/array_test_fixture.h"

namespace {

using namespace sim;

// The five-node grid (tests/simulator/core/five_node_grid.h): pairs
// 1: 1-2, 2: 1-4, 3: 2-3, 4: 2-5, 5: 3-5, 6: 4-5. The input lists, at the
// position where row n lists node m, the value 10n + m, so every value
// tells where it was listed.
class ConnectionArrays : public array_reader_test {
 protected:
  void SetUp() override {
    array_reader_test::SetUp();
    five_node_grid::install();
    row_pointer = five_node_grid::ia;
  }
  static std::string by_position() {
    std::string line;
    for (int n = 1; n <= 5; ++n)
      for (int k = five_node_grid::ia[n - 1]; k < five_node_grid::ia[n]; ++k)
        line += std::to_string(10 * n + five_node_grid::ja[k - 1]) + " ";
    return line + "\n";
  }
  std::vector<std::int32_t> row_pointer;
};

TEST_F(ConnectionArrays, FullInputKeepsTheValueListedInTheLowerNodesRow) {
  package("INTERNAL 1.0 (FREE) -1\n" + by_position());
  std::vector<float> per_pair(6, -1.0f);
  READ_CONNECTION_ARRAY_REAL(per_pair, row_pointer, name24("CL12"), 17, in, list, 0);
  EXPECT_EQ(per_pair, (std::vector<float>{12, 14, 23, 25, 35, 45}));
}

TEST_F(ConnectionArrays, SymmetricReaderSplitsEachPairByDirection) {
  package("INTERNAL 1.0 (FREE) -1\n" + by_position());
  std::vector<float> upper(6, -1.0f), lower(6, -1.0f);
  READ_CONNECTION_ARRAY_REAL_SYMMETRIC(upper, lower, name24("CL12"), row_pointer, 17, in, list);
  EXPECT_EQ(upper, (std::vector<float>{12, 14, 23, 25, 35, 45}));
  EXPECT_EQ(lower, (std::vector<float>{21, 41, 32, 52, 53, 54}));
}

TEST_F(ConnectionArrays, SymmetricReaderShowsLayerOneForAConstant) {
  package("CONSTANT 0.5\n");
  std::vector<float> upper(6, -1.0f), lower(6, -1.0f);
  READ_CONNECTION_ARRAY_REAL_SYMMETRIC(upper, lower, name24("FAHL"), row_pointer, 17, in, list);
  EXPECT_EQ(upper, std::vector<float>(6, 0.5f));
  EXPECT_EQ(lower, std::vector<float>(6, 0.5f));
  std::string echo(1, ' ');
  echo += name24("FAHL");
  echo += " =  0.500000     FOR LAYER   1";
  const std::vector<std::string> expected = {" ", echo};
  EXPECT_EQ(listing(), expected);
}

TEST_F(ConnectionArrays, PerPairInputGoesStraightToThePairs) {
  package("INTERNAL 2 (FREE) -1\n1 0 1 0 1 1\n");
  std::vector<std::int32_t> per_pair(6, -1);
  READ_CONNECTION_ARRAY_INTEGER(per_pair, row_pointer, name24("VERT CONNECT INDEX ARRAY"), 17, in, list, 1);
  EXPECT_EQ(per_pair, (std::vector<std::int32_t>{2, 0, 2, 0, 2, 2}));
}

TEST_F(ConnectionArrays, IntegerFullInputUsesTheLowerRowToo) {
  package("INTERNAL 1 (FREE) -1\n" + by_position());
  std::vector<std::int32_t> per_pair(6, -1);
  READ_CONNECTION_ARRAY_INTEGER(per_pair, row_pointer, name24("IVC"), 17, in, list, 0);
  EXPECT_EQ(per_pair, (std::vector<std::int32_t>{12, 14, 23, 25, 35, 45}));
}

// A network node 6 linked to node 5: the link is appended to row 5 after the
// grid's own entries, and the model numbers it as pair 7. The input still
// describes the grid alone (17 positions, its own row pointer).
class ConnectionArraysWithNetwork : public ConnectionArrays {
 protected:
  void SetUp() override {
    ConnectionArrays::SetUp();
    reset_model_state();
    global_dimensions.NODES = 5;
    global_dimensions.NEQS = 6;
    global_dimensions.NJA = 20;
    global_dimensions.NJAG = 17;
    five_node_grid::load(global_connectivity.IA, {1, 4, 8, 11, 14, 19, 21});
    five_node_grid::load(global_connectivity.JA, {1, 2, 4, 2, 3, 1, 5, 3, 5, 2, 4, 1, 5, 5, 4, 2, 3, 6, 6, 5});
    ASSERT_TRUE(build_connection_maps().ok());
    ASSERT_EQ(global_dimensions.NJAS, 7);
  }
};

TEST_F(ConnectionArraysWithNetwork, NetworkPairsKeepTheCallersValues) {
  package("INTERNAL 1.0 (FREE) -1\n" + by_position() + "INTERNAL 1.0 (FREE) -1\n" + by_position() +
          // One value per pair of the input layout, in the order of its rows.
          "INTERNAL 1.0 (FREE) -1\n1.5 2.5 3.5 4.5 5.5 6.5\n");
  std::vector<float> per_pair(7, -1.0f), upper(7, -1.0f), lower(7, -1.0f);
  READ_CONNECTION_ARRAY_REAL(per_pair, row_pointer, name24("CL12"), 17, in, list, 0);
  EXPECT_EQ(per_pair, (std::vector<float>{12, 14, 23, 25, 35, 45, -1}));
  READ_CONNECTION_ARRAY_REAL_SYMMETRIC(upper, lower, name24("CL12"), row_pointer, 17, in, list);
  EXPECT_EQ(upper, (std::vector<float>{12, 14, 23, 25, 35, 45, -1}));
  EXPECT_EQ(lower, (std::vector<float>{21, 41, 32, 52, 53, 54, -1}));
  std::fill(per_pair.begin(), per_pair.end(), -1.0f);
  READ_CONNECTION_ARRAY_REAL(per_pair, row_pointer, name24("FAHL"), 17, in, list, 1);
  EXPECT_EQ(per_pair, (std::vector<float>{1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, -1}));
}

// Where each connection's value was read, in each layout: a stop on the
// value of nodes n and m names the line that holds it. One row (or one
// pair) a line, so the line tells the position.
TEST_F(ConnectionArraysWithNetwork, EachLayoutNamesTheLineOfAConnectionsValue) {
  std::string rows;
  for (int n = 1; n <= 5; ++n) {
    for (int k = five_node_grid::ia[n - 1]; k < five_node_grid::ia[n]; ++k)
      rows += std::to_string(10 * n + five_node_grid::ja[k - 1]) + " ";
    rows += "\n";
  }
  package("INTERNAL 1.0 (FREE) -1\n" + rows +                          // 1, rows on 2-6
          "INTERNAL 1.0 (FREE) -1\n1.5\n2.5\n3.5\n4.5\n5.5\n6.5\n");  // 7, pairs on 8-13
  std::vector<float> per_pair(7, -1.0f);
  READ_CONNECTION_ARRAY_REAL(per_pair, row_pointer, name24("CL12"), 17, in, list, 0);
  const read_position by_position = last_array_control_position();
  EXPECT_EQ(connection_value_position(by_position, 2, 5).line, 3);
  EXPECT_EQ(connection_value_position(by_position, 5, 3).line, 6);
  // The network's pair is in no input row: the control record.
  EXPECT_EQ(connection_value_position(by_position, 5, 6).line, 1);
  READ_CONNECTION_ARRAY_REAL(per_pair, row_pointer, name24("FAHL"), 17, in, list, 1);
  const read_position by_input_pair = last_array_control_position();
  // The input's pairs in the order of its rows: 1-2, 1-4, 2-3, 2-5, 3-5, 4-5.
  EXPECT_EQ(connection_value_position(by_input_pair, 1, 4).line, 9);
  EXPECT_EQ(connection_value_position(by_input_pair, 2, 5).line, 11);
  EXPECT_EQ(connection_value_position(by_input_pair, 4, 5).line, 13);
  EXPECT_EQ(connection_value_position(by_position, 2, 3).line, 3);  // the first array's lines are kept
}

TEST_F(ConnectionArrays, PerPairInputNamesThePairsLine) {
  package("INTERNAL 1.0 (FREE) -1\n1\n2\n3\n4\n5\n6\n");
  std::vector<float> per_pair(6, -1.0f);
  READ_CONNECTION_ARRAY_REAL(per_pair, row_pointer, name24("FAHL"), 17, in, list, 1);
  // Pairs 1: 1-2, 2: 1-4, 3: 2-3, 4: 2-5, 5: 3-5, 6: 4-5, pair k on line k + 1.
  EXPECT_EQ(connection_value_position(last_array_control_position(), 3, 5).line, 6);
  EXPECT_EQ(connection_value_position(last_array_control_position(), 1, 2).line, 2);
}

TEST_F(ConnectionArrays, CountsAndRowPointersThatDoNotFitTheModelAreRefused) {
  struct bad_case {
    const char* what;
    std::vector<std::int32_t> rows;
    int count;
    std::size_t pairs;
    bool symmetric_reader;
    const char* why;
  };
  const std::vector<bad_case> cases = {
      {"count above NJA", five_node_grid::ia, 18, 6, true, "EXCEED NJA = 17"},
      {"row pointer past the count", {1, 4, 8, 11, 14, 19}, 17, 6, false, "INPUT ROW OF NODE 5"},
      {"input row longer than the model's", {1, 5, 8, 11, 14, 18}, 17, 6, false, "INPUT ROW OF NODE 1"},
      {"row pointer decreasing", {1, 4, 3, 11, 14, 18}, 17, 6, true, "INPUT ROW OF NODE 2"},
      {"row pointer too short", {1, 4, 8}, 17, 6, false, "ROW POINTER HOLDS 3 ENTRIES"},
      {"per-pair array too short", five_node_grid::ia, 17, 5, true, "NJAS = 6"},
  };
  for (const bad_case& c : cases) {
    package("INTERNAL 1.0 (FREE) -1\n" + by_position());
    std::vector<float> a(c.pairs, -1.0f), b(c.pairs, -1.0f);
    try {
      if (c.symmetric_reader) {
        READ_CONNECTION_ARRAY_REAL_SYMMETRIC(a, b, name24("CL12"), c.rows, c.count, in, list);
      } else {
        READ_CONNECTION_ARRAY_REAL(a, c.rows, name24("CL12"), c.count, in, list, 0);
      }
      ADD_FAILURE() << c.what << ": not refused";
    } catch (const simulator_stop& stop) {
      EXPECT_NE(std::string(stop.what()).find(c.why), std::string::npos) << c.what << ": " << stop.what();
    }
    EXPECT_EQ(a, std::vector<float>(c.pairs, -1.0f)) << c.what;
    EXPECT_EQ(b, std::vector<float>(c.pairs, -1.0f)) << c.what;
    close_unit(in);
  }
}

TEST_F(ConnectionArraysWithNetwork, PerPairCountThatDoesNotMatchTheInputRowsIsRefused) {
  // 19 input positions would give (19 - 5) / 2 = 7 per-pair values, but the
  // input rows list 6 pairs.
  package("INTERNAL 1.0 (FREE) -1\n1 2 3 4 5 6 7\n");
  std::vector<float> a(7, -1.0f);
  try {
    READ_CONNECTION_ARRAY_REAL(a, row_pointer, name24("CL12"), 19, in, list, 1);
    ADD_FAILURE() << "not refused";
  } catch (const simulator_stop& stop) {
    EXPECT_NE(std::string(stop.what()).find("7 VALUES ARE GIVEN ONCE PER PAIR, BUT THE INPUT ROWS LIST 6"),
              std::string::npos)
        << stop.what();
  }
  EXPECT_EQ(a, std::vector<float>(7, -1.0f));
}

}  // namespace
