// Outer iterations: solve, change search, convergence, table lines, the
// overrides and the end-of-step summary.

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "simulator/solvers/sms_fixture.h"
#include "simulator/solvers/sms_hooks.h"

namespace {

using sim::global_cell_arrays;
using sim::sms_controls;

// Each call formulates decoupled rows that the solve turns into the next
// list of target heads (one per node): -h_n = -t_n. The changes of the outer
// iterations are then exact and chosen by the test.
struct target_formulate {
  std::vector<std::vector<double>> targets;
  int calls = 0;
  void operator()() {
    const std::vector<double>& t = targets[std::min<std::size_t>(calls, targets.size() - 1)];
    ++calls;
    sim_test::formulate_conductances(sim_test::constant_conductance(0.0));
    for (int n = 1; n <= sim::global_dimensions.NEQS; ++n) {
      global_cell_arrays.MATRIX_COEFFICIENTS(sim::global_connectivity.IA(n)) = -1.0;
      global_cell_arrays.RIGHT_HAND_SIDE(n) = -t[static_cast<std::size_t>(n - 1)];
    }
  }
};

class SmsOuter : public sms_test_base {
 protected:
  // Settings: HCLOSE, MXITER, NONLINMETH; PCGU conjugate gradients, Jacobi.
  void settings(const std::string& hclose, int mxiter, int nonlinmeth = 0,
                const std::string& relaxation_line = "") {
    std::string text = hclose + " 1.0E-9 " + std::to_string(mxiter) + " 100 0 " +
                       std::to_string(nonlinmeth) + " 2\n";
    if (!relaxation_line.empty()) text += relaxation_line + "\n";
    text += "BCGS 1 0 0 1.0E-9\n";
    ASSERT_EQ(read_sms(text), "");
  }
  std::vector<double> heads() const {
    return std::vector<double>(global_cell_arrays.HNEW.begin(), global_cell_arrays.HNEW.end());
  }
};

TEST_F(SmsOuter, LinearChainBetweenTwoFixedHeads) {
  sim_test::make_layered_row_model({.layers = 1, .columns = 5});
  sim_test::set_fixed_head(1, 10.0);
  sim_test::set_fixed_head(5, 0.0);
  settings("0.0001", 10);
  auto result = sim_test::run_outer_iterations(
      [] { sim_test::formulate_conductances(sim_test::constant_conductance(2.0)); }, LIST);
  EXPECT_EQ(result.converged, 1);
  EXPECT_EQ(result.outer_iterations, 2);
  const std::vector<double> expected = {10.0, 7.5, 5.0, 2.5, 0.0};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(heads()[i], expected[i], 1e-6) << "node " << i + 1;
  // Fixed heads keep their values exactly.
  EXPECT_EQ(heads()[0], 10.0);
  EXPECT_EQ(heads()[4], 0.0);
  // The first change is the largest of 7.5, 5 and 2.5, at node 2.
  EXPECT_NEAR(sms_controls.ITERATION_MAX_CHANGE(1), 7.5, 1e-6);
  EXPECT_EQ(sms_controls.ITERATION_MAX_CHANGE_LOCATION[0], 1);
  EXPECT_EQ(sms_controls.ITERATION_MAX_CHANGE_LOCATION[1], 1);
  EXPECT_EQ(sms_controls.ITERATION_MAX_CHANGE_LOCATION[2], 2);
  // Picard keeps the formulated coefficients.
  EXPECT_EQ(sms_controls.SAVED_MATRIX_COEFFICIENTS(1), -2.0);
}

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// The three outer iterations of a three-node row whose heads go from 0 to
// (1.5, 0, 0), (1.5, -0.25, 0) and (1.5, -0.25, 1.0E-4): changes 1.5 at node
// 1, -0.25 at node 2 and 1.0E-4 at node 3, the last one within HCLOSE.
const std::vector<std::vector<double>> three_steps = {
    {1.5, 0.0, 0.0}, {1.5, -0.25, 0.0}, {1.5, -0.25, 1.0e-4}};

TEST_F(SmsOuter, TableLinesOfLayeredAndUnstructuredGrids) {
  const std::string heading = " Outer-Iteration  Inner-Iteration    Maximum Head Change  Maximum Head Change";
  const std::string units = "     Number           Count               Value              Location";
  // I9, I17 (the solver's one inner iteration on decoupled rows), 10X, G16.5.
  const std::string start1 = blanks(8) + "1" + blanks(16) + "1";
  const std::string start2 = blanks(8) + "2" + blanks(16) + "1";
  const std::string start3 = blanks(8) + "3" + blanks(16) + "1";
  struct row {
    bool unstructured;
    std::vector<std::string> lines;
  };
  const row rows[] = {
      {false,
       {"", heading, units,
        start1 + blanks(16) + "1.5000" + blanks(15) + "1     1     1  lay row col",
        start2 + blanks(14) + "-0.25000" + blanks(15) + "1     1     2  lay row col",
        start3 + blanks(15) + "0.10000E-03" + blanks(11) + "1     1     3  lay row col"}},
      {true,
       {"", heading, units, start1 + blanks(16) + "1.5000" + blanks(21) + "1" + blanks(11) + "GWF-node number",
        start2 + blanks(14) + "-0.25000" + blanks(21) + "2" + blanks(11) + "GWF-node number",
        start3 + blanks(15) + "0.10000E-03" + blanks(17) + "3" + blanks(11) + "GWF-node number"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.unstructured ? "unstructured" : "layered");
    TearDown();
    SetUp();
    sim_test::make_layered_row_model({.layers = 1, .columns = 3, .unstructured = r.unstructured});
    settings("0.001", 7);
    target_formulate f{three_steps};
    auto result = sim_test::run_outer_iterations(std::ref(f), LIST);
    EXPECT_EQ(result.converged, 1);
    EXPECT_EQ(result.outer_iterations, 3);
    std::vector<std::string> lines = list_lines_from(heading);
    ASSERT_GE(lines.size(), 4u);
    lines.insert(lines.begin(), "");
    for (std::size_t i = 0; i < r.lines.size(); ++i) EXPECT_EQ(lines[i], r.lines[i]) << "line " << i;
  }
}

TEST_F(SmsOuter, TableLinesWithBacktracking) {
  for (bool unstructured : {false, true}) {
    SCOPED_TRACE(unstructured ? "unstructured" : "layered");
    TearDown();
    SetUp();
    // Backtracking on, with a tolerance no residual exceeds; scheme 1 with
    // THETA 1 and KAPPA 0 never damps.
    sim_test::make_layered_row_model({.layers = 1, .columns = 3, .unstructured = unstructured});
    settings("0.001", 7, -1, "1 0 0 0 5 1.0E30 0.5 0");
    target_formulate f{three_steps};
    auto result = sim_test::run_outer_iterations(std::ref(f), LIST);
    EXPECT_EQ(result.outer_iterations, 3);
    EXPECT_EQ(result.backtracks, 0);
    const std::string heading =
        " Outer-Iteration  Inner-Iteration  Backtracking  Number of        Incoming       Outgoing  "
        "Maximum Head Change      Maximum Head Change";
    const std::string units =
        "     Number           Count           Flag       Backtracks       Residual       Residual"
        "           Value              Location";
    // The residual at the start of each iteration: the squared distance of the
    // heads from the new targets: 1.5^2, 0.25^2, (1.0E-4)^2.
    const auto backtrack = [](int k, const std::string& residual) {
      return blanks(8) + std::to_string(k) + blanks(17) + blanks(12) + "0" + blanks(13) + "0" +
             blanks(7) + residual + blanks(2) + residual;
    };
    // I9, I17, 69X, G15.6, then 6X, 3I6 and the layer-row-column label, or
    // 9X, I9, 11X and the node label.
    const auto where = [&](int blanks_before, int node) {
      return unstructured ? blanks(blanks_before + 6) + std::to_string(node) + blanks(11) + "GWF-node number"
                          : blanks(blanks_before) + "1     1     " + std::to_string(node) + "  lay row col";
    };
    const std::vector<std::string> expected = {
        "", heading, units,
        backtrack(1, "    2.25000    "),
        blanks(8) + "1" + blanks(16) + "1" + blanks(73) + "1.50000" + where(15, 1),
        backtrack(2, "   0.625000E-01"),
        blanks(8) + "2" + blanks(16) + "1" + blanks(71) + "-0.250000" + where(15, 2),
        backtrack(3, "   0.100000E-07"),
        blanks(8) + "3" + blanks(16) + "1" + blanks(72) + "0.100000E-03" + where(11, 3),
    };
    std::vector<std::string> lines = list_lines_from(heading);
    ASSERT_GE(lines.size(), 8u);
    lines.insert(lines.begin(), "");
    for (std::size_t i = 0; i < expected.size(); ++i) {
      std::string line = lines[i];
      line.erase(line.find_last_not_of(' ') + 1);
      std::string want = expected[i];
      want.erase(want.find_last_not_of(' ') + 1);
      EXPECT_EQ(line, want) << "line " << i;
    }
  }
}

TEST_F(SmsOuter, NetworkNodesHaveTheirOwnChangeAndClosure) {
  // Node 3 of the row plays a network node: NODES 2, NEQS 3.
  sim_test::make_layered_row_model({.layers = 1, .columns = 3});
  sim::global_dimensions.NODES = 2;
  sim::global_connectivity.LAST_NODE_IN_LAYER(1) = 2;
  sim::global_options.CLN_UNIT = 1;
  settings("0.001", 5);
  // Grid changes 2, 0, 0; network changes 0.5, 0.25 (single precision), 0.
  target_formulate f{{{1.0, 2.0, 0.5}, {1.0, 2.0, 0.75}}};
  auto result = sim_test::run_outer_iterations(std::ref(f), LIST);
  EXPECT_EQ(result.outer_iterations, 3);
  EXPECT_EQ(result.converged, 1);
  EXPECT_EQ(sms_controls.ITERATION_CLN_MAX_CHANGE(1), 0.5);
  EXPECT_EQ(sms_controls.ITERATION_CLN_MAX_CHANGE(2), 0.25);
  EXPECT_EQ(sms_controls.ITERATION_CLN_MAX_CHANGE_NODE(2), 1);
  EXPECT_EQ(sms_controls.ITERATION_MAX_CHANGE(2), 0.0);
  const std::string line2 = blanks(8) + "2" + blanks(16) + "1" + blanks(15) + "0.25000" + blanks(21) +
                            "1" + blanks(11) + "CLN-node number";
  EXPECT_FALSE(list_lines_from(line2).empty());
  std::vector<std::string> table = list_lines_from("  MAXIMUM CHANGE FOR CLN NODE AT EACH ITERATION:");
  ASSERT_GE(table.size(), 4u);
  EXPECT_EQ(table[3], "   0.50000    ,          1  0.25000    ,          1   0.0000    ,          1");
}

TEST_F(SmsOuter, PackageStepsRunBehindTheirFlags) {
  static std::vector<std::string> calls;
  sim::sms_package_hooks_record& hooks = sim::sms_package_hooks;
  hooks.gnc_save_conductances = [] { calls.push_back("gnc save"); };
  hooks.gnc_solver_update = [] { calls.push_back("gnc newton"); };
  hooks.dpf_condense = [](int kper) { calls.push_back("dpf condense " + std::to_string(kper)); };
  hooks.dpf_update_immobile_head = [](int) { calls.push_back("dpf update"); };
  hooks.dpf_newton_terms = [](int) { calls.push_back("dpf newton"); };
  for (int flags : {0, 1}) {
    SCOPED_TRACE(flags);
    TearDown();
    SetUp();
    calls.clear();
    sim_test::make_layered_row_model({.layers = 1, .columns = 2});
    sim::global_options.GNC_UNIT = flags;
    sim::global_options.DPF_FLAG = flags;
    settings("100", 1, 1, "1 0 0 0 0");  // Newton
    target_formulate f{{{1.0, 1.0}}};
    sim_test::run_outer_iterations(std::ref(f), LIST, 1, 4);
    const std::vector<std::string> expected =
        flags == 0 ? std::vector<std::string>{}
                   : std::vector<std::string>{"gnc save", "gnc newton", "dpf newton", "dpf condense 4",
                                              "dpf update"};
    EXPECT_EQ(calls, expected);
  }
  hooks = sim::sms_package_hooks_record{};
}

TEST_F(SmsOuter, EndOfStepSummary) {
  sim_test::make_layered_row_model({.layers = 1, .columns = 3});
  settings("0.001", 7);
  target_formulate f{three_steps};
  sim_test::run_outer_iterations(std::ref(f), LIST, 1, 2);
  const std::vector<std::string> expected = {
      "",
      " ",
      "     3 CALLS TO SPARSE MATRIX SOLVER PACKAGE  IN FLOW TIME STEP       1 STRESS PERIOD       2",
      "",
      " TOTAL OF       3OUTER ITERATIONS",
      "  MAXIMUM CHANGE FOR EACH ITERATION:",
  };
  std::vector<std::string> lines = list_lines_from(blanks(8) + "3" + blanks(16) + "1" + blanks(15) +
                                                   "0.10000E-03" + blanks(11) +
                                                   "1     1     3  lay row col");
  ASSERT_GE(lines.size(), 10u);
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i + 1], expected[i]);
  EXPECT_EQ(lines[9], "    1.500     (    1,    1,    1) -0.2500     (    1,    1,    2)  0.1000E-03 (    1,    1,    3)");

