// Whole runs of the simulator's driver with a transport file on small
// models with real PCGU solves: closed forms of decay and of upstream advection, the steady
// period's reused matrix, the accelerator and closure restored, and the
// first transport step of a fast-forward start.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "simulator/cln/cln_input.h"
#include "simulator/core/basic_input.h"
#include "simulator/core/model_state.h"
#include "simulator/core/package_table.h"
#include "simulator/core/step_output.h"
#include "simulator/driver/driver.h"
#include "simulator/flow/flow_budget.h"
#include "simulator/solvers/pcgu.h"
#include "simulator/solvers/xmd_state.h"
#include "simulator/transport/bct_solve.h"
#include "simulator/transport/bct_state.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/unit_fixture.h"
#include "simulator/utilities/units.h"
#include "support/basic_input_run.h"
#include "support/budget_table_lines.h"
#include "support/simulator_model.h"
#include "test_package_driver.h"

namespace {

using sim::bct_transport;

struct transport_step {
  int period = 0, step = 0;
  std::vector<double> conc;      // species 1, nodes 1..NEQS after the step
  std::vector<double> conc_old;  // at the step's start
  std::vector<double> pair_flow;
  std::vector<double> constant_head_flow;  // per node, positive into the aquifer
};

class transport_run_test : public unit_test_base {
 protected:
  void SetUp() override {
    unit_test_base::SetUp();
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    sim::close_all_units();
    std::filesystem::current_path(previous_);
    unit_test_base::TearDown();
  }

  // Runs the model; `during` runs after each transport step with the state
  // still in place.
  sim::run_end run(const sim_test::simulator_model& m,
                   const std::function<void()>& during = {},
                   const std::function<void(std::vector<sim_test::written_file>&)>& edit = {}) {
    std::vector<sim_test::written_file> files = sim_test::simulator_model_files(m);
    if (edit) edit(files);
    for (const sim_test::written_file& f : files) write_file(f.name, f.content);
    sim::simulation_driver driver;
    sim_test::read_with_test_package_table(driver, m.name + ".nam");
    driver.replace("BCT_SOLVE_TRANSPORT", [&] {
      sim::driver_values& v = driver.values;
      sim::BCT_SOLVE_TRANSPORT(1, v.TIME_STEP_NUMBER, v.STRESS_PERIOD_NUMBER);
      transport_step s{v.STRESS_PERIOD_NUMBER, v.TIME_STEP_NUMBER, {}, {}, {}, {}};
      for (int n = 1; n <= sim::global_dimensions.NEQS; ++n) {
        s.conc.push_back(bct_transport.conc(n, 1));
        s.conc_old.push_back(bct_transport.conc_old(n, 1));
      }
      const auto& flows = sim::transport_flow_exchange.TRANSPORT_CONNECTION_FLOWS;
      for (std::size_t i = 0; i < flows.size(); ++i) s.pair_flow.push_back(flows[i]);
      const auto& heads_flow = sim::transport_flow_exchange.TRANSPORT_CONSTANT_HEAD_FLOWS;
      for (std::size_t i = 0; i < heads_flow.size(); ++i) s.constant_head_flow.push_back(heads_flow[i]);
      steps.push_back(s);
      if (during) during();
    });
    sim_test::keep_step_heads(driver, heads);
    sim::run_end end = sim::run_end::not_converged;
    try {
      end = driver.run_model();
    } catch (const sim::simulator_stop& stop) {
      ADD_FAILURE() << "stop: " << stop.what();
    }
    sim::close_all_units();
    return end;
  }

  std::vector<std::string> list_lines(const std::string& text) {
    std::vector<std::string> out;
    for (const std::string& l : read_lines(std::string(sim::LIST_FILE_NAME)))
      if (l.find(text) != std::string::npos) out.push_back(l);
    return out;
  }

