// Dual-porosity transport through the stand-alone simulator: a cell held at
// C0 by a prescribed concentration fills its immobile domain by the implicit
// factor, and the immobile concentrations and budget rows reach the files.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "shell/temp_folder.h"
#include "simulator_run.h"
#include "support/process_run.h"
#include "support/simulator_model.h"
#include "support/simulator_outputs.h"

namespace {

// One 1 x 1 x 10 cell (head 10 at its top), mobile porosity 0.5 held at
// C0 = 2, its immobile domain (f 0.5, phi 0.5: phi_im 0.25) from 0, transfer
// 0.25 per unit volume (alpha 2.5), ten steps of 0.1 in a steady period:
// x = alpha DELT / (phi_im V) = 0.1 and Cim = C0 (1 - (1 + x)^-n).
TEST(ZebTransportDpt, HeldCellFillsItsImmobileDomainAndSavesIt) {
  temp_folder folder;
  sim_test::simulator_model m;
  m.periods = {sim_test::simulator_period{1.0, 10, 1.0, true}};
  m.start_head = 10.0;
  m.bct = "1 0 1 0 0 0 0 0 0 0 0 0 0 0\nCONSTANT 1\nCONSTANT 0.5\nCONSTANT 2.0\n";
  m.pcb = "1 0\n1\n1 1 1 1 2.0\n";
  m.dpt = "-1 53 1 0 0 0 0\nCONSTANT 0.5\nCONSTANT 0.5\nCONSTANT 0.25\nCONSTANT 0.0\n";
  m.extra_name_lines = "DATA(BINARY) 53 m.icn\n";
  m.oc = "HEAD SAVE UNIT 51\nCOMPACT BUDGET\n";
  for (int step = 1; step <= 10; ++step)
    m.oc += "PERIOD 1 STEP " + std::to_string(step) + "\nSAVE HEAD\nSAVE BUDGET\nSAVE CONC\nPRINT BUDGET\n";
  const sim_test::process_result r = sim_test::run_simulator_model(folder, m);
  ASSERT_EQ(r.status, 0) << r.out;

  std::vector<sim_test::saved_array> saved;
  for (sim_test::saved_array& a : sim_test::read_saved_arrays(folder.file("m.icn")))
    if (a.text == "   IMMOBILE CONC") saved.push_back(a);
  ASSERT_EQ(saved.size(), 10u);
  const double x = (0.25 * 10.0) * double(0.1f) / (0.25 * 10.0);
  double gap = 2.0;
  for (std::size_t i = 0; i < saved.size(); ++i) {
    gap /= 1.0 + x;
    ASSERT_EQ(saved[i].values.size(), 1u);
    EXPECT_EQ(saved[i].step, static_cast<int>(i + 1));
    EXPECT_NEAR(saved[i].values[0], 2.0 - gap, 2e-6) << i;
  }

  const std::string list = folder.read("kvtxi_quarlen.lst");
  for (const char* text : {" IMMOBILE DOMAIN CONC WILL BE SAVED ON UNIT   53 AT END OF TIME STEP  10, STRESS PERIOD    1",
                           "     TRANSPORT SOLUTION COMPLETE FOR COMPONENT SPECIES NUMBER    1 IN IMMOBILE DOMAIN",
                           "INITIAL MASS OF COMPONENTS IN IMMOBILE DOMAIN", " IM MASS STORAGE   PERIOD    1   STEP  10",
                           " IM MASS STORAGE =", "PRESCRIBED CONCS ="})
    EXPECT_NE(list.find(text), std::string::npos) << text;
  // The immobile storage of step 10, printed per node (IDPTCB < 0): what
  // the held cell gives, alpha (C0 - Cim) = 2.5 gap, counted out.
  const std::string line = " IM MASS STORAGE   PERIOD    1   STEP  10\n CBC       0   LAYER   1   ROW     1   COL     1   FLUX ";
  const std::size_t at = list.find(line);
  ASSERT_NE(at, std::string::npos);
  const double flux = std::stod(list.substr(at + line.size(), 15));
  EXPECT_NEAR(flux, -2.5 * gap, 2.5 * gap * 1e-5);
}

}  // namespace