  // A later time step prints no leading lines.
  target_formulate g{three_steps};
  sim_test::run_outer_iterations(std::ref(g), LIST, 2, 2);
  lines = list_lines();
  const auto calls = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("IN FLOW TIME STEP       2 STRESS PERIOD       2") != std::string::npos;
  });
  ASSERT_NE(calls, lines.end());
  EXPECT_NE(*(calls - 1), " ");
}

TEST_F(SmsOuter, TiesGoToTheHighestNode) {
  sim_test::make_layered_row_model({.layers = 1, .columns = 4, .start_head = 1.0});
  settings("0.001", 5);
  // Changes 0, 2, 0, -2: the tie of nodes 2 and 4 goes to node 4; then no
  // change at all: node 4 again.
  target_formulate f{{{1.0, 3.0, 1.0, -1.0}}};
  auto result = sim_test::run_outer_iterations(std::ref(f), LIST);
  EXPECT_EQ(result.outer_iterations, 2);
  EXPECT_EQ(sms_controls.ITERATION_MAX_CHANGE(1), -2.0);
  EXPECT_EQ(sms_controls.ITERATION_MAX_CHANGE_LOCATION[2], 4);
  EXPECT_EQ(sms_controls.ITERATION_MAX_CHANGE(2), 0.0);
  EXPECT_EQ(sms_controls.ITERATION_MAX_CHANGE_LOCATION[5], 4);
}