  // One confined cell, TOP 10 and head 10 (no compressible water), no flow.
  static sim_test::simulator_model closed_cell(int steps, double length, const std::string& bct) {
    sim_test::simulator_model m;
    m.periods = {{length, steps, 1.0, false}};
    m.start_head = 10.0;
    m.print_budget = false;
    m.bct = bct;
    return m;
  }

  std::vector<transport_step> steps;
  std::vector<std::vector<double>> heads;  // after each flow step
  std::filesystem::path previous_;
};

TEST_F(transport_run_test, first_order_decay_of_a_closed_cell) {
  // lambda 1 in the water, porosity 0.25, DELT 0.01, 100 steps.
  ASSERT_EQ(run(closed_cell(100, 1.0,
                            "1 0 1 0 0 0 0 0 0 0 0 0 0 1\nCONSTANT 1\nCONSTANT 0.25\nCONSTANT 1.0\n"
                            "CONSTANT 1.0\n")),
            sim::run_end::normal);
  ASSERT_EQ(steps.size(), 100u);
  // The rate as stored: lambda x porosity in single precision, per unit of
  // the widened porosity.
  const double rate = sim::widen(1.0f * 0.25f) / sim::widen(0.25f);
  const double dt = double(0.01f);  // PERLEN / NSTP as the time steps form it
  double expected = 1.0;
  for (const transport_step& s : steps) {
    expected /= 1.0 + rate * dt;
    EXPECT_NEAR(s.conc[0], expected, 1e-12) << s.step;
  }
  EXPECT_NEAR(steps.back().conc[0] / std::exp(-1.0), 1.0, 0.006);
}

TEST_F(transport_run_test, zero_order_decay_falls_linearly) {
  ASSERT_EQ(run(closed_cell(5, 5.0,
                            "1 0 1 0 0 0 0 0 0 0 0 0 1 0\nCONSTANT 1\nCONSTANT 0.25\nCONSTANT 0.1\n"
                            "CONSTANT 1.0\n")),
            sim::run_end::normal);
  ASSERT_EQ(steps.size(), 5u);
  const double rate = sim::widen(0.1f * 0.25f) / sim::widen(0.25f);
  for (std::size_t i = 0; i < steps.size(); ++i)
    EXPECT_NEAR(steps[i].conc[0], 1.0 - rate * double(i + 1), 1e-12) << i;
}

// Up to five passes (ITVD -5) per species, real solves: species 1 stays at
// 0 and closes in its first pass; species 2 decays (C = 1 / (1 + 1 x 1) =
// 0.5) and its second pass, solving the same system again from the first
// pass's answer, changes nothing, so it stops there instead of taking all
// five.
TEST_F(transport_run_test, a_species_that_converges_stops_passing) {
  double second = -1.0;
  ASSERT_EQ(run(closed_cell(1, 1.0,
                            "1 0 2 0 -5 0 0 0 0 0 0 0 0 1\nCONSTANT 1\nCONSTANT 0.25\nCONSTANT 1.0\nCONSTANT 0.0\n"
                            "CONSTANT 1.0\nCONSTANT 1.0\n"),
                [&] { second = bct_transport.conc(1, 2); }),
            sim::run_end::normal);
  ASSERT_EQ(steps.size(), 1u);
  const std::vector<std::string> reports = list_lines("CALLS TO SPARSE MATRIX SOLVER PACKAGE  IN TRANSPORT TIME STEP");
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].substr(0, 6), "     1");
  EXPECT_EQ(reports[1].substr(0, 6), "     2");
  EXPECT_EQ(list_lines(" TOTAL OF       5OUTER ITERATIONS").size(), 0u);
  EXPECT_EQ(steps[0].conc[0], 0.0);
  EXPECT_NEAR(second, 0.5, 1e-12);
}

