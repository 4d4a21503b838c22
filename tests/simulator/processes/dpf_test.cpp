// Dual-porosity flow: input, immobile terms and their elimination, budget.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "dpf_fixture.h"
#include "simulator/core/budget_table.h"
#include "simulator/core/output_control.h"
#include "simulator/solvers/sms_newton.h"
#include "simulator/utilities/array_savers.h"
#include "simulator/utilities/stop.h"

using namespace sim;

namespace {

bool has_line(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// Layer 1 confined (f 0.2), layer 2 convertible (f 0.5); node 1 inactive,
// node 4 transfer only; immobile heads 5 and 7.
const char* const TWO_LAYERS =
    "# dual porosity\n"
    "40 41 42 frahk\n"
    "CONSTANT 1\n"
    "INTERNAL 1 (FREE) 0\n1 -1\n"
    "CONSTANT 5.0\n"
    "CONSTANT 7.0\n"
    "CONSTANT 0.2\nCONSTANT 0.01\nCONSTANT 1.0E-4\n"
    "CONSTANT 0.5\nCONSTANT 0.02\nCONSTANT 1.0E-4\nCONSTANT 0.1\n";

}  // namespace

TEST_F(dpf_test, InputEchoesSplitsStorageAndScalesConductancesOnce) {
  model({0, 3});
  global_cell_arrays.IBOUND(1) = 0;
  global_connectivity_record& c = global_connectivity;
  const double horizontal_1 = c.GEOMETRIC_FACTOR(flow_grid::pair_of(1, 2));
  const double horizontal_2 = c.GEOMETRIC_FACTOR(flow_grid::pair_of(3, 4));
  const double vertical = c.GEOMETRIC_FACTOR(flow_grid::pair_of(1, 3));
  read_dpf(TWO_LAYERS);
  const std::string list = list_text();
  for (const char* line :
       {" ", " DPF -- DUAL POROSITY FLOW PACKAGE, VERSION 1,12/26/2012", "         INPUT READ FROM UNIT 32",
        " # dual porosity",
        " DUAL POROSITY CELL-BY-CELL FLOWS WILL BE SAVED ON UNIT (IDPNCB) =  40",
        " IMMOBILE DOMAIN HEAD WILL BE SAVED ON UNIT (IDPNHD)             =  41",
        " IMMOBILE DOMAIN DRAWDOWN WILL BE SAVED ON UNIT (IDPNDD)         =  42",
        " CONDUCTANCE ARE FOR FRACTURE VOLUME; (IFRAHK)            =   1"})
    EXPECT_TRUE(has_line(list, line)) << line << "\n" << list;
  EXPECT_NE(list.find("DPF -- DUAL POROSITY FLOW PACKAGE"), std::string::npos);
  EXPECT_LT(list.find("DPF -- DUAL"), list.find("DUAL POROSITY CELL-BY-CELL"));

  const dpf_immobile_state_record& s = dpf_immobile_state;
  const bcf_flow_properties_record& f = bcf_flow_properties;
  EXPECT_EQ(global_options.DPF_FLAG, 1);
  EXPECT_EQ(s.IDPNCB, 40);
  EXPECT_EQ(s.IDPNHD, 41);
  EXPECT_EQ(s.IDPNDD, 42);
  // Inactive node 1 has no immobile domain and the no-flow head.
  EXPECT_EQ((std::vector<int>{s.IMMOBILE_IBOUND(1), s.IMMOBILE_IBOUND(2), s.IMMOBILE_IBOUND(3),
                              s.IMMOBILE_IBOUND(4)}),
            (std::vector<int>{0, 1, 1, -1}));
  EXPECT_EQ(s.IMMOBILE_HEAD(1), -999.0);
  EXPECT_EQ(s.IMMOBILE_HEAD(2), 5.0);
  EXPECT_EQ(s.IMMOBILE_HEAD_OLD(3), 7.0);
  // Cells of 1000: transfer 0.01 x 1000 = 10; storage 1e-4 x 1000 = 0.1,
  // of which the immobile domain holds 1 - f and the mobile f.
  EXPECT_FLOAT_EQ(s.TRANSFER_RATE(2), 10.0f);
  EXPECT_FLOAT_EQ(s.TRANSFER_RATE(3), 20.0f);
  EXPECT_FLOAT_EQ(s.PRIMARY_STORAGE(2), 0.08f);
  EXPECT_FLOAT_EQ(s.PRIMARY_STORAGE(3), 0.05f);
  EXPECT_FLOAT_EQ(f.PRIMARY_STORAGE(2), 0.002f);
  EXPECT_FLOAT_EQ(f.PRIMARY_STORAGE(3), 0.005f);
  // Secondary: 0.1 x 100 x 0.5 immobile; the mobile capacity 10 halves. The
  // split runs for every node, inactive ones too.
  EXPECT_FLOAT_EQ(s.SECONDARY_STORAGE(3), 5.0f);
  EXPECT_FLOAT_EQ(f.SECONDARY_STORAGE(3), 5.0f);
  EXPECT_FLOAT_EQ(f.SECONDARY_STORAGE(1), 2.0f);
  // Saturation at head 7 in a cell from 0 to 10.
  EXPECT_NEAR(dpt_immobile_transport.IMMOBILE_SATURATION(3), 0.7, 1e-6);
  EXPECT_NEAR(dpt_immobile_transport.IMMOBILE_SATURATION_OLD(4), 0.7, 1e-6);
  EXPECT_EQ(dpt_immobile_transport.IMMOBILE_SATURATION(1), 0.0);
  // FRAHK: the confined layer's fixed pair takes the mean f once; the
  // convertible layer's pair and the vertical pair next to it are formed
  // from HK (and VKA) each iteration, which carry f instead.
  // The sum of the two shares is formed in single precision.
  EXPECT_DOUBLE_EQ(c.GEOMETRIC_FACTOR(flow_grid::pair_of(1, 2)), 0.5 * static_cast<double>(0.2f + 0.2f) * horizontal_1);
  EXPECT_EQ(c.GEOMETRIC_FACTOR(flow_grid::pair_of(3, 4)), horizontal_2);
  EXPECT_EQ(c.GEOMETRIC_FACTOR(flow_grid::pair_of(1, 3)), vertical);
  EXPECT_FLOAT_EQ(f.HK(1), 0.2f);
  EXPECT_FLOAT_EQ(f.HK(4), 0.5f);
  EXPECT_FLOAT_EQ(f.VKA(2), 0.2f);
  EXPECT_FLOAT_EQ(f.VKA(3), 0.5f);
}

// Each property in its range where it is used: the fracture porosity (0 to
// 1) in the nodes that take part in the flow, the immobile domain's transfer
// rate and storage coefficients (0 or more, the specific yield at most 1) in
// the nodes that have an immobile domain, a transfer-only node (-1) among
// them. The stop names the variable and the node, and the line read last is
// the array's own.
TEST_F(dpf_test, PropertiesOutsideTheirRangesStopAtTheirArray) {
  struct range_case {
    const char* name;
    const char* from;  // in TWO_LAYERS
    const char* to;
    const char* message;
    int line;
  };
  const range_case cases[] = {
      {"fracture porosity above 1", "CONSTANT 0.5\n", "CONSTANT 1.5\n",
       "DPF INPUT: FRACTURE POROSITY OF NODE 3 (LAYER 2, ROW 1, COLUMN 1) IS 1.50000; IT MUST BE FROM 0 TO 1", 11},
      {"negative transfer rate of a transfer-only node", "CONSTANT 0.02\n", "INTERNAL 1.0 (FREE) 0\n0.02 -0.02\n",
       "DPF INPUT: DUALDOMAIN TRANSFER RATE OF NODE 4 (LAYER 2, ROW 1, COLUMN 2) IS -0.200000E-01; IT MUST BE 0 OR "
       "MORE",
       13},
      {"negative primary storage", "CONSTANT 0.01\nCONSTANT 1.0E-4\n", "CONSTANT 0.01\nCONSTANT -1.0E-4\n",
       "DPF INPUT: DD PRIMARY STORAGE COEF OF NODE 1 (LAYER 1, ROW 1, COLUMN 1) IS -0.100000E-03; IT MUST BE 0 OR "
       "MORE",
       10},
      {"specific yield above 1", "CONSTANT 0.1\n", "CONSTANT 1.1\n",
       "DPF INPUT: DD SECONDARY STORGE COEF OF NODE 3 (LAYER 2, ROW 1, COLUMN 1) IS 1.10000; IT MUST BE FROM 0 TO 1",
       14},
  };
  for (const range_case& c : cases) {
    SCOPED_TRACE(c.name);
    model({0, 3});
    std::string text = TWO_LAYERS;
    text.replace(text.find(c.from), std::string(c.from).size(), c.to);
    const std::string list = expect_stop([&] { read_dpf(text); });
    EXPECT_NE(list.find(c.message), std::string::npos) << list;
    EXPECT_EQ(last_read_location().rfind(" LAST READ: LINE " + std::to_string(c.line) + " OF FILE", 0), 0u)
        << last_read_location();
    DPF_DEALLOCATE();
    close_unit(list_unit);
  }
}

// A node without flow (IBOUND 0) takes no fracture porosity, one without
// an immobile domain (0 in the boundary array) no immobile property, and
// one whose immobile domain transfers without storage (-1) no storage: each
// may hold anything.
TEST_F(dpf_test, NodesThatDoNotUseAValueMayHoldAnything) {
  model({0, 3});
  global_cell_arrays.IBOUND(1) = 0;
  std::string text = TWO_LAYERS;
  const std::string layer_1 = "CONSTANT 0.2\nCONSTANT 0.01\nCONSTANT 1.0E-4\n";
  text.replace(text.find(layer_1), layer_1.size(),
               "INTERNAL 1.0 (FREE) 0\n-999 0.2\nINTERNAL 1.0 (FREE) 0\n-999 0.01\nCONSTANT 1.0E-4\n");
  const std::string layer_2_storage = "CONSTANT 1.0E-4\nCONSTANT 0.1\n";
  text.replace(text.find(layer_2_storage), layer_2_storage.size(),
               "INTERNAL 1.0 (FREE) 0\n1.0E-4 -999\nINTERNAL 1.0 (FREE) 0\n0.1 -999\n");
  read_dpf(text);
  EXPECT_EQ(dpf_immobile_state.FRACTURE_POROSITY(1), -999.0f);
  EXPECT_EQ(dpf_immobile_state.IMMOBILE_IBOUND(1), 0);
  EXPECT_EQ(dpf_immobile_state.IMMOBILE_IBOUND(4), -1);
  EXPECT_LT(dpf_immobile_state.PRIMARY_STORAGE(4), 0.0f);
}

// In a run whose only period is steady the immobile domain adds nothing:
// its transfer rate and storage may hold anything. The fracture porosity
// still scales the conductances with FRAHK there, and is checked in every
// node of the flow; without FRAHK it splits only the storage, which such a
// run never uses.
TEST_F(dpf_test, ARunWithoutATransientPeriodChecksOnlyWhatFrahkUses) {
  const auto steady_only = [this] {
    model({0, 3});
    time_discretization.STEADY_STATE_FLAGS.fill(1);
  };
  const std::string negative_layer_2 = "CONSTANT -0.5\nCONSTANT -0.02\nCONSTANT -1.0E-4\nCONSTANT -0.1\n";
  const std::string layer_2 = "CONSTANT 0.5\nCONSTANT 0.02\nCONSTANT 1.0E-4\nCONSTANT 0.1\n";
  {
    SCOPED_TRACE("without FRAHK");
    steady_only();
    std::string text = TWO_LAYERS;
    text.replace(text.find("40 41 42 frahk"), 14, "40 41 42");
    text.replace(text.find(layer_2), layer_2.size(), negative_layer_2);
    read_dpf(text);
    EXPECT_EQ(dpf_immobile_state.FRACTURE_POROSITY(3), -0.5f);
    EXPECT_LT(dpf_immobile_state.TRANSFER_RATE(3), 0.0f);
    DPF_DEALLOCATE();
    close_unit(list_unit);
  }
  {
    SCOPED_TRACE("with FRAHK");
    steady_only();
    std::string text = TWO_LAYERS;
    text.replace(text.find(layer_2), layer_2.size(), negative_layer_2);
    const std::string list = expect_stop([&] { read_dpf(text); });
    EXPECT_NE(list.find("DPF INPUT: FRACTURE POROSITY OF NODE 3 (LAYER 2, ROW 1, COLUMN 1) IS -0.500000; IT MUST BE "
                        "FROM 0 TO 1"),
              std::string::npos)
        << list;
  }
}

// An immobile storage rate that single precision cannot hold is neither
// saved nor booked: the stop names the node, the period and the step.
TEST_F(dpf_test, AStorageRateBeyondSinglePrecisionStops) {
  model({0, 3});
  read_dpf(TWO_LAYERS);
  dpf_immobile_state_record& s = dpf_immobile_state;
  s.PRIMARY_STORAGE(2) = 3.0e38f;
  s.IMMOBILE_HEAD_OLD(2) = 10.0;
  s.IMMOBILE_HEAD(2) = 5.0;
  budget_accumulators.BUDGET_TERM_COUNT = 1;
  std::string stop;
  try {
    DPF_BUDGET(4, 1);
  } catch (const simulator_stop& e) {
    stop = e.what();
  }
  EXPECT_EQ(stop.rfind("NON-FINITE RESULT: DPF IMMOBILE STORAGE OF NODE 2 (LAYER 1, ROW 1, COLUMN 2) IS Infinity IN "
                       "STRESS PERIOD 1, TIME STEP 4",
                       0),
            0u)
      << stop;
  EXPECT_EQ(budget_accumulators.BUDGET_TERM_COUNT, 1);
}

TEST_F(dpf_test, KeywordOfRecordOneInEitherForm) {
  struct keyword_case {
    const char* name;
    int free_format;
    const char* record;
    int frahk;
  };
  const keyword_case cases[] = {
      {"free, lower case", 1, "0 0 0 FrAhK", 1},
      {"free, another word", 1, "0 0 0 FRACTURE", 0},
      {"free, none", 1, "0 0 0", 0},
      {"fixed, column 31", 0, "         0         0         0FRAHK", 1},
      {"fixed, none", 0, "        50         0         0", 0},
  };
  for (const keyword_case& k : cases) {
    SCOPED_TRACE(k.name);
    model({0});
    global_options.FREE_FORMAT_FLAG = k.free_format;
    read_dpf(std::string(k.record) +
             "\nCONSTANT 1\nCONSTANT 0.0\nCONSTANT 0.4\nCONSTANT 0.0\nCONSTANT 0.0\n");
    const std::string list = list_text();
    const std::string line = k.frahk == 1
                                 ? " CONDUCTANCE ARE FOR FRACTURE VOLUME; (IFRAHK)            =   1"
                                 : " CONDUCTANCE ARE FOR TOTAL (FRACTURE + MATRIX) DOMAIN; (IFRAHK)  =   0";
    EXPECT_TRUE(has_line(list, line)) << list;
    EXPECT_FLOAT_EQ(bcf_flow_properties.HK(1), k.frahk == 1 ? 0.4f : 1.0f);
    DPF_DEALLOCATE();
    close_unit(list_unit);
  }
}

// One confined node with hand values: Sp 2, T 3, DELT 0.5, hi0 = hi = 1,
// h = 2. Storage c = Sp / DELT = 4: A = -4 - 3 = -7, R = -4, Bm = Bi = 3.
// Condensation adds -(Bi/A) Bm = 9/7 to the diagonal and -(R/A) Bm = -12/7
// to the right-hand side; back-substitution gives hi = (4 + 3 x 2) / 7.
TEST_F(dpf_test, ImmobileEquationIsEliminatedAndSolvedBack) {
  model({0}, 3);
  read_dpf("0 0 0\nINTERNAL 1 (FREE) 0\n1 -1 -1\nCONSTANT 1.0\nCONSTANT 0.5\nCONSTANT 0.0\nCONSTANT 0.0\n");
  dpf_immobile_state_record& s = dpf_immobile_state;
  global_cell_arrays_record& cells = global_cell_arrays;
  const global_connectivity_record& c = global_connectivity;
  s.PRIMARY_STORAGE(1) = 2.0f;
  s.TRANSFER_RATE(1) = 3.0f;
  s.TRANSFER_RATE(2) = 5.0f;
  s.TRANSFER_RATE(3) = 0.0f;  // transfer only, and no transfer: A = 0
  s.IMMOBILE_HEAD(3) = 4.5;
  time_discretization.DELT = 0.5;
  cells.HNEW(1) = 2.0;
  cells.HNEW(2) = 6.0;
  cells.HNEW(3) = 8.0;
  for (int n = 1; n <= 3; ++n) cells.MATRIX_COEFFICIENTS(c.IA(n)) = -1.0;

  DPF_FORMULATE(1);
  EXPECT_DOUBLE_EQ(s.IMMOBILE_DIAGONAL(1), -7.0);
  EXPECT_DOUBLE_EQ(s.IMMOBILE_RHS(1), -4.0);
  EXPECT_DOUBLE_EQ(s.MOBILE_COUPLING(1), 3.0);
  EXPECT_DOUBLE_EQ(s.IMMOBILE_COUPLING(1), 3.0);
  EXPECT_DOUBLE_EQ(cells.MATRIX_COEFFICIENTS(c.IA(1)), -4.0);
  // Transfer without storage: A = -t, Bi = t, R = 0.
  EXPECT_DOUBLE_EQ(s.IMMOBILE_DIAGONAL(2), -5.0);
  EXPECT_DOUBLE_EQ(s.IMMOBILE_RHS(2), 0.0);

  DPF_CONDENSE(1);
  EXPECT_DOUBLE_EQ(cells.MATRIX_COEFFICIENTS(c.IA(1)), -4.0 + 9.0 / 7.0);
  EXPECT_DOUBLE_EQ(cells.RIGHT_HAND_SIDE(1), -12.0 / 7.0);
  // Node 3 has A = 0: left out, its row untouched.
  EXPECT_DOUBLE_EQ(cells.MATRIX_COEFFICIENTS(c.IA(3)), -1.0);
  EXPECT_DOUBLE_EQ(cells.RIGHT_HAND_SIDE(3), 0.0);

  DPF_UPDATE_IMMOBILE_HEAD(1);
  EXPECT_DOUBLE_EQ(s.IMMOBILE_HEAD(1), 10.0 / 7.0);
  // Storage Sp (hi - hi0) / DELT equals the transfer T (h - hi): 12/7.
  EXPECT_NEAR(2.0 * (10.0 / 7.0 - 1.0) / 0.5, 3.0 * (2.0 - 10.0 / 7.0), 1e-12);
  EXPECT_DOUBLE_EQ(s.IMMOBILE_HEAD(2), 6.0);  // follows the mobile head
  EXPECT_EQ(s.IMMOBILE_HEAD(3), 4.5);         // kept

  // The coupled residual: the immobile equations hold; mobile row 1 reads
  // (-4) x 2 + 3 x 10/7 - 0 (its right-hand side before condensation).
  cells.RIGHT_HAND_SIDE(1) = 0.0;
  cells.RIGHT_HAND_SIDE(2) = 0.0;
  cells.RIGHT_HAND_SIDE(3) = 0.0;
  cells.MATRIX_COEFFICIENTS(c.IA(1)) = -4.0;
  cells.MATRIX_COEFFICIENTS(c.IA(2)) = -6.0;
  const double row1 = -8.0 + 30.0 / 7.0;
  const double row2 = -36.0 + 5.0 * 6.0;
  const double row3 = -8.0;
  EXPECT_NEAR(DPF_RESIDUAL_NORM(), row1 * row1 + row2 * row2 + row3 * row3, 1e-12);

  // A steady period leaves the terms alone and copies the mobile heads.
  DPF_FORMULATE(2);
  EXPECT_DOUBLE_EQ(s.IMMOBILE_DIAGONAL(1), -7.0);
  DPF_UPDATE_IMMOBILE_HEAD(2);
  EXPECT_EQ(s.IMMOBILE_HEAD(3), 8.0);

  // The step's start values come back after a cut.
  DPF_RESTORE_STEP();
  EXPECT_EQ(s.IMMOBILE_HEAD(1), 1.0);
  s.IMMOBILE_HEAD(1) = 3.0;
  DPF_ADVANCE();
  EXPECT_EQ(s.IMMOBILE_HEAD_OLD(1), 3.0);
}

// In a convertible layer the storage term is a Newton step on
// Q(hi) = (Ss th (S(hi) - S0) + Sp S(hi) (hi - hi0)) / DELT: A holds -dQ/dhi
// and R holds Q - hi dQ/dhi (transfer aside). Checked against central
// differences of Q.
TEST_F(dpf_test, ConvertibleStorageTermIsItsOwnLinearisation) {
  model({1}, 1);
  read_dpf("0 0 0\nCONSTANT 1\nCONSTANT 4.0\nCONSTANT 0.2\nCONSTANT 0.0\nCONSTANT 1.0E-3\nCONSTANT 0.1\n");
  dpf_immobile_state_record& s = dpf_immobile_state;
  time_discretization.DELT = 2.0;
  const double hi = 6.25;
  s.IMMOBILE_HEAD(1) = hi;
  const double Sp = s.PRIMARY_STORAGE(1), Ss = s.SECONDARY_STORAGE(1);
  const double S0 = dpt_immobile_transport.IMMOBILE_SATURATION_OLD(1);
  EXPECT_NEAR(S0, 0.4, 1e-6);
  const auto Q = [&](double x) {
    const double S = (x / 10.0) / (1.0 - 9.999999974752427e-07) + (1.0 - 1.0 / (1.0 - 9.999999974752427e-07)) * 0.5;
    return (Ss * 10.0 * (S - S0) + Sp * S * (x - 4.0)) / 2.0;
  };
  DPF_FORMULATE(1);
  const double e = 1e-3;
  const double dQ = (Q(hi + e) - Q(hi - e)) / (2 * e);
  EXPECT_NEAR(-s.IMMOBILE_DIAGONAL(1), dQ, 1e-5 * dQ);
  EXPECT_NEAR(s.IMMOBILE_RHS(1), Q(hi) - hi * dQ, 1e-5 * std::abs(Q(hi) - hi * dQ));
  EXPECT_NEAR(dpt_immobile_transport.IMMOBILE_SATURATION(1), 0.625, 1e-6);
}

// Budget: q = Sp (hi0 - hi) / DELT per confined node; a positive q is
// water released, booked in and subtracted from the node's diagonal flow
// whatever the transport flag; a steady period books a zero row and clears
// the rates the transport reads.
TEST_F(dpf_test, BudgetBooksReleaseAndClearsRatesInSteadyPeriods) {
  model({0});
  read_dpf("0 0 0\nCONSTANT 1\nCONSTANT 3.0\nCONSTANT 0.5\nCONSTANT 0.0\nCONSTANT 1.0E-3\n");
  dpf_immobile_state_record& s = dpf_immobile_state;
  const global_connectivity_record& c = global_connectivity;
  global_options.TRANSPORT_FLAG = 0;
  time_discretization.DELT = 0.5;
  s.IMMOBILE_HEAD(1) = 2.0;  // released 1 x 0.5 / 0.5
  s.IMMOBILE_HEAD(2) = 4.0;  // took up
  output_control.LAYER_OUTPUT_FLAGS.rows.assign(1, {});
  budget_accumulators.BUDGET_TERM_COUNT = 1;
  DPF_BUDGET(1, 1);
  // Sp = 0.5 x 1e-3 x 1000 = 0.5 (in single precision).
  EXPECT_NEAR(s.IMMOBILE_STORAGE_RATE(1), 1.0, 1e-6);
  EXPECT_NEAR(s.IMMOBILE_STORAGE_RATE(2), -1.0, 1e-6);
  EXPECT_NEAR(global_cell_arrays.CONNECTION_FLOW(c.IA(1)), -1.0, 1e-6);
  EXPECT_NEAR(global_cell_arrays.CONNECTION_FLOW(c.IA(2)), 1.0, 1e-6);
  const budget_accumulators_record& b = budget_accumulators;
  EXPECT_EQ(b.BUDGET_TERM_COUNT, 2);
  EXPECT_EQ(b.BUDGET_LABELS[0], "IMMOBILE STORAGE");
  EXPECT_NEAR(b.BUDGET_TERMS[0][2], 1.0, 1e-6);
  EXPECT_NEAR(b.BUDGET_TERMS[0][3], 1.0, 1e-6);
  EXPECT_NEAR(b.BUDGET_TERMS[0][0], 0.5, 1e-6);

  budget_accumulators.BUDGET_TERM_COUNT = 1;
  DPF_BUDGET(1, 2);
  EXPECT_EQ(s.IMMOBILE_STORAGE_RATE(1), 0.0);
  EXPECT_EQ(s.IMMOBILE_STORAGE_RATE(2), 0.0);
  EXPECT_EQ(b.BUDGET_TERMS[0][2], 0.0);
  EXPECT_NEAR(b.BUDGET_TERMS[0][0], 0.5, 1e-6);  // cumulative volume kept
  EXPECT_NEAR(global_cell_arrays.CONNECTION_FLOW(c.IA(1)), -1.0, 1e-6);
}

// Newton terms of the transfer F = T k (hi - h) in a Richards layer (type 4,
// kr = S): with the immobile domain upstream k = kr(S(hi)) and the mobile
// row's coefficient of hi becomes dF/dhi; with the mobile domain upstream
// k is the mobile kr (here 0.6 + 0.3 (h - 5)) and the diagonal becomes
// -dF/dh. Both against central differences of F.
TEST_F(dpf_test, NewtonTermsAreTheTransferDerivatives) {
  struct newton_case {
    const char* name;
    double h, hi;
  };
  const newton_case cases[] = {{"immobile upstream", 4.0, 6.5}, {"mobile upstream", 7.0, 3.5}};
  for (const newton_case& n : cases) {
    SCOPED_TRACE(n.name);
    model({4}, 1);
    read_dpf("0 0 0\nCONSTANT 1\nCONSTANT 5.0\nCONSTANT 0.2\nCONSTANT 1.0E-3\nCONSTANT 0.0\nCONSTANT 0.0\n");
    sms_controls.NONLINMETH = 1;
    global_cell_arrays_record& cells = global_cell_arrays;
    const global_connectivity_record& c = global_connectivity;
    const double T = dpf_immobile_state.TRANSFER_RATE(1);
    const auto mobile_kr = [](double h) { return 0.6 + 0.3 * (h - 5.0); };
    const auto immobile_kr = [](double hi) { return hi / 10.0 / (1.0 - 9.999999974752427e-07) - 0.5 * (1.0 / (1.0 - 9.999999974752427e-07) - 1.0); };
    const auto F = [&](double h, double hi) { return T * (h <= hi ? immobile_kr(hi) : mobile_kr(h)) * (hi - h); };
    cells.HNEW(1) = n.h;
    dpf_immobile_state.IMMOBILE_HEAD(1) = n.hi;
    cells.NODE_RELATIVE_PERMEABILITY.allocate(1, mobile_kr(n.h));
    sms_newton_arrays.NODE_KR_DERIVATIVE.allocate(1, 0.3);
    DPF_FORMULATE(1);
    DPF_NEWTON_TERMS(1);
    const double e = 1e-4;
    if (n.h <= n.hi) {
      const double dF = (F(n.h, n.hi + e) - F(n.h, n.hi - e)) / (2 * e);
      EXPECT_NEAR(dpf_immobile_state.MOBILE_COUPLING(1), dF, 1e-5 * std::abs(dF));
      EXPECT_NEAR(-dpf_immobile_state.IMMOBILE_DIAGONAL(1), dF, 1e-5 * std::abs(dF));
    } else {
      const double dF = (F(n.h + e, n.hi) - F(n.h - e, n.hi)) / (2 * e);
      EXPECT_NEAR(cells.MATRIX_COEFFICIENTS(c.IA(1)), dF, 1e-5 * std::abs(dF));
      EXPECT_NEAR(-dpf_immobile_state.IMMOBILE_COUPLING(1), dF, 1e-5 * std::abs(dF));
    }
    sms_newton_arrays.NODE_KR_DERIVATIVE.release();
    DPF_DEALLOCATE();
    close_unit(list_unit);
  }
}

// Output of a step that did not converge, layered grid of one layer of two
// cells: the failure line whatever the output flags; with heads and
// drawdowns to be saved, one saving line each before binary records of the
// immobile heads and of the drawdowns from the mobile starting heads (the
// head itself where there is no immobile domain); then the time summary and
// the "1" line.
TEST_F(dpf_test, OutputSavesImmobileHeadsAndDrawdowns) {
  model({0});
  global_cell_arrays.STRT(1) = 9.0f;
  global_cell_arrays.STRT(2) = 9.0f;
  read_dpf("0 35 36\nINTERNAL 1 (FREE) 0\n1 0\nCONSTANT 5.0\nCONSTANT 0.2\nCONSTANT 0.0\nCONSTANT 0.0\n");
  dpf_immobile_state.IMMOBILE_HEAD(1) = 6.5;
  for (int unit : {35, 36})
    open_unit(unit, path("out" + std::to_string(unit)), unit_form::binary, unit_status::replace,
              unit_action::write);
  output_control_record& oc = output_control;
  oc.HEAD_OUTPUT_FLAG = 1;
  oc.LAYER_OUTPUT_FLAGS.rows.assign(1, {});
  oc.LAYER_OUTPUT_FLAGS(1, OC_HEAD_SAVE) = 1;
  oc.LAYER_OUTPUT_FLAGS(1, OC_DRAWDOWN_SAVE) = 1;
  time_discretization.PERTIM = time_discretization.TOTIM = 1.0;
  DPF_OUTPUT(3, 2, 0, 1);
  for (int unit : {35, 36}) close_unit(unit);
  const std::string list = list_text();
  for (const char* line : {"           ****FAILED TO CONVERGE IN TIME STEP  3 OF STRESS PERIOD    2****",
                           " IMMOBILE DOMAIN HEAD WILL BE SAVED ON UNIT   35 AT END OF TIME STEP   3, STRESS PERIOD    2",
                           " IMMOBILE DOMAIN DRAWDOWN WILL BE SAVED ON UNIT   36 AT END OF TIME STEP   3, STRESS PERIOD    2",
                           "1"})
    EXPECT_TRUE(has_line(list, line)) << line << "\n" << list;
  EXPECT_LT(list.find("IMMOBILE DOMAIN HEAD WILL"), list.find("IMMOBILE DOMAIN DRAWDOWN WILL"));
  const std::vector<std::pair<int, std::vector<float>>> expected = {{35, {6.5f, -999.0f}}, {36, {2.5f, -999.0f}}};
  for (const auto& [unit, values] : expected) {
    open_unit(unit, path("out" + std::to_string(unit)), unit_form::binary, unit_status::old_file,
              unit_action::read);
    std::vector<float> got(2);
    std::string text;
    int kstp = 0, kper = 0, layer = 0;
    double pertim = 0.0, totim = 0.0;
    READ_ARRAY_REAL_LAYER_BINARY(got, text, kstp, kper, pertim, totim, 2, 1, layer, unit);
    EXPECT_EQ(text, unit == 35 ? "   IMMOBILE HEAD" : "IMMOBILEDRAWDOWN");
    EXPECT_EQ(kstp, 3);
    EXPECT_EQ(kper, 2);
    EXPECT_EQ(layer, 1);
    EXPECT_EQ(got, values);
    close_unit(unit);
  }
}

// Unstructured grids write per layer from BUFF: node records "  IMMOBILE
// HEADU" and "IMMOBILDRAWDOWNU", the head saving line with 8-column fields
// and the drawdown line with 4- and 3-column ones.
TEST_F(dpf_test, UnstructuredOutputWritesNodeRecordsPerLayer) {
  model({0, 0});
  global_dimensions.UNSTRUCTURED_FLAG = 1;
  for (int n = 1; n <= 4; ++n) global_cell_arrays.STRT(n) = 9.0f;
  read_dpf("0 35 36\nCONSTANT 1\nCONSTANT 1\nCONSTANT 5.0\nCONSTANT 4.0\n"
           "CONSTANT 0.2\nCONSTANT 0.0\nCONSTANT 0.0\nCONSTANT 0.2\nCONSTANT 0.0\nCONSTANT 0.0\n");
  for (int unit : {35, 36})
    open_unit(unit, path("out" + std::to_string(unit)), unit_form::binary, unit_status::replace,
              unit_action::write);
  output_control_record& oc = output_control;
  oc.HEAD_OUTPUT_FLAG = 1;
  oc.LAYER_OUTPUT_FLAGS.rows.assign(2, {});
  oc.LAYER_OUTPUT_FLAGS(2, OC_HEAD_SAVE) = 1;
  oc.LAYER_OUTPUT_FLAGS(2, OC_DRAWDOWN_SAVE) = 1;
  DPF_OUTPUT(3, 2, 1, 1);
  for (int unit : {35, 36}) close_unit(unit);
  const std::string list = list_text();
  EXPECT_TRUE(has_line(list, " IMMOBILE HEAD WILL BE SAVED ON UNIT       35 AT END OF TIME STEP        3, STRESS PERIOD        2"))
      << list;
  EXPECT_TRUE(has_line(list, " IMMOBILE DRAWDOWN WILL BE SAVED ON UNIT   36 AT END OF TIME STEP   3, STRESS PERIOD    2"))
      << list;
  EXPECT_EQ(list.find("FAILED TO CONVERGE"), std::string::npos);
  for (int unit : {35, 36}) {
    open_unit(unit, path("out" + std::to_string(unit)), unit_form::binary, unit_status::old_file,
              unit_action::read);
    std::vector<float> got(4, 0.0f);
    std::string text;
    int kstp = 0, kper = 0, first = 0, last = 0, layer = 0;
    double pertim = 0.0, totim = 0.0;
    READ_ARRAY_REAL_NODES_BINARY(got, text, kstp, kper, pertim, totim, first, last, layer, unit);
    EXPECT_EQ(text, unit == 35 ? "  IMMOBILE HEADU" : "IMMOBILDRAWDOWNU");
    EXPECT_EQ(first, 3);
    EXPECT_EQ(last, 4);
    EXPECT_EQ(layer, 2);
    EXPECT_EQ(got[2], unit == 35 ? 4.0f : 5.0f);
    close_unit(unit);
  }
}
