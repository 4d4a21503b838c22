// Dual-porosity flow through the stand-alone simulator: the exchange of a
// held mobile head with its immobile domain, and the water budget of a
// pumped two-layer model with immobile storage.

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/temp_folder.h"
#include "simulator_run.h"
#include "support/process_run.h"
#include "support/simulator_model.h"
#include "support/simulator_outputs.h"

namespace {

// Every saved array of `text` in file order.
std::vector<sim_test::saved_array> arrays_of(const std::string& path, const std::string& text) {
  std::vector<sim_test::saved_array> out;
  for (sim_test::saved_array& a : sim_test::read_saved_arrays(path))
    if (a.text == text) out.push_back(std::move(a));
  return out;
}

// Sum of a budget record's values (array or list) of one step.
struct in_out {
  double in = 0.0, out = 0.0;
};
in_out record_sums(const sim_test::simulator_outputs& o, int period, int step, const std::string& text) {
  in_out s;
  std::vector<double> values;
  try {
    values = o.budget_array(period, step, text);
  } catch (const std::runtime_error&) {
    for (const auto& e : o.budget_list(period, step, text)) values.push_back(e.second);
  }
  for (double v : values) (v > 0.0 ? s.in : s.out) += v;
  return s;
}

// A row of three 1 x 1 x 10 cells held at h0 = 0 whose immobile domains start
// at hi0 = 1: Ss 0.01, f 0.2, transfer rate 0.008, so tau = Ss (1 - f) / R = 1,
// run over one tau in 100 steps. The immobile equation of a held node reads
// Sp (hi - hi_old) / dt = T (h0 - hi): hi - h0 shrinks by 1 / (1 + dt T / Sp)
// a step, the implicit form of (hi0 - h0) exp(-t / tau).
TEST(ZebTransportDpf, ImmobileHeadsOfHeldCellsDecayByTheImplicitFactor) {
  temp_folder folder;
  sim_test::simulator_model m;
  m.columns = 3;
  m.ibound.assign(3, -1);
  m.ss = 0.01;
  m.periods = {sim_test::simulator_period{1.0, 100, 1.0, false}};
  m.dpf = "50 52 0\nCONSTANT 1\nCONSTANT 1.0\nCONSTANT 0.2\nCONSTANT 0.008\nCONSTANT 0.01\n";
  m.extra_name_lines = "DATA(BINARY) 52 m.ihd\n";
  const sim_test::process_result r = sim_test::run_simulator_model(folder, m);
  ASSERT_EQ(r.status, 0) << r.out;

  // The capacities as the input forms them in single precision (V = 10).
  const double Sp = static_cast<float>(1.0f - 0.2f) * static_cast<float>(0.01f * 10.0f);
  const double T = static_cast<float>(0.008f * 10.0f);
  const double dt = static_cast<double>(1.0f) / 100.0;
  const double factor = 1.0 / (1.0 + dt * T / Sp);

  const auto heads = arrays_of(folder.file("m.ihd"), "   IMMOBILE HEAD");
  ASSERT_EQ(heads.size(), 100u);
  const sim_test::simulator_outputs out(folder.file("m.hds"), folder.file("m.cbb"), 1, 3);
  ASSERT_TRUE(out.error.empty()) << out.error;
  for (int k = 1; k <= 100; ++k) {
    SCOPED_TRACE(k);
    const sim_test::saved_array& h = heads[static_cast<std::size_t>(k - 1)];
    ASSERT_EQ(h.values.size(), 3u);
    // Saved in single precision: the geometric decay to that precision.
    const double expected = std::pow(factor, k);
    for (double v : h.values) EXPECT_NEAR(v, expected, 1.0e-7 * expected);
    // The water the immobile domains release leaves through the held heads.
    const in_out immobile = record_sums(out, 1, k, "IMMOBILE STORAGE");
    const in_out held = record_sums(out, 1, k, "CONSTANT HEAD");
    EXPECT_EQ(immobile.out, 0.0);
    EXPECT_EQ(held.in, 0.0);
    EXPECT_NEAR(immobile.in, -held.out, 1.0e-6 * immobile.in);
    // Rate of step k: Sp (hi_(k-1) - hi_k) / dt per cell.
    EXPECT_NEAR(immobile.in, 3.0 * Sp * (std::pow(factor, k - 1) - expected) / dt, 2.0e-6 * immobile.in);
  }
  // The saving line of the layered heads and the budget row of each step.
  const std::string list = folder.read("kvtxi_quarlen.lst");
  EXPECT_NE(list.find("\n IMMOBILE DOMAIN HEAD WILL BE SAVED ON UNIT   52 AT END OF TIME STEP 100, STRESS PERIOD    1\n"),
            std::string::npos);
  EXPECT_NE(list.find("IMMOBILE STORAGE ="), std::string::npos);
  // At t = tau the implicit steps lie within 0.6 % of exp(-1).
  EXPECT_NEAR(heads.back().values[0], std::exp(-1.0), 0.006 * std::exp(-1.0));
}

// Ten by ten cells of 10 x 10, two layers of types 0 and 3, one held corner
// and a well, immobile domains starting 2 above the mobile heads: in every
// step the rates in and out balance, and the immobile storage released over
// the run is Sp (hi0 - hi) summed over the saved immobile heads.
TEST(ZebTransportDpf, BudgetOfAPumpedTwoLayerModelBalances) {
  temp_folder folder;
  sim_test::simulator_model m;
  m.layers = 2;
  m.rows = 10;
  m.columns = 10;
  m.delr.assign(10, 10.0);
  m.delc.assign(10, 10.0);
  m.top = 10.0;
  m.bottoms = {0.0, -10.0};
  m.layer_types = {0, 3};
  m.ss = 1.0e-4;
  m.sy = 0.1;
  m.start_head = 5.0;
  m.ibound.assign(200, 1);
  m.ibound[0] = -1;
  const int steps = 5;
  m.periods = {sim_test::simulator_period{10.0, steps, 1.2, false}};
  m.wel = {{{1, 6, 6, -50.0}}};
  // f 0.3, transfer rate 0.001, Ss 1e-4, Sy 0.05 in layer 2; the immobile
  // heads start at 7.
  const std::string layer1 = "CONSTANT 0.3\nCONSTANT 0.001\nCONSTANT 1.0E-4\n";
  m.dpf = "50 52 0\nCONSTANT 1\nCONSTANT 1\nCONSTANT 7.0\nCONSTANT 7.0\n" + layer1 + layer1 + "CONSTANT 0.05\n";
  m.extra_name_lines = "DATA(BINARY) 52 m.ihd\n";
  const sim_test::process_result r = sim_test::run_simulator_model(folder, m);
  ASSERT_EQ(r.status, 0) << r.out;
  const sim_test::simulator_outputs out(folder.file("m.hds"), folder.file("m.cbb"), 1, 100);
  ASSERT_TRUE(out.error.empty()) << out.error;
  for (int k = 1; k <= steps; ++k) {
    SCOPED_TRACE(k);
    in_out total;
    for (const std::string& text : out.budget_texts(1, k)) {
      if (text.rfind("FLOW", 0) == 0) continue;  // flows between cells cancel
      const in_out s = record_sums(out, 1, k, text);
      total.in += s.in;
      total.out += s.out;
    }
    EXPECT_GT(total.in, 1.0);
    EXPECT_NEAR(total.in, -total.out, 1.0e-6 * total.in);
  }
  // The immobile storage released over the run, from the saved heads of the
  // last step (layer 1 of type 0: Sp (hi0 - hi) with Sp = (1 - f) Ss V).
  const auto heads = arrays_of(folder.file("m.ihd"), "   IMMOBILE HEAD");
  ASSERT_EQ(heads.size(), static_cast<std::size_t>(2 * steps));
  const double Sp = static_cast<float>(1.0f - 0.3f) * static_cast<float>(1.0e-4f * 1000.0f);
  double released = 0.0;
  for (double hi : heads[heads.size() - 2].values) released += Sp * (7.0 - hi);
  // Layer 2 stays saturated (heads above its top): the same form.
  for (double hi : heads.back().values) released += Sp * (7.0 - hi);
  double booked = 0.0;
  double t = 0.0, dt = 10.0 * 0.2 / (std::pow(1.2, steps) - 1.0);
  for (int k = 1; k <= steps; ++k, dt *= 1.2) {
    const in_out s = record_sums(out, 1, k, "IMMOBILE STORAGE");
    booked += (s.in + s.out) * dt;
    t += dt;
  }
  EXPECT_NEAR(t, 10.0, 1e-9);
  EXPECT_NEAR(booked, released, 1.0e-5 * released);
}

}  // namespace