// A row of five cells between fixed heads 10 and 0 (K 1, 1 x 1 x 10 cells):
// steady flow 25 along the row; transport from a pulse at cell 2, no
// dispersion, in three steps of a steady period.
sim_test::simulator_model pulse_row(const std::string& bct) {
  sim_test::simulator_model m;
  m.columns = 5;
  m.ibound = {-1, 1, 1, 1, -1};
  m.start = {10.0, 5.0, 5.0, 5.0, 0.0};
  m.periods = {{3.0, 3, 1.0, true}};
  m.print_budget = false;
  m.bct = bct;
  return m;
}

// Each cell i of the row balances storage against upstream advection:
// (R phi V / DELT + q) C_i = R phi V / DELT C_i(start) + q C_(i-1), with the
// flows the budget left (pairs numbered along the row) and DELT 1. Water
// leaving through a fixed head leaves at the cell's concentration; water
// entering through one (no CHD package) brings none. `source` holds the
// solute that other boundaries bring into each cell per unit time.
void expect_upstream_balance(const transport_step& s, double storage, double tolerance,
                             const std::vector<double>& source = {}) {
  for (int i = 1; i <= 5; ++i) {
    const auto at = [](int k) { return static_cast<std::size_t>(k - 1); };
    const double q_in = i > 1 ? s.pair_flow[at(i - 1)] : 0.0;
    const double fixed_head = at(i) < s.constant_head_flow.size() ? s.constant_head_flow[at(i)] : 0.0;
    const double q_out = (i < 5 ? s.pair_flow[at(i)] : 0.0) + (fixed_head < 0.0 ? -fixed_head : 0.0);
    const double upstream = i > 1 ? s.conc[at(i - 1)] : 0.0;
    const double brought = at(i) < source.size() ? source[at(i)] : 0.0;
    EXPECT_NEAR((storage + q_out) * s.conc[at(i)], storage * s.conc_old[at(i)] + q_in * upstream + brought,
                tolerance)
        << "cell " << i;
  }
}

// Cell 2 held at 5 by a prescribed concentration, starting at 5: the
// solve returns 5 there, and the flux that held it is the mass carried
// downstream, 25 x 5, booked after storage and the imbalance error.
TEST_F(transport_run_test, prescribed_concentration_holds_its_cell_and_books_the_flux) {
  sim_test::simulator_model m =
      pulse_row("1 0 1 1 0 0 0 0 0 0 0 0 0 0 1\n0 0 0 0\nCONSTANT 0.25\nINTERNAL 1.0 (FREE) 0\n0 5 0 0 0\n");
  m.pcb = "1 0\n1\n1 1 2 1 5.0\n";
  m.print_budget = true;
  std::vector<std::vector<double>> rows;
  std::vector<std::string> labels;
  ASSERT_EQ(run(m,
                [&] {
                  const double* v = bct_transport.TRANSPORT_BUDGET_TERMS.data();
                  rows.push_back({v[8], v[9], v[10], v[11]});
                  labels.assign(bct_transport.TRANSPORT_BUDGET_LABELS.begin(),
                                bct_transport.TRANSPORT_BUDGET_LABELS.begin() + 3);
                }),
            sim::run_end::normal);
  ASSERT_EQ(steps.size(), 3u);
  for (const transport_step& s : steps) EXPECT_NEAR(s.conc[1], 5.0, 1e-12) << s.step;
  EXPECT_EQ(labels, (std::vector<std::string>{"    MASS STORAGE", "   TRNSP FMB ERR", "PRESCRIBED CONCS"}));
  // Step 1: storage unchanged at the held cell; the saved coefficients are
  // single precision, so the flux holds to about 1e-7.
  EXPECT_NEAR(rows[0][2], 125.0, 125.0 * 1e-6);
  EXPECT_EQ(rows[0][3], 0.0);
  EXPECT_NEAR(rows[2][0], 3.0 * 125.0, 3.0 * 125.0 * 1e-6);  // cumulative over three steps of 1
  EXPECT_EQ(list_lines("      1 PCBS").size(), 1u);
  // The printed table of the species: its rows in the budget's order, in
  // and out, every step.
  std::vector<std::string> order;
  for (const std::string& l : list_lines(" = "))
    for (const char* label : {"MASS STORAGE =", "TRNSP FMB ERR =", "PRESCRIBED CONCS ="})
      if (l.find(label) != std::string::npos) order.push_back(label);
  const std::vector<std::string> table = {"MASS STORAGE =", "TRNSP FMB ERR =", "PRESCRIBED CONCS ="};
  ASSERT_EQ(order.size(), 3u * 2u * 3u);
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], table[i % 3]) << i;
}

