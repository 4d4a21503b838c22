// Connected linear networks run by the real simulator, checked against
// closed-form solutions: pipe flow between fixed heads by the laminar
// (Hagen-Poiseuille) and Manning laws, a well bore in a grid cell, and the
// draining of a partly full conduit node.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/temp_folder.h"
#include "simulator_run.h"
#include "support/framework_files.h"
#include "support/output_reader.h"
#include "support/process_run.h"
#include "support/shapefile_writer.h"
#include "support/simulator_model.h"
#include "support/simulator_outputs.h"

namespace {

using sim_test::simulator_model;

constexpr double PI_SINGLE = 3.141592502593994;  // pi as the conduit tables hold it

sim_test::process_result run(const temp_folder& folder, const simulator_model& m) {
  return sim_test::run_simulator_model(folder, m);
}

// The network's head records of a binary save file: per record the step,
// the period and NCLNNDS single-precision heads.
struct network_heads {
  int step, period;
  std::vector<double> heads;
};
std::vector<network_heads> read_network_heads(const std::string& path) {
  std::vector<network_heads> out;
  for (sim_test::saved_array& r : sim_test::read_saved_arrays(path)) {
    EXPECT_EQ(r.text, "       CLN HEADS");
    out.push_back({r.step, r.period, std::move(r.values)});
  }
  return out;
}

// One fixed-head grid cell beside a three-node network; network heads on
// unit 52, network budgets in the grid's budget file (unit 50).
simulator_model network_beside_one_cell(const std::string& cln) {
  simulator_model m;
  m.ibound = {-1};
  m.start_head = 0.0;
  m.cln = cln;
  m.extra_name_lines = "DATA(BINARY) 52 m_cln.hds\n";
  return m;
}

double list_value(const std::vector<std::pair<int, double>>& list, int node) {
  for (const auto& [n, v] : list)
    if (n == node) return v;
  ADD_FAILURE() << "node " << node << " not in the list";
  return 0.0;
}

TEST(ZebTransportNetwork, LaminarPipeBetweenFixedHeadsFollowsHagenPoiseuille) {
  temp_folder folder;
  // Three horizontal full conduits of radius 0.1 (one segment), lengths 10,
  // 20, 30, fixed heads 10 and 0 at the ends.
  const std::string cln =
      "1 -1 50 52 0 0 0 1 GRAVITY 9.81 VISCOSITY 1.0E-6\n"
      "CONSTANT 3\n"
      "1 1 1 10.0 -10.0 0.0 1 0\n"
      "2 1 1 20.0 -10.0 0.0 1 0\n"
      "3 1 1 30.0 -10.0 0.0 1 0\n"
      "1 0.1 1.0\n"
      "INTERNAL 1 (FREE) 0\n-1 1 -1\n"
      "INTERNAL 1.0 (FREE) 0\n10.0 3.0 0.0\n";
  const auto result = run(folder, network_beside_one_cell(cln));
  ASSERT_EQ(result.status, 0) << result.out;
  const auto heads = read_network_heads(folder.path().string() + "/m_cln.hds");
  ASSERT_EQ(heads.size(), 1u);
  ASSERT_EQ(heads[0].heads.size(), 3u);
  // Conductances over the mean lengths 15 and 25: h2 = (10/15)/(1/15 + 1/25).
  EXPECT_NEAR(heads[0].heads[1], 6.25, 6.25e-6);
  // Q = pi r^4 g dh / (8 nu L) over the whole length 40.
  const double q = PI_SINGLE * 1e-4 * 9.81 * 10.0 / (8.0 * 1e-6 * 40.0);
  EXPECT_NEAR(q, 96.3094, 1e-4);
  sim_test::simulator_outputs out(folder.path().string() + "/m.hds", folder.path().string() + "/m.cbb", 1, 1);
  ASSERT_TRUE(out.error.empty()) << out.error;
  const auto fixed = out.budget_list(1, 1, "CLN CONST HEAD");
  EXPECT_NEAR(list_value(fixed, 1), q, q * 1e-6);
  EXPECT_NEAR(list_value(fixed, 3), -q, q * 1e-6);
}

TEST(ZebTransportNetwork, ManningPipeWithNewtonIterations) {
  temp_folder folder;
  // Radius 0.5, n = 0.013, lengths 100, 100, 500: mean lengths 100 and 300.
  const std::string cln =
      "1 -1 50 52 0 0 0 1\n"
      "CONSTANT 3\n"
      "1 1 1 100.0 -10.0 0.0 4 0\n"
      "2 1 1 100.0 -10.0 0.0 4 0\n"
      "3 1 1 500.0 -10.0 0.0 4 0\n"
      "1 0.5 0.013\n"
      "INTERNAL 1 (FREE) 0\n-1 1 -1\n"
      "INTERNAL 1.0 (FREE) 0\n10.0 3.0 0.0\n";
  simulator_model m = network_beside_one_cell(cln);
  m.sms = "1.0E-9 1.0E-11 200 500 0 1 2\n0.9 0.0001 0.0 0.0 0\nCG 2 0 0 1.0E-11\n";
  const auto result = run(folder, m);
  ASSERT_EQ(result.status, 0) << result.out;
  const auto heads = read_network_heads(folder.path().string() + "/m_cln.hds");
  ASSERT_EQ(heads.size(), 1u);
  // Equal flows: sqrt((10 - h)/100) = sqrt(h/300), so h = 7.5.
  EXPECT_NEAR(heads[0].heads[1], 7.5, 7.5e-5);
  const double A = PI_SINGLE * 0.25, R = 0.25;
  const double q = A * std::pow(R, 0.666700005531311) * std::sqrt(10.0 / 400.0) / 0.013;
  EXPECT_NEAR(q, 3.79073, 1e-5);
  sim_test::simulator_outputs out(folder.path().string() + "/m.hds", folder.path().string() + "/m.cbb", 1, 1);
  ASSERT_TRUE(out.error.empty()) << out.error;
  EXPECT_NEAR(list_value(out.budget_list(1, 1, "CLN CONST HEAD"), 1), q, q * 1e-5);
}

// A 3 x 3 layer of 10 x 10 cells, 10 thick, K 1, its ring held at 10; a
// vertical well bore of radius 0.1 at head 0 in the centre cell.
simulator_model well_bore_model(int budget_unit) {
  simulator_model m;
  m.rows = m.columns = 3;
  m.delr = {10.0, 10.0, 10.0};
  m.delc = {10.0, 10.0, 10.0};
  m.top = 10.0;
  m.bottoms = {0.0};
  m.ibound = {-1, -1, -1, -1, 1, -1, -1, -1, -1};
  m.start_head = 10.0;
  m.periods = {{100.0, 1, 1.0, true}};  // long enough for the tracker's particles
  m.path = true;
  m.cln = "0 1 " + std::to_string(budget_unit) + " 0 0 0 1 1\n"
          "1\n"
          "INTERNAL 1 (FREE) 0\n1\n"
          "INTERNAL 1 (FREE) 0\n1\n"
          "1 1 0 10.0 0.0 0.0 1 0\n"
          "1 1 2 2 0 0.0 10.0 1.0 0\n"
          "1 0.1 1.0\n"
          "INTERNAL 1 (FREE) 0\n-1\n"
          "INTERNAL 1.0 (FREE) 0\n0.0\n";
  if (budget_unit != 50) m.extra_name_lines = "DATA(BINARY) " + std::to_string(budget_unit) + " m_cln.cbb\n";
  return m;
}

TEST(ZebTransportNetwork, WellBoreInTheCentreCell) {
  for (const int unit : {50, 53}) {
    SCOPED_TRACE("network budget unit " + std::to_string(unit));
    temp_folder folder;
    const auto result = run(folder, well_bore_model(unit));
    ASSERT_EQ(result.status, 0) << result.out;
    // r_e = 0.28 sqrt(2 * 4 * 5^2 / 4) from the four half-widths of 5.
    const double re = 0.2800000011920929 * std::sqrt(50.0);
    EXPECT_NEAR(re, 1.97990, 1e-5);
    const double C = 6.283185005187988 * 10.0 / std::log(re / 0.1);
    EXPECT_NEAR(C, 21.0447, 1e-4);
    // Four connections of 10 to the ring against C to the bore.
    const double h = 400.0 / (40.0 + C);
    EXPECT_NEAR(h, 6.55257, 1e-5);
    sim_test::simulator_outputs out(folder.path().string() + "/m.hds", folder.path().string() + "/m.cbb", 1, 9);
    ASSERT_TRUE(out.error.empty()) << out.error;
    EXPECT_NEAR(out.heads(1, 1)[4], h, h * 1e-6);
    const auto grid_side = out.budget_list(1, 1, "CLN");
    ASSERT_EQ(grid_side.size(), 1u);
    EXPECT_EQ(grid_side[0].first, 5);
    EXPECT_NEAR(grid_side[0].second, -C * h, C * h * 1e-6);
    if (unit == 50) {
      EXPECT_NEAR(list_value(out.budget_list(1, 1, "GWF"), 1), C * h, C * h * 1e-6);
    } else {
      sim_test::simulator_outputs net(folder.path().string() + "/m.hds", folder.path().string() + "/m_cln.cbb", 1, 9);
      EXPECT_NEAR(list_value(net.budget_list(1, 1, "GWF"), 1), C * h, C * h * 1e-6);
    }
  }
}

// Time-variant materials rebuild the grid's conductances from the
// discretization's factors: the network's connection to the grid must come
// back with them. Block 0 doubles the conductivity of the fixed-head cell
// north of the centre (row 1, column 2), so that connection carries
// K = 2 x 1 x 2 / (1 + 2) = 4/3 over 10 x 10 / 10; the bore's own
// conductance C (of the centre cell) stays.
TEST(ZebTransportNetwork, TimeVariantConductivityKeepsTheBoresConnection) {
  temp_folder folder;
  simulator_model m = well_bore_model(50);
  m.extra_name_lines = "TVM 61 m.tvm\n";
  folder.write("m.tvm", "0 0 0 0 0 0\n1 0 0 0 0\n2 2.0\n0 0 0 0 0\n");
  const auto result = run(folder, m);
  ASSERT_EQ(result.status, 0) << result.out;
  const double re = 0.2800000011920929 * std::sqrt(50.0);
  const double C = 6.283185005187988 * 10.0 / std::log(re / 0.1);
  const double ring = 30.0 + 40.0 / 3.0;
  const double h = 10.0 * ring / (ring + C);
  sim_test::simulator_outputs out(folder.path().string() + "/m.hds", folder.path().string() + "/m.cbb", 1, 9);
  ASSERT_TRUE(out.error.empty()) << out.error;
  EXPECT_NEAR(out.heads(1, 1)[4], h, h * 1e-6);
  const auto grid_side = out.budget_list(1, 1, "CLN");
  ASSERT_EQ(grid_side.size(), 1u);
  EXPECT_NEAR(grid_side[0].second, -C * h, C * h * 1e-6);
}

// The tracker on the well-bore model: the network is not a place particles
// go, but its exchange is a sink of the centre cell (a well term, the bore
// being vertical). Particles from the middle of the four ring cells beside
// the centre end there, whether the network's budget shares the grid's
// file or has its own.
TEST(ZebTransportNetwork, TrackerEndsParticlesInTheWellBoresCell) {
  for (const int unit : {50, 53}) {
    SCOPED_TRACE("network budget unit " + std::to_string(unit));
    temp_folder folder;
    const simulator_model m = well_bore_model(unit);
    const auto simulator = run(folder, m);
    ASSERT_EQ(simulator.status, 0) << simulator.out;
    framework_files::write_text(folder.file("m.gsf"), framework_files::gsf_rect_text(1, m.delr, m.delc));
    // Cell centres: x = 10 c - 5, y = 35 - 10 r (row 1 at the north).
    const int starts[4][2] = {{1, 2}, {2, 1}, {2, 3}, {3, 2}};
    std::vector<start_point> points;
    for (const auto& s : starts) points.push_back({10.0 * s[1] - 5.0, 35.0 - 10.0 * s[0], (s[0] - 1) * 3 + s[1], 0.0});
    write_start_locations(folder.file("starts"), points);
    folder.write("track.json", R"({ "FLOW_MODEL_TYPE": { "QUARLEN": { "NAME_FILE": "m.nam",
      "GSF_FILE": { "TYPE": "GSF_V.1.1.0", "FILE_NAME": "m.gsf" }, "IFACE": [ { "CHD": 2 } ] } },
    "SIMULATIONS": [ { "ENDPOINT": { "NAME": "ends", "DIRECTION": "FORWARD", "INITIAL_STEPSIZE": 0.01,
      "ADAPTIVE_STEP_ERROR": 1e-6, "PARTICLE_START_LOCATIONS": { "SHAPEFILE": { "FILE_NAME": "starts",
        "CELLID_ATTR": "CELLID", "TIME_ATTR": "TIME", "ZLOC_ATTR": "ZLOC" } } } } ] })");
    const auto tracker = sim_test::run_command("cd '" + folder.path().string() + "' && '" KVTXI_TRACKER_EXE
                                               "' track.json < /dev/null 2>&1");
    ASSERT_EQ(tracker.status, 0) << tracker.out << folder.read("KVTXI.log");
    const output_file_contents ends = read_output_file(folder.file("ends_ENDPOINT.bin"));
    ASSERT_EQ(ends.records.size(), 4u) << ends.to_text();
    for (std::size_t i = 0; i < ends.records.size(); ++i) {
      EXPECT_EQ(ends.integer(i, "CELLID"), 5) << ends.to_text();
      EXPECT_EQ(ends.text(i, "PTERM"), "Internal well: {CLN}") << ends.to_text();
      EXPECT_GT(ends.real(i, "PTIME"), 0.0);
    }
  }
}

