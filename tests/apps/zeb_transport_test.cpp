// The stand-alone simulator run as a user runs it: models written by the
// test support into a temporary folder, the real executable, its exit status
// and console text, and the heads and budgets it saved, read back through
// the tracker's file indexes.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "shell/temp_folder.h"
#include "simulator/core/package_table.h"
#include "support/cln_files.h"
#include "support/process_run.h"
#include "support/simulator_model.h"
#include "support/simulator_outputs.h"

namespace {

using sim_test::simulator_model;

using sim_test::process_result;

// Runs the simulator in the folder; `arguments` are already quoted for the
// shell, `input` is what the console reads.
process_result run_simulator(const temp_folder& folder, const std::string& arguments,
                             const std::string& input = "") {
  const std::string input_file = folder.write("console.in", input);
  const std::string command = "cd '" + folder.path().string() + "' && '" KVTXI_SIMULATOR_EXE "' " +
                              arguments + " < '" + input_file + "' 2>&1";
  return sim_test::run_command(command);
}

// Dates, times and the elapsed time replaced by fixed texts.
std::string mask_times(const std::string& text) {
  std::string out = std::regex_replace(text, std::regex(R"(\d{4}/\d\d/\d\d [ \d]\d:\d\d:\d\d)"),
                                       "YYYY/MM/DD hh:mm:ss");
  return std::regex_replace(out, std::regex(R"(Elapsed run time: [^\n]*)"), "Elapsed run time: T");
}

// Five cells in a row between constant heads 10 and 0, T = 20.
simulator_model small_model() {
  simulator_model m;
  m.columns = 5;
  m.hk = 2.0;
  m.ibound = {-1, 1, 1, 1, -1};
  m.start = {10.0, 5.0, 5.0, 5.0, 0.0};
  return m;
}

void write(const temp_folder& folder, const simulator_model& m) {
  sim_test::write_simulator_model(m, folder.path().string());
}

const std::string BANNER =
    "\n"
    "                                  ZEB-TRANSPORT \n"
    "    QUARLEN-ZEB GROUNDWATER FLOW AND TRANSPORT MODEL\n"
    "                             Version ZEB-TRANSPORT VERSION 1.0.0             \n"
    "\n";

TEST(ZebTransport, NormalRunConsoleAndStatus) {
  temp_folder folder;
  write(folder, small_model());
  const process_result r = run_simulator(folder, "m");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(mask_times(r.out),
            BANNER +
                " Using NAME file: m.nam \n"
                " Run start date and time (yyyy/mm/dd hh:mm:ss): YYYY/MM/DD hh:mm:ss\n"
                "\n"
                " Solving:  Stress period:     1    Time step:     1    Groundwater Flow Eqn.\n"
                " Run end date and time (yyyy/mm/dd hh:mm:ss): YYYY/MM/DD hh:mm:ss\n"
                " Elapsed run time: T\n"
                "\n"
                " Normal termination of simulation\n");
  const std::string list = folder.read(std::string(sim::LIST_FILE_NAME));
  EXPECT_NE(list.find(" Run end date and time"), std::string::npos);
  EXPECT_EQ(list.find(" Run start date and time"), std::string::npos);
}

TEST(ZebTransport, ExitStatusAndConsoleOfFailedRuns) {
  struct run_case {
    std::string title;
    std::string arguments;
    std::string input;
    std::string name_file_extra;  // lines added to m.nam
    bool drop_solver;
    int mxiter;
    int status;
    std::vector<std::string> console;  // texts that must appear
  };
  const std::vector<run_case> cases = {
      {"missing name file", "nofile", "", "", false, 100, 1,
       {" Can't find name file nofile or nofile.nam\n"}},
      {"prompt answered with leading blanks and two words", "", "   m  other\n", "", false, 100, 0,
       {" Enter the name of the NAME FILE: \n", " Using NAME file: m.nam \n",
        " Normal termination of simulation\n"}},
      {"blank answer, then end of input", "", "\n", "", false, 100, 1,
       {" Enter the name of the NAME FILE: \n Enter the name of the NAME FILE: \n"}},
      {"no solver", "m", "", "", true, 100, 1,
       {" Error.  Sparse Matrix Solver (SMS) Package is required.\n"}},
      {"one outer iteration that cannot converge", "m", "", "", false, 1, 1,
       {" Solving:  Stress period:     1", " Failure to converge\n"}},
  };
  for (const run_case& c : cases) {
    SCOPED_TRACE(c.title);
    temp_folder folder;
    simulator_model m = small_model();
    m.mxiter = c.mxiter;
    write(folder, m);
    if (c.drop_solver) {
      std::string nam = folder.read("m.nam");
      nam.erase(nam.find("SMS 16 m.sms\n"), 13);
      folder.write("m.nam", nam);
    }
    const process_result r = run_simulator(folder, c.arguments, c.input);
    EXPECT_EQ(r.status, c.status) << r.out;
    for (const std::string& text : c.console) EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
    if (c.status != 0) {
      EXPECT_EQ(r.out.find("Normal termination"), std::string::npos) << r.out;
    }
    if (c.mxiter == 1) {
      // The failed step still has its budget and heads.
      const sim_test::simulator_outputs out(folder.file("m.hds"), folder.file("m.cbb"), 1, 5);
      ASSERT_TRUE(out.error.empty()) << out.error;
      EXPECT_EQ(out.heads(1, 1).size(), 5u);
      EXPECT_EQ(out.budget_list(1, 1, "CONSTANT HEAD").size(), 2u);
      EXPECT_NE(folder.read(std::string(sim::LIST_FILE_NAME)).find("VOLUMETRIC BUDGET"),
                std::string::npos);
    }
  }
}

TEST(ZebTransport, NameWithBlanksIsUsedWholeAndGetsTheExtension) {
  temp_folder folder;
  simulator_model m = small_model();
  m.name = "my model";
  write(folder, m);
  // The name file names the other files relative to the folder; blanks in
  // them would split the words, so rename only the name file.
  std::string nam = folder.read("my model.nam");
  folder.write("my model.nam", std::regex_replace(nam, std::regex("my model"), "mm"));
  for (const auto& f : sim_test::simulator_model_files(m))
    if (f.name != "my model.nam")
      std::filesystem::rename(folder.file(f.name),
                              folder.file(std::regex_replace(f.name, std::regex("my model"), "mm")));
  const process_result r = run_simulator(folder, "'my model'");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(" Using NAME file: my model.nam \n"), std::string::npos) << r.out;
}

