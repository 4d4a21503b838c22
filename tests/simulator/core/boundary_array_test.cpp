/*
 * Checks the readers that fill IBOUND, the starting heads and the no-flow head from package text,
 * one for a layered grid and one for layers of differing node counts. A test sizes the grid, hands
 * the records to package(), calls a reader, then compares the arrays, the option or the listing.
 * The grid and its arrays are global and must be sized before the reader runs, so a test that
 * reads twice resets that state and closes the input unit in between.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulator/core/boundary_array.h"
#include "simulator/core/model_state.h"
#include "simulator/utilities/array_test_fixture.h"
#include "simulator/utilities/stop.h"

namespace {

using namespace sim;

class BoundaryArray : public array_reader_test {
 protected:
  // A grid of the given shape with its node arrays; `layer_nodes` gives
  // uneven layers of an unstructured grid.
  void grid(int nlay, int nrow, int ncol, std::vector<int> layer_nodes = {}) {
    global_dimensions_record& d = global_dimensions;
    d.NLAY = nlay;
    d.NROW = nrow;
    d.NCOL = ncol;
    d.NODES = nlay * nrow * ncol;
    d.LIST_UNIT = list;
    d.BAS_UNIT = in;
    // Index 0 holds 0, so layer 1 is summed like the layers after it: counts of 3 and 2 give 0, 3,
    // 5.
    global_connectivity.LAST_NODE_IN_LAYER.allocate(static_cast<std::size_t>(nlay) + 1, 0, 0);
    for (int k = 1; k <= nlay; ++k)
      global_connectivity.LAST_NODE_IN_LAYER(k) =
          global_connectivity.LAST_NODE_IN_LAYER(k - 1) +
          (layer_nodes.empty() ? nrow * ncol : layer_nodes[static_cast<std::size_t>(k - 1)]);
    // The product of the grid shape does not count uneven layers: a 2 by 1 by 1 grid with layers
    // of 3 and 2 nodes has 5 nodes, not 2. This has to come before the arrays below are sized from
    // NODES.
    if (!layer_nodes.empty()) d.NODES = global_connectivity.LAST_NODE_IN_LAYER(nlay);
    const std::size_t n = static_cast<std::size_t>(d.NODES);
    global_cell_arrays.IBOUND.allocate(n, 0);
    global_cell_arrays.STRT.allocate(n, 0.0f);
    global_cell_arrays.HNEW.allocate(n, 0.0);
  }
  template <class T>
  static std::vector<T> values(const model_array<T>& a) {
    return {a.begin(), a.end()};
  }
  std::string last_line() { return listing().back(); }
};

// Three IBOUND records, the no-flow head, then three starting heads, one record per layer.
const std::string column_of_three =
    "CONSTANT -1\nCONSTANT 0\nCONSTANT 1\n-999.0\nCONSTANT 10\nCONSTANT 7\nCONSTANT 5\n";

TEST_F(BoundaryArray, NoFlowNodesStartAtTheNoFlowHeadAndKeepTheirStartingHead) {
  grid(3, 1, 1);
  package(column_of_three);
  BAS_READ_ARRAYS_LAYERED();
  EXPECT_EQ(values(global_cell_arrays.IBOUND), (std::vector<int>{-1, 0, 1}));
  // Node 2 has IBOUND 0, so its 7 survives only in STRT.
  EXPECT_EQ(values(global_cell_arrays.HNEW), (std::vector<double>{10, -999, 5}));
  EXPECT_EQ(values(global_cell_arrays.STRT), (std::vector<float>{10, 7, 5}));
  EXPECT_EQ(global_options.NO_FLOW_HEAD, -999.0f);
}

TEST_F(BoundaryArray, NoFlowHeadEchoHasTheScaleFactorOnlyInTheLayeredForm) {
  grid(1, 1, 1);
  package("CONSTANT 0\n1.0E30\nCONSTANT 2\n");
  BAS_READ_ARRAYS_LAYERED();
  const std::vector<std::string> lines = listing();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      " AQUIFER HEAD WILL BE SET TO  1.00000E+30 AT ALL NO-FLOW NODES (IBOUND=0)."),
            lines.end());
  // The value passes through single precision, and 1.0E30f widened is not the double 1.0E30.
  EXPECT_EQ(global_cell_arrays.HNEW(1), static_cast<double>(1.0E30f));
  close_unit(in);

  reset_model_state();
  grid(1, 1, 1, {1});
  package("CONSTANT 0\n1.0E30\nCONSTANT 2\n");
  BAS_READ_ARRAYS_NODES();
  const std::vector<std::string> node_lines = listing();
  EXPECT_NE(std::find(node_lines.begin(), node_lines.end(),
                      " AQUIFER HEAD WILL BE SET TO  0.10000E+31 AT ALL NO-FLOW NODES (IBOUND=0)."),
            node_lines.end());
}

TEST_F(BoundaryArray, FreeFormatTakesTheWholeFirstValueFixedFormatColumnsOneToTen) {
  for (bool free_format : {false, true}) {
    SCOPED_TRACE(free_format);
    reset_model_state();
    close_unit(in);
    grid(1, 1, 1);
    global_options.FREE_FORMAT_FLAG = free_format ? 1 : 0;
    package("CONSTANT 0\n    -999.0777 5\nCONSTANT 2\n");
    BAS_READ_ARRAYS_LAYERED();
    // Columns 1 to 10 hold four blanks and -999.0, so the fixed form loses the digits 777.
    EXPECT_EQ(global_options.NO_FLOW_HEAD, free_format ? -999.0777f : -999.0f);
  }
}

TEST_F(BoundaryArray, CrossSectionReadsLayersAsRowsOfOneArray) {
  grid(2, 1, 3);
  global_options.XSECTION_FLAG = 1;
  package("INTERNAL 1 (FREE) -1\n1 1 0\n-1 1 1\n0.0\nINTERNAL 1.0 (FREE) -1\n1 2 3\n4 5 6\n");
  BAS_READ_ARRAYS_LAYERED();
  EXPECT_EQ(values(global_cell_arrays.IBOUND), (std::vector<int>{1, 1, 0, -1, 1, 1}));
  // Node 3 has IBOUND 0 and takes the no-flow head 0 in place of its 3.
  EXPECT_EQ(values(global_cell_arrays.HNEW), (std::vector<double>{1, 2, 0, 4, 5, 6}));
}

TEST_F(BoundaryArray, CrossSectionOfSeveralRowsStops) {
  grid(2, 2, 3);
  global_options.XSECTION_FLAG = 1;
  package("CONSTANT 1\n0.0\nCONSTANT 1.0\n");
  try {
    BAS_READ_ARRAYS_LAYERED();
    ADD_FAILURE() << "no stop";
  } catch (const simulator_stop& stop) {
    EXPECT_NE(std::string(stop.what()).find("NROW = 2"), std::string::npos) << stop.what();
  }
}

TEST_F(BoundaryArray, NodeFormReadsEachLayerWithItsOwnCount) {
  grid(2, 1, 1, {3, 2});
  package("INTERNAL 1 (FREE) -1\n1 0 1\nCONSTANT -1\n-5.0\nINTERNAL 1.0 (FREE) -1\n1 2 3\nINTERNAL 1.0 (FREE) -1\n4 5\n");
  BAS_READ_ARRAYS_NODES();
  EXPECT_EQ(values(global_cell_arrays.IBOUND), (std::vector<int>{1, 0, 1, -1, -1}));
  EXPECT_EQ(values(global_cell_arrays.STRT), (std::vector<float>{1, 2, 3, 4, 5}));
  EXPECT_EQ(values(global_cell_arrays.HNEW), (std::vector<double>{1, -5, 3, 4, 5}));
}

}  // namespace
