/*
 * Checks how barriers reduce horizontal conductances, against hand calculations on a row of three
 * cells, and how their input is read, echoed and refused. The fixture installs a grid, feeds
 * barrier text to the input routine through a file unit and then looks at the global records. In a
 * fixed layer the input itself changes the stored conductance. In a convertible layer it leaves
 * that alone, and the formulate step changes the assembled matrix instead, so heads and matrix
 * must be set before each call. Grid, barriers and parameters are global state, so cases that loop
 * release the barriers before building the next grid.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "flow_grid_fixture.h"
#include "flow_list_fixture.h"
#include "simulator/core/model_state.h"
#include "simulator/flow/flow_barriers.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/utilities/parameters.h"
#include "simulator/utilities/stop.h"
#include "simulator/utilities/units.h"

namespace {

using namespace sim;

constexpr int hfb_unit = 30;

class FlowBarriers : public flow_list_test {
 protected:
  // Barrier storage goes first, while the state that the base class tears down still exists.
  void TearDown() override {
    HFB_DEALLOCATE();
    flow_list_test::TearDown();
  }

  // A row of three cells (DELR, DELC), one layer of type `laycon` from `bot`
  // to `top`, each horizontal GEOMETRIC_FACTOR turned into conductance
  // `conductance` as the flow-property input leaves a fixed layer.
  void chain(int laycon, float delr, float delc, double top, double bot, double conductance) {
    flow_grid::layout g;
    g.ncol = 3;
    g.delr = delr;
    g.delc = delc;
    g.tops = {top};
    g.bottoms = {bot};
    flow_grid::install(g);
    open_list();
    create_named_parameter_table();
    // This flag separates the two treatments: 0 lets the input change the stored conductance, 1
    // leaves the barrier to HFB_FORMULATE. Types 1 and 3 are the varying ones here.
    global_cell_arrays.LAYER_TRANSMISSIVITY_VARIES(1) = laycon == 1 || laycon == 3 ? 1 : 0;
    bcf_flow_properties.LAYCON.allocate(1, laycon);
    // Overwrites the geometric factors from the grid set-up, one per symmetric connection, so that
    // a barrier meets a known conductance.
    for (int s = 1; s <= global_dimensions.NJAS; ++s) global_connectivity.GEOMETRIC_FACTOR(s) = conductance;
  }

  // Two layers of three cells, node form.
  void two_layers_node_form() {
    // Nodes 1 to 3 lie in layer 1 and 4 to 6 in layer 2, so 2-5 is a vertical connection and 7 is
    // past the grid.
    flow_grid::layout g = flow_grid::layers(2);
    g.ncol = 3;
    flow_grid::install(g);
    open_list();
    create_named_parameter_table();
    // With this flag set, a barrier line is two node numbers and a characteristic instead of a
    // layer with two row and column pairs.
    global_dimensions.UNSTRUCTURED_FLAG = 1;
    global_cell_arrays.LAYER_TRANSMISSIVITY_VARIES(1) = 0;
    bcf_flow_properties.LAYCON.allocate(2, 0);
  }

  // Returns an empty string when the input is accepted, otherwise "STOP:" and the message, so that
  // a test can compare the outcome directly.
  std::string read(const std::string& text) {
    write_file("model.hfb", text);
    // A test may read more than once, so the unit is freed before it is opened on the rewritten
    // file.
    close_unit(hfb_unit);
    open_unit(hfb_unit, path("model.hfb"), unit_form::formatted, unit_status::old_file, unit_action::read);
    int unit = hfb_unit;
    try {
      GWF2HFB7U1AR(unit);
    } catch (const simulator_stop& stop) {
      return std::string("STOP:") + stop.what();
    }
    return "";
  }

  static double conductance(int s) { return global_connectivity.GEOMETRIC_FACTOR(s); }

  // Head of the middle cell between heads 20 and 10 from row 2 of the matrix.
  static double middle_head_from_matrix() {
    // Row 2 without a source reads a21 x 20 + a22 x h2 + a23 x 10 = 0, solved for h2. The diagonal
    // is the first entry of the row, at IA(2). With conductances 1 and 0.5 this is (20 + 5) / 1.5
    // = 16.67.
    const global_connectivity_record& g = global_connectivity;
    const auto& a = global_cell_arrays.MATRIX_COEFFICIENTS;
    double off = 0.0;
    for (int k = g.IA(2) + 1; k < g.IA(3); ++k) off += a(k) * (g.JA(k) == 1 ? 20.0 : 10.0);
    return -off / a(g.IA(2));
  }

  // The matrix of conductances c12 and c23 with diagonals minus row sums.
  static void assemble(double c12, double c23) {
    const global_connectivity_record& g = global_connectivity;
    auto& a = global_cell_arrays.MATRIX_COEFFICIENTS;
    a.allocate(static_cast<std::size_t>(global_dimensions.NJA), 0.0);
    for (int n = 1; n <= 3; ++n) {
      for (int k = g.IA(n) + 1; k < g.IA(n + 1); ++k) {
        const int m = g.JA(k);
        // In a chain the smaller node number names the connection: 1 for the pair 1-2, 2 for the
        // pair 2-3. Both triangles therefore get the same value.
        a(k) = std::min(n, m) == 1 ? c12 : c23;
        // The diagonal builds up from the zero fill, which makes each row sum to zero; a barrier
        // has to keep that balance.
        a(g.IA(n)) -= a(k);
      }
    }
  }
};

TEST_F(FlowBarriers, FixedLayerBarrierJoinsTheStoredConductanceInSeries) {
  // K 1, thickness 10, DELR 10, DELC 4: C = 4; face width 4.
  struct barrier_case {
    const char* name;
    std::string barriers;
    double c23;
  };
  // The barrier's own conductance is characteristic x thickness x width, 0.1 x 10 x 4 = 4. In
  // series with the stored 4 it gives 4 x 4 / 8 = 2, and a second one gives 2 x 4 / 6 = 4/3,
  // because each barrier acts on the value left by the one before.
  const std::vector<barrier_case> cases = {
      {"characteristic 0.1: W u = 4, C' = 2", "1 1 2 1 3 0.1\n", 2.0},
      {"two barriers in series", "1 1 2 1 3 0.1\n1 1 3 1 2 0.1\n", 4.0 / 3.0},
      {"characteristic 0 closes the connection", "1 1 3 1 2 0.0\n", 0.0},
  };
  for (const barrier_case& c : cases) {
    SCOPED_TRACE(c.name);
    chain(0, 10.0f, 4.0f, 10.0, 0.0, 4.0);
    // One line per barrier, so the count in the header always agrees with the list.
    const int count = static_cast<int>(std::count(c.barriers.begin(), c.barriers.end(), '\n'));
    ASSERT_EQ(read("# barriers\n0 0 " + std::to_string(count) + "\n" + c.barriers), "");
    // pairs: 1-2 is 1, 2-3 is 2
    EXPECT_EQ(conductance(1), 4.0);
    EXPECT_NEAR(conductance(2), c.c23, 1e-12);
    const double h2 = (conductance(1) * 20.0 + conductance(2) * 10.0) / (conductance(1) + conductance(2));
    // Conductance-weighted means of 20 and 10: (80 + 20) / 6 = 16.67 for C' 2, (80 + 13.33) / 5.33
    // = 17.5 for 4/3, and the left head alone when the connection is closed.
    const double expected = c.c23 == 2.0 ? 16.666667 : c.c23 == 0.0 ? 20.0 : 17.5;
    EXPECT_NEAR(h2, expected, 1e-6);
    // The barrier's row holds the smaller node first.
    EXPECT_EQ(hfb_barriers.row(count).node1, 2);
    EXPECT_EQ(hfb_barriers.row(count).node2, 3);
    HFB_DEALLOCATE();
  }
}

TEST_F(FlowBarriers, ConvertibleLayerBarrierActsOnTheMatrixOfEachIteration) {
  // Unit cells, K 1, heads above TOP 1: saturated thickness 1, C = 1; the
  // barrier of characteristic 1 gives W b = 1 and C' = 0.5.
  for (int laycon : {1, 3}) {
    SCOPED_TRACE(laycon);
    chain(laycon, 1.0f, 1.0f, 1.0, 0.0, 1.0);
    ASSERT_EQ(read("0 0 1\n1 1 2 1 3 1.0\n"), "");
    EXPECT_EQ(conductance(2), 1.0);  // untouched at input
    global_cell_arrays.HNEW(1) = 20.0;
    global_cell_arrays.HNEW(2) = 15.0;
    global_cell_arrays.HNEW(3) = 10.0;
    assemble(1.0, 1.0);
    HFB_FORMULATE();
    const global_connectivity_record& g = global_connectivity;
    const auto& a = global_cell_arrays.MATRIX_COEFFICIENTS;
    // What the barrier takes from an off-diagonal entry must go back to the diagonal of the same
    // row, in rows 2 and 3 alike. A correction to one of them alone would leave a sum of 0.5 in
    // size.
    for (int n = 1; n <= 3; ++n) {
      double sum = 0.0;
      for (int k = g.IA(n); k < g.IA(n + 1); ++k) sum += a(k);
      EXPECT_NEAR(sum, 0.0, 1e-15) << "row " << n;
    }
    EXPECT_NEAR(middle_head_from_matrix(), 16.666667, 1e-6);
    // An inactive neighbour leaves the connection as it is.
    global_cell_arrays.IBOUND(3) = 0;
    // The first call changed the matrix in place, so it is assembled afresh. Without the barrier
    // both conductances are 1 and the head is the plain mean, 15.
    assemble(1.0, 1.0);
    HFB_FORMULATE();
    EXPECT_NEAR(middle_head_from_matrix(), 15.0, 1e-12);
    HFB_DEALLOCATE();
  }
}

TEST_F(FlowBarriers, ConvertibleBarrierFollowsTheSaturatedThickness) {
  // Heads below TOP: T12 = (20 + h2) / 2, C23 = (h2 + 10) / 2 and the barrier
  // (characteristic 1, thickness (h2 + 10) / 2) halves C23. Balance:
  // (20 + h2)(20 - h2) / 2 = (h2 + 10)(h2 - 10) / 4, so 3 h2^2 = 900.
  chain(1, 1.0f, 1.0f, 100.0, 0.0, 1.0);
  ASSERT_EQ(read("0 0 1\n1 1 3 1 2 1.0\n"), "");
  // Fixed-point iteration from a guess: conductances and barrier thickness follow the last head,
  // then row 2 gives the next one. At 15 they are 17.5 and 12.5, the barrier halves the latter to
  // 6.25, and the head becomes 412.5 / 23.75 = 17.37, already near 17.32.
  double h2 = 15.0;
  global_cell_arrays.HNEW(1) = 20.0;
  global_cell_arrays.HNEW(3) = 10.0;
  for (int iteration = 0; iteration < 200; ++iteration) {
    global_cell_arrays.HNEW(2) = h2;
    assemble((20.0 + h2) / 2.0, (h2 + 10.0) / 2.0);
    HFB_FORMULATE();
    h2 = middle_head_from_matrix();
  }
  // The barrier thickness is rounded to single precision.
  EXPECT_NEAR(h2, std::sqrt(300.0), 1e-5);
}

TEST_F(FlowBarriers, SeriesConductanceOverNothingIsZero) {
  // The product over the sum would be 0 / 0 here; the result has to be 0, not NaN.
  EXPECT_EQ(barrier_series_conductance(0.0, 0.0), 0.0);
  EXPECT_EQ(barrier_series_conductance(4.0, 4.0), 2.0);
  EXPECT_EQ(barrier_series_conductance(0.0, 3.0), 0.0);
}

TEST_F(FlowBarriers, InputIsEchoedAndParametersActivated) {
  chain(0, 10.0f, 4.0f, 10.0, 0.0, 4.0);
  ASSERT_EQ(read("1 2 1\n"
                 "WALL HFB 0.5 2\n"
                 "SFAC 2.0\n"
                 "1 1 1 1 2 0.1\n"
                 "1 1 3 1 2 0.2\n"
                 "1 1 1 1 2 1.0\n"
                 "1\n"
                 "wall\n"),
            "");
  const hfb_barriers_record& h = hfb_barriers;
  // One barrier outside parameters plus at most two from them take rows 1 to 3, and the parameter
  // definitions follow in rows 4 and 5. Activation copies the definitions into rows 2 and 3, which
  // makes three active barriers.
  EXPECT_EQ(h.PARAMETER_AREA_START, 4);
  EXPECT_EQ(h.BARRIER_TABLE_ROWS, 5);
  EXPECT_EQ(h.ACTIVE_BARRIER_COUNT, 3);
  // characteristic x SFAC x parameter value
  EXPECT_EQ(hfb_barriers.row(2).characteristic, 0.1f * 2.0f * 0.5f);
  EXPECT_EQ(hfb_barriers.row(3).node1, 2);
  EXPECT_EQ(hfb_barriers.row(3).node2, 3);
  const std::string text = list_text();
  // The definition is echoed with SFAC applied, 0.1 x 2 = 0.2, and the activated row with the
  // parameter value as well, 0.2 x 0.5 = 0.1. The name is matched regardless of case: defined as
  // WALL, activated as wall.
  for (const char* line : {
           " HFB -- HORIZONTAL-FLOW BARRIER PACKAGE, VERSION 7, 5/2/2005.\n   INPUT READ FROM UNIT   30\n",
           "     1 PARAMETERS DEFINE A MAXIMUM OF      2 HORIZONTAL FLOW BARRIERS\n",
           "      1 HORIZONTAL FLOW BARRIERS NOT DEFINED BY PARAMETERS\n",
           " LIST SCALING FACTOR=   2.0000    \n",
           " BARRIER  LAYER  IROW1  ICOL1  IROW2  ICOL2     FACTOR\n",
           "      1      1       1      1      1      2   0.2000    \n",
           "\n Parameter:  wall\n",
           // the activated rows, layer, rows and columns computed back
           "      2      1       1      1      1      2   0.1000    \n",
           "      3      1       1      2      1      3   0.2000    \n",
           "      3 HFB BARRIERS\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
}

TEST_F(FlowBarriers, NoprintKeepsCountsAndParameterLinesOnly) {
  chain(0, 10.0f, 4.0f, 10.0, 0.0, 4.0);
  ASSERT_EQ(read("0 0 1 noprint\nSFAC 3\n1 1 1 1 2 0.1\n"), "");
  const std::string text = list_text();
  EXPECT_NE(text.find(" LISTS OF HORIZONTAL FLOW BARRIER CELLS WILL NOT BE PRINTED\n"), std::string::npos);
  EXPECT_EQ(text.find("LIST SCALING FACTOR"), std::string::npos);
  EXPECT_EQ(text.find("HYDCHR"), std::string::npos);
  EXPECT_NE(text.find("      1 HFB BARRIERS"), std::string::npos);
  // The scaling factor still applies although its line is not printed.
  EXPECT_EQ(hfb_barriers.row(1).characteristic, 0.3f);
}

TEST_F(FlowBarriers, InputErrorsStopWithTheirMessages) {
  struct error_case {
    const char* name;
    bool node_form;
    std::string text;
    std::vector<std::string> lines;  // in the list file
  };
  // In the first case the wrong barrier 1 does not end the reading at once: barrier 3 is checked
  // and reported too before the stop.
  const std::vector<error_case> cases = {
      {"cells without a shared face, both reported", false, "0 0 3\n1 1 1 1 3 1\n1 1 1 1 2 1\n1 1 3 1 1 1\n",
       {" ERROR DETECTED IN LOCATION DATA OF BARRIER NO.      1\n",
        " ERROR DETECTED IN LOCATION DATA OF BARRIER NO.      3\n"}},
      {"layer outside", false, "0 0 1\n2 1 1 1 2 1\n", {" Layer number in list is outside of the grid\n"}},
      {"row outside", false, "0 0 1\n1 1 1 2 1 1\n", {" Row number in list is outside of the grid\n"}},
      {"column outside", false, "0 0 1\n1 1 3 1 4 1\n", {" Column number in list is outside of the grid\n"}},
      {"second node outside", true, "0 0 1\n3 7 1\n", {" Node number in list is outside of the grid\n"}},
      {"first node outside", true, "0 0 1\n0 1 1\n", {" Node number in list is outside of the grid\n"}},
      {"vertical connection", true, "0 0 1\n2 5 1\n",
       {"HFB NODES         2 AND         5ARE NOT BOTH IN LAYER         1\n",
        " ERROR DETECTED IN LOCATION DATA OF BARRIER NO.      1\n"}},
      {"parameter activated twice", false, "1 1 0\nP HFB 1 1\n1 1 1 1 2 1\n2\nP\nP\n",
       {"HAS ALREADY BEEN ACTIVATED THIS STRESS PERIOD"}},
      {"parameter with instances", false, "1 2 0\nP HFB 1 1 INSTANCES 2\nA\n1 1 1 1 2 1\n",
       {" INSTANCES ARE NOT SUPPORTED FOR HFB"}},
  };
  for (const error_case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.node_form) {
      two_layers_node_form();
    } else {
      chain(0, 10.0f, 4.0f, 10.0, 0.0, 4.0);
    }
    const std::string outcome = read(c.text);
    EXPECT_EQ(outcome.rfind("STOP:", 0), 0u) << outcome;
    const std::string text = list_text();
    for (const std::string& line : c.lines) EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    HFB_DEALLOCATE();
    // Each case builds its own parameter table and list file, so both are given up here, after the
    // list text has been read.
    release_named_parameter_table();
    close_unit(list_unit);
  }
}

TEST_F(FlowBarriers, NodeFormAcceptsEitherOrderAndNeedsAPreparedFlowPackage) {
  two_layers_node_form();
  ASSERT_EQ(read("0 0 1\n3 2 0.5\n"), "");
  EXPECT_EQ(hfb_barriers.row(1).node1, 2);
  EXPECT_EQ(hfb_barriers.row(1).layer, 1);
  EXPECT_NE(list_text().find("       1          3          2   0.500000    \n"), std::string::npos) << list_text();
  HFB_DEALLOCATE();
  // A flag of -1 stops the run even with no barriers in the input, so the check does not depend on
  // the list.
  global_cell_arrays.LAYER_TRANSMISSIVITY_VARIES(1) = -1;
  EXPECT_EQ(read("0 0 0\n").rfind("STOP:", 0), 0u);
  EXPECT_NE(list_text().find(" ERROR: SELECTED FLOW PACKAGE DOES NOT SUPPORT HFB PACKAGE -- STOP EXECUTION (GWF2HFB7U1AR)"),
            std::string::npos);
}

}  // namespace