TEST(ZebTransport, EveryPackageNotBuiltYetIsRefusedByName) {
  for (std::string_view type : sim::UNSUPPORTED_PACKAGE_TYPES) {
    std::string padded(type);
    padded.resize(4, ' ');
    if (type.size() > 4 || sim::package_row(sim::PACKAGE_NAMES, padded) == 0) continue;
    SCOPED_TRACE(std::string(type));
    temp_folder folder;
    write(folder, small_model());
    folder.write("m.x", "");
    folder.write("m.nam", folder.read("m.nam") + std::string(type) + " 30 m.x\n");
    const process_result r = run_simulator(folder, "m");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(" " + std::string(type) + " package (unit 30, file m.x) is not supported by this version"),
              std::string::npos)
        << r.out;
  }
}

TEST(ZebTransport, NetworkFileIsReadWithTheDiscretization) {
  temp_folder folder;
  simulator_model m = small_model();
  sim_test::cln_file network;
  network.segments = {{1, 2}};
  network.numbered_segments = true;
  network.nodes.assign(2, sim_test::cln_node{});
  network.connections = {sim_test::cln_connection{1, 1, 1, 2}};
  network.circular = {{0.1, 1.0}};
  network.ibound = {1, 1};
  network.start = {5.0, 5.0};
  m.cln = sim_test::cln_file_text(network);
  write(folder, m);
  const process_result r = run_simulator(folder, "m");
  EXPECT_EQ(r.out.find("CLN package"), std::string::npos) << r.out;
  const std::string list = folder.read(std::string(sim::LIST_FILE_NAME));
  EXPECT_NE(list.find(" CLN -- CONNECTED LINE NETWORK DISCRETIZATION PROCESS, VERSION 1, 3/3/2012 INPUT READ FROM "
                      "UNIT   24\n"),
            std::string::npos)
      << list;
  EXPECT_NE(list.find(" CONNECTED LINE NETWORK INFORMATION\n"), std::string::npos);
}

