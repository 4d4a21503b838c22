// Dual-porosity transport in whole runs of the simulator's driver on one or
// two cells: the input echo and its decisions, the one-time rescaling, the
// immobile equation and its elimination by hand, and the closed forms of the
// exchange (a cell held by a prescribed concentration, a closed cell).

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "simulator/cln/cln_input.h"
#include "simulator/core/basic_input.h"
#include "simulator/core/model_state.h"
#include "simulator/core/package_table.h"
#include "simulator/driver/driver.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/processes/dpf_package.h"
#include "simulator/transport/bct_solve.h"
#include "simulator/transport/bct_state.h"
#include "simulator/transport/dpt_immobile_state.h"
#include "simulator/transport/dpt_package.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/unit_fixture.h"
#include "simulator/utilities/units.h"
#include "support/basic_input_run.h"
#include "support/simulator_model.h"
#include "test_package_driver.h"

namespace {

using sim::bct_transport;
using sim::dpt_immobile_transport;

struct dpt_step {
  double cm = 0.0, cim = 0.0;             // species 1 of node 1
  std::vector<double> rates;              // columns 3 and 4 of every row
  std::vector<std::string> labels;        // the rows of species 1
};

class dpt_test : public unit_test_base {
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
  // in place. Returns the stop text ("" when the run ended normally).
  std::string run(const sim_test::simulator_model& m, const std::function<void()>& during = {}) {
    for (const sim_test::written_file& f : sim_test::simulator_model_files(m)) write_file(f.name, f.content);
    sim::simulation_driver driver;
    sim_test::read_with_test_package_table(driver, m.name + ".nam");
    driver.replace("BCT_SOLVE_TRANSPORT", [&] {
      sim::driver_values& v = driver.values;
      sim::BCT_SOLVE_TRANSPORT(1, v.TIME_STEP_NUMBER, v.STRESS_PERIOD_NUMBER);
      dpt_step s;
      s.cm = bct_transport.conc(1, 1);
      s.cim = dpt_immobile_transport.conc(1, 1);
      const int rows = bct_transport.TRANSPORT_BUDGET_TERM_COUNT - 1;
      for (int r = 0; r < rows; ++r) {
        s.rates.push_back(bct_transport.TRANSPORT_BUDGET_TERMS[4 * r + 2]);
        s.rates.push_back(bct_transport.TRANSPORT_BUDGET_TERMS[4 * r + 3]);
        s.labels.push_back(bct_transport.TRANSPORT_BUDGET_LABELS[static_cast<std::size_t>(r)]);
      }
      steps.push_back(s);
      if (during) during();
    });
    std::string stop;
    try {
      driver.run_model();
    } catch (const sim::simulator_stop& e) {
      stop = e.what();
    }
    sim::close_all_units();
    return stop;
  }

  std::vector<std::string> list_lines() { return read_lines(std::string(sim::LIST_FILE_NAME)); }

  bool list_has(const std::string& line) {
    for (const std::string& l : list_lines())
      if (l == line) return true;
    return false;
  }

