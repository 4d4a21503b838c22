// The transport step on a grid set up in the shared state, without a linear
// solver (LINMETH 0 leaves the unknowns as they are): the first step of the
// run whatever its numbers, saturations of convertible layers, the diagonal
// guard, the steady period's reused matrix, the pass report and the output
// lines, and the adaptive-stepping output flag.

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "simulator/core/output_control.h"
#include "simulator/solvers/xmd.h"
#include "simulator/transport/dpt_immobile_state.h"
#include "simulator/solvers/sms_controls.h"
#include "simulator/transport/bct_solve.h"
#include "simulator/transport/transport_budget_row.h"
#include "simulator/transport/transport_fixture.h"
#include "simulator/utilities/figures.h"
#include "simulator/utilities/single_precision.h"

namespace {

using sim::bct_transport;
using sim::global_cell_arrays;

class bct_step_test : public transport_test {
 protected:
  void SetUp() override {
    transport_test::SetUp();
    sim::sms_controls = sim::sms_controls_record{};
    sim::output_control.ISPCFL = 0;
    sim::output_control.BUDGET_PRINT_FLAG = 0;
  }
  void TearDown() override {
    sim::sms_controls = sim::sms_controls_record{};
    sim::ats_controls = sim::ats_controls_record{};
    transport_test::TearDown();
  }
  void prepare_solver() {
    sim::sms_controls.HEAD_PREVIOUS_ITERATE.allocate(static_cast<std::size_t>(sim::global_dimensions.NEQS), 0.0);
  }
  // Two cells of one species solved by XMD (ORTHOMIN, no fill), with no
  // other package's entries: a test sets the equations through them.
  void two_cells_with_xmd() {
    grid(1, 1, 2);
    read("1 0 1\nCONSTANT 1\nCONSTANT 0.3\nCONSTANT 1.0\n");
    prepare_solver();
    sim::sms_controls.LINMETH = 1;
    sim::sms_controls.ITER1 = 50;
    package("1 0 0 0 0 0.0 0 0.0\n", 12);
    sim::XMD_ALLOCATE_READ(12, 0);
    sim::transport_entries = sim::transport_entries_record{};
  }
  void step(int time_step, int period) { sim::BCT_SOLVE_TRANSPORT(1, time_step, period); }
  // The step's stop text, "" when it did not stop.
  std::string stop_of_step(int time_step, int period) {
    try {
      step(time_step, period);
    } catch (const sim::simulator_stop& s) {
      return s.what();
    }
    return "";
  }
};

TEST_F(bct_step_test, the_runs_first_transport_step_starts_from_the_previous_heads) {
  // Convertible layer, TOP 1, BOT 0: previous heads 0.25, new 0.75, a stale
  // stored saturation 0.9; node 2 inactive with CINACT 7.
  grid(1, 1, 3, 1.0, 1.0, 1.0, 0.75, {1});
  global_cell_arrays.HEAD_OLD.allocate(3, 0.25);
  global_cell_arrays.CELL_SATURATION.allocate(3, 0.9);
  read("1 0 1 0 0 0 0 7.0\nINTERNAL 1 (FREE) 0\n1 0 1\nCONSTANT 0.3\nCONSTANT 2.0\n");
  prepare_solver();
  // A fast-forward start: the first transport step is step 3 of period 1.
  step(3, 1);
  EXPECT_EQ(global_cell_arrays.CELL_SATURATION_OLD(1), 0.25);
  EXPECT_EQ(global_cell_arrays.CELL_SATURATION(1), 0.75);
  EXPECT_EQ(bct_transport.conc(2, 1), 7.0);
  EXPECT_EQ(bct_transport.conc(1, 1), 2.0);
  // The next step takes the stored saturation as the old one.
  global_cell_arrays.HNEW(1) = 0.5;
  step(4, 1);
  EXPECT_EQ(global_cell_arrays.CELL_SATURATION_OLD(1), 0.75);
  EXPECT_EQ(global_cell_arrays.CELL_SATURATION(1), 0.5);
}

TEST_F(bct_step_test, diagonal_guard_freezes_rows_without_coefficients) {
  // Node 2 is inactive: its row has no coefficient and keeps its value.
  grid(1, 1, 3);
  read("1 0 1 0 0 0 0 0\nINTERNAL 1 (FREE) 0\n1 0 1\nCONSTANT 0.3\nINTERNAL 1.0 (FREE) 0\n1 2 3\n");
  prepare_solver();
  step(1, 1);
  const auto& c = sim::global_connectivity;
  EXPECT_EQ(global_cell_arrays.MATRIX_COEFFICIENTS(c.IA(2)), 1.0e8);
  EXPECT_EQ(global_cell_arrays.RIGHT_HAND_SIDE(2), 1.0e8 * 0.0);  // CINACT 0 at the first step
  EXPECT_NE(global_cell_arrays.MATRIX_COEFFICIENTS(c.IA(1)), 1.0e8);
}

TEST_F(bct_step_test, later_steps_of_a_steady_period_reuse_the_matrix) {
  grid(1, 1, 3);
  sim::time_discretization.STEADY_STATE_FLAGS(1) = 1;
  read("1 0 1 0 0 0 0 0 0 0 0 0 0 0 1\n0 0 0 0\nCONSTANT 1\nCONSTANT 0.3\nCONSTANT 1.0\n");
  prepare_solver();
  set_flow(1, 2, 2.0);
  step(1, 1);
  const double built = bct_transport.ADVECTION_DISPERSION_MATRIX(position(1, 1));
  EXPECT_EQ(built, -2.0);
  // New flows in steps 2 and 3 of the steady period are not taken up.
  set_flow(1, 2, 5.0);
  step(2, 1);
  step(3, 1);
  EXPECT_EQ(bct_transport.ADVECTION_DISPERSION_MATRIX(position(1, 1)), built);
  EXPECT_EQ(lines_with("max flow fmbe and n are").size(), 1u);
  EXPECT_EQ(lines_with("CALLS TO SPARSE MATRIX SOLVER PACKAGE").size(), 3u);
}

TEST_F(bct_step_test, pass_report_and_output_lines) {
  grid(1, 1, 2);
  read("1 0 3 0 -3\nCONSTANT 1\nCONSTANT 0.3\nCONSTANT 1.0\nCONSTANT 1.0\nCONSTANT 1.0\n");
  prepare_solver();
  step(1, 1);
  // Without a solver nothing changes: converged at the first of three passes.
  const auto report = lines_with("CALLS TO SPARSE MATRIX SOLVER PACKAGE");
  ASSERT_EQ(report.size(), 3u);
  EXPECT_EQ(report[0],
            "     1 CALLS TO SPARSE MATRIX SOLVER PACKAGE  IN TRANSPORT TIME STEP       1 STRESS PERIOD       1");
  // No saving, no budget printing: species 1's completion line only.
  const auto done = lines_with("TRANSPORT SOLUTION COMPLETE FOR COMPONENT SPECIES");
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0], "     TRANSPORT SOLUTION COMPLETE FOR COMPONENT SPECIES NUMBER    1");
  EXPECT_EQ(lines_with("SOLVING FOR TRANSPORT").size(), 1u);
  EXPECT_NE(console_.str().find(" Solving:  Stress period:     1    Time step:     1    Groundwater Transport Eqn."),
            std::string::npos);
}

