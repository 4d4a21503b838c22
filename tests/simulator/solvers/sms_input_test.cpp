// SMS settings input: presets, settings read from the file, echo, checks,
// linear-solver choice and release.

#include <string>
#include <vector>

#include "simulator/solvers/pcgu.h"
#include "simulator/solvers/sms_fixture.h"
#include "simulator/solvers/sms_hooks.h"

namespace {

using sim::sms_controls;

// Writes short SMS input texts to model.sms, reads them through SMS_ALLOCATE_READ, and compares
// the outcome with the shared sms_controls, the PCGU state, global options and the exact lines of
// the list file. Tests that read more than once first call SMS_DEALLOCATE and then close SMS_UNIT,
// because read_sms leaves the unit open and the settings live in globals. The list file is not
// restarted between such reads, so its lines accumulate and later checks search for a line instead
// of counting from the top. Expected stops come back from read_sms as text, and an empty string
// means the read succeeded.
class SmsInput : public sms_test_base {
 protected:
  void SetUp() override {
    // The base set-up must run first: it resets the model state, which would discard a grid built
    // before it.
    sms_test_base::SetUp();
    // The five columns give five nodes, the length expected later for per-node arrays such as
    // DBD_WEIGHT and HEAD_PREVIOUS_ITERATE.
    sim_test::make_layered_row_model({.layers = 1, .columns = 5});
  }
  // The next record of the SMS file after the input (what a later reader gets).
  std::string next_record() {
    // Works only while SMS_UNIT is still open after read_sms, and it consumes the record, so a
    // second call would return the line after it. The record returned shows exactly how many lines
    // the input routines took.
    std::string record;
    EXPECT_TRUE(sim::read_record(SMS_UNIT, record));
    return record;
  }
};

TEST_F(SmsInput, ComplexPresetTakesWidenedSingleValuesAndLeavesTheNextLineToTheSolver) {
  ASSERT_EQ(read_sms("COMPLEX\n0.001 0.01 100 50 1 1 2\nCG 2 0 0 0.5\nNEXT LINE\n"), "");
  // Reals are read in single precision and then widened to double, so 0.001 becomes
  // 0.0010000000474974513. A comparison with the double literal 0.001 would fail.
  EXPECT_EQ(sms_controls.HCLOSE, 0.0010000000474974513);
  EXPECT_EQ(sms_controls.HICLOSE, 0.009999999776482582);
  EXPECT_EQ(sms_controls.MXITER, 100);
  EXPECT_EQ(sms_controls.ITER1, 50);
  EXPECT_EQ(sms_controls.IPRSMS, 1);
  EXPECT_EQ(sms_controls.NONLINMETH, 1);
  EXPECT_EQ(sms_controls.LINMETH, 2);
  // From here on the values come from the COMPLEX preset, not from the file. They too are widened
  // singles: 0.8 is held as 0.800000011920929 and 1.05 as 1.0499999523162842.
  EXPECT_EQ(sms_controls.THETA, 0.800000011920929);
  EXPECT_EQ(sms_controls.KAPPA, 9.999999747378752E-5);
  EXPECT_EQ(sms_controls.GAMMA, 0.0);
  EXPECT_EQ(sms_controls.AMOMENTUM, 0.0);
  EXPECT_EQ(sms_controls.NUMTRACK, 20);
  EXPECT_EQ(sms_controls.BTOL, 1.0499999523162842);
  EXPECT_EQ(sms_controls.BREDUC, 0.10000000149011612);
  EXPECT_EQ(sms_controls.RES_LIM, 0.0);
  // The solver read "CG 2 0 0 0.5" (and ignored it for the preset); SMS read
  // no third line.
  EXPECT_EQ(next_record(), "NEXT LINE");
  // Asserted, not merely expected, because the next check dereferences the pointer.
  ASSERT_NE(sim::pcgu_current_state(), nullptr);
  // The solver line in the file gives 0.5 here, so finding 0.1 proves that the preset's value won.
  EXPECT_EQ(sim::pcgu_current_state()->options.RESIDUAL_CLOSURE, 0.1f);
  // The preset's BiCGSTAB accelerator makes the matrix unsymmetric.
  EXPECT_EQ(sim::global_options.ISYMFLG, 0);
  std::vector<std::string> lines = list_lines();
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], " ");
  EXPECT_EQ(lines[1], " SMS -- SPARSE MATRIX SOLVER PACKAGE, VERSION 7, 5/2/2005");
  EXPECT_EQ(lines[2], "         INPUT READ FROM UNIT 13");
  EXPECT_EQ(lines[3], " No named parameters");
  EXPECT_EQ(lines[4], " COMPLEX OPTION:");
  EXPECT_EQ(lines[5], " DEFAULT SOLVER INPUT VALUES REFLECT STRONGLY NONLINEAR MODEL");
}

