// Wetting and drying, the storage terms against the storage budget, the
// vertical-flow-correction head and the constant-head budget, on small models
// built in memory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulator/core/model_state.h"
#include "simulator/core/time_steps.h"
#include "simulator/flow/flow_budget.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/flow/formulate.h"
#include "simulator/flow/wet_dry.h"
#include "simulator/solvers/sms.h"
#include "simulator/solvers/sms_controls.h"
#include "simulator/utilities/stop.h"
#include "simulator/utilities/unit_fixture.h"
#include "support/sms_outer_loop.h"

namespace {

using namespace sim;

constexpr int LIST = 7;

// The routines under test work on global records, so the fixture has to build and clear that state
// around each model. Tests that loop over several cases call TearDown and SetUp themselves between
// passes to start from cleared state.
class FlowUnits : public unit_test_base {
 protected:
  void SetUp() override {
    unit_test_base::SetUp();
    open_unit(LIST, path("list.lst"), unit_form::formatted, unit_status::replace, unit_action::write);
    global_dimensions.LIST_UNIT = LIST;
  }
  // Some tests have already released the iteration arrays when this runs, so releasing them twice
  // must stay harmless. The base class is torn down last, mirroring SetUp.
  void TearDown() override {
    release_iteration_arrays();
    bcf_flow_properties = bcf_flow_properties_record{};
    sms_controls.SAVED_MATRIX_COEFFICIENTS.release();
    reset_model_state();
    unit_test_base::TearDown();
  }
  // Closing the unit first makes the written lines available to read. Reopening with replace
  // empties the file, so a second call returns only what was written since the first.
  std::vector<std::string> listing() {
    close_unit(LIST);
    auto out = read_lines("list.lst");
    open_unit(LIST, path("list.lst"), unit_form::formatted, unit_status::replace, unit_action::write);
    return out;
  }
  // A layered row model with what formulation and budgets read.
  void model(int layers, int columns, int layer_type, double top = 10.0, double thickness = 10.0) {
    // This has to come first because it sets NODES, NJA and NJAS, which give the sizes of the
    // arrays allocated below.
    sim_test::make_layered_row_model(
        {.layers = layers, .columns = columns, .top = top, .thickness = thickness, .layer_type = layer_type});
    const std::size_t nodes = static_cast<std::size_t>(global_dimensions.NODES);
    const std::size_t nlay = static_cast<std::size_t>(layers);
    auto& f = bcf_flow_properties;
    f.LAYAVG.allocate(nlay, 0);
    f.LAYWET.allocate(nlay, 0);
    f.HK.allocate(nodes, 1.0f);
    f.WETDRY.allocate(nodes, 0.0f);
    f.PRIMARY_STORAGE.allocate(nodes, 0.0f);
    f.SECONDARY_STORAGE.allocate(nodes, 0.0f);
    // With an interval of 1 wetting is tried in every iteration, including iteration 1, which
    // several tests pass.
    f.WETTING_INTERVAL = 1;
    f.WETTING_FACTOR = 1.0f;
    f.DRY_CELL_HEAD = -999.0f;
    auto& c = global_connectivity;
    // NJAS counts each connection once, while NJA counts both directions and the diagonals. A row
    // of three cells has 2 connections, so NJAS is 2 and NJA is 3 + 4 = 7.
    c.CL1.allocate(static_cast<std::size_t>(global_dimensions.NJAS), 0.5f);
    c.CL2.allocate(static_cast<std::size_t>(global_dimensions.NJAS), 0.5f);
    auto& cells = global_cell_arrays;
    cells.WORK_BUFFER.allocate(nodes, 0.0f);
    cells.HEAD_OLD.allocate(nodes, 0.0);
    cells.CELL_SATURATION_OLD.allocate(nodes, 1.0);
    cells.NODE_FLOW_BALANCE.allocate(nodes, 0.0);
    cells.AREA.allocate(nodes, 1.0);
    // Periods start out as steady state; tests of storage or of old heads must set the flag to 0
    // themselves.
    time_discretization.STEADY_STATE_FLAGS.allocate(1, 1);
    time_discretization.DELT = 1.0;
    sms_controls.SAVED_MATRIX_COEFFICIENTS.allocate(static_cast<std::size_t>(global_dimensions.NJA), 0.0);
  }
  // Step and period are fixed at 1, the numbers that the expected listing lines contain.
  void wet_dry(int layer, int iteration) {
    int k = layer, it = iteration, step = 1, period = 1;
    BCF_WET_DRY_CELLS(k, it, step, period);
  }
};

TEST_F(FlowUnits, RewettingFollowsTheIntervalTheSignAndTheHeadEquation) {
  // Layer 1 convertible over a confined layer 2: nodes 1-3 above 4-6.
  model(2, 3, 0);
  auto& f = bcf_flow_properties;
  auto& cells = global_cell_arrays;
  f.LAYCON(1) = 3;
  f.LAYWET(1) = 1;
  // Iteration 1 is not a multiple of 2 and iteration 2 is, so the same cell stays dry in the first
  // call and is wetted in the second.
  f.WETTING_INTERVAL = 2;
  cells.IBOUND(2) = 0;
  cells.HNEW = {};
  cells.HNEW.allocate(6, 0.0);
  cells.HNEW(1) = 5.0;
  cells.HNEW(3) = 5.0;
  cells.HNEW(5) = -5.0;  // the cell below, under the threshold 0 + 1
  // The sign selects the neighbours that count and the size sets the threshold: bottom 0 + 1 = 1.
  // The heads of 5 in nodes 1 and 3 exceed it, so a positive value lets them wet node 2.
  f.WETDRY(2) = 1.0f;
  wet_dry(1, 1);
  EXPECT_EQ(cells.IBOUND(2), 0) << "no attempt in iteration 1";
  wet_dry(1, 2);
  EXPECT_EQ(cells.IBOUND(2), 1);
  // IHDWET 0, factor 1: the triggering neighbour's head (node 1, first).
  EXPECT_EQ(cells.HNEW(2), 5.0);
  EXPECT_EQ(cells.WORK_BUFFER(2), 5.0f);  // HK x saturated thickness

  // WETDRY < 0: the horizontal neighbours do not count, the cell below does.
  cells.IBOUND(2) = 0;
  f.WETDRY(2) = -1.0f;
  wet_dry(1, 2);
  EXPECT_EQ(cells.IBOUND(2), 0);
  // Now the cell below exceeds the threshold of 1 and can wet node 2 by itself.
  cells.HNEW(5) = 3.0;
  // With IHDWET at 1 the new head depends on the threshold, not on the neighbour: 0 + 0.5 x 1 =
  // 0.5, whereas the neighbour's head of 3 would have given 1.5.
  f.IHDWET = 1;
  f.WETTING_FACTOR = 0.5f;
  wet_dry(1, 2);
  EXPECT_EQ(cells.IBOUND(2), 1);
  EXPECT_EQ(cells.HNEW(2), 0.5);  // BOT + 0.5 x |WETDRY|
  const auto lines = listing();
  // Index 0 is the line ahead of the header, so the header and the first conversion are at 1 and
  // 2.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], " CELL CONVERSIONS FOR ITER.=  2  LAYER=  1  STEP=      1  PERIOD=      1   (ROW,COL)");
  EXPECT_EQ(lines[2], "    WET(      1,      2)   ");
}

// Only node 1 starts active and every head is above the threshold of 1, so nothing but the marking
// of freshly wetted cells keeps the whole row from filling at once. Wetting therefore moves one
// cell per call: node 2 first, then node 3, with node 4 still dry.
TEST_F(FlowUnits, ACellRewettedInACallDoesNotRewetItsNeighbourInTheSameCall) {
  model(1, 4, 3);
  auto& f = bcf_flow_properties;
  auto& cells = global_cell_arrays;
  f.LAYWET(1) = 1;
  f.WETDRY.fill(1.0f);
  cells.HNEW.fill(5.0);
  cells.IBOUND(2) = 0;
  cells.IBOUND(3) = 0;
  cells.IBOUND(4) = 0;
  wet_dry(1, 1);
  EXPECT_EQ(cells.IBOUND(2), 1);  // 30000 within the call, 1 after it
  EXPECT_EQ(cells.IBOUND(3), 0);
  wet_dry(1, 1);
  EXPECT_EQ(cells.IBOUND(3), 1);
  EXPECT_EQ(cells.IBOUND(4), 0);
}

TEST_F(FlowUnits, SixCellsDryingMakeOneLineOfFiveAndOneOfOne) {
  model(1, 6, 3);
  auto& cells = global_cell_arrays;
  cells.HNEW.fill(0.0);  // at the bottom: t = 0 dries
  // Nonzero values everywhere make the clearing of a dried cell's row visible; entries that began
  // at 0 would prove nothing.
  for (int p = 1; p <= global_dimensions.NJA; ++p) cells.MATRIX_COEFFICIENTS(p) = 1.0;
  wet_dry(1, 1);
  for (int n = 1; n <= 6; ++n) {
    EXPECT_EQ(cells.IBOUND(n), 0);
    EXPECT_EQ(cells.HNEW(n), -999.0);
  }
  // The rows' own off-diagonal entries are cleared.
  const auto& c = global_connectivity;
  // Starts one past IA(1) to skip the diagonal, for which no value is asserted.
  for (int p = c.IA(1) + 1; p < c.IA(2); ++p) EXPECT_EQ(cells.MATRIX_COEFFICIENTS(p), 0.0);
  // A listing line takes five conversions, each with row and column seven characters wide, so the
  // sixth goes on a line of its own without a second header.
  std::string five = "    ";
  for (int j = 1; j <= 5; ++j) five += "DRY(      1,      " + std::to_string(j) + ")   ";
  const std::vector<std::string> expected = {
      "", " CELL CONVERSIONS FOR ITER.=  1  LAYER=  1  STEP=      1  PERIOD=      1   (ROW,COL)", five,
      "    DRY(      1,      6)   "};
  EXPECT_EQ(listing(), expected);
}

TEST_F(FlowUnits, AConstantHeadCellGoingDryStops) {
  model(1, 3, 3);
  auto& cells = global_cell_arrays;
  cells.HNEW.fill(5.0);
  cells.IBOUND(2) = -1;
  // The bottom is at 0, so a head of -1 leaves no saturated thickness. A variable-head cell would
  // simply be turned off, but a constant-head cell ends the run.
  cells.HNEW(2) = -1.0;
  EXPECT_THROW(wet_dry(1, 4), simulator_stop);
  const auto lines = listing();
  // The size is asserted first because the message is read at indices 3 to 5, after the lines for
  // the conversion itself.
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], " CONSTANT-HEAD CELL WENT DRY -- SIMULATION ABORTED");
  EXPECT_EQ(lines[5], " LAYER=      1   ROW=      1   COLUMN=      2   ITERATION=       4   TIME STEP=       1"
                      "   STRESS PERIOD=       1");
}

