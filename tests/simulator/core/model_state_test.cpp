/*
 * Checks the array type that holds the model's data, the reset of the global records, and the
 * numbering of connection pairs built from IA and JA. The array tests cover index bases, shared
 * storage and zero filling, on which the records depend. The connection tests load NEQS, NJA, IA
 * and JA into the global records, call build_connection_maps and read the maps back from there.
 * These records are shared by the whole program, so tests with hand-made rows reset them first and
 * leave nothing to the order in which tests run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "simulator/core/five_node_grid.h"
#include "simulator/core/model_state.h"

namespace {

using namespace sim;

std::vector<int> values(const model_array<int>& a) { return {a.begin(), a.end()}; }

TEST(ModelArray, IndexesFromItsFirstIndexAndSharesStorageThroughReferences) {
  model_array<int> last;
  // The arguments are the count, the fill value and the first index. Four elements from index 0
  // end at 3, so 4 is out of range; without the third argument indexes start at 1, as in `strt`
  // below.
  last.allocate(4, 0, 0);  // like LAST_NODE_IN_LAYER: 0..NLAY
  last(0) = 0;
  last(3) = 9;
  EXPECT_EQ(last[3], 9);
  EXPECT_EQ(last.first_index(), 0);
  EXPECT_EQ(last.last_index(), 3);
  EXPECT_FALSE(last.in_range(4));

  model_array<float> strt, reference;
  strt.allocate(3, 1.5f);
  reference.refer_to(strt);
  EXPECT_TRUE(reference.shares_storage_with(strt));
  // Ownership is counted over all arrays that share the storage, so the array that allocated it is
  // no longer sole owner once another refers to it. Releasing it hands the storage on to the
  // reference.
  EXPECT_FALSE(strt.sole_owner());
  reference(2) = 7.0f;
  EXPECT_EQ(strt(2), 7.0f);
  strt.release();  // the reference keeps the storage alive
  EXPECT_FALSE(strt.allocated());
  EXPECT_EQ(reference(2), 7.0f);
  EXPECT_TRUE(reference.sole_owner());
}

// Zeros are not written on allocation but come from fresh storage: storage
// that held other values before (a released array of the same size, small or
// large) must read as zeros all the same, and a fill value that only
// compares equal to zero (-0.0) is stored as given.
TEST(ModelArray, AllocatesZerosAndFillValuesOverStorageThatHeldOtherValues) {
  for (const std::size_t count : {std::size_t{5}, std::size_t{3} << 20}) {
    SCOPED_TRACE(count);
    // The first round may get untouched memory, which proves little. Later rounds can be given the
    // block that was filled with 7.25 and released, and that one must read as zeros too.
    for (int round = 0; round < 3; ++round) {
      model_array<double> a;
      a.allocate(count);
      std::size_t nonzero = 0;
      // Adds 1 for each element that is not a positive zero. The sign is looked at separately
      // because -0.0 compares equal to 0.0.
      for (const double v : a) nonzero += v != 0.0 || std::signbit(v);
      EXPECT_EQ(nonzero, 0u);
      a.fill(7.25);
      a.release();
    }
    model_array<int> ints;
    ints.allocate(count, 0, 0);
    ints.fill(-3);
    // Allocates again without a release in between, so the -3 values must be gone even if the
    // array keeps its block. The next call does the same with a fill value other than 0.
    ints.allocate(count, 0, 0);
    EXPECT_EQ(std::count(ints.begin(), ints.end(), 0), static_cast<std::ptrdiff_t>(count));
    EXPECT_EQ(ints.first_index(), 0);
    ints.allocate(count, 4);
    EXPECT_EQ(std::count(ints.begin(), ints.end(), 4), static_cast<std::ptrdiff_t>(count));

    model_array<float> negative_zero;
    // If the fill value were tested with == 0 alone, this request would be served with plain zeros
    // and the sign would be lost.
    negative_zero.allocate(count, -0.0f);
    EXPECT_TRUE(std::all_of(negative_zero.begin(), negative_zero.end(),
                            [](float v) { return v == 0.0f && std::signbit(v); }));
  }
  // An array of no elements still counts as allocated, which sets it apart from one that was
  // released.
  model_array<double> none;
  none.allocate(0);
  EXPECT_TRUE(none.allocated());
  EXPECT_TRUE(none.empty());
}

// Blocks of the mapped size come from the system rather than the heap:
// zero at both ends however often they are taken and given back, writable,
// and of the size asked for.
TEST(ModelArray, MappedBlocksAreZeroWhereverTheyAreRead) {
  // Three elements more than the mapped size, so the block is over the limit and its length is no
  // round number. The last index is then a real test of the size.
  const std::size_t count = mapped_block_bytes / sizeof(int) + 3;
  for (int round = 0; round < 3; ++round) {
    model_array<int> a;
    a.allocate(count);
    ASSERT_EQ(a.size(), count);
    EXPECT_EQ(a(1), 0);
    EXPECT_EQ(a(static_cast<std::ptrdiff_t>(count / 2)), 0);
    EXPECT_EQ(a(static_cast<std::ptrdiff_t>(count)), 0);
    // Both ends are written before the release, so a block handed out again in the next round with
    // old contents would show 11 or -11 instead of 0.
    a(1) = 11;
    a(static_cast<std::ptrdiff_t>(count)) = -11;
    EXPECT_EQ(a(static_cast<std::ptrdiff_t>(count)), -11);
    a.release();
  }
  model_array<float> filled;
  filled.allocate(count, 2.5f);
  EXPECT_EQ(filled(static_cast<std::ptrdiff_t>(count)), 2.5f);
}

TEST(ModelState, ResetReleasesArraysAndClearsEveryScalar) {
  // Everything is given a value other than its cleared one first, with two arrays that share
  // storage among them. A reset that freed only the owners would leave GRID_IA and
  // DRAWDOWN_REFERENCE allocated.
  global_dimensions.NODES = 12;
  global_dimensions.LIST_UNIT = 7;
  global_options.FREE_FORMAT_FLAG = 1;
  global_options.NO_FLOW_HEAD = 999.0f;
  global_connectivity.IA.allocate(13, 1);
  global_connectivity.GRID_IA.refer_to(global_connectivity.IA);
  global_connectivity.GRID_NJA = 40;
  global_cell_arrays.STRT.allocate(12, 3.0f);
  global_cell_arrays.DRAWDOWN_REFERENCE.refer_to(global_cell_arrays.STRT);
  time_discretization.TOTIM = 86400.0;
  time_discretization.NSTP.allocate(2, 1);
  PACKAGE_UNITS(29) = 55;
  PACKAGE_UNITS(100) = 3;

  reset_model_state();

  EXPECT_EQ(global_dimensions.NODES, 0);
  EXPECT_EQ(global_dimensions.LIST_UNIT, 0);
  EXPECT_EQ(global_options.FREE_FORMAT_FLAG, 0);
  EXPECT_EQ(global_options.NO_FLOW_HEAD, 0.0f);
  EXPECT_FALSE(global_connectivity.IA.allocated());
  EXPECT_FALSE(global_connectivity.GRID_IA.allocated());
  EXPECT_EQ(global_connectivity.GRID_NJA, 0);
  EXPECT_FALSE(global_cell_arrays.STRT.allocated());
  EXPECT_FALSE(global_cell_arrays.DRAWDOWN_REFERENCE.allocated());
  EXPECT_EQ(time_discretization.TOTIM, 0.0);
  EXPECT_FALSE(time_discretization.NSTP.allocated());
  // Goes through all rows, not only the two set above, and prints the row number on a failure.
  for (int row = 1; row <= PACKAGE_ROW_COUNT; ++row) EXPECT_EQ(PACKAGE_UNITS(row), 0) << row;
}

TEST(ConnectionMaps, FiveNodeGridGivesHandDerivedTransposesAndPairNumbers) {
  five_node_grid::install_connectivity();
  const connection_map_result result = build_connection_maps();
  ASSERT_TRUE(result.ok()) << result.structure_error;
  EXPECT_EQ(global_dimensions.NJAS, five_node_grid::njas);
  EXPECT_EQ(values(global_connectivity.TRANSPOSE_POSITION), five_node_grid::transpose);
  EXPECT_EQ(values(global_connectivity.SYMMETRIC_INDEX), five_node_grid::pair_index);
}

TEST(ConnectionMaps, NetworkRowsAfterTheGridAreNumberedToo) {
  // Two grid nodes and one network node 3 linked to node 2; the link was
  // appended at the end of row 2 after the grid's own entries.
  reset_model_state();
  global_dimensions.NODES = 2;
  // NEQS counts the network node and NODES does not, so the maps have to run over NEQS rows.
  // Position 2 (1 to 2) pairs with 4, and position 5 (2 to 3) with 7; the entries of the nodes
  // themselves point to their own positions and get pair number 0.
  global_dimensions.NEQS = 3;
  global_dimensions.NJA = 7;
  five_node_grid::load(global_connectivity.IA, {1, 3, 6, 8});
  five_node_grid::load(global_connectivity.JA, {1, 2, 2, 1, 3, 3, 2});
  ASSERT_TRUE(build_connection_maps().ok());
  EXPECT_EQ(global_dimensions.NJAS, 2);
  EXPECT_EQ(values(global_connectivity.TRANSPOSE_POSITION), (std::vector<int>{1, 4, 3, 2, 7, 6, 5}));
  EXPECT_EQ(values(global_connectivity.SYMMETRIC_INDEX), (std::vector<int>{0, 1, 0, 1, 2, 0, 2}));
}

TEST(ConnectionMaps, ReportsEveryMissingReverseConnectionInScanOrder) {
  // Node 1 lists 2 and 3; node 3 lists 1 but node 2 lists nobody, and node 3
  // also lists 2, which does not list it back.
  reset_model_state();
  global_dimensions.NEQS = 3;
  global_dimensions.NJA = 7;
  five_node_grid::load(global_connectivity.IA, {1, 4, 5, 8});
  five_node_grid::load(global_connectivity.JA, {1, 2, 3, 2, 3, 1, 2});
  const connection_map_result result = build_connection_maps();
  // A one-sided connection is no fault of structure: it is listed in `asymmetric` and leaves
  // structure_error empty, but ok() is false all the same. The pair 1-3 is listed by both nodes
  // and does not appear.
  EXPECT_TRUE(result.structure_error.empty());
  EXPECT_EQ(result.asymmetric, (std::vector<std::pair<int, int>>{{1, 2}, {3, 2}}));
  EXPECT_FALSE(result.ok());
  EXPECT_FALSE(global_connectivity.SYMMETRIC_INDEX.allocated());
}

TEST(ConnectionMaps, RefusesMalformedRowsBeforeIndexingWithThem) {
  struct bad_case {
    const char* what;
    int neqs, nja;
    std::vector<int> ia, ja;
    const char* message_part;
  };
  // Each case breaks one rule. In the second, IA ends at 6 where NJA + 1 is 5; in the empty row,
  // IA(2) and IA(3) are both 3. The short arrays have to be caught by their size before an element
  // is read.
  const std::vector<bad_case> cases = {
      {"ia does not start at 1", 2, 4, {0, 3, 5}, {1, 2, 2, 1}, "IA(1)"},
      {"ia end not nja + 1", 2, 4, {1, 3, 6}, {1, 2, 2, 1}, "NJA + 1"},
      {"ja out of range", 2, 4, {1, 3, 5}, {1, 9, 2, 1}, "CONNECTED TO NODE 9"},
      {"ja zero", 2, 4, {1, 3, 5}, {1, 0, 2, 1}, "CONNECTED TO NODE 0"},
      {"row not led by its node", 2, 4, {1, 3, 5}, {2, 1, 2, 1}, "BEGINS WITH NODE 2"},
      {"empty row", 3, 4, {1, 3, 3, 5}, {1, 3, 3, 1}, "EMPTY"},
      {"ia too short", 3, 4, {1, 3}, {1, 2, 2, 1}, "IA HOLDS"},
      {"ja too short", 2, 4, {1, 3, 5}, {1, 2}, "JA HOLDS"},
      {"connection listed twice", 2, 5, {1, 4, 6}, {1, 2, 2, 2, 1}, "MORE THAN ONCE"},
  };
  for (const bad_case& c : cases) {
    reset_model_state();
    global_dimensions.NEQS = c.neqs;
    global_dimensions.NJA = c.nja;
    five_node_grid::load(global_connectivity.IA, c.ia);
    five_node_grid::load(global_connectivity.JA, c.ja);
    const connection_map_result result = build_connection_maps();
    EXPECT_NE(result.structure_error.find(c.message_part), std::string::npos)
        << c.what << ": " << result.structure_error;
    // A refusal must leave no map behind that later code could take for a finished one.
    EXPECT_FALSE(global_connectivity.SYMMETRIC_INDEX.allocated()) << c.what;
  }
}

}  // namespace