// The lower-case "simple" must select the same preset as an upper-case word, while the heading is
// still printed in capitals. The preset descriptions are compared character for character.
TEST_F(SmsInput, PresetTextsAsTheyStand) {
  struct row {
    const char* word;
    const char* first;
    const char* second;
    double theta;
  };
  const row rows[] = {
      {"simple", " SIMPLE OPTION:", " DEFAULT SOLVER INPUT VALUES FOR FAST SOLUTIONS", 1.0},
      {"MODERATE", " MODERATE OPTION:",
       " DEFAULT SOLVER INPUT VALUES REFLECT MODERETELY NONLINEAR MODEL", 0.8999999761581421},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.word);
    sim::SMS_DEALLOCATE();
    sim::close_unit(SMS_UNIT);
    // NONLINMETH is -1 so that the preset's THETA is taken over. With 0 the default of 1.0 would
    // stay, and the MODERATE row could not show its 0.9.
    ASSERT_EQ(read_sms(std::string(r.word) + "\n0.001 0.01 10 50 0 -1 2\nCG 2 0 0 0.5\n"), "");
    // The second row's heading stands after all the output of the first row, so the search starts
    // at the heading and the description must be the very next line.
    std::vector<std::string> lines = list_lines_from(r.first);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], r.second);
    EXPECT_EQ(sms_controls.THETA, r.theta);
    EXPECT_EQ(sms_controls.NUMTRACK, 0);
  }
}