TEST_F(bct_step_test, entries_of_the_next_packages_are_called_in_order) {
  grid(1, 1, 2);
  read("1 0 2\nCONSTANT 1\nCONSTANT 0.3\nCONSTANT 1.0\nCONSTANT 1.0\n");
  prepare_solver();
  static std::vector<std::string> calls;
  calls.clear();
  sim::transport_entries.initial_mass = [] { calls.push_back("mass"); };
  sim::transport_entries.boundary_formulate = [](int k) { calls.push_back("terms " + std::to_string(k)); };
  sim::transport_entries.budgets = [](int, int, int k, int) {
    EXPECT_EQ(bct_transport.TRANSPORT_BUDGET_TERM_COUNT, 1);
    calls.push_back("budget " + std::to_string(k));
  };
  step(1, 1);
  step(2, 1);
  sim::transport_entries = sim::transport_entries_record{};
  const std::vector<std::string> expected = {"mass",     "terms 1",  "terms 2",  "budget 1",
                                             "budget 2", "terms 1",  "terms 2",  "budget 1",
                                             "budget 2"};
  EXPECT_EQ(calls, expected);
}

TEST_F(bct_step_test, adaptive_stepping_decides_the_output_of_steady_transport_steps) {
  struct row {
    int npstps, step;
    double pertim;
    int nptimes;
    int expected;
  };
  // Output when the step is a multiple of NPSTPS (NPSTPS 0 never divides),
  // at the period's end, or at a print time.
  const row rows[] = {{2, 4, 0.5, 0, 9}, {2, 3, 0.5, 0, 0}, {0, 3, 0.5, 0, 0},
                      {0, 3, 1.0, 0, 9}, {0, 3, 0.5, 1, 9}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.npstps * 100 + r.step);
    grid(1, 1, 1);
    sim::time_discretization.STEADY_STATE_FLAGS(1) = 1;
    sim::time_discretization.PERTIM = r.pertim;
    sim::time_discretization.TOTIM = r.pertim;
    auto& a = sim::ats_controls;
    a = sim::ats_controls_record{};
    a.ATS_FLAG = 1;
    a.NPSTPS = r.npstps;
    a.TMINAT = 1.0e-6;
    a.SAVED_ISPCFL = 9;
    a.NPTIMES = r.nptimes;
    if (r.nptimes > 0) {
      a.PRINT_TIMES.allocate(2, 0.5);
      a.PRINT_TIMES(2) = 1.0e20;
      a.NEXT_PRINT_TIME = 1;
    }
    sim::output_control.ISPCFL = 5;
    sim::BCT_ATS_OUTPUT_FLAG(r.step, 1);
    EXPECT_EQ(sim::output_control.ISPCFL, r.expected);
    if (r.nptimes > 0) {
      EXPECT_EQ(a.NEXT_PRINT_TIME, 2);
    }
  }
}

