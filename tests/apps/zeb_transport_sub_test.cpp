// Interbed storage through the stand-alone simulator, checked against closed
// forms: a pumped cell whose no-delay beds pass their preconsolidation head,
// and delay beds draining into a cell held at a fixed head (one-dimensional
// consolidation). Storage coefficients include the bed thickness.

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

using sim_test::real_text;

constexpr double PI = 3.14159265358979323846;

// Writes the model, the subsidence file "m.sub" (unit 62) and, when given, a
// general-head file "m.ghb" (unit 63); compaction by system is saved on unit
// 53 ("m_sub.bin").
sim_test::process_result run_model(const temp_folder& folder, sim_test::simulator_model m,
                                   const std::string& sub, const std::string& ghb = "") {
  m.extra_name_lines += "SUB 62 m.sub\nDATA(BINARY) 53 m_sub.bin\n";
  if (!ghb.empty()) m.extra_name_lines += "GHB 63 m.ghb\n";
  folder.write("m.sub", sub);
  if (!ghb.empty()) folder.write("m.ghb", ghb);
  return sim_test::run_simulator_model(folder, m);
}

// The output-control lines of the package: compaction by system saved on
// unit 53 at every step of periods 1..periods (switch 6 only).
std::string save_compaction(int periods) {
  return "0 0 0 0 0 53 0 0 0 0 0 0\n1 " + std::to_string(periods) +
         " 1 100000 0 0 0 0 0 1 0 0 0 0 0 0 0\n";
}

// The saved compaction of the one cell, step by step, for the given text.
std::vector<double> compaction_series(const temp_folder& folder, const std::string& text) {
  std::vector<double> out;
  for (const sim_test::saved_array& r : sim_test::read_saved_arrays(folder.file("m_sub.bin"))) {
    EXPECT_EQ(r.text, text);
    EXPECT_EQ(r.values.size(), 1u);
    if (r.values.size() == 1) out.push_back(r.values[0]);
  }
  return out;
}

TEST(ZebTransportSubsidence, PumpedCellWithNoDelayBedsFollowsElasticThenVirginStorage) {
  // One confined cell 2 x 2 (A = 4), 10 thick, specific storage 1e-4 (Sa =
  // 1e-3), starting at h0 = 1; no-delay beds with Se = 2e-3, Sv = 2e-2 and a
  // preconsolidation head of 0.6; pumped at Q = -0.003 over four steps of 1.
  const double A = 4.0, Sa = 1.0e-3, Se = 2.0e-3, Sv = 2.0e-2, Q = -0.003, dt = 1.0, h0 = 1.0;
  const int steps = 4;
  sim_test::simulator_model m;
  m.delr = {2.0};
  m.delc = {2.0};
  m.top = 10.0;
  m.bottoms = {0.0};
  m.start_head = h0;
  m.ss = 1.0e-4;
  m.periods = {sim_test::simulator_period{dt * steps, steps, 1.0, false}};
  m.wel = {{{1, 1, 1, Q}}};
  const std::string sub = "50 1 1 0 0 0 0.0 0.0 0 0 0\n1\nCONSTANT 0.6\nCONSTANT " + real_text(Se) +
                          "\nCONSTANT " + real_text(Sv) + "\nCONSTANT 0.0\n" + save_compaction(1);
  temp_folder folder;
  const sim_test::process_result r = run_model(folder, m, sub);
  ASSERT_EQ(r.status, 0) << r.out;
  const sim_test::simulator_outputs out(folder.file("m.hds"), folder.file("m.cbb"), 1, 1);
  ASSERT_TRUE(out.error.empty()) << out.error;
  const std::vector<double> compaction = compaction_series(folder, "NDSYS COMPACTION");
  ASSERT_EQ(compaction.size(), static_cast<std::size_t>(steps));

  // By hand: the water pumped per unit area, -Q dt / A, comes from the
  // aquifer, Sa (h_old - h), and from the beds, Se above hc and Sv below it;
  // hc follows the lowest head reached.
  double h_old = h0, hc = 0.6, total = 0.0;
  bool crossed = false;
  for (int k = 1; k <= steps; ++k) {
    SCOPED_TRACE(k);
    const double drawn = -Q * dt / A;
    double h = h_old - drawn / (Sa + Se);  // elastic throughout
    if (h < hc) {
      // Sa (h_old - h) + Se (h_old - hc) + Sv (hc - h) = drawn, hc <= h_old.
      h = (Sa * h_old + Se * (h_old - hc) + Sv * hc - drawn) / (Sa + Sv);
      crossed = true;
    }
    const double released = Se * (h_old - std::max(hc, h)) + Sv * std::max(hc - h, 0.0);
    total += released;
    hc = std::min(hc, h);
    h_old = h;
    ASSERT_EQ(out.heads(1, k).size(), 1u);
    EXPECT_NEAR(out.heads(1, k)[0], h, 1e-5);
    EXPECT_NEAR(compaction[static_cast<std::size_t>(k - 1)], total, 1e-5 * total);
    // The cell balances: storage and interbed release together give the well.
    const std::vector<double> storage = out.budget_array(1, k, "STORAGE");
    const std::vector<double> beds = out.budget_array(1, k, "INST. IB STORAGE");
    ASSERT_EQ(storage.size(), 1u);
    ASSERT_EQ(beds.size(), 1u);
    EXPECT_NEAR(storage[0] + beds[0], -Q, 1e-5 * -Q);
    EXPECT_NEAR(beds[0], released * A / dt, 1e-5 * -Q);
  }
  // Step 1 stays above hc = 0.6 (1 - 0.75 / 3 = 0.75), the later ones pass it.
  EXPECT_TRUE(crossed);
  EXPECT_NEAR(out.heads(1, 1)[0], 0.75, 1e-6);
}