  std::vector<dpt_step> steps;
  std::filesystem::path previous_;
};

// One confined cell of 1 x 1 x 10 (TOP 10, head 10: no compressible water),
// no flow; transport of one species with mobile porosity 0.5 from `c0`.
sim_test::simulator_model one_cell(int steps, double length, bool steady, double c0) {
  sim_test::simulator_model m;
  m.periods = {{length, steps, 1.0, steady}};
  m.start_head = 10.0;
  m.print_budget = false;
  m.bct = "1 0 1 0 0 0 0 0 0 0 0 0 0 0\nCONSTANT 1\nCONSTANT 0.5\nCONSTANT " + sim_test::real_text(c0) + "\n";
  return m;
}

// A DPT file of one cell: options, fracture porosity f, immobile porosity
// phi, transfer rate (per unit volume), then `species` (the arrays of
// species 1), in free format without boundary array (IC_BNDIM_FLG 1).
std::string dpt_file(const std::string& options, double f, double phi, double rate, const std::string& species) {
  return options + "\nCONSTANT " + sim_test::real_text(f) + "\nCONSTANT " + sim_test::real_text(phi) +
         "\nCONSTANT " + sim_test::real_text(rate) + "\n" + species;
}

TEST_F(dpt_test, echo_options_and_the_input_saturation) {
  sim_test::simulator_model m = one_cell(1, 1.0, true, 1.0);
  // Option words in lower case, the later saturation word counting.
  m.dpt = "-1 0 1 0 0 0 0 frahk MOBILESAT inputsat\nCONSTANT 0.2\nCONSTANT 0.5\nCONSTANT 0.2\n"
          "CONSTANT 0.75\nCONSTANT 0.0\n";
  ASSERT_EQ(run(m), "");
  const std::vector<std::string> expected = {
      " DPT -- DUAL POROSITY TRANSPORT PACKAGE, VERSION 1,12/26/2012",
      "         INPUT READ FROM UNIT 65",
      " C-B-C FLUX FLAG OR UNIT NUMBER (IDPTCB)                            = -1",
      " IMMOBILE DOMAIN CONC SAVE FLAG OR UNIT NUMBER (IDPTCON)            =  0",
      " ACTIVE IMMOBILE DOMAIN SAME AS FRACTURE DOMAIN FLAG (IC_BNDIM_FLG) =  1",
      " IMMOBILE DOMAIN ADSORPTION FLAG (IADSORBIM)                        =  0",
      " IMMOBILE DOMAIN DISPERSION FLAG (IDISPIM)                          =  0",
      " IMMOBILE DOMAIN ZERO-ORDER DECAY FLAG (IZODIM)                     =  0",
      " IMMOBILE DOMAIN FIRST-ORDER DECAY FLAG (IFODIM)                    =  0",
      " CONDUCTANCE ARE FOR FRACTURE VOLUME; (IFRAHK)            =   1",
      " IMMOBILE DOMAIN SATURATIONS ARE INPUT)            (IMSAT)  =   3",
  };
  const std::vector<std::string> lines = list_lines();
  std::size_t at = 0;
  while (at < lines.size() && lines[at] != expected[0]) ++at;
  ASSERT_LT(at + expected.size(), lines.size() + 1);
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[at + i], expected[i]) << i;
  // The value lines end in column 72, their "=" in column 69.
  EXPECT_EQ(expected[2].find('='), 68u);
  EXPECT_EQ(expected[4].find('='), 68u);
  EXPECT_TRUE(list_has(" THE FOLLOWING ARRAYS ARE READ FOR SPECIES  NUMBER   1"));
  EXPECT_EQ(dpt_immobile_transport.IMMOBILE_SATURATION.allocated(), false);  // released with the state
  EXPECT_EQ(sim::global_options.DPT_FLAG, 0);
}

TEST_F(dpt_test, no_option_word_gives_total_conductances_and_unit_saturation) {
  sim_test::simulator_model m = one_cell(1, 1.0, true, 1.0);
  // The budget and the immobile concentrations on the model's budget file:
  // a unit the name file does not open, or the list file, stops the run
  // before its first step.
  m.dpt = dpt_file("50 50 1 0 0 0 0", 0.2, 0.5, 0.2, "CONSTANT 2.0\n");
  double saturation = 0.0, initial_mass = 0.0;
  ASSERT_EQ(run(m,
                [&] {
                  saturation = dpt_immobile_transport.IMMOBILE_SATURATION(1);
                  initial_mass = dpt_immobile_transport.IMMOBILE_INITIAL_MASS(1);
                }),
            "");
  // phi_im V S Cim: 0.4 x 10 x 1 x 2, in its table after the mobile one.
  EXPECT_NEAR(initial_mass, 8.0, 1e-5);
  EXPECT_TRUE(list_has("     INITIAL MASS OF COMPONENTS IN IMMOBILE DOMAIN"));
  EXPECT_TRUE(list_has("              1        0.800000E+01"));
  EXPECT_TRUE(list_has(" CONDUCTANCE ARE FOR TOTAL (FRACTURE + MATRIX) DOMAIN; (IFRAHK)  =   0"));
  EXPECT_TRUE(list_has(" IMMOBILE DOMAIN SATURATIONS SET TO UNITY)            (IMSAT)  =   1"));
  EXPECT_TRUE(list_has(" DUAL POROSITY CELL-BY-CELL MASS FLUX WILL BE SAVED ON UNIT IDPTCB  = 50"));
  EXPECT_TRUE(list_has(" IMMOBILE DOMAIN CONC WILL BE SAVED ON UNIT IDPTCON              = 50"));
  EXPECT_EQ(saturation, 1.0);
}