// A transport step stops on a value that is not finite rather than let a
// NaN change pass the closure test: a coefficient before the solve, the
// step length before any storage term divides by it, a concentration the
// solve returns, and an immobile concentration after its update. Each stop
// names the node, the species, the pass, the step and the period.
TEST_F(bct_step_test, values_that_are_not_finite_stop_the_step) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct row {
    std::string title;
    std::function<void()> spoil;  // after the input
    std::string stop;
  };
  const std::string when = "FOR SPECIES 2 BEFORE PASS 1 OF TRANSPORT TIME STEP 4, STRESS PERIOD 1";
  static int spoiled_species = 0;
  const row rows[] = {
      // A NaN decay coefficient of node 2, species 2.
      {"a coefficient",
       [&] { bct_transport.FIRST_ORDER_DECAY_WATER(bct_transport.neqs + 2) = static_cast<float>(nan); },
       "NON-FINITE RESIDUAL AT NODE 2 (LAYER 1, ROW 1, COLUMN 2) " + when +
           ": ITS EQUATION HOLDS A DIAGONAL COEFFICIENT OF NaN"},
      {"a concentration", [&] { bct_transport.conc(3, 2) = -std::numeric_limits<double>::infinity(); },
       "NON-FINITE CONCENTRATION AT NODE 3 (LAYER 1, ROW 1, COLUMN 3) " + when + ": -Infinity"},
      {"a term of another package",
       [&] {
         spoiled_species = 2;
         sim::transport_entries.boundary_formulate = [](int k) {
           if (k == spoiled_species) global_cell_arrays.RIGHT_HAND_SIDE(1) = std::numeric_limits<double>::infinity();
         };
       },
       "NON-FINITE RESIDUAL AT NODE 1 (LAYER 1, ROW 1, COLUMN 1) " + when + ": ITS EQUATION HOLDS A RIGHT-HAND SIDE OF "
       "Infinity"},
      {"a step of length 0", [] { sim::time_discretization.DELT = 0.0; },
       "TRANSPORT TIME STEP 4 OF STRESS PERIOD 1 HAS A LENGTH (DELT) OF 0.00000; THE TRANSPORT EQUATIONS DIVIDE BY IT"},
      {"a period of length 0",
       [] {
         sim::time_discretization.DELT = 0.0;
         sim::time_discretization.PERLEN(1) = 0.0f;
       },
       "TRANSPORT TIME STEP 4 OF STRESS PERIOD 1 HAS A LENGTH (DELT) OF 0.00000; THE TRANSPORT EQUATIONS DIVIDE BY "
       "IT, SO THE STRESS PERIOD'S LENGTH (PERLEN, 0.00000) MUST BE ABOVE 0"},
      {"a negative step", [] { sim::time_discretization.DELT = -1.0; },
       "TRANSPORT TIME STEP 4 OF STRESS PERIOD 1 HAS A LENGTH (DELT) OF -1.00000; THE TRANSPORT EQUATIONS DIVIDE BY "
       "IT"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.title);
    grid(1, 1, 3);
    // Two species with first-order decay; species 1 is untouched.
    read("1 0 2 0 0 0 0 0 0 0 0 0 0 1\nCONSTANT 1\nCONSTANT 0.3\nCONSTANT 0.1\nCONSTANT 1.0\nCONSTANT 0.1\n"
         "CONSTANT 2.0\n");
    prepare_solver();
    sim::transport_entries = sim::transport_entries_record{};
    r.spoil();
    const std::string stop = stop_of_step(4, 1);
    EXPECT_EQ(stop, r.stop);
    EXPECT_NE(console_.str().find(" " + r.stop + "\n"), std::string::npos) << console_.str();
    sim::transport_entries = sim::transport_entries_record{};
    sim::BCT_DEALLOCATE();
    sim::close_all_units();
    TearDown();
    SetUp();
  }
}