TEST_F(SmsInput, SettingsReadFromTheFileEchoExactly) {
  // The first line holds HCLOSE, HICLOSE, MXITER, ITER1, IPRSMS, NONLINMETH and LINMETH; the
  // second holds THETA, KAPPA, GAMMA, AMOMENTUM, NUMTRACK, BTOL, BREDUC and RES_LIM. Without a
  // preset word the linear solver's own line comes third.
  ASSERT_EQ(read_sms("0.001 0.01 100 50 1 -1 2\n0.7 0.0001 0.2 0.001 5 1.1 0.5 0.01\n"
                     "CG 2 0 0 0.5\n"),
            "");
  EXPECT_EQ(sms_controls.THETA, static_cast<double>(0.7f));
  EXPECT_EQ(sms_controls.RES_LIM, static_cast<double>(0.01f));
  // NONLINMETH -1 selects the scheme that keeps under-relaxation state per node, hence one weight
  // for each of the five nodes.
  EXPECT_EQ(sms_controls.DBD_WEIGHT.size(), 5u);
  // Leading and trailing blanks count, since list_lines does not trim. The sentence on reading all
  // input data spans two records, and the second of them starts without a blank.
  const std::vector<std::string> expected = {
      " ",
      " SMS -- SPARSE MATRIX SOLVER PACKAGE, VERSION 7, 5/2/2005",
      "         INPUT READ FROM UNIT 13",
      " No named parameters",
      " ALL SOLVER INPUT DATA WILL BE READ ",
      "FROM THE SOLVER INPUT FILE. ",
      " OUTER ITERATION CONVERGENCE CRITERION (HCLOSE) =    0.100000E-02",
      " INNER ITERATION CONVERGENCE CRITERION (HICLOSE) =    0.100000E-01",
      " MAXIMUM NUMBER OF OUTER ITERATIONS (MXITER)     =       100",
      " MAXIMUM NUMBER OF INNER ITERATIONS (ITER1)      =        50",
      " SOLVER PRINTOUT INDEX             (IPRSMS)      =         1",
      " NONLINEAR ITERATION METHOD    (NONLINMETH)      =        -1",
      " LINEAR SOLUTION METHOD           (LINMETH)      =         2",
      " D-B-D WEIGHT REDUCTION FACTOR      (THETA)      =    0.700000E+00",
      " D-B-D WEIGHT INCREASE INCREMENT    (KAPPA)      =    0.100000E-03",
      " D-B-D PREVIOUS HISTORY FACTOR      (GAMMA)      =    0.200000E+00",
      " MOMENTUM TERM                  (AMOMENTUM)      =    0.100000E-02",
      " MAXIMUM NUMBER OF BACKTRACKS    (NUMTRACK)      =         5",
      " BACKTRACKING TOLERANCE FACTOR       (BTOL)      =    0.110000E+01",
      " BACKTRACKING REDUCTION FACTOR     (BREDUC)      =    0.500000E+00",
      " BACKTRACKING REIDUAL LIMIT       (RES_LIM)      =    0.100000E-01",
      " ***Picard Linearization will be used with relaxation***",
      "",
      " ***PCGU linear solver will be used***",
  };
  std::vector<std::string> lines = list_lines();
  // Only a lower bound, because the linear solver writes lines of its own after these.
  ASSERT_GE(lines.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i;
  EXPECT_EQ(lines.back(), "");  // after the solver's own lines
}

// Closures of 0 are strict tests, kept as read.
TEST_F(SmsInput, ClosuresOfZeroAreAccepted) {
  ASSERT_EQ(read_sms("0 0.0 5 5 0 0 2\nCG 2 0 0 0.0\n"), "");
  EXPECT_EQ(sms_controls.HCLOSE, 0.0);
  EXPECT_EQ(sms_controls.HICLOSE, 0.0);
  ASSERT_NE(sim::pcgu_current_state(), nullptr);
  // HEAD_CLOSURE is the HICLOSE of the SMS line passed on to PCGU, while RESIDUAL_CLOSURE comes
  // from the end of the CG line. Both are zero here, and neither may be replaced by a default.
  EXPECT_EQ(sim::pcgu_current_state()->options.HEAD_CLOSURE, 0.0f);
  EXPECT_EQ(sim::pcgu_current_state()->options.RESIDUAL_CLOSURE, 0.0f);
  EXPECT_FALSE(list_lines_from(" OUTER ITERATION CONVERGENCE CRITERION (HCLOSE) =    0.000000E+00").empty());
}

// An inner closure below 0 is never met (the inner iterations end on ITER1 or
// the residual test) and a backtracking tolerance below 0 accepts no
// residual: both have a meaning and are read as given, with either linear
// solver. PCGU keeps the closure in single precision.
TEST_F(SmsInput, ClosuresAndABacktrackingToleranceBelowZeroAreRead) {
  struct row {
    const char* name;
    const char* text;
    double hclose, hiclose, btol;
  };
  // Each closure below 0 is only a test no change can pass.
  const row rows[] = {
      {"PCGU", "0.001 -0.01 5 5 0 1 2\n0.9 0.0 0.0 0.0 5 -1.0 0.5 0.0\nCG 2 0 0 0.5\n", 0.0010000000474974513,
       -0.009999999776482582, -1.0},
      {"XMD", "-0.001 -1E+30 5 5 0 1 1\n0.9 0.0 0.0 0.0 5 -2.5 0.5 0.0\n1 0 0 0 0 0.0 0 0.0\n",
       -0.0010000000474974513, -1.0000000150474662E+30, -2.5},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    sim::SMS_DEALLOCATE();
    sim::close_unit(SMS_UNIT);
    // Both rows use NONLINMETH 1, so the under-relaxation line is read and its sixth value reaches
    // BTOL. NUMTRACK 5 matters as well: with a negative count the three values after it would be
    // stored as zeros.
    ASSERT_EQ(read_sms(r.text), "");
    EXPECT_EQ(sms_controls.HCLOSE, r.hclose);
    EXPECT_EQ(sms_controls.HICLOSE, r.hiclose);
    EXPECT_EQ(sms_controls.BTOL, r.btol);
    EXPECT_EQ(sms_controls.NUMTRACK, 5);
  }
  // The PCGU row's echo, read again from a fresh file.
  sim::SMS_DEALLOCATE();
  sim::close_unit(SMS_UNIT);
  ASSERT_EQ(read_sms(rows[0].text), "");
  // The state checked here belongs to the read just above; the release before the loop's XMD row
  // had already dropped the one from the first row.
  ASSERT_NE(sim::pcgu_current_state(), nullptr);
  EXPECT_EQ(sim::pcgu_current_state()->options.HEAD_CLOSURE, -0.01f);
  EXPECT_FALSE(list_lines_from(" INNER ITERATION CONVERGENCE CRITERION (HICLOSE) =   -0.100000E-01").empty());
  EXPECT_FALSE(list_lines_from(" BACKTRACKING TOLERANCE FACTOR       (BTOL)      =   -0.100000E+01").empty());
}

// A stop of the solution names where the linear solver's settings were
// read: its own line, or the line of the preset word that replaced it.
TEST_F(SmsInput, TheLinearSolversSettingsKeepTheirLine) {
  struct row {
    const char* text;
    const char* preset;
    long line;
  };
  const row rows[] = {
      {"# solver\n0.001 0.01 5 5 0 0 2\nCG 2 0 0 0.5\n", "", 3},
      {"0.001 0.01 5 5 0 0 1\n# XMD\n1 0 0 0 0 0.0 0 0.0\n", "", 3},
      {"# preset\nCOMPLEX\n0.001 0.01 5 5 0 1 2\nBCGS 2 0 0 0.5\n", "COMPLEX", 2},
      {"SIMPLE\n0.001 0.01 5 5 0 0 1\n", "SIMPLE", 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    sim::SMS_DEALLOCATE();
    sim::close_unit(SMS_UNIT);
    ASSERT_EQ(read_sms(r.text), "");
    EXPECT_EQ(sms_controls.SOLVER_PRESET, r.preset);
    EXPECT_EQ(sms_controls.SOLVER_SETTINGS_ORIGIN.file, "model.sms");
    EXPECT_EQ(sms_controls.SOLVER_SETTINGS_ORIGIN.unit, SMS_UNIT);
    EXPECT_EQ(sms_controls.SOLVER_SETTINGS_ORIGIN.line, r.line);
  }
  sim::SMS_DEALLOCATE();
  // Release must clear the origin too, or a later stop could name a file that is no longer in use.
  EXPECT_EQ(sms_controls.SOLVER_SETTINGS_ORIGIN.file, "");
}

TEST_F(SmsInput, ANumericFirstLineIsReadAgainAsTheSettingsLine) {
  ASSERT_EQ(read_sms("# a comment\n0.5 0.25 7 9 0 0 2\nCG 2 0 0 0.5\nNEXT\n"), "");
  // 0.5 and 0.25 are exact in single precision, so plain literals can be compared here.
  EXPECT_EQ(sms_controls.HCLOSE, 0.5);
  EXPECT_EQ(sms_controls.HICLOSE, 0.25);
  EXPECT_EQ(sms_controls.MXITER, 7);
  EXPECT_EQ(sms_controls.ITER1, 9);
  EXPECT_EQ(next_record(), "NEXT");
  std::vector<std::string> lines = list_lines();
  // The comment line is echoed with one blank in front and takes index 3, where a file without
  // comments has the line about named parameters.
  EXPECT_EQ(lines[3], " # a comment");
  // Picard without relaxation: no under-relaxation values are echoed or
  // created, and the matrix stays symmetric with conjugate gradients.
  EXPECT_EQ(list_lines_from(" ***Picard Linearization will be used***").size() > 0, true);
  // The text searched for carries 1.0, the THETA that NONLINMETH 0 leaves in place, so this is the
  // line an unwanted echo would print.
  EXPECT_TRUE(list_lines_from(" D-B-D WEIGHT REDUCTION FACTOR      (THETA)      =    0.100000E+01").empty());
  EXPECT_FALSE(sms_controls.DBD_WEIGHT.allocated());
  EXPECT_EQ(sim::global_options.ISYMFLG, 1);
}

TEST_F(SmsInput, NonlinearMethodZeroKeepsTheDefaultsUnderAPreset) {
  // The sixth number, NONLINMETH, is 0. The same preset with 1 gives THETA 0.8 and NUMTRACK 20, so
  // the values below show that the nonlinear half of the preset was skipped.
  ASSERT_EQ(read_sms("COMPLEX\n0.001 0.01 10 50 0 0 2\nignored by the preset\n"), "");
  EXPECT_EQ(sms_controls.THETA, 1.0);
  EXPECT_EQ(sms_controls.KAPPA, 0.0);
  EXPECT_EQ(sms_controls.NUMTRACK, 0);
  EXPECT_EQ(sms_controls.BTOL, 0.0);
  // The preset still reached the solver: BiCGSTAB.
  EXPECT_EQ(sim::pcgu_current_state()->options.LINEAR_ACCELERATION, 2);
}

TEST_F(SmsInput, ThetaZeroBecomesOneThousandthAndANegativeBacktrackCountEchoesZeros) {
  // NUMTRACK is -3, so the three 9s after it must not reach BTOL, BREDUC and RES_LIM. The count
  // itself is stored and echoed as given.
  ASSERT_EQ(read_sms("0.001 0.01 10 50 0 2 2\n0 0 0 0 -3 9 9 9\nBCGS 2 0 0 0.5\n"), "");
  // A THETA of 0 is replaced by 0.001, again held as a widened single.
  EXPECT_EQ(sms_controls.THETA, 0.0010000000474974513);
  EXPECT_EQ(sms_controls.NUMTRACK, -3);
  EXPECT_EQ(sms_controls.BTOL, 0.0);
  EXPECT_EQ(sms_controls.BREDUC, 0.0);
  EXPECT_EQ(sms_controls.RES_LIM, 0.0);
  EXPECT_FALSE(sms_controls.DBD_WEIGHT.allocated());  // scheme 2 keeps no per-node state
  const std::vector<std::string> expected = {
      " MAXIMUM NUMBER OF BACKTRACKS    (NUMTRACK)      =        -3",
      " BACKTRACKING TOLERANCE FACTOR       (BTOL)      =    0.000000E+00",
      " BACKTRACKING REDUCTION FACTOR     (BREDUC)      =    0.000000E+00",
      " BACKTRACKING REIDUAL LIMIT       (RES_LIM)      =    0.000000E+00",
      " ***Newton Linearization will be used***",
  };
  // Starting at the NUMTRACK line makes the comparison positional: the five lines must follow each
  // other with nothing in between.
  std::vector<std::string> lines = list_lines_from(expected[0]);
  ASSERT_GE(lines.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]);
  EXPECT_EQ(sim::global_options.ISYMFLG, 0);
}

TEST_F(SmsInput, ANamedParameterLineIsReadFirst) {
  ASSERT_EQ(read_sms("PARAMETER 0 0\nSIMPLE\n0.001 0.01 10 50 0 0 2\nCG 2 0 0 0.5\n"), "");
  // MXITER 10 shows that the parameter line was consumed on its own and did not shift the preset
  // word or the settings line.
  EXPECT_EQ(sms_controls.MXITER, 10);
  EXPECT_FALSE(list_lines_from(" SIMPLE OPTION:").empty());
}

TEST_F(SmsInput, RichardsLayersAreFlagged) {
  // A single layer needs one LAYCON entry; the value 4 raises the flag, and the 3 used further
  // down does not.
  sim::bcf_flow_properties.LAYCON.allocate(1, 4);
  ASSERT_EQ(read_sms("0.001 0.01 10 50 0 0 2\nCG 2 0 0 0.5\n"), "");
  EXPECT_EQ(sim::global_options.RICHARDS_LAYER_FLAG, 1);
  sim::SMS_DEALLOCATE();
  sim::close_unit(SMS_UNIT);
  sim::bcf_flow_properties.LAYCON.allocate(1, 3);
  ASSERT_EQ(read_sms("0.001 0.01 10 50 0 0 2\nCG 2 0 0 0.5\n"), "");
  // The model state is not reset between the two reads, so this also shows that a flag of 1 does
  // not linger.
  EXPECT_EQ(sim::global_options.RICHARDS_LAYER_FLAG, 0);
}

TEST_F(SmsInput, StopsWithTheirTexts) {
  struct row {
    const char* name;
    const char* settings;
    std::string message;       // the stop's text
    std::string console;       // exact console output ("" = not checked)
    std::string list_line;     // a line the list file must hold ("" = none)
  };
  const std::string file = "\"model.sms\"";
  // No row has a linear solver line, so each stop has to come before one is needed. The row with
  // both limits at 0 fixes the order of the checks: the outer limit is reported first. The BREDUC
  // row asks for 5 backtracks, since the reduction factor is checked only when backtracks are
  // wanted.
  const row rows[] = {
      {"MXITER 0", "0.001 0.01 0 50 0 0 2\n", "ERROR: OUTER ITERATION NUMBER MUST BE > 0.",
       "\n ERROR: OUTER ITERATION NUMBER MUST BE > 0.\n LAST READ: LINE 1 OF FILE \"model.sms\" (UNIT 13)\n", ""},
      {"ITER1 0", "0.001 0.01 5 0 0 0 2\n", "ERROR: INNER ITERATION NUMBER MUST BE > 0.",
       "\n ERROR: INNER ITERATION NUMBER MUST BE > 0.\n LAST READ: LINE 1 OF FILE \"model.sms\" (UNIT 13)\n", ""},
      {"both 0", "0.001 0.01 0 0 0 0 2\n", "ERROR: OUTER ITERATION NUMBER MUST BE > 0.", "", ""},
      // The under-relaxation line's values where the solution uses them: the
      // per-node scheme's KAPPA and AMOMENTUM, GAMMA of both schemes, and
      // the backtracking reduction when backtracks are asked for.
      {"KAPPA below 0", "0.001 0.01 5 5 0 1 2\n0.9 -1.0E-4 0.0 0.0 0\n",
       "SMS INPUT: KAPPA OF THE UNDER-RELAXATION LINE IS -0.100000E-03; IT MUST BE 0 OR MORE",
       " SMS INPUT: KAPPA OF THE UNDER-RELAXATION LINE IS -0.100000E-03; IT MUST BE 0 OR MORE\n LAST READ: LINE "
       "2 OF FILE \"model.sms\" (UNIT 13)\n",
       ""},
      {"GAMMA above 1", "0.001 0.01 5 5 0 -2 2\n0.9 0.0 1.5 0.0 0\n",
       "SMS INPUT: GAMMA OF THE UNDER-RELAXATION LINE IS 1.50000; IT MUST BE FROM 0 TO 1", "", ""},
      {"AMOMENTUM below 0", "0.001 0.01 5 5 0 -1 2\n0.9 0.0 0.0 -0.5 0\n",
       "SMS INPUT: AMOMENTUM OF THE UNDER-RELAXATION LINE IS -0.500000; IT MUST BE 0 OR MORE", "", ""},
      {"BREDUC above 1", "0.001 0.01 5 5 0 1 2\n0.9 0.0 0.0 0.0 5 1.05 2.0 0.0\n",
       "SMS INPUT: BREDUC OF THE UNDER-RELAXATION LINE IS 2.00000; IT MUST BE FROM 0 TO 1", "", ""},
      {"LINMETH 3", "0.001 0.01 5 5 0 0 3\n",
       "Incorrect value for Linear solution method (LINMETH = 3) in SMS file " + file, "",
       " ***Incorrect value for Linear solution method specified. Check input.***"},
      {"LINMETH 4", "0.001 0.01 5 5 0 0 4\n",
       "Incorrect value for Linear solution method (LINMETH = 4) in SMS file " + file +
           ": the parallel PCGU solver is not available; use PCGU (LINMETH 2)",
       "", " ***Incorrect value for Linear solution method specified. Check input.***"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    sim::SMS_DEALLOCATE();
    sim::close_unit(SMS_UNIT);
    // Emptied for each row because the console text is compared as a whole and would otherwise
    // still hold the earlier stops.
    console_.str("");
    EXPECT_EQ(read_sms(r.settings), r.message);
    if (!r.console.empty()) {
      EXPECT_EQ(console_.str(), r.console);
    }
    std::vector<std::string> lines = list_lines();
    // The list file repeats the stop's text with one blank in front.
    EXPECT_NE(std::find(lines.begin(), lines.end(), " " + r.message), lines.end());
    if (!r.list_line.empty()) {
      std::vector<std::string> from = list_lines_from(r.list_line);
      ASSERT_GE(from.size(), 2u);
      // An empty line has to follow the LINMETH message.
      EXPECT_EQ(from[1], "");
    }
  }
}

TEST_F(SmsInput, AnUnsymmetricGhostNodeCorrectionNeedsAnUnsymmetricSolver) {
  // Static so that the lambda below can read it without a capture, while each row changes the
  // value the hook returns.
  static int symmetric_flag = 0;
  sim::sms_package_hooks.gnc_symmetric_flag = [] { return symmetric_flag; };
  const std::string message =
      "***ISYMGNCn and ISYMFLG mismatch, unsymmetric option selected with symmetric solver. "
      "Stopping.***";
  struct row {
    int gnc_unit, symmetric;
    const char* solver;
    std::string stop;
  };
  // Each passing row changes one condition of the stopping row: an unsymmetric solver, a symmetric
  // correction, or no ghost node unit. The stop therefore needs all three together.
  const row rows[] = {
      {1, 0, "CG", message}, {1, 0, "BCGS", ""}, {1, 1, "CG", ""}, {0, 0, "CG", ""}};
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.solver) + " " + std::to_string(r.gnc_unit) + std::to_string(r.symmetric));
    sim::SMS_DEALLOCATE();
    sim::close_unit(SMS_UNIT);
    // Unit and flag must be set before the read, because the mismatch is detected while the input
    // is being processed.
    sim::global_options.GNC_UNIT = r.gnc_unit;
    symmetric_flag = r.symmetric;
    EXPECT_EQ(read_sms("0.001 0.01 5 5 0 0 2\n" + std::string(r.solver) + " 2 0 0 0.5\n"), r.stop);
    if (!r.stop.empty()) {
      // The message, then the line naming the solver line read last.
      const std::vector<std::string> lines = list_lines();
      ASSERT_GE(lines.size(), 2u);
      EXPECT_EQ(lines[lines.size() - 2], " " + r.stop);
      EXPECT_EQ(lines.back(), " LAST READ: LINE 2 OF FILE \"model.sms\" (UNIT 13)");
    }
  }
  // The hooks are global, so an empty record is put back to keep this lambda out of later tests.
  sim::sms_package_hooks = sim::sms_package_hooks_record{};
}