// Node 1 fixed at 5, node 2 (partly full, laminar) starts at 2; both
// vertical, 10 long, bottoms 0, radius 0.1; five transient steps of dt.
simulator_model draining_conduit(double dt) {
  const std::string cln =
      "1 -1 50 52 0 0 0 1 GRAVITY 9.81 VISCOSITY 1.0E-6\n"
      "CONSTANT 2\n"
      "1 1 0 10.0 0.0 0.0 1 0\n"
      "2 1 0 10.0 0.0 0.0 -1 0\n"
      "1 0.1 1.0\n"
      "INTERNAL 1 (FREE) 0\n-1 1\n"
      "INTERNAL 1.0 (FREE) 0\n5.0 2.0\n";
  simulator_model m = network_beside_one_cell(cln);
  m.periods = {{5 * dt, 5, 1.0, false}};
  return m;
}

// A run that fast-forwards over steps 1 and 2, taking their grid and
// network heads from the full run's files, goes on from step 3 as the full
// run did. The saved heads are single precision, so the restart differs
// from the full run by their rounding at most (the drainage only shrinks it).
TEST(ZebTransportNetwork, FastForwardOverTheFirstStepsContinuesTheFullRun) {
  const double dt = 0.0005;
  temp_folder full;
  ASSERT_EQ(run(full, draining_conduit(dt)).status, 0);
  const auto expected = read_network_heads(full.path().string() + "/m_cln.hds");
  ASSERT_EQ(expected.size(), 5u);

  temp_folder folder;
  std::filesystem::copy_file(full.path() / "m.hds", folder.path() / "full.hds");
  std::filesystem::copy_file(full.path() / "m_cln.hds", folder.path() / "full_cln.hds");
  simulator_model m = draining_conduit(dt);
  m.extra_name_lines += "DATA(BINARY) 60 full.hds\nDATA(BINARY) 61 full_cln.hds\n";
  m.oc = "HEAD SAVE UNIT 51 FASTFORWARD 1 2 60 61\nCOMPACT BUDGET\n";
  for (int step = 3; step <= 5; ++step) m.oc += "PERIOD 1 STEP " + std::to_string(step) + "\nSAVE HEAD\nSAVE BUDGET\n";
  const auto result = run(folder, m);
  ASSERT_EQ(result.status, 0) << result.out;
  const auto heads = read_network_heads(folder.path().string() + "/m_cln.hds");
  ASSERT_EQ(heads.size(), 3u);
  for (std::size_t i = 0; i < heads.size(); ++i) {
    EXPECT_EQ(heads[i].step, static_cast<int>(i) + 3);
    EXPECT_NEAR(heads[i].heads[1], expected[i + 2].heads[1], 1e-6);
  }
}

TEST(ZebTransportNetwork, PartlyFullVerticalNodeDrainsGeometrically) {
  temp_folder folder;
  const double dt = 0.0005;
  const auto result = run(folder, draining_conduit(dt));
  ASSERT_EQ(result.status, 0) << result.out;
  const auto heads = read_network_heads(folder.path().string() + "/m_cln.hds");
  ASSERT_EQ(heads.size(), 5u);
  const double A = PI_SINGLE * 0.01, R = 0.05;
  const double C = static_cast<double>(0.5f * 9.81f / 1.0e-6f) * R * R / 10.0 * A;
  const double keep = 1.0 / (1.0 + C * dt / (1.0000010000009976 * A));
  double excess = -3.0;
  for (int n = 0; n < 5; ++n) {
    excess *= keep;
    EXPECT_NEAR(heads[static_cast<std::size_t>(n)].heads[1] - 5.0, excess, 3.0 * 1e-7) << "step " << n + 1;
  }
}

}  // namespace