// The checks after the solve: XMD's incomplete factor divides by a zero
// pivot on two identical rows and returns concentrations that are not
// numbers; an immobile update that goes wrong is caught after it.
TEST_F(bct_step_test, values_that_are_not_finite_after_the_solve_stop_the_step) {
  two_cells_with_xmd();
  auto& s = sim::sms_controls;
  sim::transport_entries.boundary_formulate = [](int) {
    const auto& c = sim::global_connectivity;
    for (int n = 1; n <= 2; ++n) {
      global_cell_arrays.MATRIX_COEFFICIENTS(c.IA(n)) = -1.0;
      global_cell_arrays.MATRIX_COEFFICIENTS(c.IA(n) + 1) = -1.0;
      global_cell_arrays.RIGHT_HAND_SIDE(n) = -3.0;
    }
  };
  EXPECT_EQ(stop_of_step(1, 1), "NON-FINITE CONCENTRATION AT NODE 1 (LAYER 1, ROW 1, COLUMN 1) FOR SPECIES 1 AFTER PASS 1 OF "
                  "TRANSPORT TIME STEP 1, STRESS PERIOD 1: NaN");
  sim::XMD_DEALLOCATE();
  sim::XMD_DEALLOCATE_WORK();

  // The immobile concentrations of species 1 after their update (the mobile
  // ones set again, without a solver).
  s.LINMETH = 0;
  bct_transport.conc(1, 1) = bct_transport.conc(2, 1) = 1.0;
  sim::transport_entries = sim::transport_entries_record{};
  auto& d = sim::dpt_immobile_transport;
  d.nodes = 2;
  d.IMMOBILE_CONC.allocate(2, 0.0);
  d.IMMOBILE_ICBUND.allocate(2, 1);
  sim::global_options.DPT_FLAG = 1;
  sim::transport_entries.dual_porosity_update = [](int, int k) {
    sim::dpt_immobile_transport.conc(2, k) = std::numeric_limits<double>::quiet_NaN();
  };
  EXPECT_EQ(stop_of_step(2, 1), "NON-FINITE IMMOBILE CONCENTRATION AT NODE 2 (LAYER 1, ROW 1, COLUMN 2) FOR SPECIES 1 AFTER PASS 1 "
                  "OF TRANSPORT TIME STEP 2, STRESS PERIOD 1: NaN");
  sim::transport_entries = sim::transport_entries_record{};
  sim::global_options.DPT_FLAG = 0;
  d = sim::dpt_immobile_transport_record{};
}

// A row without terms of its own is frozen at its concentration by the
// diagonal guard's 1.0E8; beside a coefficient that swamps it the solve moves
// the value, and the step stops naming the node, the species, the pass, the
// step and the period. Node 1's row: 1.0E8 C1 + a C2 = 1.0E8 x 1; node 2's:
// -C2 = -3, so C1 = 1 - 3a / 1.0E8: a = 1.0E20 gives -3.0E12, while a =
// 1.0E-3 moves it by 3.0E-11 only and the step goes on.
TEST_F(bct_step_test, a_frozen_row_that_is_swamped_stops_the_step) {
  static double coupling = 0.0;
  for (const double a : {1.0e-3, 1.0e20}) {
    SCOPED_TRACE(a);
    two_cells_with_xmd();
    coupling = a;
    sim::transport_entries.boundary_formulate = [](int) {
      const auto& c = sim::global_connectivity;
      sim::global_cell_arrays_record& g = global_cell_arrays;
      g.MATRIX_COEFFICIENTS(c.IA(1)) = 0.0;
      g.MATRIX_COEFFICIENTS(c.IA(1) + 1) = coupling;
      g.RIGHT_HAND_SIDE(1) = 0.0;
      g.MATRIX_COEFFICIENTS(c.IA(2)) = -1.0;
      g.MATRIX_COEFFICIENTS(c.IA(2) + 1) = 0.0;
      g.RIGHT_HAND_SIDE(2) = -3.0;
    };
    const std::string stop = stop_of_step(1, 1);
    if (a < 1.0) {
      EXPECT_EQ(stop, "");
      EXPECT_NEAR(bct_transport.conc(1, 1), 1.0, 1e-10);
      EXPECT_NEAR(bct_transport.conc(2, 1), 3.0, 1e-10);
    } else {
      EXPECT_EQ(stop.rfind("CONCENTRATION NOT HELD: NODE 1 (LAYER 1, ROW 1, COLUMN 1) OF SPECIES 1 SHOULD HOLD 1.00000 "
                           "(ITS OWN, SINCE ITS EQUATION HAS NO TRANSPORT TERMS), BUT THE TRANSPORT SOLVE OF PASS 1 OF "
                           "TIME STEP 1, STRESS PERIOD 1 GAVE -0.300000E+13:",
                           0),
                0u)
          << stop;
    }
    sim::XMD_DEALLOCATE();
    sim::XMD_DEALLOCATE_WORK();
    sim::transport_entries = sim::transport_entries_record{};
    sim::BCT_DEALLOCATE();
    sim::close_all_units();
    TearDown();
    SetUp();
  }
}