TEST_F(SmsInput, AnUnreadableSettingStopsAndReleaseStillWorks) {
  // The word stands where the integer MXITER is expected. Only the fact of a stop is checked, not
  // its wording.
  EXPECT_NE(read_sms("0.001 0.01 many 50 0 0 2\n"), "");
  sim::SMS_DEALLOCATE();
  sim::close_unit(SMS_UNIT);
  // A stop inside the linear solver's input (preconditioner 9).
  EXPECT_NE(read_sms("0.001 0.01 5 50 0 0 2\nCG 9 0 0 0.5\n"), "");
  // The read ended part-way, so release meets partly created state here, and the second call meets
  // state that is already released.
  sim::SMS_DEALLOCATE();
  sim::SMS_DEALLOCATE();
  EXPECT_EQ(sim::pcgu_current_state(), nullptr);
  EXPECT_FALSE(sms_controls.settings_created);
}

TEST_F(SmsInput, ReleaseIsSafeWithoutAReadAndTwiceAndASecondReadMatchesTheFirst) {
  sim::SMS_DEALLOCATE();
  sim::SMS_DEALLOCATE();
  EXPECT_FALSE(sms_controls.settings_created);

  const std::string text = "MODERATE\n0.001 0.01 10 50 0 1 2\nCG 2 0 0 0.5\n";
  ASSERT_EQ(read_sms(text), "");
  // MXITER is 10, so the history has ten entries, and the location array holds three numbers for
  // each iteration, 30 in all.
  EXPECT_EQ(sms_controls.ITERATION_MAX_CHANGE.size(), 10u);
  EXPECT_EQ(sms_controls.ITERATION_MAX_CHANGE_LOCATION.size(), 30u);
  EXPECT_EQ(sms_controls.SAVED_MATRIX_COEFFICIENTS.size(),
            static_cast<std::size_t>(sim::global_dimensions.NJA));
  EXPECT_EQ(sms_controls.HEAD_PREVIOUS_ITERATE.size(), 5u);
  const double theta = sms_controls.THETA;
  // Both values are set to something a fresh read must not leave behind, so the zeros checked
  // after the second read prove a reset.
  sms_controls.BACKTRACK_FLAG = 1;
  sms_controls.PREVIOUS_RESIDUAL = 5.0;

  sim::SMS_DEALLOCATE();
  EXPECT_FALSE(sms_controls.settings_created);
  EXPECT_FALSE(sms_controls.ITERATION_MAX_CHANGE.allocated());
  EXPECT_FALSE(sms_controls.DBD_WEIGHT.allocated());
  EXPECT_EQ(sim::pcgu_current_state(), nullptr);
  sim::SMS_DEALLOCATE();

  sim::close_unit(SMS_UNIT);
  ASSERT_EQ(read_sms(text), "");
  EXPECT_EQ(sms_controls.THETA, theta);
  EXPECT_EQ(sms_controls.BACKTRACK_FLAG, 0);
  EXPECT_EQ(sms_controls.PREVIOUS_RESIDUAL, 0.0);
  EXPECT_EQ(sms_controls.ITERATION_MAX_CHANGE.size(), 10u);
}