// Without dual-porosity flow, FRAHK reduces the conductance of each grid
// connection once, by the mean fracture share of its two cells (0.2 and 0.4:
// 0.3), and HK by each cell's own; without the word nothing changes.
TEST_F(dpt_test, frahk_reduces_each_connection_once_by_its_mean_fracture_share) {
  std::vector<double> factor;
  std::vector<float> hk;
  for (const std::string options : {"0 0 1 0 0 0 0", "0 0 1 0 0 0 0 FRAHK"}) {
    sim_test::simulator_model m = one_cell(1, 1.0, true, 1.0);
    m.columns = 2;
    m.dpt = options + "\nINTERNAL 1.0 (FREE) 0\n0.2 0.4\nCONSTANT 0.5\nCONSTANT 0.1\nCONSTANT 0.0\n";
    ASSERT_EQ(run(m,
                  [&] {
                    factor.push_back(sim::global_connectivity.GEOMETRIC_FACTOR(1));
                    hk.push_back(sim::bcf_flow_properties.HK(2));
                  }),
              "");
  }
  ASSERT_EQ(factor.size(), 2u);
  EXPECT_NEAR(factor[1] / factor[0], 0.3, 1e-7);
  EXPECT_FLOAT_EQ(hk[1], hk[0] * 0.4f);
}

// Decisions where the input leaves the form open are refused naming the
// file; the others are accepted.
TEST_F(dpt_test, refused_inputs_stop_naming_the_file) {
  struct refusal {
    std::string options;
    std::string bct;  // empty: the one-cell transport file
    std::string text;
  };
  const std::vector<refusal> cases = {
      {"0 0 1 0 0 3 0", "", "DPT: ZERO-ORDER DECAY OF BOTH PHASES (IZODIM 3) NEEDS IMMOBILE SORPTION"},
      {"0 0 1 0 0 0 3", "", "DPT: FIRST-ORDER DECAY OF BOTH PHASES (IFODIM 3) NEEDS IMMOBILE SORPTION"},
      // A sorption code of -1 would count sorbed mass the storage never holds.
      {"0 0 1 -1 0 0 3", "", "DPT: IADSORBIM = -1 IS NOT A SORPTION CODE; IT MUST BE 0, 1 OR 2"},
      {"0 0 1 0 0 0 0", "none", "DPT: DUAL-POROSITY TRANSPORT NEEDS THE TRANSPORT PACKAGE (BCT)"},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.options + " " + c.bct);
    steps.clear();
    sim_test::simulator_model m = one_cell(1, 1.0, true, 1.0);
    if (c.bct == "none") m.bct.clear();
    m.dpt = dpt_file(c.options, 0.2, 0.5, 0.2, "CONSTANT 0.0\n");
    const std::string stop = run(m);
    EXPECT_NE(stop.find(c.text), std::string::npos) << stop;
    EXPECT_NE(stop.find("m.dpt"), std::string::npos) << stop;
  }
}