TEST_F(SmsOuter, NoActiveNodeConvergesAtOnce) {
  sim_test::make_layered_row_model({.layers = 1, .columns = 3, .start_head = 4.0});
  for (int n = 1; n <= 3; ++n) global_cell_arrays.IBOUND(n) = 0;
  settings("0.001", 5);
  target_formulate f{{{9.0, 9.0, 9.0}}};
  auto result = sim_test::run_outer_iterations(std::ref(f), LIST);
  EXPECT_EQ(result.converged, 1);
  EXPECT_EQ(result.outer_iterations, 1);
  EXPECT_EQ(sms_controls.MAX_HEAD_CHANGE, 0.0);
  EXPECT_EQ(heads(), (std::vector<double>{4.0, 4.0, 4.0}));
  EXPECT_EQ(sms_controls.ITERATION_MAX_CHANGE_LOCATION[0], 0);
}

TEST_F(SmsOuter, AVanishingDiagonalIsReplaced) {
  sim_test::make_layered_row_model({.layers = 1, .columns = 2, .start_head = 1.0});
  settings("100", 1);
  // Rows with nothing on them: the diagonal becomes 1 and the right-hand
  // side max(b, 0) + h.
  const auto empty_rows = [] {
    sim_test::formulate_conductances(sim_test::constant_conductance(0.0));
    global_cell_arrays.RIGHT_HAND_SIDE(1) = 3.0;
    global_cell_arrays.RIGHT_HAND_SIDE(2) = -3.0;
    global_cell_arrays.MATRIX_COEFFICIENTS(sim::global_connectivity.IA(2)) = 1.0e-16;
  };
  sim_test::run_outer_iterations(empty_rows, LIST);
  EXPECT_EQ(heads(), (std::vector<double>{4.0, 1.0}));
}

