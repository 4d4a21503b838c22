// Dual-porosity flow through the stand-alone simulator: the exchange of a
// held mobile head with its immobile domain, the water budget of a pumped
// two-layer model with immobile storage, and a cell whose transfer rate a
// time-variant record changes while density terms are formed.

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

// One 1 x 1 x 10 cell, confined, its mobile head from 0 and its immobile one
// from 1 (f 0.2, Ss 0.01 in both domains, transfer rate 0.008), two
// transient periods of ten steps of 0.1. A time-variant record in step mode
// sets the transfer rate to 0.016 from the second period on. Transport
// holds species 1 at 1 (porosity 0.3, from 0), and the density package
// (RHOFRESH 1000, RHOSTD 1025, CSTD 1) turns that rise into a sink in the
// flow step after the first transport solve.
//
// With Sm = f Ss V and Sp = (1 - f) Ss V (V = 10) the two domains of each
// step solve, implicitly,
//   Sm (h - h_old) / dt = T (hi - h) - X,   Sp (hi - hi_old) / dt = T (h - hi),
// where X = V_pore S / r / RHOFRESH x slope x (c - c0) / dt is the density
// storage out of the cell: V_pore = 3, S = 1, r = 1.025, slope 25, c - c0 = 1
// in step 2 of period 1 and 0 in every other step.
TEST(ZebTransportDpf, TransferRateChangedInTimeWithDensityTermsFollowsTheHandSolution) {
  temp_folder folder;
  sim_test::simulator_model m;
  m.ss = 0.01;
  m.periods = {sim_test::simulator_period{1.0, 10, 1.0, false}, sim_test::simulator_period{1.0, 10, 1.0, false}};
  m.dpf = "50 52 0\nCONSTANT 1\nCONSTANT 1.0\nCONSTANT 0.2\nCONSTANT 0.008\nCONSTANT 0.01\n";
  m.bct = "1 0 1 1\nCONSTANT 0.3\nCONSTANT 0.0\n";
  m.pcb = "1 0\n1\n1 1 1 1 1.0\n-1\n";
  m.ddf = "1000.0 1025.0 1.0\n";
  m.extra_name_lines = "DATA(BINARY) 52 m.ihd\nTVM 66 m.tvm\n";
  // Step mode for DDFTR; block 0 and the block of period 2 change nothing.
  folder.write("m.tvm", "0 0 0 0 0 -1\n0 0 0 0 0\n0 0 0 0 1\n1 0.016\n0 0 0 0 0\n");
  const sim_test::process_result r = sim_test::run_simulator_model(folder, m);
  ASSERT_EQ(r.status, 0) << r.out;

  // The capacities and conductances as the input forms them in single
  // precision.
  const float volume = 10.0f;
  const double Sm = 0.2f * (0.01f * volume);
  const double Sp = (1.0f - 0.2f) * (0.01f * volume);
  const double T1 = 0.008f * volume, T2 = 0.016f * volume;
  const double dt = 1.0 / 10.0;
  const double pore_volume = 10.0 * static_cast<double>(0.3f);
  const double density_sink = pore_volume / 1.025 / 1000.0 * 25.0 / dt;

  const auto immobile_heads = arrays_of(folder.file("m.ihd"), "   IMMOBILE HEAD");
  ASSERT_EQ(immobile_heads.size(), 20u);
  const sim_test::simulator_outputs out(folder.file("m.hds"), folder.file("m.cbb"), 2, 1);
  ASSERT_TRUE(out.error.empty()) << out.error;
  double h = 0.0, hi = 1.0;
  for (int period = 1; period <= 2; ++period) {
    const double T = period == 1 ? T1 : T2;
    for (int step = 1; step <= 10; ++step) {
      SCOPED_TRACE("period " + std::to_string(period) + ", step " + std::to_string(step));
      const double X = period == 1 && step == 2 ? density_sink : 0.0;
      const double a = Sm / dt + T, b = Sp / dt + T, ra = Sm / dt * h - X, rb = Sp / dt * hi;
      const double D = a * b - T * T;
      const double h_new = (ra * b + T * rb) / D, hi_new = (a * rb + T * ra) / D;
      const double mobile_release = Sm * (h - h_new) / dt, immobile_release = Sp * (hi - hi_new) / dt;
      h = h_new;
      hi = hi_new;

      const std::vector<double> heads = out.heads(period, step);
      ASSERT_EQ(heads.size(), 1u);
      EXPECT_NEAR(heads[0], h, 2e-6 * std::max(std::abs(h), 0.1));
      const sim_test::saved_array& saved = immobile_heads[static_cast<std::size_t>((period - 1) * 10 + step - 1)];
      ASSERT_EQ(saved.values.size(), 1u);
      EXPECT_NEAR(saved.values[0], hi, 2e-6);
      // Each term of the step by hand, and the step's budget closing.
      const in_out storage = record_sums(out, period, step, "STORAGE");
      const in_out immobile = record_sums(out, period, step, "IMMOBILE STORAGE");
      const in_out density = record_sums(out, period, step, "DENSITY STORAGE");
      EXPECT_NEAR(storage.in + storage.out, mobile_release, 2e-5 * std::abs(immobile_release));
      EXPECT_NEAR(immobile.in + immobile.out, immobile_release, 2e-5 * std::abs(immobile_release));
      EXPECT_NEAR(density.in + density.out, -X, 1e-6 * density_sink);
      EXPECT_NEAR(storage.in + immobile.in + density.in, -(storage.out + immobile.out + density.out),
                  1e-5 * (storage.in + immobile.in));
    }
  }
  // The density row is in every step's budget of the list file.
  const std::string list = folder.read("kvtxi_quarlen.lst");
  std::size_t rows = 0;
  for (std::size_t at = list.find(" DENSITY STORAGE ="); at != std::string::npos;
       at = list.find(" DENSITY STORAGE =", at + 1))
    ++rows;
  EXPECT_EQ(rows, 80u);  // volumes and rates, in and out, of 20 steps
  EXPECT_NE(list.find("STEP FUNCTION FOR DDFTR IS USED"), std::string::npos);
}

}  // namespace