TEST_F(FlowUnits, AdvanceSetsTheOldHeadOfDryRewettableCellsInTransientPeriods) {
  model(1, 2, 3);
  auto& f = bcf_flow_properties;
  auto& cells = global_cell_arrays;
  // BCF_ADVANCE is given the wetting switch here, while WETDRY decides cell by cell: node 1 has 1
  // and may rewet, node 2 keeps the 0 set by model().
  f.WETTING_FLAG = 1;
  f.WETDRY(1) = 1.0f;
  cells.IBOUND(1) = 0;
  cells.IBOUND(2) = 0;
  cells.HEAD_OLD.fill(-5.0);
  int period = 1;
  BCF_ADVANCE(period);
  EXPECT_EQ(cells.HEAD_OLD(1), -5.0) << "steady state";
  time_discretization.STEADY_STATE_FLAGS(1) = 0;
  // The old head is raised from -5 to the cell bottom at 0, but only where the cell is dry, can
  // rewet and the period is transient.
  BCF_ADVANCE(period);
  EXPECT_EQ(cells.HEAD_OLD(1), 0.0);
  EXPECT_EQ(cells.HEAD_OLD(2), -5.0) << "WETDRY 0";
}

// Storage rate of the one node as the budget computes it.
double budget_storage_rate() {
  global_cell_arrays.CONNECTION_FLOW.allocate(static_cast<std::size_t>(global_dimensions.NJA), 0.0);
  // Setting the term number back to 1 makes the storage term land at index 0 on every call.
  budget_accumulators.BUDGET_TERM_COUNT = 1;
  int step = 1, period = 1, tvm = 0;
  BCF_BUDGET_STORAGE(step, period, tvm);
  global_cell_arrays.CONNECTION_FLOW.release();
  // Index 2 holds the inflow and index 3 the outflow, so the result is positive when storage
  // releases water.
  return budget_accumulators.BUDGET_TERMS[0][2] - budget_accumulators.BUDGET_TERMS[0][3];
}