// A closure of 0 is a strict test: only a change of exactly 0 meets it.
// Decoupled diagonal rows are solved exactly (conjugate gradients with
// Jacobi: one step, residual exactly 0), so the changes are the targets'.
TEST_F(SmsOuter, ClosuresOfZeroPassOnlyAChangeOfExactlyZero) {
  sim_test::make_layered_row_model({.layers = 1, .columns = 2});
  ASSERT_EQ(read_sms("0 0 5 10 0 0 2\nCG 1 0 0 0.0\n"), "");
  target_formulate f{{{0.0, 5.0}, {0.0, 5.000000000001}, {0.0, 5.000000000001}}};
  const auto result = sim_test::run_outer_iterations(std::ref(f), LIST);
  EXPECT_EQ(result.converged, 1);
  EXPECT_EQ(result.outer_iterations, 3);
  EXPECT_EQ(sms_controls.ITERATION_MAX_CHANGE(1), 5.0);
  EXPECT_GT(sms_controls.ITERATION_MAX_CHANGE(2), 0.0);
  EXPECT_EQ(sms_controls.ITERATION_MAX_CHANGE(3), 0.0);
}

// A linear solver that breaks down owes it to the system and its settings:
// the stop keeps the solver's text and names the outer iteration, the step,
// the period and the line of the solver's settings, not the line read last,
// and it is a stop of the run. Nodes 1, 2 (layer 1) and 3, 4 (layer 2): the
// fill (2, 3) of pivot row 1 is dropped, and MILU0 moves 97 percent of it,
// -10, onto a pivot of -1, which no shift up to 0.5 keeps negative.
TEST_F(SmsOuter, AStopInTheLinearSolveNamesTheSolutionAndTheSettingsLine) {
  sim_test::make_layered_row_model({.layers = 2, .columns = 2});
  ASSERT_EQ(read_sms("0.001 0.001 5 10 0 0 2\nCG 3 0 0 0.001 0.97\n"), "");
  const double rows[4][4] = {{-1.0, -1.0, -10.0, 0.0}, {-1.0, -2.0, 0.0, 0.0}, {-10.0, 0.0, -20.0, -1.0},
                             {0.0, 0.0, -1.0, -5.0}};
  const auto formulate = [&rows] {
    sim_test::formulate_conductances(sim_test::constant_conductance(0.0));
    for (int n = 1; n <= 4; ++n)
      for (int p = sim::global_connectivity.IA(n); p < sim::global_connectivity.IA(n + 1); ++p)
        global_cell_arrays.MATRIX_COEFFICIENTS(p) = rows[n - 1][sim::global_connectivity.JA(p) - 1];
  };
  testing::internal::CaptureStderr();
  std::string stop;
  try {
    sim_test::run_outer_iterations(formulate, LIST, 3, 2);
  } catch (const sim::simulator_stop& s) {
    stop = s.what();
  }
  const std::string error_output = testing::internal::GetCapturedStderr();
  EXPECT_EQ(stop, "MATRIX IS SEVERELY NON-DIAGONALLY DOMINANT");
  const std::string trailer =
      " THE LINEAR SOLUTION STOPPED IN OUTER ITERATION 1 OF TIME STEP 3, STRESS PERIOD 2; THE LINEAR SOLVER'S "
      "SETTINGS ARE AT LINE 2 OF FILE \"model.sms\" (UNIT 13)";
  EXPECT_EQ(console_.str(), " MATRIX IS SEVERELY NON-DIAGONALLY DOMINANT\n" + trailer + "\n");
  const std::vector<std::string> listed = list_lines_from(" MATRIX IS SEVERELY NON-DIAGONALLY DOMINANT");
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1], trailer);
  EXPECT_NE(error_output.find("ZEB-TRANSPORT stopped during the run"), std::string::npos) << error_output;
}