TEST_F(transport_run_test, upstream_advection_from_a_pulse_with_and_without_retardation) {
  struct row {
    std::string bct;
    double retardation_volume;  // R phi V, V = 10
  };
  const double phi_v = sim::widen(0.25f) * 10.0;
  const row rows[] = {
      {"1 0 1 1 0 0 0 0 0 0 0 0 0 0 1\n0 0 0 0\nCONSTANT 0.25\nINTERNAL 1.0 (FREE) 0\n0 1 0 0 0\n",
       phi_v},
      {"1 0 1 1 0 1 0 0 0 0 0 0 0 0 1\n0 0 0 0\nCONSTANT 0.25\nCONSTANT 1.6\nCONSTANT 0.5\n"
       "INTERNAL 1.0 (FREE) 0\n0 1 0 0 0\n",
       phi_v + 10.0 * sim::widen(0.5f * 1.6f)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.retardation_volume);
    steps.clear();
    ASSERT_EQ(run(pulse_row(r.bct)), sim::run_end::normal);
    ASSERT_EQ(steps.size(), 3u);
    for (const transport_step& s : steps) {
      SCOPED_TRACE(s.step);
      for (std::size_t i = 0; i + 1 < s.pair_flow.size(); ++i) EXPECT_NEAR(s.pair_flow[i], 25.0, 1e-6);
      expect_upstream_balance(s, r.retardation_volume, 1e-10);
    }
    // The steady period's matrix is built once: one imbalance record.
    EXPECT_EQ(list_lines("max flow fmbe and n are").size(), 1u);
    // Mass leaves the pulse cell downstream.
    EXPECT_LT(steps.back().conc[1], 1.0);
    EXPECT_GT(steps.back().conc[2], 0.0);
  }
}

// The largest |A C - b| of the last species' assembled system (the state
// after a transport step holds it).
double transport_residual() {
  const auto& c = sim::global_connectivity;
  const auto& g = sim::global_cell_arrays;
  double largest = 0.0;
  for (int n = 1; n <= sim::global_dimensions.NEQS; ++n) {
    double sum = -g.RIGHT_HAND_SIDE(n);
    for (int q = c.IA(n); q < c.IA(n + 1); ++q) sum += g.MATRIX_COEFFICIENTS(q) * bct_transport.conc(c.JA(q), 1);
    largest = std::max(largest, std::fabs(sum));
  }
  return largest;
}

// Two rows of five cells between fixed heads 10 and 0 with dispersion: a
// pulse of 1e-3 in the first row.
sim_test::simulator_model two_rows(const std::string& ciclose) {
  sim_test::simulator_model m = pulse_row("1 0 1 1 0 0 0 0 " + ciclose +
                                          " 1 0 0.01\nCONSTANT 0.25\nCONSTANT 1.0\nCONSTANT 0.1\n"
                                          "INTERNAL 1.0 (FREE) 0\n0 1.0E-3 0 0 0\n0 0 0 0 0\n");
  m.rows = 2;
  m.ibound = {-1, 1, 1, 1, -1, -1, 1, 1, 1, -1};
  m.start = {10.0, 5.0, 5.0, 5.0, 0.0, 10.0, 5.0, 5.0, 5.0, 0.0};
  return m;
}