// D h - B of node 1 after a formulate pass: the storage rate the row holds.
double formulated_storage_rate() {
  int iteration = 1, step = 1, period = 1;
  // BAS_FORMULATE has to run before BCF_FORMULATE, which adds the flow terms. With a single cell
  // there are no connections, so the row holds storage alone.
  BAS_FORMULATE();
  BCF_FORMULATE(iteration, step, period);
  const auto& cells = global_cell_arrays;
  const double rate = cells.MATRIX_COEFFICIENTS(global_connectivity.IA(1)) * cells.HNEW(1) - cells.RIGHT_HAND_SIDE(1);
  // Released so that the next call formulates from a fresh set of iteration arrays; rate has
  // already been taken from the matrix.
  release_iteration_arrays();
  return rate;
}

TEST_F(FlowUnits, ConvertibleStorageSwitchesAtTheTop) {
  // TOP 10: below it the specific yield (10), above it the storage (1).
  model(1, 1, 3);
  auto& f = bcf_flow_properties;
  auto& cells = global_cell_arrays;
  time_discretization.STEADY_STATE_FLAGS(1) = 0;
  // Unequal capacities show which one was applied on each side of the top. DELT is 1, so rates
  // equal volumes: 1 x 2 + 10 x 2 = 22.
  f.PRIMARY_STORAGE(1) = 1.0f;
  f.SECONDARY_STORAGE(1) = 10.0f;
  cells.HEAD_OLD(1) = 12.0;
  cells.HNEW(1) = 8.0;
  // 1 x (12 - 10) released above the top, 10 x (10 - 8) below it.
  EXPECT_DOUBLE_EQ(budget_storage_rate(), 22.0);
  EXPECT_DOUBLE_EQ(formulated_storage_rate(), 22.0);
  // Both heads are now above the top at 10, so only the primary capacity acts: 1 x (12 - 11) = 1.
  cells.HNEW(1) = 11.0;
  EXPECT_DOUBLE_EQ(budget_storage_rate(), 1.0);
  EXPECT_DOUBLE_EQ(formulated_storage_rate(), 1.0);
}