TEST_F(SmsOuter, ConvergeOptionEndsAtTheLastIteration) {
  for (int converge : {0, 1}) {
    SCOPED_TRACE(converge);
    TearDown();
    SetUp();
    sim_test::make_layered_row_model({.layers = 1, .columns = 2});
    sim::global_options.CONVERGE_FLAG = converge;
    settings("0.001", 3);
    target_formulate f{{{0.0, 5.0}, {0.0, -5.0}, {0.0, 5.0}, {0.0, -5.0}}};
    auto result = sim_test::run_outer_iterations(std::ref(f), LIST);
    EXPECT_EQ(result.outer_iterations, 3);
    EXPECT_EQ(result.converged, converge);
    EXPECT_FALSE(list_lines_from(" TOTAL OF       3OUTER ITERATIONS").empty());
  }
}

TEST_F(SmsOuter, OverrideFile) {
  const std::string forced = " CONVERGENCE OF THIS OUTER ITERATION FORCED BY THE FILE YO.YO";
  struct row {
    const char* content;
    int iterations;
    std::string stop;
    std::string location;  // the line after the stop's text
  };
  // A value the file holds is input: a stop names its line.
  const row rows[] = {
      {"1\n", 1, "", ""},
      {"  \n 1, 7\n", 1, "", ""},
      {"2\n", 3, "", ""},
      {"\nyes\n", 0, "THE FILE YO.YO IN THE WORKING DIRECTORY MUST HOLD AN INTEGER, BUT IT BEGINS WITH \"yes\"",
       " THE VALUE WAS READ AT LINE 2 OF FILE \"YO.YO\" (UNIT 99)"},
      {"", 0, "THE FILE YO.YO IN THE WORKING DIRECTORY MUST HOLD AN INTEGER, BUT IT HOLDS NO VALUE",
       " THE VALUE WAS READ AT FILE \"YO.YO\" (UNIT 99)"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.content);
    TearDown();
    SetUp();
    sim_test::make_layered_row_model({.layers = 1, .columns = 2});
    settings("0.001", 3);
    write_file("YO.YO", r.content);
    target_formulate f{{{0.0, 5.0}, {0.0, -5.0}, {0.0, 5.0}}};
    std::string stop;
    sim_test::outer_loop_result result;
    try {
      result = sim_test::run_outer_iterations(std::ref(f), LIST);
    } catch (const sim::simulator_stop& s) {
      stop = s.what();
    }
    EXPECT_EQ(stop, r.stop);
    if (!r.stop.empty()) {
      const std::vector<std::string> from = list_lines_from(" " + r.stop);
      ASSERT_GE(from.size(), 2u);
      EXPECT_EQ(from[1], r.location);
      continue;
    }
    EXPECT_EQ(result.outer_iterations, r.iterations);
    EXPECT_EQ(result.converged, r.iterations == 1 ? 1 : 0);
    EXPECT_EQ(list_lines_from(forced).empty(), r.iterations != 1);
  }
}