// Each physical value of the file in its range, checked as its layer is
// read in the nodes whose immobile domain is active (the fracture porosity
// in those active for transport); the stop names the variable and the node.
// Zero-order rates (a production below 0), concentrations and the values of
// an inactive immobile domain are not checked.
TEST_F(dpt_test, values_outside_their_ranges_stop_where_they_are_used) {
  struct range_case {
    std::string name;
    std::string dpt;
    std::string message;  // "" when the run goes on
  };
  const std::string node = "NODE 1 (LAYER 1, ROW 1, COLUMN 1) IS ";
  const std::vector<range_case> cases = {
      {"fracture porosity above 1", dpt_file("0 0 1 0 0 0 0", 1.2, 0.5, 0.2, "CONSTANT 0.0\n"),
       "DPT INPUT: FRACTURE POROSITY OF " + node + "1.20000; IT MUST BE FROM 0 TO 1"},
      {"immobile porosity 0", dpt_file("0 0 1 0 0 0 0", 0.2, 0.0, 0.2, "CONSTANT 0.0\n"),
       "DPT INPUT: IMMOBILE DOMAIN POROSITY OF " + node + "0.00000; IT MUST BE ABOVE 0 AND AT MOST 1"},
      {"negative transfer rate", dpt_file("0 0 1 0 0 0 0", 0.2, 0.5, -0.2, "CONSTANT 0.0\n"),
       "DPT INPUT: DD MASS TRANSFER RATE OF " + node + "-0.200000; IT MUST BE 0 OR MORE"},
      {"saturation above 1", dpt_file("0 0 1 0 0 0 0 INPUTSAT", 0.2, 0.5, 0.2, "CONSTANT 1.5\nCONSTANT 0.0\n"),
       "DPT INPUT: IMMOBILE DOMAIN SAT OF " + node + "1.50000; IT MUST BE FROM 0 TO 1"},
      {"negative bulk density",
       "0 0 1 1 0 0 0\nCONSTANT 0.2\nCONSTANT 0.5\nCONSTANT -1.6\nCONSTANT 0.2\nCONSTANT 0.1\nCONSTANT 0.0\n",
       "DPT INPUT: DD BULK DENSITY OF " + node + "-1.60000; IT MUST BE 0 OR MORE"},
      {"negative adsorption coefficient",
       "0 0 1 1 0 0 0\nCONSTANT 0.2\nCONSTANT 0.5\nCONSTANT 1.6\nCONSTANT 0.2\nCONSTANT -0.1\nCONSTANT 0.0\n",
       "DPT INPUT: DD ADSORPTION COEF OF " + node + "-0.100000; IT MUST BE 0 OR MORE"},
      {"Freundlich exponent 0",
       "0 0 1 2 0 0 0\nCONSTANT 0.2\nCONSTANT 0.5\nCONSTANT 1.6\nCONSTANT 0.2\nCONSTANT 0.1\nCONSTANT 0\n"
       "CONSTANT 0.0\n",
       "DPT INPUT: DD FREUNDLICH EXPONENT OF " + node + "0.00000; IT MUST BE ABOVE 0"},
      {"negative first-order decay in the water",
       dpt_file("0 0 1 0 0 0 1", 0.2, 0.5, 0.2, "CONSTANT -0.3\nCONSTANT 0.0\n"),
       "DPT INPUT: DD 1-ST ORDER DECAY WAT. OF " + node + "-0.300000; IT MUST BE 0 OR MORE"},
      {"negative first-order decay on the solid",
       "0 0 1 1 0 0 2\nCONSTANT 0.2\nCONSTANT 0.5\nCONSTANT 1.6\nCONSTANT 0.2\nCONSTANT 0.1\nCONSTANT -0.3\n"
       "CONSTANT 0.0\n",
       "DPT INPUT: DD 1-ST ORDER DECAY SOIL OF " + node + "-0.300000; IT MUST BE 0 OR MORE"},
      {"a production and a negative concentration",
       dpt_file("0 0 1 0 0 1 0", 0.2, 0.5, 0.2, "CONSTANT -0.3\nCONSTANT -1.0\n"), ""},
      {"an inactive immobile domain",
       "0 0 0 0 0 0 0\nCONSTANT 0\nCONSTANT 0.2\nCONSTANT -999\nCONSTANT -999\nCONSTANT 0.0\n", ""},
  };
  for (const range_case& c : cases) {
    SCOPED_TRACE(c.name);
    steps.clear();
    sim_test::simulator_model m = one_cell(1, 1.0, true, 1.0);
    m.dpt = c.dpt;
    const std::string stop = run(m);
    EXPECT_EQ(stop, c.message);
    if (!c.message.empty()) {
      EXPECT_TRUE(list_has(" " + c.message));
    }
  }
}