// A large MXITER sizes no history ahead: the history starts at 1000
// iterations and doubles when a step takes more.
TEST_F(SmsInput, ALargeIterationLimitSizesNoHistoryAhead) {
  ASSERT_EQ(read_sms("0.001 0.01 2000000000 5 0 0 2\nCG 2 0 0 0.5\n"), "");
  EXPECT_EQ(sms_controls.MXITER, 2000000000);
  EXPECT_EQ(sms_controls.ITERATION_MAX_CHANGE.size(), 1000u);
  EXPECT_EQ(sms_controls.ITERATION_MAX_CHANGE_LOCATION.size(), 3000u);
  // Marks the last entry of the initial history; indexing starts at 1. Growth has to copy old
  // entries, so the 7.0 must still be there afterwards.
  sms_controls.ITERATION_MAX_CHANGE(1000) = 7.0;
  // Iteration 1001 is the first that does not fit in 1000 entries. All four arrays double
  // together: 2000 entries each, and 3 x 2000 = 6000 for the locations.
  sim::sms_grow_iteration_history(1001);
  EXPECT_EQ(sms_controls.ITERATION_MAX_CHANGE.size(), 2000u);
  EXPECT_EQ(sms_controls.ITERATION_MAX_CHANGE_LOCATION.size(), 6000u);
  EXPECT_EQ(sms_controls.ITERATION_CLN_MAX_CHANGE.size(), 2000u);
  EXPECT_EQ(sms_controls.ITERATION_CLN_MAX_CHANGE_NODE.size(), 2000u);
  EXPECT_EQ(sms_controls.ITERATION_MAX_CHANGE(1000), 7.0);
  // Iterations within the history keep it.
  sim::sms_grow_iteration_history(1500);
  EXPECT_EQ(sms_controls.ITERATION_MAX_CHANGE.size(), 2000u);
}

}  // namespace