TEST(ZebTransport, NameFileThatCannotBeOpenedIsAStop) {
  if (geteuid() == 0) GTEST_SKIP() << "file permissions do not bind the superuser";
  temp_folder folder;
  write(folder, small_model());
  std::filesystem::permissions(folder.file("m.nam"), std::filesystem::perms::none);
  const process_result r = run_simulator(folder, "m.nam");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("Can't open name file m.nam"), std::string::npos) << r.out;
}

TEST(ZebTransport, AdaptiveSteppingGrowsStepsAndCutsAFailedOne) {
  // A transient period of 10 days, first step 1 day, doubled after each easy
  // step: 1 + 2 + 4 + 3 (trimmed). With one outer iteration allowed every
  // solve fails: the step is cut (same step number, its line again) until
  // its length would fall below TMINAT, then accepted and the run fails.
  for (int mxiter : {100, 1}) {
    SCOPED_TRACE(mxiter);
    temp_folder folder;
    simulator_model m = small_model();
    m.periods = {{10.0, 1, 1.0, false}};
    m.ss = 0.01;
    m.mxiter = mxiter;
    m.oc = "ATSA\nHEAD SAVE UNIT 51\nCOMPACT BUDGET\nPERIOD 1\nDELTAT 1.0\nTMAXAT 4.0\nTMINAT 0.1\n"
           "SAVE HEAD\nSAVE BUDGET\n";
    write(folder, m);
    const process_result r = run_simulator(folder, "m");
    const auto solving = [&](int step) {
      std::string number = std::to_string(step);
      number.insert(0, 5 - number.size(), ' ');
      const std::string line =
          " Solving:  Stress period:     1    Time step: " + number + "    Groundwater Flow Eqn.\n";
      std::size_t n = 0;
      for (std::size_t at = r.out.find(line); at != std::string::npos; at = r.out.find(line, at + 1)) ++n;
      return n;
    };
    if (mxiter == 100) {
      EXPECT_EQ(r.status, 0) << r.out;
      for (int step = 1; step <= 4; ++step) EXPECT_EQ(solving(step), 1u) << step;
      EXPECT_EQ(solving(5), 0u);
      const sim_test::simulator_outputs out(folder.file("m.hds"), folder.file("m.cbb"), 1, 5);
      ASSERT_TRUE(out.error.empty()) << out.error;
      EXPECT_EQ(out.heads(1, 4).size(), 5u);
    } else {
      EXPECT_EQ(r.status, 1) << r.out;
      EXPECT_EQ(solving(1), 2u) << r.out;  // 1 day, then 0.2 day; 0.04 would be below TMINAT
      EXPECT_EQ(solving(2), 0u);
      EXPECT_NE(r.out.find(" Failure to converge\n"), std::string::npos);
    }
  }
}