// Where the values are used, by the kind of run and the options: a run
// that solves no transport (ITRNSP 0) uses no immobile value; with total
// concentrations (ICT 1) the terms have no decay. The fracture porosity of
// a cell inactive for transport but active for flow scales the flow's
// conductances with FRAHK, and nothing in a steady run without it.
TEST_F(dpt_test, values_are_checked_only_where_the_run_uses_them) {
  struct use_case {
    std::string name;
    std::string bct;  // the one-cell transport file with this option line and ICBUND
    std::string dpt;
    std::string message;  // "" when the run goes on
  };
  const std::string node = "NODE 1 (LAYER 1, ROW 1, COLUMN 1) IS ";
  const std::string arrays = "\nCONSTANT 0.5\nCONSTANT 1.0\n";
  const std::vector<use_case> cases = {
      {"no transport", "0 0 1 0 0 0 0 0 0 0 0 0 0 0\nCONSTANT 1" + arrays,
       dpt_file("0 0 1 0 0 0 1", 1.2, 0.0, -0.2, "CONSTANT -0.3\nCONSTANT 0.0\n"), ""},
      {"total concentrations", "1 0 1 0 0 0 1 0 0 0 0 0 0 0\nCONSTANT 1" + arrays,
       dpt_file("0 0 1 0 0 0 1", 0.2, 0.5, 0.2, "CONSTANT -0.3\nCONSTANT 0.0\n"), ""},
      {"a cell of flow alone without FRAHK", "1 0 1 0 0 0 0 0 0 0 0 0 0 0\nCONSTANT 0" + arrays,
       dpt_file("0 0 1 0 0 0 0", 3.0, 0.5, 0.2, "CONSTANT 0.0\n"), ""},
      {"a cell of flow alone with FRAHK", "1 0 1 0 0 0 0 0 0 0 0 0 0 0\nCONSTANT 0" + arrays,
       dpt_file("0 0 1 0 0 0 0 FRAHK", 3.0, 0.5, 0.2, "CONSTANT 0.0\n"),
       "DPT INPUT: FRACTURE POROSITY OF " + node + "3.00000; IT MUST BE FROM 0 TO 1"},
  };
  for (const use_case& c : cases) {
    SCOPED_TRACE(c.name);
    steps.clear();
    sim_test::simulator_model m = one_cell(1, 1.0, true, 1.0);
    m.bct = c.bct;
    m.dpt = c.dpt;
    const std::string stop = run(m);
    EXPECT_EQ(stop, c.message);
  }
}

// FP 0.2, phi 0.5: the immobile porosity 0.8 x 0.5, the mobile porosity and
// decay 0.2 of theirs; an immobile rate whose mobile flag is off (IZOD 0,
// IZODIM 1) still becomes a rate per bulk volume, phi (1 - FP) of the input.
TEST_F(dpt_test, one_time_rescaling_to_the_fracture_continuum) {
  sim_test::simulator_model m = one_cell(1, 1.0, true, 1.0);
  // Mobile first-order decay 1.0 (IFOD 1), no zero-order decay.
  m.bct = "1 0 1 0 0 0 0 0 0 0 0 0 0 1\nCONSTANT 1\nCONSTANT 0.5\nCONSTANT 1.0\nCONSTANT 1.0\n";
  m.dpt = dpt_file("0 0 1 0 0 1 0", 0.2, 0.5, 0.2, "CONSTANT 0.3\nCONSTANT 0.0\n");
  float phim = 0.0f, phiim = 0.0f, mobile_decay = 0.0f, immobile_decay = 0.0f, alpha = 0.0f;
  ASSERT_EQ(run(m,
                [&] {
                  phim = bct_transport.POROSITY(1);
                  phiim = dpt_immobile_transport.IMMOBILE_POROSITY(1);
                  mobile_decay = bct_transport.FIRST_ORDER_DECAY_WATER(1);
                  immobile_decay = dpt_immobile_transport.IMMOBILE_ZERO_ORDER_DECAY_WATER(1);
                  alpha = dpt_immobile_transport.MASS_TRANSFER_RATE(1);
                }),
            "");
  EXPECT_FLOAT_EQ(phim, 0.5f * 0.2f);
  EXPECT_FLOAT_EQ(phiim, 0.8f * 0.5f);
  EXPECT_FLOAT_EQ(mobile_decay, 1.0f * 0.5f * 0.2f);  // rate x porosity at input, then x FP
  EXPECT_FLOAT_EQ(immobile_decay, 0.3f * 0.5f * 0.8f);
  EXPECT_FLOAT_EQ(alpha, 0.2f * 10.0f);  // times the cell volume
}

