// The simple-stream example with stages computed by Manning's relation, as a
// new user would turn them on: dimension line "19 4 2 1 1 <constant> -1 50"
// (the reach listing on the list file) and one width, slope and roughness
// line per reach. Every channel of the table (widths 1, 5 and 20, slopes
// 0.001 and 0.005, roughness 0.02 and 0.04, constants 1 and 1.486) once made
// reaches flip between losing all they take and gaining from the aquifer
// from one outer iteration to the next, and half of them failed to converge.
// Each now converges with a closed budget, with, for every reach listed:
//   out = in - leakage (the last reach of segment 1 also gives up what its
//   diversion takes), each reach taking what the one above passes on,
//   stage = top + (n (in + out) / 2 / (c w sqrt(S)))^0.6, and a reach that
//   takes no water exchanging at its bed top: leakage min(0, C (top - h)).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "example_variant.h"
#include "simulator_run.h"
#include "support/simulator_outputs.h"

namespace {

using sim_test::file_edit;

struct channel {
  const char *width, *slope, *roughness, *constant;
};

enum class network { whole, without_diversion, without_tributaries, transient };

// The streambed tops of the example's 19 reaches, in row order.
const double tops[19] = {10.5, 10.25, 10.0, 9.75, 9.5, 9.25, 9.0, 8.9, 8.8, 8.7,
                         10.0, 9.9,   9.8,  9.7,  9.0, 8.75, 8.5, 8.25, 8.0};

std::vector<file_edit> manning_edits(const channel& c, network net) {
  std::string widths;
  for (int k = 0; k < 19; ++k) widths += std::string(c.width) + " " + c.slope + " " + c.roughness + "\n";
  const std::string last_reach = "1 11 8 4 5 0 8.5 50.0 7 8\n";
  std::vector<file_edit> edits = {
      {"str.str", "19 4 2 1 0 1.0 50 50", std::string("19 4 2 1 1 ") + c.constant + " -1 50"},
      {"str.str", last_reach, last_reach + widths},
  };
  switch (net) {
    case network::whole:
      break;
    case network::without_diversion:
      edits.push_back({"str.str", "1 3\n0\n1\n0\n0\n", "1 3\n0\n0\n0\n0\n"});
      break;
    case network::without_tributaries:
      edits.push_back({"str.str", "0 0\n0 0\n0 0\n1 3\n", "0 0\n0 0\n0 0\n0 0\n"});
      break;
    case network::transient:
      // A second period of 30 days in 5 steps, reusing the reaches; the
      // layer turns convertible with storage.
      edits.push_back({"str.str", "1 3\n0\n1\n0\n0\n", "1 3\n0\n1\n0\n0\n-1 0 0\n"});
      edits.push_back({"str.dis", "1 11 15 1 4 2", "1 11 15 2 4 2"});
      edits.push_back({"str.dis", "36500 1 1 SS\n", "36500 1 1 SS\n30 5 1.2 TR\n"});
      edits.push_back({"str.lpf", "50 -1.0E30 0\n0\n", "50 -1.0E30 0\n1\n"});
      edits.push_back({"str.lpf", "CONSTANT 5\nCONSTANT 5\n", "CONSTANT 5\nCONSTANT 5\nCONSTANT 1e-5\nCONSTANT 0.2\n"});
      edits.push_back({"str.chd", "1 11 15 8 8\n", "1 11 15 8 8\n-1 0\n"});
      edits.push_back({"str.oc", "SAVE BUDGET\n", "SAVE BUDGET\nPERIOD 2 STEP 5\nPRINT BUDGET\nSAVE HEAD\nSAVE BUDGET\n"});
      break;
  }
  return edits;
}

struct listed_reach {
  int row = 0, column = 0, segment = 0, reach = 0;
  double in = 0, leakage = 0, out = 0, stage = 0;
};

// The last reach listing of a list file.
std::vector<listed_reach> last_listing(const std::string& list) {
  std::vector<listed_reach> rows;
  const std::size_t at = list.rfind("FLOW OUT OF");
  if (at == std::string::npos) return rows;
  std::istringstream in(list.substr(at));
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    int layer = 0;
    listed_reach r;
    if (!(fields >> layer >> r.row >> r.column >> r.segment >> r.reach >> r.in >> r.leakage >> r.out >> r.stage)) {
      if (rows.empty()) continue;  // the blank lines under the heading
      break;
    }
    rows.push_back(r);
  }
  return rows;
}