TEST_F(FlowUnits, NewtonStorageTermsOfRichardsLayersMatchTheBudget) {
  for (int type : {4, 5}) {
    SCOPED_TRACE(type);
    model(1, 1, type);
    auto& f = bcf_flow_properties;
    auto& cells = global_cell_arrays;
    global_options.RICHARDS_LAYER_FLAG = 1;
    time_discretization.STEADY_STATE_FLAGS(1) = 0;
    // A step length other than 1 makes the comparison sensitive to the division by time.
    time_discretization.DELT = 2.0;
    f.alpha.allocate(1, 0.5f);
    f.beta.allocate(1, 2.0f);
    f.sr.allocate(1, 0.1f);
    f.brook.allocate(1, 3.0f);
    f.PRIMARY_STORAGE(1) = 0.01f;
    f.SECONDARY_STORAGE(1) = 0.2f;
    cells.HEAD_OLD(1) = 9.0;
    // The old saturation is given separately from the old head, and both formulation and budget
    // have to use it in the same way to agree.
    cells.CELL_SATURATION_OLD(1) = 0.9;
    cells.HNEW(1) = 4.0;
    const double formulated = formulated_storage_rate();
    EXPECT_NEAR(formulated, budget_storage_rate(), 1e-12);
    // Rules out agreement that comes merely from both rates being 0.
    EXPECT_NE(formulated, 0.0);
    TearDown();
    SetUp();
  }
}