// The immobile equation and its elimination by hand: phi_im 0.4 (FP 0.2,
// phi 0.5 as floats), r = V / DELT = 10, alpha 2, C° 1, steady, saturation
// 1: A = -phi r - alpha = -6, B = -phi r C° = -4; the mobile diagonal gains
// -alpha + alpha^2 / 6 = -2 + 4/6 and its right-hand side -2 x 4/6 = -8/6;
// the immobile concentration after a solve is 2/3 + Cm / 3.
TEST_F(dpt_test, immobile_equation_and_condensation_by_hand) {
  sim_test::simulator_model m = one_cell(1, 1.0, true, 1.0);
  m.dpt = dpt_file("0 0 1 0 0 0 0", 0.2, 0.5, 0.2, "CONSTANT 1.0\n");
  double A = 0.0, B = 0.0, P = 0.0, Q = 0.0, diagonal = 0.0, rhs = 0.0, left_out_diagonal = 0.0;
  double cim = 0.0, cm = 0.0, kept = 0.0, folded = 0.0;
  ASSERT_EQ(run(m,
                [&] {
                  auto& t = dpt_immobile_transport;
                  auto& g = sim::global_cell_arrays;
                  // r = 10 with the cell's volume 10: DELT 1.
                  sim::time_discretization.DELT = 1.0;
                  t.IMMOBILE_POROSITY(1) = 0.4f;
                  t.MASS_TRANSFER_RATE(1) = 2.0f;
                  t.IMMOBILE_CONC_OLD(1) = 1.0;
                  g.MATRIX_COEFFICIENTS(sim::global_connectivity.IA(1)) = 0.0;
                  g.RIGHT_HAND_SIDE(1) = 0.0;
                  sim::DPT_FORMULATE(1, 1, 1);
                  A = t.IMMOBILE_DIAGONAL(1);
                  B = t.IMMOBILE_RIGHT_HAND_SIDE(1);
                  P = t.IMMOBILE_ROW_MOBILE_COEFFICIENT(1);
                  Q = t.MOBILE_ROW_IMMOBILE_COEFFICIENT(1);
                  sim::DPT_CONDENSE(1);
                  diagonal = g.MATRIX_COEFFICIENTS(sim::global_connectivity.IA(1));
                  rhs = g.RIGHT_HAND_SIDE(1);
                  bct_transport.conc(1, 1) = 0.25;
                  sim::DPT_UPDATE_IMMOBILE_CONC(1, 1);
                  cim = t.conc(1, 1);
                  cm = bct_transport.conc(1, 1);
                  folded = sim::DPT_FOLDED_ROUND_OFF(1);
                  // A node without porosity or transfer has no equation: it
                  // adds nothing and keeps its concentration.
                  t.IMMOBILE_POROSITY(1) = 0.0f;
                  t.MASS_TRANSFER_RATE(1) = 0.0f;
                  t.conc(1, 1) = 0.7;
                  g.MATRIX_COEFFICIENTS(sim::global_connectivity.IA(1)) = -3.0;
                  sim::DPT_FORMULATE(1, 1, 1);
                  sim::DPT_CONDENSE(1);
                  sim::DPT_UPDATE_IMMOBILE_CONC(1, 1);
                  left_out_diagonal = g.MATRIX_COEFFICIENTS(sim::global_connectivity.IA(1));
                  kept = t.conc(1, 1);
                }),
            "");
  EXPECT_NEAR(A, -6.0, 1e-6);  // 0.4f widened
  EXPECT_NEAR(B, -4.0, 1e-6);
  EXPECT_EQ(P, 2.0);
  EXPECT_EQ(Q, 2.0);
  EXPECT_NEAR(diagonal, -2.0 + 4.0 / 6.0, 1e-6);
  EXPECT_NEAR(rhs, -8.0 / 6.0, 1e-6);
  EXPECT_NEAR(cim, 2.0 / 3.0 + cm / 3.0, 1e-6);
  // The folded products (of the size of alpha = 2) at the two
  // concentrations, one double-precision digit: the diagonal's three and
  // the exchange's one.
  EXPECT_DOUBLE_EQ(folded, 2.0 * (3.0 * 0.25 + cim) * 0x1p-52);
  EXPECT_EQ(left_out_diagonal, -3.0);
  EXPECT_EQ(kept, 0.7);
}

