// Density-dependent flow: input, the three formulate passes, the budget and
// the density update, by direct calls on a column of two cells.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "simulator/cln/cln_network.h"
#include "simulator/core/model_state.h"
#include "simulator/flow/flow_list_fixture.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/processes/ddf_package.h"
#include "simulator/solvers/sms_controls.h"
#include "simulator/transport/bct_state.h"

using namespace sim;

namespace {

bool has_line(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

class ddf_test : public flow_list_test {
 protected:
  static constexpr int ddf_unit = 33;

  // Two layers of two cells 10 x 10, tops 20 and 10 (centres 15 and 5); the
  // tests use the column of nodes 1 (above) and 3, node 2 and 4 inactive.
  // One transported species at concentrations c1 (node 1) and c3 (node 3),
  // porosity 0.25.
  void model(double c1, double c3) {
    flow_grid::install(flow_grid::layers(2));
    open_list();
    global_options.FREE_FORMAT_FLAG = 1;
    bct_transport_record& t = bct_transport;
    t.MCOMP = 1;
    t.CONC.allocate(4, 0.0);
    t.CONC_OLD.allocate(4, 0.0);
    t.POROSITY.allocate(4, 0.25f);
    t.CONC(1) = c1;
    t.CONC(3) = c3;
    global_cell_arrays_record& c = global_cell_arrays;
    c.IBOUND(2) = 0;
    c.IBOUND(4) = 0;
    c.RIGHT_HAND_SIDE.allocate(4, 0.0);
    c.MATRIX_COEFFICIENTS.allocate(static_cast<std::size_t>(global_dimensions.NJA), 0.0);
    c.WORK_BUFFER.allocate(4, 0.0f);
    c.CONNECTION_FLOW.allocate(static_cast<std::size_t>(global_dimensions.NJA), 0.0);
    time_discretization.DELT = 2.0;
  }
  void read_ddf(const std::string& text) {
    write_file("model.ddf", text);
    close_unit(ddf_unit);
    open_unit(ddf_unit, path("model.ddf"), unit_form::formatted, unit_status::old_file, unit_action::read);
    DDF_ALLOCATE_READ(ddf_unit);
  }
  void TearDown() override {
    DDF_DEALLOCATE();
    bct_transport = bct_transport_record{};
    sms_controls = sms_controls_record{};
    flow_list_test::TearDown();
  }
};

}  // namespace

TEST_F(ddf_test, FixedInputHasFourImpliedDecimalsAndEchoesThreeLines) {
  model(0.0, 1.0);
  global_options.FREE_FORMAT_FLAG = 0;
  read_ddf("  10000000    1025.0     10000\n");
  const std::string list = list_text();
  for (const char* line : {" DDF -- DENSITY DEPENDENT FLOW MODULE VERSION 1, 4/4/2016 INPUT READ FROM UNIT   33",
                           " DENSITY OF FRESHWATER (RHOFRESH) =  1000.000",
                           " DENSITY OF STANDARD SOLUTION (RHOSTD) =  1025.000",
                           " CONCENTRATION OF STANDARD SOLUTION (CSTD) =     1.000"})
    EXPECT_TRUE(has_line(list, line)) << line << "\n" << list;
  EXPECT_EQ(ddf_density.RHOFRESH, 1000.0);
  EXPECT_EQ(ddf_density.RHOSTD, 1025.0);
  EXPECT_EQ(ddf_density.CSTD, 1.0);
  EXPECT_DOUBLE_EQ(ddf_density.DENSITY_SLOPE, 25.0);
  EXPECT_DOUBLE_EQ(ddf_density.CELL_ELEVATION(1), 15.0);
  EXPECT_DOUBLE_EQ(ddf_density.CELL_ELEVATION(3), 5.0);
}

TEST_F(ddf_test, DensityRatioClipsConcentrationAndFollowsSaturation) {
  model(0.0, 0.0);
  read_ddf("1000.0 1025.0 2.0\n");
  struct ratio_case {
    double conc, saturation, ratio;
  };
  // r = (25/2 x S x c + 1000) / 1000 with c clipped to 0..2.
  const ratio_case cases[] = {{1.0, 1.0, 1.0125}, {-3.0, 1.0, 1.0}, {5.0, 1.0, 1.025},
                              {1.0, 0.0, 1.0},    {2.0, 0.5, 1.0125}};
  for (const ratio_case& c : cases) {
    bct_transport.CONC(1) = c.conc;
    global_cell_arrays.CELL_SATURATION(1) = c.saturation;
    EXPECT_DOUBLE_EQ(ddf_density_ratio(1), c.ratio) << c.conc << " " << c.saturation;
  }
  bct_transport.CONC(1) = 2.0;
  global_cell_arrays.CELL_SATURATION(1) = 1.0;
  DDF_UPDATE_DENSITY(ddf_unit);
  EXPECT_DOUBLE_EQ(ddf_density.DENSITY_RATIO(1), 1.025);
}

// Nodes 1 (z 15, c 0, r 1) and 3 (z 5, c 1, r 1.025), conductance 2 between
// them, both heads 16. Buoyancy: ((16 + 16) - (15 + 5)) x 0.5 x 2 x
// (1 - 1.025) = -0.3 on row 1, +0.3 on row 3. Weight 1.0125: the pair's
// entries become 2.025, each diagonal falls by 0.025. Storage of node 3,
// c from 0.6 to 1 over DELT 2: V = 100 x 10 x 0.25 = 250,
// 250 / 1.025 / 1000 x 25 x 0.4 / 2 = 1250 / 1025.
TEST_F(ddf_test, ThreePassesAndTheBudgetOnTwoNodes) {
  model(0.0, 1.0);
  const global_connectivity_record& c = global_connectivity;
  global_cell_arrays_record& cells = global_cell_arrays;
  bct_transport.CONC_OLD(3) = 0.6;
  read_ddf("1000.0 1025.0 1.0\n");
  const int down = flow_grid::position_of(1, 3), up = flow_grid::position_of(3, 1);
  cells.MATRIX_COEFFICIENTS(down) = cells.MATRIX_COEFFICIENTS(up) = 2.0;
  cells.MATRIX_COEFFICIENTS(c.IA(1)) = cells.MATRIX_COEFFICIENTS(c.IA(3)) = -2.0;
  cells.HNEW(1) = cells.HNEW(3) = 16.0;
  DDF_FORMULATE(1, 1);
  EXPECT_NEAR(cells.RIGHT_HAND_SIDE(1), -0.3, 1e-12);
  EXPECT_NEAR(cells.RIGHT_HAND_SIDE(3), 0.3 + 1250.0 / 1025.0, 1e-12);
  EXPECT_DOUBLE_EQ(cells.MATRIX_COEFFICIENTS(down), 2.025);
  EXPECT_DOUBLE_EQ(cells.MATRIX_COEFFICIENTS(up), 2.025);
  EXPECT_DOUBLE_EQ(cells.MATRIX_COEFFICIENTS(c.IA(1)), -2.025);
  EXPECT_DOUBLE_EQ(cells.MATRIX_COEFFICIENTS(c.IA(3)), -2.025);

  // The budget divides the saved (weighted) coefficients by the weight.
  sms_controls.SAVED_MATRIX_COEFFICIENTS.allocate(static_cast<std::size_t>(global_dimensions.NJA), 0.0);
  for (int j = 1; j <= global_dimensions.NJA; ++j)
    sms_controls.SAVED_MATRIX_COEFFICIENTS(j) = cells.MATRIX_COEFFICIENTS(j);
  budget_accumulators.BUDGET_TERM_COUNT = 1;
  DDF_BUDGET(1, 1);
  EXPECT_NEAR(cells.CONNECTION_FLOW(down), -0.3, 1e-12);
  EXPECT_NEAR(cells.CONNECTION_FLOW(up), 0.3, 1e-12);
  EXPECT_NEAR(cells.CONNECTION_FLOW(c.IA(3)), 1250.0 / 1025.0, 1e-12);
  const budget_accumulators_record& b = budget_accumulators;
  EXPECT_EQ(b.BUDGET_LABELS[0], " DENSITY STORAGE");
  EXPECT_DOUBLE_EQ(b.BUDGET_TERMS[0][2], 0.0);
  EXPECT_NEAR(b.BUDGET_TERMS[0][3], 1250.0 / 1025.0, 1e-12);
}

// A constant-head partner takes part in the buoyancy (pass 1) as it does in
// the weighting (pass 2): else buoyancy next to a held head is dropped.
TEST_F(ddf_test, ConstantHeadPartnerGivesBuoyancy) {
  model(0.0, 1.0);
  global_cell_arrays_record& cells = global_cell_arrays;
  bct_transport.CONC_OLD(3) = 1.0;
  cells.IBOUND(1) = -1;
  read_ddf("1000.0 1025.0 1.0\n");
  cells.MATRIX_COEFFICIENTS(flow_grid::position_of(3, 1)) = 2.0;
  cells.HNEW(1) = cells.HNEW(3) = 16.0;
  DDF_FORMULATE(1, 1);
  EXPECT_NEAR(cells.RIGHT_HAND_SIDE(3), 0.3, 1e-12);
  EXPECT_EQ(cells.RIGHT_HAND_SIDE(1), 0.0);  // the held row gets nothing
}

// Fixing a node's head at the value it has changes nothing for its
// neighbours: row 3 is the same whether node 1 is active or a constant
// head at the same head, with the same density. Buoyancy taken from active
// partners alone would drop it next to the held head (0.325 here, the
// row's whole right-hand side): a constant head would move the heads around it.
// Node 3 holds the standard solution (ratio 1.025), node 1 fresh water.
TEST_F(ddf_test, HoldingAHeadLeavesTheNeighboursEquationsAlone) {
  const auto row_3 = [this](int ibound_1) {
    model(0.0, 1.0);
    global_cell_arrays_record& cells = global_cell_arrays;
    cells.IBOUND(1) = ibound_1;
    bct_transport.CONC_OLD(3) = 1.0;  // no density storage
    read_ddf("1000.0 1025.0 1.0\n");
    const global_connectivity_record& c = global_connectivity;
    cells.MATRIX_COEFFICIENTS(flow_grid::position_of(3, 1)) = 2.0;
    cells.MATRIX_COEFFICIENTS(flow_grid::position_of(1, 3)) = 2.0;
    cells.MATRIX_COEFFICIENTS(c.IA(3)) = -2.0;
    cells.HNEW(1) = 17.0;
    cells.HNEW(3) = 16.0;
    DDF_FORMULATE(1, 1);
    std::vector<double> row;
    for (int j = c.IA(3); j < c.IA(4); ++j) row.push_back(cells.MATRIX_COEFFICIENTS(j));
    row.push_back(cells.RIGHT_HAND_SIDE(3));
    DDF_DEALLOCATE();
    close_unit(list_unit);
    return row;
  };
  const std::vector<double> active = row_3(1);
  EXPECT_EQ(row_3(-1), active);
  // The buoyancy is there: ((17 + 16) - (15 + 5)) x 0.5 x 2 x (1.025 - 1).
  EXPECT_NEAR(active.back(), 13.0 * 0.5 * 2.0 * 0.025, 1e-12);
}

// A density storage rate beyond single precision (a step of 1.0E-40 over
// the change of node 3 from 0.6 to 1: 2 x 1250 / 1025 x 1.0E40) is neither
// saved nor booked.
TEST_F(ddf_test, AStorageRateBeyondSinglePrecisionStops) {
  model(0.0, 1.0);
  bct_transport.CONC_OLD(3) = 0.6;
  read_ddf("1000.0 1025.0 1.0\n");
  sms_controls.SAVED_MATRIX_COEFFICIENTS.allocate(static_cast<std::size_t>(global_dimensions.NJA), 0.0);
  time_discretization.DELT = 1.0e-40;
  budget_accumulators.BUDGET_TERM_COUNT = 1;
  std::string stop;
  try {
    DDF_BUDGET(2, 5);
  } catch (const simulator_stop& e) {
    stop = e.what();
  }
  EXPECT_EQ(stop.rfind("NON-FINITE RESULT: DDF DENSITY STORAGE OF NODE 3 (LAYER 2, ROW 1, COLUMN 1) IS -Infinity IN "
                       "STRESS PERIOD 5, TIME STEP 2",
                       0),
            0u)
      << stop;
  EXPECT_EQ(budget_accumulators.BUDGET_TERM_COUNT, 1);
}

TEST_F(ddf_test, InputThatCannotFormDensitiesStops) {
  struct stop_case {
    const char* name;
    int species;
    const char* text;
    const char* message;
  };
  const stop_case cases[] = {
      {"no species", 0, "1000.0 1025.0 1.0\n", "DDF: DENSITY-DEPENDENT FLOW NEEDS THE TRANSPORT PACKAGE"},
      {"CSTD 0", 1, "1000.0 1025.0 0.0\n", "DDF INPUT: CSTD OF RECORD 1 IS 0.00000; IT MUST BE ABOVE 0"},
      {"RHOFRESH 0", 1, "0.0 1025.0 1.0\n", "DDF INPUT: RHOFRESH OF RECORD 1 IS 0.00000; IT MUST BE ABOVE 0"},
      {"RHOSTD below 0", 1, "1000.0 -1025.0 1.0\n", "DDF INPUT: RHOSTD OF RECORD 1 IS -1025.00; IT MUST BE ABOVE 0"},
  };
  for (const stop_case& c : cases) {
    SCOPED_TRACE(c.name);
    model(0.0, 0.0);
    bct_transport.MCOMP = c.species;
    const std::string list = expect_stop([&] { read_ddf(c.text); });
    EXPECT_NE(list.find(c.message), std::string::npos) << list;
    // The file: named by the message, or by the line read last.
    EXPECT_NE((list + last_read_location()).find("model.ddf"), std::string::npos) << list;
    DDF_DEALLOCATE();
    close_unit(list_unit);
  }
}

// A network node's head and density act at its bottom plus half of its
// vertical extent: the length when vertical (orientation 0), the section
// radius when horizontal (1), length x sin(angle) when angled (2), nothing
// for another code.
TEST_F(ddf_test, NetworkElevationsFollowTheOrientation) {
  model(0.0, 0.0);
  global_dimensions.NEQS = 8;
  global_cell_arrays.CELL_SATURATION.allocate(8, 1.0);
  bct_transport.CONC.allocate(8, 0.0);
  cln_network_record& net = cln_network;
  net.CONDUIT_TYPE_COUNT = 1;
  net.CIRCULAR_SECTION_TABLE.allocate(cln_network_record::CIRCULAR_COLUMNS, 0.0);
  net.CIRCULAR_SECTION_TABLE(2) = 0.25;  // radius of type 1
  net.CLN_NODE_TABLE.allocate(4 * cln_network_record::NODE_COLUMNS, 0.0);
  const double rows[4][6] = {{5, 1, 0, 4.0, 2.0, 0.0},
                             {6, 1, 1, 4.0, 3.0, 0.0},
                             {7, 1, 2, 4.0, 1.0, std::asin(0.5)},
                             {8, 1, 7, 4.0, 5.0, 0.0}};
  for (int i = 1; i <= 4; ++i)
    for (int col = 1; col <= 6; ++col) net.node(i, col) = rows[i - 1][col - 1];
  read_ddf("1000.0 1025.0 1.0\n");
  EXPECT_DOUBLE_EQ(ddf_density.CELL_ELEVATION(5), 4.0);
  EXPECT_DOUBLE_EQ(ddf_density.CELL_ELEVATION(6), 3.125);
  EXPECT_DOUBLE_EQ(ddf_density.CELL_ELEVATION(7), 2.0);
  EXPECT_DOUBLE_EQ(ddf_density.CELL_ELEVATION(8), 5.0);
  cln_network = cln_network_record{};
}