TEST(ZebTransport, AdaptiveSteppingWithOneOuterIterationEndsAtTheShortestStep) {
  // Heads already at rest between equal constant heads: every solve
  // converges in its one outer iteration, and K = 1 > 2 x 1 / 3 halves every
  // step. From 1 day: 2^-k days for k = 0 to 33, then one step of TMINAT
  // (1E-10), which asks for half of it. The run ends there, failed, with the
  // last step's heads saved.
  temp_folder folder;
  simulator_model m = small_model();
  m.start = {5.0, 5.0, 5.0, 5.0, 5.0};
  m.periods = {{10.0, 1, 1.0, false}};
  m.mxiter = 1;
  m.oc = "ATSA\nHEAD SAVE UNIT 51\nCOMPACT BUDGET\nPERIOD 1\nDELTAT 1.0\nSAVE BUDGET\nSAVE HEAD\n";
  write(folder, m);
  const process_result r = run_simulator(folder, "m");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find(" Time step:    35    "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(" Time step:    36    "), std::string::npos) << r.out;
  const std::string message =
      "**** TIME STEP 35 OF STRESS PERIOD 1 (DELT =  0.1000E-09): THE NEXT STEP WOULD BE  0.5000E-10, BELOW "
      "TMINAT =  0.1000E-09; THE RUN ENDS AS FAILED TO CONVERGE ****";
  EXPECT_NE(r.out.find(" " + message + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" Failure to converge\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Normal termination"), std::string::npos);
  const std::string list = folder.read(std::string(sim::LIST_FILE_NAME));
  EXPECT_NE(list.find(std::string(10, ' ') + message + "\n"), std::string::npos);
  EXPECT_NE(list.find("****FAILED TO CONVERGE IN TIME STEP 35 OF STRESS PERIOD    1****"), std::string::npos);
  const sim_test::simulator_outputs out(folder.file("m.hds"), folder.file("m.cbb"), 1, 5);
  ASSERT_TRUE(out.error.empty()) << out.error;
  EXPECT_EQ(out.heads(1, 35), (std::vector<double>{5.0, 5.0, 5.0, 5.0, 5.0}));
}

TEST(ZebTransport, ZeroLengthPeriods) {
  // A steady period of length 0 whose specified head starts at 4 and ends at
  // 6: the cell is held at 6, with the warning; in the transient period of
  // 10 days after it (same list) the head goes 4 -> 6 linearly: 5 at day 5.
  // With adaptive stepping the zero-length period passes on no step of
  // length 0 to the transient one (that step would stop the run). A transient step of length 0 (1.5^300
  // overflows a single) stops.
  struct zero_case {
    const char* title;
    std::vector<sim_test::simulator_period> periods;
    std::string oc;
    int status;
    std::string console;
  };
  // The zero-length period's step leaves DELTAT 0; the transient period
  // sets none of its own.
  const std::string ats =
      "ATSA\nHEAD SAVE UNIT 51\nCOMPACT BUDGET\nPERIOD 1\nSAVE HEAD\nSAVE BUDGET\nPERIOD 2\nSAVE HEAD\nSAVE BUDGET\n";
  const std::vector<zero_case> cases = {
      {"fixed steps", {{0.0, 1, 1.0, true}, {10.0, 2, 1.0, false}}, "", 0, " Normal termination of simulation\n"},
      {"adaptive steps", {{0.0, 1, 1.0, true}, {10.0, 1, 1.0, false}}, ats, 0,
       " Normal termination of simulation\n"},
      // 1.5^300 overflows a single: the first step would be 0. Found with the
      // input, at the period's record.
      {"zero transient step", {{10.0, 300, 1.5, false}}, "", 1,
       "STRESS PERIOD 1: 300 TIME STEPS WITH MULTIPLIER 1.500000 CANNOT FILL THE PERIOD LENGTH 10.00000: THE FIRST "
       "STEP WOULD BE 0.00000"},
  };
  for (const zero_case& c : cases) {
    SCOPED_TRACE(c.title);
    temp_folder folder;
    simulator_model m = small_model();
    m.ibound = {1, 1, 1, 1, 1};
    m.periods = c.periods;
    m.chd = {{{1, 1, 1, 4.0, 6.0}, {1, 1, 5, 0.0, 0.0}}};
    m.oc = c.oc;
    write(folder, m);
    const process_result r = run_simulator(folder, "m");
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(c.console), std::string::npos) << r.out;
    if (c.status != 0) continue;
    const std::string list = folder.read(std::string(sim::LIST_FILE_NAME));
    EXPECT_NE(list.find("\n ***WARNING***  FOR CHD CELL (  1,    1,    1), START HEAD AND END HEAD DIFFER\n"
                        " FOR A STRESS PERIOD OF ZERO LENGTH --\n"
                        " USING ENDING HEAD AS CONSTANT HEAD (GWF2CHD7AD)\n"),
              std::string::npos)
        << list;
    const sim_test::simulator_outputs out(folder.file("m.hds"), folder.file("m.cbb"), 2, 5);
    ASSERT_TRUE(out.error.empty()) << out.error;
    const std::vector<double> steady = out.heads(1, 1);
    ASSERT_EQ(steady.size(), 5u);
    EXPECT_EQ(steady.front(), 6.0);
    EXPECT_NEAR(steady[2], 3.0, 1.0e-5);  // linear between 6 and 0
    if (!c.oc.empty()) continue;  // adaptive steps: no step 1 of 5 days
    const std::vector<double> day5 = out.heads(2, 1);
    ASSERT_EQ(day5.size(), 5u);
    EXPECT_EQ(day5.front(), 5.0);
  }
}