TEST_F(transport_run_test, conjugate_gradient_input_solves_transport_by_bicgstab_and_is_cg_after) {
  // Two rows of five cells between fixed heads, Jacobi-preconditioned CG
  // with an inner change closure of 1e-4 and a residual closure of 1 for
  // flow; transport of a pulse of 1e-3 with dispersion and CICLOSE 1e-9. The
  // transport solve takes BiCGSTAB and the smaller change closure, so the
  // assembled system is solved far below the pulse's scale; the flow
  // settings are back after it.
  sim_test::simulator_model m = two_rows("1.0E-9");
  m.hclose = 0.01;
  m.pcgu = "CG 1 0 0 1.0";
  int accelerator_after = 0;
  float closure_after = 0.0f;
  double largest_residual = 0.0;
  ASSERT_EQ(run(m,
                [&] {
                  const sim::pcgu_state* p = sim::pcgu_current_state();
                  accelerator_after = p->options.LINEAR_ACCELERATION;
                  closure_after = p->options.HEAD_CLOSURE;
                  largest_residual = std::max(largest_residual, transport_residual());
                }),
            sim::run_end::normal);
  EXPECT_EQ(accelerator_after, 1);
  EXPECT_EQ(closure_after, 1.0e-4f);
  EXPECT_LT(largest_residual, 1e-7);
  ASSERT_FALSE(steps.empty());
  EXPECT_GT(steps.back().conc[7], 1e-6);  // the pulse spread to the second row
}


TEST_F(transport_run_test, a_wells_flow_enters_the_node_balance) {
  // Fixed heads 10 at both ends, a well of -100 in the middle: the flow
  // solution balances at every node, so the balance the transport's flow
  // correction subtracts is the solver's residual, not the well's rate.
  sim_test::simulator_model m = pulse_row(
      "1 0 1 1 0 0 0 0 0 0 0 0 0 0 1\n0 0 0 0\nCONSTANT 0.25\nCONSTANT 1.0\n");
  m.start = {10.0, 10.0, 10.0, 10.0, 10.0};
  m.wel = {{{1, 1, 3, -100.0}}};
  std::vector<double> balance;
  ASSERT_EQ(run(m,
                [&] {
                  balance.clear();
                  for (int n = 1; n <= 5; ++n) balance.push_back(sim::global_cell_arrays.NODE_FLOW_BALANCE(n));
                }),
            sim::run_end::normal);
  ASSERT_EQ(balance.size(), 5u);
  for (int n = 2; n <= 4; ++n) EXPECT_LE(std::fabs(balance[static_cast<std::size_t>(n - 1)]), 1e-9 * 100.0) << n;
}

// A well injecting 2 at "C01" = 4 into the middle of the row brings 8 a
// unit of time; the flow it adds downstream leaves at each cell's
// concentration.
TEST_F(transport_run_test, an_injecting_well_brings_its_species_concentration) {
  sim_test::simulator_model m =
      pulse_row("1 0 1 1 0 0 0 0 0 0 0 0 0 0 1\n0 0 0 0\nCONSTANT 0.25\nINTERNAL 1.0 (FREE) 0\n0 1 0 0 0\n");
  m.wel = {{{1, 1, 3, 2.0}}};
  steps.clear();
  ASSERT_EQ(run(m, {},
                [](std::vector<sim_test::written_file>& files) {
                  for (sim_test::written_file& f : files)
                    if (f.name.ends_with(".wel")) f.content = "1 50 AUX C01\n1 0\n1 1 3 2.0 4.0\n";
                }),
            sim::run_end::normal);
  ASSERT_EQ(steps.size(), 3u);
  const double phi_v = sim::widen(0.25f) * 10.0;
  for (const transport_step& s : steps) {
    SCOPED_TRACE(s.step);
    EXPECT_NEAR(s.pair_flow[3] - s.pair_flow[1], 2.0, 1e-6);
    expect_upstream_balance(s, phi_v, 1e-10, {0.0, 0.0, 8.0, 0.0, 0.0});
  }
}