// The linear solvers as the SMS file chooses them (LINMETH and the solver's
// line).
struct solver_choice {
  const char* name;
  int linmeth;
  const char* line;
};
const solver_choice solvers[] = {
    {"PCGU conjugate gradients, ILU0", 2, "CG 2 0 0 1.0E-9"},
    {"PCGU BiCGSTAB, Jacobi", 2, "BCGS 1 0 0 1.0E-9"},
    {"XMD ORTHOMIN, no fill", 1, "1 0 0 0 0 0.0 0 0.0"},
    {"XMD conjugate gradients, drop tolerance", 1, "0 0 1 0 0 0.0 1 0.001"},
};

// The routes by which an outer iteration can count as converged besides a
// small change: the CONVERGE option at MXITER, the override file, and the
// backtracking check that runs before the solve.
enum class route { change, converge_option, override_file, backtracking };

class SmsOuterNonFinite : public SmsOuter {
 protected:
  // MXITER 1 for the CONVERGE option, so that the first iteration is the last.
  void choose(const solver_choice& solver, route r) {
    const bool backtracking = r == route::backtracking;
    std::string text = "0.001 1.0E-9 " + std::string(r == route::converge_option ? "1" : "3") + " 100 0 " +
                       (backtracking ? "-1" : "0") + " " + std::to_string(solver.linmeth) + "\n";
    if (backtracking) text += "1 0 0 0 5 1.05 0.5 0\n";
    text += std::string(solver.line) + "\n";
    ASSERT_EQ(read_sms(text), "");
    sim::global_options.CONVERGE_FLAG = r == route::converge_option ? 1 : 0;
    if (r == route::override_file) write_file("YO.YO", "1\n");
  }
  // The run's stop text ("" when it did not stop); `converged` is the last
  // convergence flag the outer iterations gave.
  std::string stop_of(const std::function<void(int)>& formulate, int& converged) {
    converged = -1;
    const std::function<void(int)> counting = [&](int kiter) {
      // The flag of the iterations before this one: none converged.
      converged = 0;
      formulate(kiter);
    };
    try {
      converged = sim_test::run_outer_iterations(counting, LIST, 3, 2).converged;
    } catch (const sim::simulator_stop& s) {
      return s.what();
    }
    return "";
  }
};