void expect_converged_and_consistent(const channel& c, network net) {
  temp_folder folder;
  const sim_test::variant_run run = sim_test::run_example_variant(folder, "simulator_str", "str", manning_edits(c, net));
  sim_test::expect_clean_run(run);
  EXPECT_EQ(run.console.find("converge"), std::string::npos) << run.console;
  EXPECT_EQ(run.list_file.find("FAILED TO CONVERGE"), std::string::npos);
  EXPECT_EQ(run.list_file.find("DOES NOT CLOSE"), std::string::npos);
  const std::vector<double> percent =
      sim_test::list_file_discrepancies((folder.path() / "out" / "kvtxi_quarlen.lst").string());
  EXPECT_GE(percent.size(), 2u);
  for (const double p : percent) EXPECT_LE(std::abs(p), 0.01);

  const std::vector<listed_reach> rows = last_listing(run.list_file);
  ASSERT_EQ(rows.size(), 19u);
  const sim_test::simulator_outputs saved((folder.path() / "out" / "str.hds").string(),
                                          (folder.path() / "out" / "str.cbb").string(),
                                          net == network::transient ? 2 : 1, 165);
  ASSERT_TRUE(saved.error.empty()) << saved.error;
  const std::vector<double> heads = net == network::transient ? saved.heads(2, 5) : saved.heads(1, 1);
  ASSERT_EQ(heads.size(), 165u);
  const double conveyance = std::stod(c.constant) * std::stod(c.width) * std::sqrt(std::stod(c.slope));
  const double n = std::stod(c.roughness);
  const double diverted = net == network::without_diversion ? 0.0 : rows[6].in;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    SCOPED_TRACE("row " + std::to_string(k + 1));
    const listed_reach& r = rows[k];
    const double own_out = r.in - r.leakage;
    const double tolerance = 2e-6 * (std::abs(r.in) + std::abs(r.leakage)) + 1e-6;
    EXPECT_NEAR(r.out, k == 5 ? own_out - diverted : own_out, tolerance);
    if (r.reach > 1) {
      EXPECT_NEAR(r.in, rows[k - 1].out, 1e-6 * std::abs(r.in) + 1e-6);
    }
    // The stage is that of the water the reach passes on: at the last reach
    // of segment 1, what its diversion leaves.
    const double mean = 0.5 * (r.in + r.out);
    const double depth = mean > 0.0 ? std::pow(n * mean / conveyance, 0.6) : 0.0;
    EXPECT_NEAR(r.stage, tops[k] + depth, 0.006);
    if (r.in <= 0.0) {
      // Every reach of the example has a conductance of 50.
      const double h = heads[static_cast<std::size_t>((r.row - 1) * 15 + r.column - 1)];
      EXPECT_NEAR(r.leakage, std::min(0.0, 50.0 * (tops[k] - h)), 1e-4 + 1e-6 * std::abs(r.leakage));
    }
  }
  if (net != network::without_tributaries) {
    // Segment 4 takes what segments 1 and 3 pass on.
    EXPECT_NEAR(rows[14].in, rows[5].out + rows[13].out, 1e-5 * rows[14].in + 1e-6);
  }
}

std::vector<channel> every_channel() {
  std::vector<channel> out;
  for (const char* width : {"1", "5", "20"})
    for (const char* slope : {"0.001", "0.005"})
      for (const char* roughness : {"0.02", "0.04"})
        for (const char* constant : {"1", "1.486"}) out.push_back({width, slope, roughness, constant});
  return out;
}

std::string title(const channel& c) {
  return std::string("width ") + c.width + ", slope " + c.slope + ", n " + c.roughness + ", constant " + c.constant;
}

void expect_every_channel_converges(network net) {
  for (const channel& c : every_channel()) {
    SCOPED_TRACE(title(c));
    expect_converged_and_consistent(c, net);
  }
}