TEST_F(transport_run_test, a_head_datum_changes_no_concentration) {
  // A transient confined row with storage, fixed heads 10 and 0 moved to
  // 1010 and 1000 with every elevation.
  const auto model = [](double datum) {
    sim_test::simulator_model m = pulse_row(
        "1 0 1 1 0 0 0 0 0\nCONSTANT 0.25\nINTERNAL 1.0 (FREE) 0\n0 1 0 0 0\n");
    m.periods = {{3.0, 3, 1.0, false}};
    m.ss = 1.0e-3;
    m.top = 10.0 + datum;
    m.bottoms = {datum};
    m.start = {10.0 + datum, 8.0 + datum, 6.0 + datum, 4.0 + datum, datum};
    return m;
  };
  ASSERT_EQ(run(model(0.0)), sim::run_end::normal);
  const std::vector<transport_step> at_zero = steps;
  steps.clear();
  sim::close_all_units();
  ASSERT_EQ(run(model(1000.0)), sim::run_end::normal);
  ASSERT_EQ(steps.size(), at_zero.size());
  for (std::size_t s = 0; s < steps.size(); ++s)
    for (std::size_t n = 0; n < steps[s].conc.size(); ++n)
      EXPECT_NEAR(steps[s].conc[n], at_zero[s].conc[n], 1e-9) << s << "," << n;
}


TEST_F(transport_run_test, transport_leaves_the_flow_of_layer_types_0_and_2_alone) {
  // Two layers under BCF, types 0 and 2, transient, heads below the top of
  // the type-2 layer so that its specific yield (SECONDARY_STORAGE) acts.
  // Porosity must not replace it: the heads are those of the run without
  // transport.
  const auto model = [](bool transport) {
    sim_test::simulator_model m;
    m.layers = 2;
    m.columns = 5;
    m.ibound = {-1, 1, 1, 1, -1, -1, 1, 1, 1, -1};
    m.start = {-1.0, -3.0, -3.0, -3.0, -5.0, -1.0, -3.0, -3.0, -3.0, -5.0};
    m.periods = {{4.0, 4, 1.0, false}};
    m.print_budget = false;
    if (transport) {
      m.bct = "1 0 1 1\nCONSTANT 0.3\nCONSTANT 0.3\nCONSTANT 1.0\nCONSTANT 1.0\n";
    }
    return m;
  };
  const auto to_bcf = [](std::vector<sim_test::written_file>& files) {
    for (sim_test::written_file& f : files) {
      if (f.name == "m.nam") {
        const std::size_t at = f.content.find("LPF 14 m.lpf");
        f.content.replace(at, 12, "BCF6 14 m.bcf");
      }
    }
    files.push_back({"m.bcf", "50 -1.0E30 0 1.0 1 0 0\n0 2\nCONSTANT 1.0\n"
                              "CONSTANT 1.0E-3\nCONSTANT 10.0\nCONSTANT 0.1\n"
                              "CONSTANT 1.0E-3\nCONSTANT 10.0\nCONSTANT 0.2\n"});
  };
  ASSERT_EQ(run(model(false), {}, to_bcf), sim::run_end::normal);
  const std::vector<std::vector<double>> without = heads;
  heads.clear();
  sim::close_all_units();
  ASSERT_EQ(run(model(true), {}, to_bcf), sim::run_end::normal);
  ASSERT_EQ(steps.size(), 4u);
  ASSERT_EQ(heads.size(), without.size());
  for (std::size_t s = 0; s < heads.size(); ++s)
    for (std::size_t n = 0; n < heads[s].size(); ++n)
      EXPECT_NEAR(heads[s][n], without[s][n], 1e-12) << s << "," << n;
  // The heads moved: the storage of the step acts.
  EXPECT_GT(std::fabs(without.front()[7] - (-3.0)), 1e-6);
}