// One-dimensional consolidation of a bed drained on both faces: the part of
// the final compaction reached at the time factor T.
double consolidation_degree(double T) {
  double sum = 0.0;
  for (int m = 0; m < 200; ++m) {
    const double M2 = (2 * m + 1) * (2 * m + 1) * PI * PI;
    sum += 8.0 / M2 * std::exp(-M2 * T / 4.0);
  }
  return 1.0 - sum;
}

TEST(ZebTransportSubsidence, DelayBedsBelowAHeldCellConsolidateAsInOneDimension) {
  // The time factor formula itself: U(0.2) = 0.504 from the series.
  EXPECT_NEAR(consolidation_degree(0.2), 0.504, 1e-3);

  // One cell 1 x 1 at h0 = 10, held at h1 = 9 by a general head (conductance
  // 1e8) from the first step on. Three delay beds of thickness b = 2, K =
  // 1e-3, Se = Sv = 1e-2 per length (elastic throughout: preconsolidation
  // head far below), NN 20: cv = K / Se = 0.1, T = cv t / (b/2)^2.
  const double h0 = 10.0, h1 = 9.0, b = 2.0, K = 1.0e-3, Se = 1.0e-2, rnb = 3.0;
  const double final_compaction = rnb * b * Se * (h0 - h1);
  sim_test::simulator_model m;
  m.top = 20.0;
  m.bottoms = {0.0};
  m.start_head = h0;
  m.ss = 1.0e-5;
  // Period 1: 60 steps growing by 1.08 over 20 (T from 1e-4 to 2); period 2:
  // long enough for the beds to finish (T beyond 20).
  m.periods = {sim_test::simulator_period{20.0, 60, 1.08, false},
               sim_test::simulator_period{200.0, 4, 1.0, false}};
  const std::string sub = "50 1 0 1 1 20 0.0 0.0 0 0 0\n1\nCONSTANT " + real_text(rnb) + "\n" +
                          real_text(K) + " " + real_text(Se) + " " + real_text(Se) +
                          "\nCONSTANT 10.0\nCONSTANT -100.0\nCONSTANT 0.0\nCONSTANT " + real_text(b) +
                          "\nCONSTANT 1\n" + save_compaction(2);
  const std::string ghb = "1 0\n1 0\n1 1 1 " + real_text(h1) + " 1.0E8\n-1 0\n";
  temp_folder folder;
  const sim_test::process_result r = run_model(folder, m, sub, ghb);
  ASSERT_EQ(r.status, 0) << r.out;
  const std::vector<sim_test::saved_array> saved = sim_test::read_saved_arrays(folder.file("m_sub.bin"));
  ASSERT_EQ(saved.size(), 64u);
  int compared = 0;
  for (const sim_test::saved_array& s : saved) {
    SCOPED_TRACE(s.totim);
    EXPECT_EQ(s.text, " DSYS COMPACTION");
    ASSERT_EQ(s.values.size(), 1u);
    const double T = K * s.totim / (Se * (b / 2.0) * (b / 2.0));
    const double U = consolidation_degree(T);
    // The string resolves the early profile only once it reaches a few nodes.
    if (s.period == 1 && U >= 0.2) {
      EXPECT_NEAR(s.values[0] / final_compaction, U, 0.02 * U);
      ++compared;
    }
  }
  EXPECT_GT(compared, 20);
  EXPECT_NEAR(saved.back().values[0], final_compaction, 1e-4 * final_compaction);
}

}  // namespace