// A solver fed a right-hand side that is not a number never reports
// convergence, whichever solver and route. PCGU breaks down on it and would
// return its start values (a change of 0, below any HCLOSE); XMD carries it
// into the heads.
TEST_F(SmsOuterNonFinite, ANaNRightHandSideNeverConverges) {
  const std::string node = "NODE 2 (LAYER 1, ROW 1, COLUMN 2)";
  for (const solver_choice& solver : solvers) {
    for (route r : {route::change, route::converge_option, route::override_file, route::backtracking}) {
      SCOPED_TRACE(std::string(solver.name) + ", route " + std::to_string(static_cast<int>(r)));
      TearDown();
      SetUp();
      sim_test::make_layered_row_model({.layers = 1, .columns = 3});
      choose(solver, r);
      target_formulate f{{{1.0, std::numeric_limits<double>::quiet_NaN(), 1.0}}};
      int converged = -1;
      const std::string stop = stop_of([&](int) { f(); }, converged);
      const std::string moment =
          r == route::backtracking ? "BEFORE THE BACKTRACKING CHECK OF" : "BEFORE THE LINEAR SOLVE OF";
      EXPECT_EQ(stop, "NON-FINITE RESIDUAL AT " + node + " " + moment +
                          " OUTER ITERATION 1, TIME STEP 3, STRESS PERIOD 2: ITS EQUATION HOLDS A RIGHT-HAND SIDE "
                          "OF NaN");
      EXPECT_EQ(converged, 0);
      // The reason is in the list file; no end-of-step summary.
      EXPECT_FALSE(list_lines_from(" " + stop).empty());
      EXPECT_TRUE(list_lines_from(" TOTAL OF       1OUTER ITERATIONS").empty());
    }
  }
}

// What is not finite, and where, decides the stop's text; values where the
// solve does not read them (an inactive node, the row of a fixed head, which
// becomes an identity row) stop nothing.
TEST_F(SmsOuterNonFinite, TheStopNamesTheValueAndItsNode) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const auto& c = sim::global_connectivity;
  auto& g = global_cell_arrays;
  struct row {
    const char* title;
    int solver;                      // index into solvers
    std::function<void()> prepare;   // after the model, before the run
    std::function<void(int)> spoil;  // after the formulate step of an iteration
    std::string stop;                // "" when the run converges
  };
  const std::string when = "OUTER ITERATION 1, TIME STEP 3, STRESS PERIOD 2";
  const auto nothing = [](int) {};
  const row rows[] = {
      {"a start head", 1, [&] { g.HNEW(2) = nan; }, nothing,
       "NON-FINITE HEAD AT NODE 2 (LAYER 1, ROW 1, COLUMN 2) BEFORE THE LINEAR SOLVE OF " + when + ": NaN"},
      {"a fixed head", 1, [&] { sim_test::set_fixed_head(3, -inf); }, nothing,
       "NON-FINITE HEAD AT NODE 3 (LAYER 1, ROW 1, COLUMN 3) BEFORE THE LINEAR SOLVE OF " + when + ": -Infinity"},
      {"a coefficient toward a neighbour", 1, [] {}, [&](int) { g.MATRIX_COEFFICIENTS(c.IA(2) + 2) = inf; },
       "NON-FINITE RESIDUAL AT NODE 2 (LAYER 1, ROW 1, COLUMN 2) BEFORE THE LINEAR SOLVE OF " + when +
           ": ITS EQUATION HOLDS A COEFFICIENT OF Infinity TOWARD NODE 3 (LAYER 1, ROW 1, COLUMN 3)"},
      {"a diagonal in the second iteration", 1, [] {},
       [&](int kiter) {
         if (kiter == 2) g.MATRIX_COEFFICIENTS(c.IA(1)) = nan;
       },
       "NON-FINITE RESIDUAL AT NODE 1 (LAYER 1, ROW 1, COLUMN 1) BEFORE THE LINEAR SOLVE OF OUTER ITERATION 2, "
       "TIME STEP 3, STRESS PERIOD 2: ITS EQUATION HOLDS A DIAGONAL COEFFICIENT OF NaN"},
      // b - A h = -1.0E308 - 1.0E308 overflows although every value is finite.
      {"a residual that overflows", 1, [&] { g.HNEW(1) = -1.0e308; }, [&](int) { g.RIGHT_HAND_SIDE(1) = -1.0e308; },
       "NON-FINITE RESIDUAL AT NODE 1 (LAYER 1, ROW 1, COLUMN 1) BEFORE THE LINEAR SOLVE OF " + when +
           ": THE RESIDUAL OF ITS EQUATION AT THE VALUES THE SOLVE STARTS FROM IS -Infinity"},
      // Rows 1 and 2 alike (-1 on the diagonal and toward each other): the
      // incomplete factor of XMD divides by a zero pivot, and the
      // accelerator returns heads that are not numbers.
      {"a zero pivot of XMD", 2, [] {},
       [&](int) {
         for (int n = 1; n <= 2; ++n) {
           g.MATRIX_COEFFICIENTS(c.IA(n)) = -1.0;
           g.MATRIX_COEFFICIENTS(c.IA(n) + 1) = -1.0;
           g.RIGHT_HAND_SIDE(n) = -2.0;
         }
       },
       "NON-FINITE HEAD AT NODE 1 (LAYER 1, ROW 1, COLUMN 1) AFTER THE LINEAR SOLVE OF " + when + ": NaN"},
      // An inactive node's row becomes an identity with its head on the
      // right: the head of 3 enters the solve (0 times NaN is NaN) through
      // the row of 2, which names it.
      {"an inactive node's head", 1,
       [&] {
         g.IBOUND(3) = 0;
         g.HNEW(3) = nan;
       },
       nothing,
       "NON-FINITE RESIDUAL AT NODE 2 (LAYER 1, ROW 1, COLUMN 2) BEFORE THE LINEAR SOLVE OF " + when +
           ": ITS EQUATION READS THE HEAD OF NODE 3 (LAYER 1, ROW 1, COLUMN 3), NaN"},
      {"an inactive node's right-hand side", 1, [&] { g.IBOUND(3) = 0; }, [&](int) { g.RIGHT_HAND_SIDE(3) = nan; },
       ""},
      {"the row of a fixed head", 1, [&] { sim_test::set_fixed_head(3, 1.0); },
       [&](int) { g.MATRIX_COEFFICIENTS(c.IA(3)) = nan; }, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.title);
    TearDown();
    SetUp();
    sim_test::make_layered_row_model({.layers = 1, .columns = 3});
    r.prepare();
    choose(solvers[r.solver], route::change);
    int converged = -1;
    const std::string stop = stop_of(
        [&](int kiter) {
          target_formulate f{{{1.0, 2.0, 1.0}}};
          f();
          r.spoil(kiter);
        },
        converged);
    EXPECT_EQ(stop, r.stop);
    EXPECT_EQ(converged, r.stop.empty() ? 1 : 0);
  }
}

