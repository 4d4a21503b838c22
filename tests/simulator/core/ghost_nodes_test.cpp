/*
 * Checks the ghost-node correction on a chain of three cells whose ends are constant heads, once
 * through the whole input path and once on small states set by hand. The first group writes model
 * files, runs the basic input on them, and then assembles and solves the chain with the package's
 * calls in between, comparing heads, flows and listing text with hand-worked values. The second
 * group fills the global records directly and calls single routines for the Newton, conductance
 * and constant-head terms. All state is global, so each test, and each pass of a loop that reads a
 * model again, has to release it before the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "simulator/core/basic_input.h"
#include "simulator/core/ghost_nodes.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/core/package_table.h"
#include "simulator/solvers/sms_controls.h"
#include "simulator/solvers/sms_hooks.h"
#include "simulator/solvers/sms_newton.h"
#include "simulator/utilities/parameters.h"
#include "simulator/utilities/stop.h"
#include "simulator/utilities/unit_fixture.h"
#include "support/basic_input_run.h"

namespace {

using namespace sim;

// The driver's package table with a spare row given to the ghost nodes.
constexpr int ghost_row = sim_test::GHOST_NODE_ROW;

// A row of three cells of unit size; cells 1 and 3 are constant heads 10
// and 0.
const std::string dis = "1 1 3 1\n0\nCONSTANT 1.0\nCONSTANT 1.0\nCONSTANT 1.0\nCONSTANT 0.0\n1.0 1 1.0 SS\n";
// Cells 1 and 3 carry IBOUND -1, so cell 2 is the only unknown and its row alone decides the
// answer.
const std::string bas = "FREE\nINTERNAL 1 (FREE) 0\n-1 1 -1\n-999.0\nINTERNAL 1.0 (FREE) 0\n10 0 0\n";

// Fixture for tests that start from input files. read_model must come first, because the IA/JA
// used by assemble, solve_middle and iterate, with the added connections, are built by that input.
class GhostNodes : public unit_test_base {
 protected:
  // Taken when the fixture is constructed, before read_model changes the working directory, which
  // belongs to the whole process.
  std::filesystem::path previous_ = std::filesystem::current_path();

  void TearDown() override {
    GNC_DEALLOCATE();
    release_output_control();
    sms_controls = sms_controls_record{};
    sms_newton_arrays = sms_newton_arrays_record{};
    // Without this, later tests in the same process would start in this test's directory.
    std::filesystem::current_path(previous_);
    unit_test_base::TearDown();
  }

  // The basic input of the chain with `gnc` as the ghost-node file; the stop
  // text, "" when the input completes.
  std::string read_model(const std::string& gnc) {
    // The name file gives the ghost-node input unit 40, the number the tests look for in GNC_UNIT
    // and in the listing.
    write_file("m.nam", "LIST 7 m.lst\nBAS6 8 m.bas\nDIS 11 m.dis\nGNCT 40 m.gnc\n");
    write_file("m.bas", bas);
    write_file("m.dis", dis);
    write_file("m.gnc", gnc);
    // The names in m.nam are relative, so the input has to run from the directory that holds the
    // files.
    std::filesystem::current_path(dir_);
    try {
      open_unit(DRIVER_NAME_FILE_UNIT, "m.nam", unit_form::formatted, unit_status::old_file, unit_action::read);
      basic_headings headings;
      int highest = HIGHEST_NAME_FILE_UNIT;
      // Static, so the table is fetched once and outlives every call.
      static const package_name_table& names = sim_test::driver_table_with_ghost_row();
      BAS_ALLOCATE_READ(DRIVER_NAME_FILE_UNIT, names, VERSION_TEXT, DIS_ROW, ZONE_ROW, MULT_ROW, highest, OC_ROW,
                        headings, PVAL_ROW, PROGRAM_NAME_TEXT, CLN_ROW, SGB_ROW, DPT_ROW, ghost_row);
    } catch (const simulator_stop& stop) {
      return stop.what();
    }
    return "";
  }

  std::string list_text() {
    // Listing text may still sit in a unit's buffer; it has to reach the disk before the file is
    // read back.
    flush_all_units();
    return read_file(std::string(LIST_FILE_NAME));
  }

  // Conductance 1 on every grid connection, 0 on the added ones, diagonals
  // minus the row sums, right-hand side 0.
  static void assemble() {
    const global_connectivity_record& g = global_connectivity;
    global_cell_arrays_record& c = global_cell_arrays;
    // The diagonals are built by subtraction below, so they must start at zero. Clearing also
    // drops the ghost-node terms that the previous iteration added to the matrix.
    c.MATRIX_COEFFICIENTS.fill(0.0);
    // Resets the right-hand side too, where the explicit form puts its correction; otherwise the
    // corrections would pile up over the iterations.
    c.RIGHT_HAND_SIDE.allocate(3, 0.0);
    for (int n = 1; n <= 3; ++n)
      for (int k = g.IA(n) + 1; k < g.IA(n + 1); ++k) {
        const int m = g.JA(k);
        c.MATRIX_COEFFICIENTS(k) = std::abs(n - m) == 1 ? 1.0 : 0.0;
        c.MATRIX_COEFFICIENTS(g.IA(n)) -= c.MATRIX_COEFFICIENTS(k);
      }
  }

  // Head of cell 2 from its row, the constant heads held.
  static double solve_middle() {
    const global_connectivity_record& g = global_connectivity;
    const global_cell_arrays_record& c = global_cell_arrays;
    double rest = c.RIGHT_HAND_SIDE(2);
    // Starts behind the diagonal, which is the first entry of the row. Without a ghost node this
    // gives (0 - 1 x 10 - 1 x 0) / -2 = 5.
    for (int k = g.IA(2) + 1; k < g.IA(3); ++k) rest -= c.MATRIX_COEFFICIENTS(k) * c.HNEW(g.JA(k));
    return rest / c.MATRIX_COEFFICIENTS(g.IA(2));
  }

  // Outer iterations of the chain until the head of cell 2 settles.
  static double iterate() {
    global_cell_arrays_record& c = global_cell_arrays;
    // The explicit form takes its correction from the previous head, so the error shrinks by a / 2
    // per pass: with a = 0.5 and a start at 0, the heads run 2.5, 3.125, 3.28125 and on towards
    // 3.3333. 200 passes are far more than needed.
    for (int i = 0; i < 200; ++i) {
      assemble();
      // Has to follow assemble, since it takes the conductance between the entry's two nodes from
      // the fresh matrix, and precede the solve, which must see the correction.
      GNC_SAVE_CONDUCTANCES();
      c.HNEW(2) = solve_middle();
    }
    return c.HNEW(2);
  }
};

TEST_F(GhostNodes, EntriesAddTheirConnectionsInInsertionOrder) {
  // The dimension line holds, among others, the plain entry count (third), the contributors per
  // entry (fourth) and ISYMGNCn (sixth). The entry reads NODEn 2, NODEm 3, contributor 1, factor
  // 0.5.
  ASSERT_EQ(read_model("# one entry\n0 0 1 1 0 0 0\n2 3 1 0.5\n"), "");
  EXPECT_EQ(global_options.GNC_UNIT, 40);
  const global_connectivity_record& g = global_connectivity;
  // Row 1 gains 3 and row 3 gains 1, each behind the grid's own entries.
  EXPECT_EQ(std::vector<int>(g.IA.begin(), g.IA.end()), (std::vector<int>{1, 4, 7, 10}));
  EXPECT_EQ(std::vector<int>(g.JA.begin(), g.JA.end()), (std::vector<int>{1, 2, 3, 2, 1, 3, 3, 2, 1}));
  // The contributor's column is needed in the rows of both NODEn and NODEm. Position 5 was already
  // a grid connection; position 9 exists only because the entry added it.
  gnc_corrections_record& c = gnc_corrections;
  EXPECT_EQ(c.ja_position(1, 1, 1), 5);  // (2, 1)
  EXPECT_EQ(c.ja_position(1, 1, 2), 9);  // (3, 1)
  // Reading the input also fills the solver's hooks, through which the solver reaches the package.
  EXPECT_EQ(sms_package_hooks.gnc_symmetric_flag(), 0);
  EXPECT_EQ(sms_package_hooks.gnc_save_conductances, &GNC_SAVE_CONDUCTANCES);
  const std::string text = list_text();
  for (const char* line :
       {" \n GNCn -- GHOST NODE CORRECTION PACKAGE WITH n ADJACENT CONTRIBUTING NODES VERSION 1, 6/18/2011.\n"
        "   INPUT READ FROM UNIT   40\n",
        "     0 PARAMETERS DEFINE A MAXIMUM OF      0 GHOST NODE CORRECTION LOCATIONS\n",
        "  FLAG FOR SYMMETRIC IMPLEMENTATION OF GNCn, ISYMGNCn =      0\n",
        " GNC-NODE    NODEn   NODEm    NODESj FACTORSj    \n"
        " ---------------------------------------------------\n"
        "       1          2          3    1.00000       0.500000    \n",
        "\n      1 GNC CELLS\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST_F(GhostNodes, ChainHeadFollowsTheGhostNodeInBothForms) {
  // Row 2 with the ghost head of 2 (weight a on cell 1) toward cell 3:
  // (10 - h2) = (1 - a) h2 + 10 a, so h2 = 10 (1 - a) / (2 - a).
  for (const char* form : {"0 0 1 1 0 0 0\n2 3 1 0.5\n", "0 0 1 1 0 1 0\n2 3 1 0.5\n"}) {
    SCOPED_TRACE(form);
    ASSERT_EQ(read_model(form), "");
    for (float alpha : {0.0f, 0.25f, 0.5f}) {
      SCOPED_TRACE(alpha);
      // Overwrites the factor in the stored list, so one read serves all three weights. With 0 the
      // chain is uncorrected and the head is 5.
      gnc_corrections.factor(1, 1) = alpha;
      global_cell_arrays.HNEW(2) = 0.0;
      EXPECT_NEAR(iterate(), 10.0 * (1.0 - alpha) / (2.0 - alpha), 1e-9);
    }
    // The next form reads the same file names on the same units, so storage, units and working
    // directory are put back first.
    GNC_DEALLOCATE();
    close_all_units();
    std::filesystem::current_path(previous_);
  }
}

TEST_F(GhostNodes, BudgetCarriesTheCorrectedFlowOnly) {
  ASSERT_EQ(read_model("0 0 1 1 0 0 0\n2 3 1 0.5\n"), "");
  global_cell_arrays_record& c = global_cell_arrays;
  const global_connectivity_record& g = global_connectivity;
  iterate();
  // The solver's copy of the coefficients after the ghost-node terms.
  FLOW_COEFFICIENTS.allocate(static_cast<std::size_t>(global_dimensions.NJA), 0.0);
  for (int k = 1; k <= global_dimensions.NJA; ++k) FLOW_COEFFICIENTS(k) = c.MATRIX_COEFFICIENTS(k);
  // Must run before the loop below turns FLOW_COEFFICIENTS into flows; GNC_BUDGET then works on
  // the finished flows.
  GNC_POST_SOLVE();
  c.CONNECTION_FLOW.allocate(static_cast<std::size_t>(global_dimensions.NJA), 0.0);
  for (int n = 1; n <= 3; ++n)
    for (int k = g.IA(n) + 1; k < g.IA(n + 1); ++k)
      c.CONNECTION_FLOW(k) = FLOW_COEFFICIENTS(k) * (c.HNEW(n) - c.HNEW(g.JA(k)));
  GNC_BUDGET();
  // With h2 = 10 / 3, the plain flow from 2 to 3 is 3.3333 and the ghost node adds 0.5 x (10 -
  // 3.3333) = 3.3333, together the 6.6667 that enters from cell 1. A positive value leaves the
  // row's cell. The added connection is no real flow path, so it must end at zero.
  EXPECT_NEAR(c.CONNECTION_FLOW(3), 0.0, 1e-12);        // (1, 3), added
  EXPECT_NEAR(c.CONNECTION_FLOW(2), 6.666667, 1e-6);    // (1, 2)
  EXPECT_NEAR(c.CONNECTION_FLOW(6), 6.666667, 1e-6);    // (2, 3)
  EXPECT_NEAR(c.CONNECTION_FLOW(8), -6.666667, 1e-6);   // (3, 2)
  double net = 0.0;  // flow budget discrepancy of cell 2
  for (int k = g.IA(2) + 1; k < g.IA(3); ++k) net += c.CONNECTION_FLOW(k);
  EXPECT_NEAR(net, 0.0, 1e-12);
}

TEST_F(GhostNodes, SaturatedConductancesGiveTheFactors) {
  struct factor_case {
    const char* entry;
    float f1, f2;
  };
  // The seventh value 1 on the dimension line makes the entry give conductances instead of
  // factors. Each contributor's factor is its conductance over the sum of all three numbers: 1 /
  // (1 + 1 + 2) = 0.25 and 3 / (3 + 0 + 1) = 0.75. A sum of zero gives factors of 0.
  for (const factor_case& fc : {factor_case{"2 3 1 2 1.0 1.0 2.0\n", 0.25f, 0.25f},
                                factor_case{"2 3 1 2 0 0 0\n", 0.0f, 0.0f},
                                factor_case{"2 3 1 2 3.0 0 1.0\n", 0.75f, 0.0f}}) {
    SCOPED_TRACE(fc.entry);
    ASSERT_EQ(read_model(std::string("0 0 1 2 0 1 1 NOPRINT\n") + fc.entry), "");
    EXPECT_EQ(gnc_corrections.factor(1, 1), fc.f1);
    EXPECT_EQ(gnc_corrections.factor(1, 2), fc.f2);
    // NOPRINT on the dimension line keeps the table of entries out of the listing.
    EXPECT_EQ(list_text().find("GNC-NODE"), std::string::npos);
    GNC_DEALLOCATE();
    close_all_units();
    std::filesystem::current_path(previous_);
  }
}

TEST_F(GhostNodes, ParametersScaleTheirFactorsWhenActivated) {
  ASSERT_EQ(read_model("1 1 0 1 0 1 0\nG GNC 0.5 1\nSFAC 2\n2 3 1 0.4\n1\nG\n"), "");
  // The dimension line has no plain entries; the one active entry comes from activating parameter
  // G after its definition.
  EXPECT_EQ(gnc_corrections.GNC_ACTIVE_ENTRIES, 1);
  EXPECT_EQ(gnc_corrections.node_m(1), 3);
  // File factor 0.4, SFAC 2 and parameter value 0.5. Multiplying by powers of two is exact in
  // floating point, so an exact comparison holds.
  EXPECT_EQ(gnc_corrections.factor(1, 1), 0.4f * 2.0f * 0.5f);
  EXPECT_NE(list_text().find("\n Parameter:  G\n"), std::string::npos);
}

TEST_F(GhostNodes, InputThatCannotBeIndexedStops) {
  struct error_case {
    const char* name;
    std::string text;
    std::string message;  // in the stop text (the console's) and the list file
  };
  // The list needs 1000000000 + 2 x 1000000000 = 3000000000 rows in one size case, and 3 + 2 x
  // 1500000000 = 3000000003 values per row in the other; both exceed 2147483647. One contributor
  // gives the usual width of 5.
  const std::vector<error_case> cases = {
      {"NODEn outside", "0 0 1 1 0 0 0\n4 3 1 0.5\n", " Node number in list is outside of the grid"},
      {"NODEm outside", "0 0 1 1 0 0 0\n2 0 1 0.5\n", " Node number in list is outside of the grid"},
      {"contributor outside", "0 0 1 1 0 0 0\n2 3 9 0.5\n", " Node number in list is outside of the grid"},
      {"NODEm no neighbour", "0 0 1 1 0 0 0\n1 3 2 0.5\n", "ENTRY 1: NODEm 3 IS NO NEIGHBOUR OF NODEn 1"},
      {"flag not 0 or 1", "0 0 1 1 0 2 0\n2 3 1 0.5\n", "ISYMGNCn MUST BE 0 OR 1, NOT 2"},
      {"negative count", "0 0 -1 1 0 0 0\n", "NEGATIVE COUNT ON THE DIMENSION LINE"},
      // Plain entries and twice the parameter entries, or the row width of
      // many contributors, beyond a 32-bit index.
      {"list rows beyond 32 bits", "0 1000000000 1000000000 1 0 0 0\n",
       "GIVE A LIST OF 3000000000 ROWS OF 5 VALUES, MORE THAN CAN BE INDEXED"},
      {"row width beyond 32 bits", "0 0 1 1500000000 0 0 0\n",
       "GIVE A LIST OF 1 ROWS OF 3000000003 VALUES, MORE THAN CAN BE INDEXED"},
      {"parameter activated twice", "1 1 0 1 0 1 0\nG GNC 0.5 1\n2 3 1 0.4\n2\nG\nG\n",
       "HAS ALREADY BEEN ACTIVATED THIS STRESS PERIOD"},
      {"instances", "1 2 0 1 0 1 0\nG GNC 0.5 1 INSTANCES 2\nA\n2 3 1 0.4\n",
       " INSTANCES ARE NOT SUPPORTED FOR GNC"},
  };
  for (const error_case& e : cases) {
    SCOPED_TRACE(e.name);
    const std::string stop = read_model(e.text);
    EXPECT_FALSE(stop.empty());
    const std::string text = list_text();
    // Leading blanks are stripped for the stop text only; the list file must hold the message with
    // them.
    EXPECT_NE(stop.find(e.message.substr(e.message.find_first_not_of(' '))), std::string::npos) << stop;
    EXPECT_NE(text.find(e.message), std::string::npos) << text;
    GNC_DEALLOCATE();
    close_all_units();
    std::filesystem::current_path(previous_);
  }
}

// Small states for the terms that need no input.
class GhostNodeTerms : public ::testing::Test {
 protected:
  // The chain's connectivity with the added (1, 3); one entry 2 -> 3 with
  // contributor 1 and factor a; IBOUND as given.
  void install(float a, std::vector<int> ibound, int symmetric = 0) {
    reset_model_state();
    global_dimensions_record& d = global_dimensions;
    d.NODES = d.NEQS = 3;
    d.NJA = 9;
    global_connectivity_record& g = global_connectivity;
    const std::vector<int> ia = {1, 4, 7, 10}, ja = {1, 2, 3, 2, 1, 3, 3, 2, 1};
    g.IA.allocate(4);
    g.JA.allocate(9);
    for (std::size_t i = 0; i < 4; ++i) g.IA[i] = ia[i];
    for (std::size_t i = 0; i < 9; ++i) g.JA[i] = ja[i];
    // Needs IA and JA in place, and has to come before the allocations below, which are sized by
    // the NJAS it sets.
    ASSERT_TRUE(build_connection_maps().ok());
    g.VERT_CONNECT_INDEX.allocate(static_cast<std::size_t>(d.NJAS), 0);
    g.GEOMETRIC_FACTOR.allocate(static_cast<std::size_t>(d.NJAS), 2.0);
    global_cell_arrays_record& c = global_cell_arrays;
    c.IBOUND.allocate(3);
    for (std::size_t i = 0; i < 3; ++i) c.IBOUND[i] = ibound[i];
    c.HNEW.allocate(3);
    // The heads fall along the chain, so NODEn 2 is upstream of NODEm 3 unless a test raises head
    // 3. The contributor difference h2 - h1 is 6 - 10 = -4 in all tests here.
    c.HNEW(1) = 10.0;
    c.HNEW(2) = 6.0;
    c.HNEW(3) = 1.0;
    c.MATRIX_COEFFICIENTS.allocate(9, 0.0);
    c.RIGHT_HAND_SIDE.allocate(3, 0.0);
    c.WORK_BUFFER.allocate(3, 0.0f);
    gnc_corrections_record& r = gnc_corrections;
    r = gnc_corrections_record{};
    r.GNC_CONTRIBUTOR_COUNT = 1;
    r.GNC_ACTIVE_ENTRIES = r.GNC_LIST_CAPACITY = 1;
    r.ISYMGNCn = symmetric;
    // One list row of 3 + 2 x 1 values: NODEn, NODEm, contributor, factor and the saved
    // conductance.
    r.GNC_LIST = {2.0f, 3.0f, 1.0f, a, 0.5f};
    // Positions of column 1 in rows 2 and 3, the same as those the input test finds.
    r.GNC_JA_POSITIONS = {5, 9};
    CONNECTION_RELATIVE_PERMEABILITY_DERIVATIVE.allocate(static_cast<std::size_t>(d.NJAS), 0.0);
  }
  void TearDown() override {
    gnc_corrections = gnc_corrections_record{};
    sms_newton_arrays = sms_newton_arrays_record{};
    reset_model_state();
  }
};

TEST_F(GhostNodeTerms, NewtonTermsMatchFiniteDifferencesOfTheCorrection) {
  // Correction in row 2: G kr(h_u) a (h2 - h1) with G 2 and kr(h) = h / 8 of
  // the upstream head h_u; its derivative with respect to h_u is the term.
  const auto correction = [](double hu) { return 2.0 * (hu / 8.0) * 0.25 * (6.0 - 10.0); };
  // The correction is linear in the upstream head, so the central difference has no truncation
  // error and only rounding remains, well below the 1e-8 tolerance.
  const double step = 1e-6;
  // Head 1 in cell 3 makes node 2 (head 6) upstream; head 9 makes node 3 upstream, which moves the
  // terms to column 3.
  for (const auto& [h3, upstream_is_n] : {std::pair{1.0, true}, std::pair{9.0, false}}) {
    SCOPED_TRACE(h3);
    install(0.25f, {1, 1, 1});
    global_cell_arrays.HNEW(3) = h3;
    // Position 6 is the connection (2, 3). The derivative is stored once per pair, under the index
    // shared by both directions.
    const int s = global_connectivity.SYMMETRIC_INDEX(6);
    CONNECTION_RELATIVE_PERMEABILITY_DERIVATIVE(s) = 1.0 / 8.0;
    const double hu = upstream_is_n ? 6.0 : h3;
    const double derivative = (correction(hu + step) - correction(hu - step)) / (2.0 * step);
    GNC_SOLVER_UPDATE();
    const auto& a = global_cell_arrays.MATRIX_COEFFICIENTS;
    if (upstream_is_n) {
      // The derivative is 2 x 1/8 x 0.25 x -4 = -0.25. Rows 2 and 3 get opposite signs because
      // what leaves one node enters the other, and the right-hand side takes the term times the
      // current upstream head, here -0.25 x 6 = -1.5.
      EXPECT_NEAR(a(4), derivative, 1e-8);   // row 2, column 2
      EXPECT_NEAR(a(8), -derivative, 1e-8);  // row 3, column 2
      EXPECT_NEAR(global_cell_arrays.RIGHT_HAND_SIDE(2), derivative * 6.0, 1e-8);
    } else {
      EXPECT_NEAR(a(6), derivative, 1e-8);   // row 2, column 3
      EXPECT_NEAR(a(7), -derivative, 1e-8);  // row 3, column 3
      EXPECT_NEAR(global_cell_arrays.RIGHT_HAND_SIDE(3), -derivative * h3, 1e-8);
    }
  }
  // A constant-head NODEm keeps its diagonal term, not its off-diagonal one.
  install(0.25f, {1, 1, -1});
  CONNECTION_RELATIVE_PERMEABILITY_DERIVATIVE(global_connectivity.SYMMETRIC_INDEX(6)) = 1.0 / 8.0;
  GNC_SOLVER_UPDATE();
  EXPECT_NE(global_cell_arrays.MATRIX_COEFFICIENTS(4), 0.0);
  EXPECT_EQ(global_cell_arrays.MATRIX_COEFFICIENTS(8), 0.0);
}

TEST_F(GhostNodeTerms, InactiveNodesDropOutOfTheTerms) {
  // An inactive contributor: no term, but the conductance slot is updated.
  install(0.5f, {0, 1, 1});
  global_cell_arrays.MATRIX_COEFFICIENTS(6) = 3.0;
  GNC_SAVE_CONDUCTANCES();
  EXPECT_EQ(gnc_corrections.conductance(1), 3.0f);
  // Only the value set above remains, so no term reached the matrix.
  for (int k = 1; k <= 9; ++k) EXPECT_EQ(global_cell_arrays.MATRIX_COEFFICIENTS(k), k == 6 ? 3.0 : 0.0) << k;
  // The explicit form puts the same correction on the right-hand side.
  install(0.5f, {1, 1, 1}, 1);
  global_cell_arrays.MATRIX_COEFFICIENTS(6) = 3.0;
  GNC_SAVE_CONDUCTANCES();
  // -0.5 x 3 x -4 = 6 for NODEn and -6 for NODEm, so the correction adds no water overall.
  EXPECT_EQ(global_cell_arrays.RIGHT_HAND_SIDE(2), -0.5 * 3.0 * (6.0 - 10.0));
  EXPECT_EQ(global_cell_arrays.RIGHT_HAND_SIDE(3), 0.5 * 3.0 * (6.0 - 10.0));
}

TEST_F(GhostNodeTerms, ConstantHeadFlowsOfEntriesTouchingAConstantHead) {
  install(0.5f, {1, 1, -1});
  // Set by hand because the flows use the saved conductance, which GNC_SAVE_CONDUCTANCES would
  // otherwise have stored.
  gnc_corrections.conductance(1) = 2.0f;
  GNC_CONSTANT_HEAD_FLOWS();
  // O = 2 x 0.5 x (6 - 10) = -4
  EXPECT_EQ(global_cell_arrays.WORK_BUFFER(2), 4.0f);
  EXPECT_EQ(global_cell_arrays.WORK_BUFFER(3), -4.0f);
  // With no constant head at either end, the entry contributes nothing; install has zeroed the
  // buffer again.
  install(0.5f, {1, 1, 1});
  GNC_CONSTANT_HEAD_FLOWS();
  EXPECT_EQ(global_cell_arrays.WORK_BUFFER(2), 0.0f);
}

}  // namespace
