// Backtracking within the driver's loop: the residual of the freshly
// formulated equations decides whether the heads are accepted or pulled back.

#include <cmath>
#include <string>
#include <vector>

#include "simulator/solvers/sms_fixture.h"

namespace {

using sim::global_cell_arrays;
using sim::sms_controls;

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

std::string trimmed(std::string line) {
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

// The result line of a backtracking check, trailing blanks dropped:
// I9, 17X, I13, I14, 7X, G15.6, 2X, G15.6 with the residuals given as the
// fixed parts of their G15.6 fields (F11.x, then four blanks).
std::string result_line(int kiter, int flag, int count, const std::string& incoming,
                        const std::string& outgoing) {
  return trimmed(blanks(8) + std::to_string(kiter) + blanks(17) + blanks(12) + std::to_string(flag) +
                 blanks(13) + std::to_string(count) + blanks(7) + incoming + blanks(4) + blanks(2) + outgoing);
}

// One node whose formulated equation is h = 3 - 2 h_k at the current head
// h_k: each solve overshoots the fixed point 1 twice as far, so the residual
// (3 h - 3)^2 grows by a factor 4 from one iterate to the next.
struct diverging_formulate {
  std::vector<double> heads_seen;
  void operator()() {
    const double h = global_cell_arrays.HNEW(1);
    heads_seen.push_back(h);
    sim_test::formulate_conductances(sim_test::constant_conductance(0.0));
    global_cell_arrays.MATRIX_COEFFICIENTS(1) = 1.0;
    global_cell_arrays.RIGHT_HAND_SIDE(1) = 3.0 - 2.0 * h;
  }
};

class SmsBacktrack : public sms_test_base {};

TEST_F(SmsBacktrack, ResultsOfTheSecondIteration) {
  const double B1 = static_cast<double>(0.1f), B9 = static_cast<double>(0.9f);
  struct row {
    const char* name;
    std::string hclose;
    std::string backtracking;  // NUMTRACK BTOL BREDUC RES_LIM
    std::string line;          // the result line of iteration 2
    std::vector<double> heads; // heads at the formulate calls
  };
  // From head 2 the first solve gives -1; the residual grows from 9 to 36.
  const row rows[] = {
      {"damped once, then accepted", "1.0E-6", "20 1.05 0.1 0",
       result_line(2, 1, 1, "    36.0000", "    4.41000"), {2.0, -1.0, 2.0 - 3.0 * B1}},
      {"NUMTRACK damping steps taken", "1.0E-6", "2 1.05 0.9 0",
       result_line(2, 2, 2, "    36.0000", "    9.00000"),
       {2.0, -1.0, 2.0 - 3.0 * B9, 2.0 + ((2.0 - 3.0 * B9) - 2.0) * B9}},
      {"below the residual limit", "1.0E-6", "20 1.05 0.1 100",
       result_line(2, 3, 0, "    36.0000", "    36.0000"), {2.0, -1.0}},
      {"damped step below HCLOSE", "0.5", "20 1.05 0.1 0",
       result_line(2, 4, 0, "    36.0000", "    36.0000"), {2.0, -1.0}},
      {"accepted", "1.0E-6", "20 10 0.1 0", result_line(2, 0, 0, "    36.0000", "    36.0000"),
       {2.0, -1.0}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    TearDown();
    SetUp();
    sim_test::make_layered_row_model({.layers = 1, .columns = 1, .start_head = 2.0});
    ASSERT_EQ(read_sms(r.hclose + " 1.0E-9 2 100 0 -1 2\n1 0 0 0 " + r.backtracking +
                       "\nBCGS 1 0 0 1.0E-9\n"),
              "");
    diverging_formulate f;
    auto result = sim_test::run_outer_iterations(std::ref(f), LIST);
    EXPECT_EQ(result.outer_iterations, 2);
    EXPECT_EQ(result.backtracks, static_cast<int>(r.heads.size()) - 2);
    ASSERT_EQ(f.heads_seen.size(), r.heads.size());
    for (std::size_t i = 0; i < r.heads.size(); ++i) EXPECT_EQ(f.heads_seen[i], r.heads[i]) << i;
    std::vector<std::string> lines = list_lines();
    for (std::string& line : lines) line = trimmed(line);
    EXPECT_NE(std::find(lines.begin(), lines.end(), result_line(1, 0, 0, "    9.00000", "    9.00000")),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), r.line), lines.end());
    EXPECT_EQ(sms_controls.BACKTRACK_FLAG, 0);
    EXPECT_EQ(sms_controls.BACKTRACK_COUNT, 0);
  }
}

TEST_F(SmsBacktrack, RepeatedDampingShrinksTheStepGeometrically) {
  // Direct calls: a residual that stays high (zero rows with a right-hand
  // side), BREDUC 0.5, three steps allowed.
  sim_test::make_layered_row_model({.layers = 1, .columns = 2});
  sms_controls.NUMTRACK = 3;
  sms_controls.BTOL = 1.0;
  sms_controls.BREDUC = 0.5;
  sms_controls.HCLOSE = 1.0e-3;
  sms_controls.HEAD_PREVIOUS_ITERATE.allocate(2, 0.0);
  sim_test::formulate_conductances(sim_test::constant_conductance(0.0));
  global_cell_arrays.RIGHT_HAND_SIDE(1) = 1.0;  // residual 1 at any head
  sim::SMS_BACKTRACK(1);
  EXPECT_EQ(sms_controls.PREVIOUS_RESIDUAL, 1.0);
  global_cell_arrays.RIGHT_HAND_SIDE(1) = 2.0;  // residual 4 from now on
  global_cell_arrays.HNEW(1) = 8.0;
  global_cell_arrays.HNEW(2) = -8.0;
  for (int k = 1; k <= 3; ++k) {
    sim::SMS_BACKTRACK(2);
    EXPECT_EQ(sms_controls.BACKTRACK_FLAG, 1);
    EXPECT_EQ(sms_controls.BACKTRACK_COUNT, k);
    EXPECT_EQ(global_cell_arrays.HNEW(1), 8.0 * std::pow(0.5, k));
    EXPECT_EQ(global_cell_arrays.HNEW(2), -8.0 * std::pow(0.5, k));
  }
  sim::SMS_BACKTRACK(2);
  EXPECT_EQ(sms_controls.BACKTRACK_FLAG, 0);
  EXPECT_EQ(global_cell_arrays.HNEW(1), 1.0);
  EXPECT_EQ(sms_controls.PREVIOUS_RESIDUAL, 4.0);
  // The flag-2 line shows the previous accepted residual last.
  EXPECT_EQ(trimmed(list_lines().back()), result_line(2, 2, 3, "    4.00000", "    1.00000"));
}

// A residual that fell (4 to 1) is accepted under BTOL 1. BTOL 0 accepts
// only a residual of 0, and a BTOL below 0 none, since the squared norm is
// never below 0: both damp the step.
TEST_F(SmsBacktrack, AToleranceOfZeroOrBelowDampsEvenAResidualThatFell) {
  for (const double btol : {1.0, 0.0, -1.0}) {
    SCOPED_TRACE(btol);
    TearDown();
    SetUp();
    sim_test::make_layered_row_model({.layers = 1, .columns = 2});
    sms_controls.NUMTRACK = 3;
    sms_controls.BTOL = btol;
    sms_controls.BREDUC = 0.5;
    sms_controls.HCLOSE = 1.0e-3;
    sms_controls.HEAD_PREVIOUS_ITERATE.allocate(2, 0.0);
    sim_test::formulate_conductances(sim_test::constant_conductance(0.0));
    global_cell_arrays.RIGHT_HAND_SIDE(1) = 2.0;  // residual 4
    sim::SMS_BACKTRACK(1);
    global_cell_arrays.RIGHT_HAND_SIDE(1) = 1.0;  // residual 1
    global_cell_arrays.HNEW(1) = 8.0;
    sim::SMS_BACKTRACK(2);
    EXPECT_EQ(sms_controls.BACKTRACK_FLAG, btol > 0.0 ? 0 : 1);
    EXPECT_EQ(global_cell_arrays.HNEW(1), btol > 0.0 ? 8.0 : 4.0);
  }
}

TEST_F(SmsBacktrack, ResidualCountsActiveRowsOnly) {
  sim_test::make_layered_row_model({.layers = 1, .columns = 3, .start_head = 1.0});
  sim_test::formulate_conductances(sim_test::constant_conductance(2.0));
  // Row 1: -2 h1 + 2 h2 = 0 at equal heads; rows 2 and 3 off by 1 and 3;
  // node 3 is fixed and does not count.
  global_cell_arrays.RIGHT_HAND_SIDE(2) = -1.0;
  global_cell_arrays.RIGHT_HAND_SIDE(3) = 3.0;
  global_cell_arrays.IBOUND(3) = -1;
  EXPECT_EQ(sim::sms_residual_norm(), 1.0);
}

}  // namespace