// Two layers of one cell, the upper convertible: the vertical conductance is
// formed each iteration from the vertical conductivities. An anisotropy of
// 0 (or below 1.0E-20) in the upper cell gives it a vertical conductivity of
// 0, as at input: the connection keeps its closed conductance 0 instead of
// HK / 0. With an anisotropy of 2 (K 0.5 over a saturated half thickness 2
// of a head 4 above the bottom, K 1 over 5 below): 1 / (4 + 5).
TEST_F(FlowUnits, AnAnisotropyOfZeroKeepsTheVerticalConnectionOfAConvertibleLayerClosed) {
  // The first three values must all close the connection: zero, a positive value below the 1.0E-20
  // limit and a negative one. Only 2.0 gives a conductance.
  for (const float anisotropy : {0.0f, 1.0e-21f, -1.0f, 2.0f}) {
    SCOPED_TRACE(anisotropy);
    model(2, 1, 0);
    auto& f = bcf_flow_properties;
    auto& cells = global_cell_arrays;
    f.LAYCON(1) = 3;
    f.LAYTYP.allocate(2, 0);
    f.LAYTYP(1) = 1;
    f.LAYVKA.allocate(2, 0);
    f.LAYVKA(1) = 1;
    f.THICKSTRT_LAYER.allocate(2, 0);
    f.FINITE_ELEMENT_LAYER.allocate(2, 0);
    f.VKA.allocate(2, 1.0f);
    f.VKA(1) = anisotropy;
    f.VKCB.allocate(1, 0.0f);
    cells.LAYCBD.allocate(2, 0);
    cells.STRT.allocate(2, 0.0f);
    global_options.CONSTANTCV = 0;
    global_options.NOCVCORRECTION = 1;
    cells.HNEW(1) = 4.0;  // layer 1 from 10 down to 0
    cells.HNEW(2) = -5.0;
    // Row 1 holds the diagonal and then its single connection, the one to the cell below.
    const int vertical = global_connectivity.IA(1) + 1;
    // The stored factor starts out closed, so a result of 0 means that the formulation left it
    // alone, and 1/9 that it computed a new one.
    global_connectivity.GEOMETRIC_FACTOR(global_connectivity.SYMMETRIC_INDEX(vertical)) = 0.0;
    int iteration = 1, step = 1, period = 1;
    BAS_FORMULATE();
    BCF_FORMULATE(iteration, step, period);
    const double conductance = cells.MATRIX_COEFFICIENTS(vertical);
    if (anisotropy > 1.0f) {
      EXPECT_DOUBLE_EQ(conductance, 1.0 / 9.0);
    } else {
      EXPECT_EQ(conductance, 0.0);
    }
    TearDown();
    SetUp();
  }
}

TEST_F(FlowUnits, VerticalFlowCorrectionHeadAtAndAboveTheTop) {
  model(2, 1, 0);
  auto& cells = global_cell_arrays;
  // A value of 0 turns the correction on; the second half of the test sets 1 and expects no array
  // at all.
  global_options.NOVFC = 0;
  cells.HNEW(1) = 15.0;
  cells.HNEW(2) = 0.0;  // exactly at the top of layer 2
  int iteration = 1, step = 1, period = 1;
  BCF_FORMULATE(iteration, step, period);
  const auto& vfc = bcf_flow_properties.VFC_HEAD;
  ASSERT_TRUE(vfc.allocated());
  // At the top itself the head is smoothed rather than cut off: the increment is a quarter of
  // 1.0E-4 as a float holds it.
  EXPECT_EQ(vfc(2), 0.0 + 2.499999936844688e-05);
  EXPECT_EQ(vfc(1), 15.0);  // more than 1.0E-4 above its top
  // vfc is a reference to the global array, so it reflects this release and the formulation that
  // follows.
  release_iteration_arrays();
  EXPECT_FALSE(vfc.allocated());
  global_options.NOVFC = 1;
  BCF_FORMULATE(iteration, step, period);
  EXPECT_FALSE(vfc.allocated());
}