// First-order decay of the dissolved immobile phase without transfer: the
// input rate 0.5 becomes phi (1 - FP) 0.5 per bulk volume, so each step
// divides Cim by 1 + 0.5 DELT; the decay row books the loss S V rate Cim,
// which the immobile storage releases.
TEST_F(dpt_test, first_order_decay_of_the_immobile_phase) {
  sim_test::simulator_model m = one_cell(10, 1.0, true, 0.0);
  m.dpt = dpt_file("0 0 1 0 0 0 1", 0.2, 0.5, 0.0, "CONSTANT 0.5\nCONSTANT 1.0\n");
  double rate = 0.0, phiim = 0.0, dt = 0.0;
  ASSERT_EQ(run(m,
                [&] {
                  rate = sim::widen(dpt_immobile_transport.IMMOBILE_FIRST_ORDER_DECAY_WATER(1));
                  phiim = sim::widen(dpt_immobile_transport.IMMOBILE_POROSITY(1));
                  dt = sim::time_discretization.DELT;
                }),
            "");
  ASSERT_EQ(steps.size(), 10u);
  EXPECT_NEAR(rate / phiim, 0.5, 1e-7);
  double c = 1.0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    c /= 1.0 + rate * dt / phiim;
    EXPECT_NEAR(steps[i].cim, c, 1e-12) << i;
    ASSERT_EQ(steps[i].labels[2], "   IM MASS DECAY");
    const double lost = 10.0 * rate * c;
    EXPECT_NEAR(steps[i].rates[5], lost, lost * 1e-6) << i;    // decay, out
    EXPECT_NEAR(steps[i].rates[2], lost, lost * 1e-6) << i;    // immobile storage, in
  }
}

// A cell held at C0 = 1 by a prescribed concentration, its immobile domain
// from 0: each step Cim - C0 shrinks by 1 / (1 + x), x = alpha DELT /
// (phi_im V), so Cim = C0 (1 - (1 + x)^-n); with x = 0.01 it lies within 0.6%
// of C0 (1 - exp(-alpha t / (phi_im V))) at t = 100 DELT. The flux that holds
// the cell is what the immobile domain stores.
TEST_F(dpt_test, exchange_with_a_held_cell_follows_its_closed_form) {
  sim_test::simulator_model m = one_cell(100, 1.0, true, 1.0);
  // phi_im = 0.5 x 0.5, alpha = 0.25 x 10; DELT 0.01 (single precision).
  m.dpt = dpt_file("0 0 1 0 0 0 0", 0.5, 0.5, 0.25, "CONSTANT 0.0\n");
  m.pcb = "1 0\n1\n1 1 1 1 1.0\n";
  double x = 0.0;
  ASSERT_EQ(run(m,
                [&] {
                  const auto& t = dpt_immobile_transport;
                  x = sim::widen(t.MASS_TRANSFER_RATE(1)) * sim::time_discretization.DELT /
                      (sim::widen(t.IMMOBILE_POROSITY(1)) * 10.0);
                }),
            "");
  ASSERT_EQ(steps.size(), 100u);
  EXPECT_NEAR(x, 0.01, 1e-7);
  double gap = 1.0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    gap /= 1.0 + x;
    EXPECT_NEAR(steps[i].cm, 1.0, 1e-12) << i;
    EXPECT_NEAR(steps[i].cim, 1.0 - gap, 1e-10) << i;
    // Rows: mobile storage, immobile storage, prescribed concentrations.
    ASSERT_GE(steps[i].labels.size(), 3u);
    ASSERT_EQ(std::vector<std::string>(steps[i].labels.begin(), steps[i].labels.begin() + 3),
              (std::vector<std::string>{"    MASS STORAGE", " IM MASS STORAGE", "PRESCRIBED CONCS"}));
    const double stored = steps[i].rates[3], held = steps[i].rates[4];
    EXPECT_GT(stored, 0.0);
    EXPECT_NEAR(held, stored, stored * 1e-6) << i;
    EXPECT_EQ(steps[i].rates[2], 0.0);
    EXPECT_EQ(steps[i].rates[5], 0.0);
  }
  const double t = 100.0 * sim::widen(0.01f);
  const double closed = 1.0 - std::exp(-2.5 * t / (0.25 * 10.0));
  EXPECT_NEAR(steps.back().cim / closed, 1.0, 0.006);
}