// Each species' mass budget printed in the list file has its two percent
// discrepancies noted for the end of the run, under its own name. Species 1
// books in 3 and out 1 (difference 2 over the mean 2: 100 %), species 2 in 1
// and out 0 (1 over 0.5: 200 %), the larger of the run.
TEST_F(bct_step_test, the_printed_mass_budget_discrepancies_are_noted) {
  grid(1, 1, 2);
  // Three transient periods of three steps, so step 2 of period 3 exists.
  auto& t = sim::time_discretization;
  sim::global_dimensions.NPER = 3;
  t.PERLEN.allocate(3, 1.0f);
  t.NSTP.allocate(3, 3);
  t.TSMULT.allocate(3, 1.0f);
  t.STEADY_STATE_FLAGS.allocate(3, 0);
  read("1 0 2\nCONSTANT 1\nCONSTANT 0.3\nCONSTANT 1.0\nCONSTANT 1.0\n");
  prepare_solver();
  sim::transport_entries = sim::transport_entries_record{};
  sim::transport_entries.budgets = [](int, int, int k, int) {
    sim::book_transport_budget_row(k, "    MASS STORAGE", k == 1 ? 3.0 : 1.0, k == 1 ? 1.0 : 0.0);
  };
  sim::output_control.BUDGET_PRINT_FLAG = 1;
  sim::forget_percent_discrepancies();
  step(2, 3);
  const sim::budget_discrepancy largest = sim::largest_percent_discrepancy();
  EXPECT_EQ(largest.budget, "MASS BUDGET OF SPECIES 2");
  EXPECT_EQ(largest.percent, 200.0);
  EXPECT_EQ(largest.period, 3);
  EXPECT_EQ(largest.step, 2);
  EXPECT_EQ(lines_with("PERCENT DISCREPANCY =         200.00     PERCENT DISCREPANCY =         200.00").size(), 1u);
  // Nothing is noted when the table is not printed.
  sim::forget_percent_discrepancies();
  sim::output_control.BUDGET_PRINT_FLAG = 0;
  step(3, 3);
  EXPECT_EQ(sim::largest_percent_discrepancy().budget, "");
  sim::transport_entries = sim::transport_entries_record{};
  sim::forget_percent_discrepancies();
}

// A species that converges stops passing, and one that does not takes every
// pass of the limit (ITVD -4): the second species' immobile update (a hook
// here) moves its concentration at every pass, so its change never closes.
TEST_F(bct_step_test, a_converged_species_stops_passing) {
  grid(1, 1, 2);
  read("1 0 2 0 -4\nCONSTANT 1\nCONSTANT 0.3\nCONSTANT 1.0\nCONSTANT 2.0\n");
  prepare_solver();
  static int passes[3];
  passes[0] = passes[1] = passes[2] = 0;
  sim::transport_entries = sim::transport_entries_record{};
  sim::transport_entries.boundary_formulate = [](int k) { ++passes[k]; };
  sim::transport_entries.dual_porosity_update = [](int, int k) {
    if (k == 2) bct_transport.conc(1, 2) += 1.0;
  };
  sim::global_options.DPT_FLAG = 1;
  step(1, 1);
  sim::global_options.DPT_FLAG = 0;
  sim::transport_entries = sim::transport_entries_record{};
  EXPECT_EQ(passes[1], 1);
  EXPECT_EQ(passes[2], 4);
  const auto report = lines_with("CALLS TO SPARSE MATRIX SOLVER PACKAGE");
  ASSERT_EQ(report.size(), 2u);
  EXPECT_EQ(report[0].substr(0, 6), "     1");
  EXPECT_EQ(report[1].substr(0, 6), "     4");
}

}  // namespace