TEST_F(FlowUnits, ConstantHeadRowsAddTheirConnectionsInAndOut) {
  model(1, 3, 0);
  auto& cells = global_cell_arrays;
  const auto& c = global_connectivity;
  cells.IBOUND(2) = -1;
  cells.CONNECTION_FLOW.allocate(static_cast<std::size_t>(global_dimensions.NJA), 0.0);
  // Row 2: the diagonal, node 1, node 3.
  cells.CONNECTION_FLOW(c.IA(2)) = 0.0;
  cells.CONNECTION_FLOW(c.IA(2) + 1) = 2.0;
  cells.CONNECTION_FLOW(c.IA(2) + 2) = -3.0;
  BCF_NODE_NET_FLOWS();
  // The balance is the negated sum of the row: -(2 - 3) = 1.
  EXPECT_EQ(cells.NODE_FLOW_BALANCE(2), 1.0);
  budget_accumulators.BUDGET_TERM_COUNT = 1;
  int step = 1, period = 1;
  BCF_BUDGET_CONSTANT_HEAD(step, period);
  EXPECT_EQ(budget_accumulators.BUDGET_LABELS[0], "   CONSTANT HEAD");
  // Flow out of a constant-head cell enters the model. The connections are added separately by
  // sign, 2 in and 3 out, instead of being netted to 1 out.
  EXPECT_EQ(budget_accumulators.BUDGET_TERMS[0][2], 2.0);
  EXPECT_EQ(budget_accumulators.BUDGET_TERMS[0][3], 3.0);
  EXPECT_EQ(cells.WORK_BUFFER(2), -1.0f);
  // The net rate of -1 in WORK_BUFFER is added to the balance of 1, which closes the cell at 0.
  EXPECT_EQ(cells.NODE_FLOW_BALANCE(2), 0.0);
  // The counter now points to the slot for the next budget term.
  EXPECT_EQ(budget_accumulators.BUDGET_TERM_COUNT, 2);
}

TEST_F(FlowUnits, FlowBetweenTwoConstantHeadsOnlyWithChtoch) {
  model(1, 2, 0);
  auto& cells = global_cell_arrays;
  const auto& c = global_connectivity;
  cells.IBOUND.fill(-1);
  cells.HNEW(1) = 3.0;
  cells.HNEW(2) = 1.0;
  // The flows are computed from the saved coefficients, not from the current matrix: 0.5 x (3 - 1)
  // = 1 out of node 1, and -1 in the row of node 2.
  auto& fc = sms_controls.SAVED_MATRIX_COEFFICIENTS;
  fc(c.IA(1) + 1) = 0.5;
  fc(c.IA(2) + 1) = 0.5;
  for (int chtoch : {0, 1}) {
    global_options.CHTOCH_FLAG = chtoch;
    // Allocating again with 0 clears the flows, so each pass sees only its own result.
    cells.CONNECTION_FLOW.allocate(static_cast<std::size_t>(global_dimensions.NJA), 0.0);
    BCF_CELL_TO_CELL_FLOWS();
    EXPECT_EQ(cells.CONNECTION_FLOW(c.IA(1) + 1), chtoch ? 1.0 : 0.0);
    EXPECT_EQ(cells.CONNECTION_FLOW(c.IA(2) + 1), chtoch ? -1.0 : 0.0);
  }
}