// A network change is held in single precision: heads of 1.0E39 are finite,
// their change is not.
TEST_F(SmsOuterNonFinite, ANetworkChangeBeyondSinglePrecisionStops) {
  sim_test::make_layered_row_model({.layers = 1, .columns = 3});
  sim::global_dimensions.NODES = 2;
  sim::global_connectivity.LAST_NODE_IN_LAYER(1) = 2;
  sim::global_options.CLN_UNIT = 1;
  choose(solvers[1], route::change);
  target_formulate f{{{1.0, 2.0, 1.0e39}}};
  int converged = -1;
  EXPECT_EQ(stop_of([&](int) { f(); }, converged),
            "NON-FINITE HEAD CHANGE AT CLN NODE 1 (NODE 3) IN OUTER ITERATION 1, TIME STEP 3, STRESS PERIOD 2: "
            "Infinity");
  EXPECT_EQ(converged, 0);
}

TEST_F(SmsOuter, ALargerIterationLimitGrowsTheHistory) {
  sim_test::make_layered_row_model({.layers = 1, .columns = 1});
  settings("0.001", 2);
  ASSERT_EQ(sms_controls.ITERATION_MAX_CHANGE.size(), 2u);
  sms_controls.MXITER = 6;  // as a period's output control may set it
  target_formulate f{{{1.0}, {3.0}, {6.0}, {10.0}, {15.0}, {21.0}}};
  auto result = sim_test::run_outer_iterations(std::ref(f), LIST);
  EXPECT_EQ(result.outer_iterations, 6);
  ASSERT_GE(sms_controls.ITERATION_MAX_CHANGE.size(), 6u);
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(sms_controls.ITERATION_MAX_CHANGE(k), k) << k;
  EXPECT_FALSE(list_lines_from(" TOTAL OF       6OUTER ITERATIONS").empty());
}

}  // namespace