TEST_F(transport_run_test, xmd_conjugate_gradient_gives_way_to_orthomin_for_transport) {
  // XMD with conjugate gradients (IACL 0): the transport solve of the
  // non-symmetric advection-dispersion system runs with ORTHOMIN and the
  // setting is 0 again afterwards.
  sim_test::simulator_model m = two_rows("1.0E-12");
  m.sms = "1.0E-9 1.0E-11 100 500 0 0 1\n0 0 0 0 0 0.0 0 0.0\n";
  int iacl_after = -1;
  double largest_residual = 0.0;
  ASSERT_EQ(run(m,
                [&] {
                  iacl_after = sim::xmd_options.IACL;
                  largest_residual = std::max(largest_residual, transport_residual());
                }),
            sim::run_end::normal);
  EXPECT_EQ(iacl_after, 0);
  EXPECT_EQ(steps.size(), 3u);
  EXPECT_LT(largest_residual, 1e-9);
}

}  // namespace

namespace {

using sim_test::budget_table_row;

// The whole printed budget of the species of a closed cell (volume 10,
// porosity 0.25, pore volume 2.5) that starts at C 1 and decays at lambda 1
// through one step of 1: implicitly C = 1 / (1 + 1) = 0.5, so storage gives
// up 2.5 x (1 - 0.5) = 1.25 (in) and decay takes 1 x 2.5 x 0.5 = 1.25 (out);
// the constant-head row follows, empty.
TEST_F(transport_run_test, budget_table_of_one_species_with_every_row_in_order) {
  sim_test::simulator_model m = closed_cell(1, 1.0, "1 0 1 0 0 0 0 0 0 0 0 0 0 1\nCONSTANT 1\nCONSTANT 0.25\n"
                                                    "CONSTANT 1.0\nCONSTANT 1.0\n");
  m.print_budget = true;
  ASSERT_EQ(run(m), sim::run_end::normal);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].conc[0], 0.5);
  const std::vector<std::string> lines = read_lines(std::string(sim::LIST_FILE_NAME));
  std::size_t at = 0;
  while (at < lines.size() && lines[at].find("TRANSPORT SOLUTION COMPLETE FOR COMPONENT SPECIES") == std::string::npos)
    ++at;
  ASSERT_LT(at + 30, lines.size());
  std::vector<std::string> expected = {"     TRANSPORT SOLUTION COMPLETE FOR COMPONENT SPECIES NUMBER    1",
                                       "     " + std::string(60, '-')};
  const std::vector<std::string> heading = sim_test::budget_table_heading("       1", "       1");
  expected.insert(expected.end(), heading.begin(), heading.end());
  const std::vector<std::string> rows = {
      budget_table_row("    MASS STORAGE", "1.2500", "1.2500"),
      budget_table_row("      MASS DECAY", "0.0000", "0.0000"),
      budget_table_row("CNST H MASS FLUX", "0.0000", "0.0000"),
      " ",
      "            TOTAL IN =           1.2500              TOTAL IN =           1.2500",
      " ",
      "          OUT:                                     OUT:",
      "          ----                                     ----",
      budget_table_row("    MASS STORAGE", "0.0000", "0.0000"),
      budget_table_row("      MASS DECAY", "1.2500", "1.2500"),
      budget_table_row("CNST H MASS FLUX", "0.0000", "0.0000"),
      " ",
      "           TOTAL OUT =           1.2500             TOTAL OUT =           1.2500",
      " ",
      "            IN - OUT =           0.0000              IN - OUT =           0.0000",
      " ",
      " PERCENT DISCREPANCY =           0.00     PERCENT DISCREPANCY =           0.00",
  };
  expected.insert(expected.end(), rows.begin(), rows.end());
  EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(at),
                                     lines.begin() + static_cast<std::ptrdiff_t>(at + expected.size())),
            expected);
}

}  // namespace