// ---- closed forms ---------------------------------------------------------

// Heads and flows are saved in single precision: relative 1e-6 of their size
// plus the head closure.
constexpr double HCLOSE = 1.0e-9;

double single_tolerance(double scale) { return 2.0e-7 * std::abs(scale) + 10 * HCLOSE; }

TEST(ZebTransportClosedForms, ConfinedRowBetweenConstantHeads) {
  // 1 x 50 cells of 1 x 1, thickness 10, K 2: T = 20. Heads fall linearly
  // from 10 to 0 over L = 49 (centre to centre); every face carries
  // T dy (hL - hR) / L, in at the left constant head and out at the right.
  // With recharge R on the active cells the mound adds R x (L - x) / (2 T)
  // (the three-point stencil is exact for a parabola) and the constant heads
  // take out what recharge brings in.
  const int n = 50;
  const double T = 20.0, L = n - 1, hL = 10.0, hR = 0.0;
  for (double R : {0.0, 0.01}) {
    SCOPED_TRACE(R);
    temp_folder folder;
    simulator_model m;
    m.columns = n;
    m.hk = 2.0;
    m.ibound.assign(n, 1);
    m.ibound.front() = m.ibound.back() = -1;
    m.start.assign(n, 5.0);
    m.start.front() = hL;
    m.start.back() = hR;
    if (R > 0) m.recharge = {R};
    write(folder, m);
    const process_result r = run_simulator(folder, "m.nam");
    ASSERT_EQ(r.status, 0) << r.out;
    const sim_test::simulator_outputs out(folder.file("m.hds"), folder.file("m.cbb"), 1, n);
    ASSERT_TRUE(out.error.empty()) << out.error;
    const std::vector<double> h = out.heads(1, 1);
    ASSERT_EQ(h.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const double x = i;
      const double expected = hL + (hR - hL) * x / L + R * x * (L - x) / (2 * T);
      EXPECT_NEAR(h[static_cast<std::size_t>(i)], expected, single_tolerance(expected)) << "cell " << i + 1;
    }
    const std::vector<double> right = out.budget_array(1, 1, "FLOW RIGHT FACE");
    ASSERT_EQ(right.size(), static_cast<std::size_t>(n));
    for (int i = 0; i + 1 < n; ++i) {
      // Flow across the face between cells i and i+1 (x = i + 1/2).
      const double xf = i + 0.5;
      const double q = T * (hL - hR) / L - R * (L / 2 - xf);
      EXPECT_NEAR(right[static_cast<std::size_t>(i)], q, single_tolerance(q) + 1e-6) << "face " << i + 1;
    }
    const auto chd = out.budget_list(1, 1, "CONSTANT HEAD");
    ASSERT_EQ(chd.size(), 2u);
    EXPECT_EQ(chd[0].first, 1);
    EXPECT_EQ(chd[1].first, n);
    const double recharge_in = R * (n - 2);
    const double q_in = T * (hL - hR) / L - R * (L / 2 - 0.5);  // across the first face
    EXPECT_NEAR(chd[0].second, q_in, single_tolerance(q_in) + 1e-6);
    // Constant heads: in minus out balances recharge.
    EXPECT_NEAR(chd[0].second + chd[1].second, -recharge_in, 1e-5);
    if (R > 0) {
      double recharge_sum = 0;
      for (double v : out.budget_array(1, 1, "RECHARGE")) recharge_sum += v;
      EXPECT_NEAR(recharge_sum, recharge_in, 1e-5);
    }
  }
}