TEST(StrManningStages, EveryChannelConvergesWithAClosedBudget) { expect_every_channel_converges(network::whole); }

TEST(StrManningStages, EveryChannelConvergesWithoutTheDiversion) {
  expect_every_channel_converges(network::without_diversion);
}

TEST(StrManningStages, EveryChannelConvergesWithoutTheTributaries) {
  expect_every_channel_converges(network::without_tributaries);
}

TEST(StrManningStages, EveryChannelConvergesInATransientPeriod) {
  expect_every_channel_converges(network::transient);
}

// The stream leakage into and out of the aquifer, from the rates of the list
// file's last budget.
std::pair<double, double> stream_leakage_rates(const std::string& list) {
  const std::string label = "STREAM LEAKAGE =";
  const std::size_t budget = list.rfind("VOLUMETRIC BUDGET");
  double rates[2] = {-1.0, -1.0};
  std::size_t at = budget == std::string::npos ? 0 : budget;
  for (double& rate : rates) {
    at = list.find(label, at);
    if (at == std::string::npos) break;
    at = list.find(label, at + label.size());  // the rate beside the volume
    if (at == std::string::npos) break;
    at += label.size();
    rate = std::stod(list.substr(at, 20));
  }
  return {rates[0], rates[1]};
}

TEST(StrManningStages, DryReachesAndAReachServingADiversionGiveTheirLeakage) {
  // The example with stages computed (constant 1, slope 0.001, n 0.03). A
  // reach that takes no water exchanges with the aquifer at its bed top, and
  // the last reach of segment 1 stands at the depth of what its diversion
  // leaves. Figures of the lagged reach pass, which converges on these two.
  struct leakage_case {
    const char* title;
    const char* width;
    const char* conductance;  // every reach's; "" keeps the example's 50
    double in, out;           // stream leakage rates
    double served_leakage;    // leakage of the last reach of segment 1, or -1
  };
  const std::vector<leakage_case> cases = {
      {"width 1: reaches run dry and gain at their bed tops", "1", "", 894.3922, 569.3538, -1.0},
      {"width 5, conductance 5: the diversion is served", "5", "5", 304.4544, 0.0, 18.01},
  };
  for (const leakage_case& c : cases) {
    SCOPED_TRACE(c.title);
    // The example's 19 reach records, each conductance (the eighth value)
    // replaced when the case gives one, and a channel line per reach.
    const std::string file =
        sim_test::read_whole_file(std::string(KVTXI_SOURCE_DIR) + "/examples/simulator_str/str.str");
    const std::string head = "19 4 2 1 0 1.0 50 50\n19 0 0\n";
    const std::size_t first = file.find(head) + head.size();
    std::istringstream lines(file.substr(first));
    std::string original, reaches, channels;
    for (int k = 0; k < 19; ++k) {
      std::string line;
      std::getline(lines, line);
      original += line + "\n";
      std::istringstream words(line);
      std::vector<std::string> values(10);
      for (std::string& value : values) words >> value;
      if (*c.conductance != '\0') values[7] = c.conductance;
      for (const std::string& value : values) reaches += value + (&value == &values.back() ? "\n" : " ");
      channels += std::string(c.width) + " 0.001 0.03\n";
    }
    temp_folder folder;
    const sim_test::variant_run run = sim_test::run_example_variant(
        folder, "simulator_str", "str",
        {{"str.str", head + original, "19 4 2 1 1 1.0 -1 50\n19 0 0\n" + reaches + channels}});
    sim_test::expect_clean_run(run);
    EXPECT_EQ(run.list_file.find("FAILED TO CONVERGE"), std::string::npos);
    const auto [in, out] = stream_leakage_rates(run.list_file);
    EXPECT_NEAR(in, c.in, 2e-4);
    EXPECT_NEAR(out, c.out, 2e-4);
    if (c.served_leakage >= 0.0) {
      const std::vector<listed_reach> rows = last_listing(run.list_file);
      ASSERT_EQ(rows.size(), 19u);
      EXPECT_NEAR(rows[5].leakage, c.served_leakage, 0.005);
      EXPECT_GT(rows[6].in, 0.0);  // the diversion is served
    }
  }
}

}  // namespace