// A closed cell in a transient period, mobile from 1 and immobile from 0:
// the mass phi_m Cm + phi_im Cim stays, and Cm - Cim shrinks by
// 1 / (1 + alpha DELT (1 / phi_m + 1 / phi_im) / V) a step. Without dual-
// porosity flow the immobile water is that of a steady period.
TEST_F(dpt_test, closed_cell_keeps_its_mass_and_equalises) {
  sim_test::simulator_model m = one_cell(20, 2.0, false, 1.0);
  m.dpt = dpt_file("0 0 1 0 0 0 0", 0.5, 0.5, 0.05, "CONSTANT 0.0\n");
  double phim = 0.0, phiim = 0.0, alpha = 0.0, dt = 0.0;
  ASSERT_EQ(run(m,
                [&] {
                  dt = sim::time_discretization.DELT;
                  phim = sim::widen(bct_transport.POROSITY(1));
                  phiim = sim::widen(dpt_immobile_transport.IMMOBILE_POROSITY(1));
                  alpha = sim::widen(dpt_immobile_transport.MASS_TRANSFER_RATE(1));
                }),
            "");
  ASSERT_EQ(steps.size(), 20u);
  EXPECT_NEAR(dt, 0.1, 1e-7);
  const double shrink = 1.0 / (1.0 + alpha * dt * (1.0 / phim + 1.0 / phiim) / 10.0);
  double difference = 1.0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    difference *= shrink;
    EXPECT_NEAR(phim * steps[i].cm + phiim * steps[i].cim, phim, 1e-10) << i;
    EXPECT_NEAR(steps[i].cm - steps[i].cim, difference, 1e-10) << i;
    // What leaves the mobile water is stored in the immobile.
    EXPECT_NEAR(steps[i].rates[0], steps[i].rates[3], steps[i].rates[0] * 1e-6) << i;
  }
}

}  // namespace

namespace {

// With dual-porosity flow, transient: a constant-head cell (head 10 at its
// top) whose immobile domain drains from head 11, so that compressible
// immobile water above the top is released into the mobile domain with its
// solute and leaves through the constant head; solute also diffuses into the
// mobile water (from 0). Every step's transport budget balances, and the
// immobile storage booked over the run is the loss of the immobile mass
// (phi_im V + Sp (hi - TOP)) Cim, its compressible water counted from TOP.
TEST_F(dpt_test, water_released_by_dual_porosity_flow_carries_its_solute) {
  sim_test::simulator_model m = one_cell(10, 1.0, false, 0.0);
  m.ibound = {-1};
  m.dpf = "0 0 0\nCONSTANT 1\nCONSTANT 11.0\nCONSTANT 0.2\nCONSTANT 0.01\nCONSTANT 1.0E-3\n";
  m.dpt = "0 0 1 0 0 0 0\nCONSTANT 0.5\nCONSTANT 0.01\nCONSTANT 1.0\n";
  std::vector<double> released, mass, booked;
  double start_mass = 0.0, initial_mass = 0.0;
  ASSERT_EQ(run(m,
                [&] {
                  const auto& s = sim::dpf_immobile_state;
                  const auto& t = dpt_immobile_transport;
                  const double water = sim::widen(t.IMMOBILE_POROSITY(1)) * 10.0 +
                                       sim::widen(s.PRIMARY_STORAGE(1)) * (s.IMMOBILE_HEAD(1) - 10.0);
                  if (released.empty())
                    start_mass = (sim::widen(t.IMMOBILE_POROSITY(1)) * 10.0 +
                                  sim::widen(s.PRIMARY_STORAGE(1)) * (11.0 - 10.0)) * 1.0;
                  released.push_back(s.IMMOBILE_STORAGE_RATE(1));
                  initial_mass = t.IMMOBILE_INITIAL_MASS(1);
                  mass.push_back(water * t.conc(1, 1));
                  // Cumulative in less out of the immobile row (unrounded).
                  booked.push_back(bct_transport.TRANSPORT_BUDGET_TERMS[4] - bct_transport.TRANSPORT_BUDGET_TERMS[5]);
                }),
            "");
  ASSERT_EQ(steps.size(), 10u);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const dpt_step& s = steps[i];
    double in = 0.0, out = 0.0;
    for (std::size_t r = 0; r < s.labels.size(); ++r) {
      in += s.rates[2 * r];
      out += s.rates[2 * r + 1];
    }
    EXPECT_GT(released[i], 0.0) << i;
    EXPECT_NEAR(in, out, 1e-6 * in) << i;
    ASSERT_EQ(s.labels[1], " IM MASS STORAGE");
    EXPECT_GT(s.rates[2], 0.0) << i;
    EXPECT_NEAR(booked[i], start_mass - mass[i], 1e-12) << i;
  }
  EXPECT_LT(steps.back().cim, 1.0);
  EXPECT_NEAR(initial_mass, start_mass, 1e-6);
}

}  // namespace