// The ring below, solved with the given SMS file ("" for the model's PCGU
// settings).
void check_well_in_a_ring(const std::string& sms) {
  // Q pumped at the centre of a 201 x 201 grid of unit cells, T = 10,
  // constant heads on a ring of radius 100 cells, inactive outside it. The
  // drawdown difference between two radii follows Thiem:
  //   s(r1) - s(r2) = Q / (2 pi T) ln(r2 / r1),
  // checked against r = 5 for 5 < r <= 50 along a row and the diagonal,
  // within 1 percent.
  const int n = 201, c = 101;
  const double T = 10.0, Q = 1000.0, ring = 100.0;
  temp_folder folder;
  simulator_model m;
  m.rows = m.columns = n;
  m.hk = 1.0;
  m.ibound.resize(static_cast<std::size_t>(n) * n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      const double d = std::hypot(i - c, j - c);
      m.ibound[static_cast<std::size_t>((i - 1) * n + (j - 1))] = d > ring + 0.5 ? 0 : d >= ring - 0.5 ? -1 : 1;
    }
  m.start_head = 0.0;
  m.wel = {{{1, c, c, -Q}}};
  m.sms = sms;
  write(folder, m);
  const process_result r = run_simulator(folder, "m");
  ASSERT_EQ(r.status, 0) << r.out;
  const sim_test::simulator_outputs out(folder.file("m.hds"), folder.file("m.cbb"), 1, n * n);
  ASSERT_TRUE(out.error.empty()) << out.error;
  const std::vector<double> h = out.heads(1, 1);
  ASSERT_EQ(h.size(), static_cast<std::size_t>(n) * n);
  const auto head = [&](int i, int j) { return h[static_cast<std::size_t>((i - 1) * n + (j - 1))]; };
  const double factor = Q / (2 * std::numbers::pi * T);
  double largest = 0.0;
  // Along the row through the well, r = 5 .. 50.
  for (int k = 6; k <= 50; ++k) {
    const double expected = factor * std::log(k / 5.0);
    const double found = head(c, c + k) - head(c, c + 5);
    largest = std::max(largest, std::abs(found - expected) / expected);
    EXPECT_NEAR(found, expected, 0.01 * expected) << "r = " << k;
  }
  // Along the diagonal, r = k sqrt 2 for k = 4 .. 35 (5.66 .. 49.5).
  for (int k = 5; k <= 35; ++k) {
    const double expected = factor * std::log(k / 4.0);
    const double found = head(c + k, c + k) - head(c + 4, c + 4);
    largest = std::max(largest, std::abs(found - expected) / expected);
    EXPECT_NEAR(found, expected, 0.01 * expected) << "diagonal k = " << k;
  }
  ::testing::Test::RecordProperty("largest_relative_error", std::to_string(largest));
  std::printf("largest relative error of the drawdown differences: %.3g\n", largest);
  // The constant heads deliver what the well takes.
  double ring_flow = 0;
  for (const auto& e : out.budget_list(1, 1, "CONSTANT HEAD")) ring_flow += e.second;
  EXPECT_NEAR(ring_flow, Q, 1e-3 * Q);
}

TEST(ZebTransportClosedForms, WellInTheCentreOfARingOfConstantHeads) { check_well_in_a_ring(""); }

// The same with the XMD solver's COMPLEX preset (BiCGSTAB, reduced system).
TEST(ZebTransportClosedForms, WellInTheCentreOfARingWithTheXmdSolver) {
  const simulator_model m;
  check_well_in_a_ring("COMPLEX\n" + sim_test::real_text(m.hclose) + " " + sim_test::real_text(m.hclose / 100.0) +
                       " " + std::to_string(m.mxiter) + " " + std::to_string(m.inner_iterations) + " 0 0 1\n");
}

}  // namespace