TEST_F(FlowUnits, VerticalConductanceOfAConvertibleLowerCell) {
  // Layer 1 confined (20 to 10), layer 2 convertible (10 to 0) with its head
  // below its top, Kv 1, unit area: the lower half-cell is left out, so
  // C = 1 / R1 = 1 / (10 x 0.5 / 1) in both the series and the averaged
  // (finite-element) forms; a model without the layer-property arrays keeps
  // the stored factor.
  struct conductance_case {
    // Names the case in the trace when an expectation fails.
    const char* title;
    bool layer_property_input;
    int finite_element;
    double expected;
  };
  for (const conductance_case& cc : {conductance_case{"series", true, 0, 0.2},
                                     conductance_case{"averaged", true, 1, 0.2},
                                     conductance_case{"no layer-property arrays", false, 0, 7.0}}) {
    SCOPED_TRACE(cc.title);
    model(2, 1, 0, 20.0, 10.0);
    auto& f = bcf_flow_properties;
    auto& cells = global_cell_arrays;
    const auto& c = global_connectivity;
    f.LAYCON(2) = 3;
    // A value that no computed case gives: 7 in the matrix shows that the stored factor was used,
    // 0.2 that it was replaced.
    global_connectivity.GEOMETRIC_FACTOR.fill(7.0);
    if (cc.layer_property_input) {
      f.LAYTYP.allocate(2, 0);
      f.LAYTYP(2) = 1;
      f.LAYVKA.allocate(2, 0);
      f.THICKSTRT_LAYER.allocate(2, 0);
      f.FINITE_ELEMENT_LAYER.allocate(2, 0);
      // Set on the upper layer of the connection; it switches from the series form to the averaged
      // one.
      f.FINITE_ELEMENT_LAYER(1) = cc.finite_element;
      f.VKA.allocate(2, 1.0f);
    }
    cells.LAYCBD.allocate(2, 0);
    cells.STRT.allocate(2, 0.0f);
    global_options.CONSTANTCV = 0;
    cells.HNEW(1) = 15.0;
    // The head of 5 is under the top of layer 2 at 10, the condition that drops the lower
    // half-cell. Counting that half as well would give 1 / (5 + 5) = 0.1.
    cells.HNEW(2) = 5.0;
    int iteration = 1, step = 1, period = 1;
    BAS_FORMULATE();
    BCF_FORMULATE(iteration, step, period);
    EXPECT_NEAR(cells.MATRIX_COEFFICIENTS(c.IA(1) + 1), cc.expected, 1e-12);
    // The matrix must hold the same conductance in both rows of the connection.
    EXPECT_EQ(cells.MATRIX_COEFFICIENTS(c.IA(2) + 1), cells.MATRIX_COEFFICIENTS(c.IA(1) + 1));
    release_iteration_arrays();
    TearDown();
    SetUp();
  }
}


TEST_F(FlowUnits, TransportTakesConstantHeadAndConnectionFlowsWithoutARecord) {
  model(1, 3, 0);
  auto& cells = global_cell_arrays;
  const auto& c = global_connectivity;
  global_options.TRANSPORT_FLAG = 1;
  // Node 1 is the only constant-head cell, so its outflow of 4 is the only constant-head flow
  // expected; node 2 stays at 0 although water passes through it.
  cells.IBOUND(1) = -1;
  cells.CONNECTION_FLOW.allocate(static_cast<std::size_t>(global_dimensions.NJA), 0.0);
  cells.CONNECTION_FLOW(c.IA(1) + 1) = 4.0;   // 1 -> 2
  cells.CONNECTION_FLOW(c.IA(2) + 1) = -4.0;  // 2 -> 1
  cells.CONNECTION_FLOW(c.IA(2) + 2) = 1.5;   // 2 -> 3
  budget_accumulators.BUDGET_TERM_COUNT = 1;
  int step = 1, period = 1;
  BCF_BUDGET_CONSTANT_HEAD(step, period);
  BCF_BUDGET_FACE_FLOWS(step, period);
  const auto& exchange = transport_flow_exchange;
  EXPECT_EQ(exchange.TRANSPORT_CONSTANT_HEAD_FLOWS(1), 4.0f);
  EXPECT_EQ(exchange.TRANSPORT_CONSTANT_HEAD_FLOWS(2), 0.0f);
  // Lower- to higher-numbered node of each connection.
  EXPECT_EQ(exchange.TRANSPORT_CONNECTION_FLOWS(c.SYMMETRIC_INDEX(c.IA(1) + 1)), 4.0);
  EXPECT_EQ(exchange.TRANSPORT_CONNECTION_FLOWS(c.SYMMETRIC_INDEX(c.IA(2) + 2)), 1.5);
  // Both the flag and the exchange record are global, so they are put back before the next test.
  global_options.TRANSPORT_FLAG = 0;
  transport_flow_exchange = transport_flow_exchange_record{};
}

}  // namespace
