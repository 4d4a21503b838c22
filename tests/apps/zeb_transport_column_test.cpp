// Solute transport through zeb-transport against closed forms: a column of
// cells between constant heads, the first cell held at C0 = 1 by a
// prescribed concentration, flow at v = 1 and dispersion D = aL v = 1.
// The concentrations come back from the saved CONC records through the
// tracker's head-file index; the mass fluxes from the saved budget records.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "flowmodels/output_files.h"
#include "shell/temp_folder.h"
#include "simulator/core/package_table.h"
#include "support/process_run.h"
#include "support/simulator_model.h"
#include "support/simulator_outputs.h"
#include "simulator/utilities/single_precision.h"

namespace {

using sim_test::simulator_model;

// The semi-infinite column with a fixed inlet concentration (C/C0).
double inlet_solution(double x, double t, double v, double d) {
  const double s = 2.0 * std::sqrt(d * t);
  const double a = (x - v * t) / s, b = (x + v * t) / s;
  // exp(vx/D) erfc(b) = exp(vx/D - b^2) erfcx(b): formed in the log so that
  // neither factor overflows.
  const double second = std::erfc(b) > 0.0 ? std::exp(v * x / d + std::log(std::erfc(b))) : 0.0;
  return 0.5 * (std::erfc(a) + second);
}

struct column {
  double dx = 0.2;
  int cells = 301;
  double dt = 0.04;
  int steps = 500;
  int itvd = 0;
  bool retarded = false;        // IADSORB 1 with bulk density x Kd = porosity
  double freundlich = 0.0;      // with retarded: IADSORB 2, this exponent (0: linear)
  double dispersivity = 1.0;    // longitudinal
  std::string ciclose = "1.0E-10";
  double hclose = 1.0e-9;
  double decay = 0.0;           // first-order rate in water (0: none)
  std::vector<int> saved_steps = {};  // CONC (and, with budgets, mass records)
  std::vector<int> printed_steps = {};  // the transport budget in the list file
  bool budgets = false;         // storage and PCB records on unit 53
};

struct column_run {
  std::string output;
  int status = -1;
  std::map<int, std::vector<double>> conc;  // by step
  std::string error;
  std::string folder;
  std::string list;
};

simulator_model column_model(const column& c) {
  simulator_model m;
  m.columns = c.cells;
  m.delr.assign(static_cast<std::size_t>(c.cells), c.dx);
  m.top = 20.0;
  m.bottoms = {0.0};
  m.hk = 1.0;
  m.ibound.assign(static_cast<std::size_t>(c.cells), 1);
  m.ibound.front() = m.ibound.back() = -1;
  // Heads falling 0.25 per unit length: Darcy flux 0.25, v = 0.25 / 0.25.
  for (int i = 0; i < c.cells; ++i) m.start.push_back(17.5 - 0.25 * c.dx * i);
  m.periods = {{c.dt * c.steps, c.steps, 1.0, true}};
  m.print_budget = false;
  m.hclose = c.hclose;
  const int unit = c.budgets ? 53 : 0;
  const std::string adsorb = !c.retarded ? "0" : c.freundlich > 0.0 ? "2" : "1";
  const std::string ifod = c.decay > 0.0 ? "1" : "0";
  std::string bct = "1 " + std::to_string(unit) + " 1 1 " + std::to_string(c.itvd) + " " + adsorb + " 0 0.0 " +
                    c.ciclose + " 1 0 0.0 0 " + ifod + " 0\n";
  bct += "CONSTANT 0.25\n";                      // porosity
  if (c.retarded) bct += "CONSTANT 1.0\n";       // bulk density
  const std::string along = c.dispersivity == 1.0 ? "1.0" : sim_test::real_text(c.dispersivity);
  bct += "CONSTANT " + along + "\nCONSTANT 0.0\n";  // longitudinal, transverse dispersivity
  if (c.retarded) bct += "CONSTANT 0.25\n";      // Kd
  if (c.freundlich > 0.0) bct += "CONSTANT " + sim_test::real_text(c.freundlich) + "\n";
  if (c.decay > 0.0) bct += "CONSTANT " + sim_test::real_text(c.decay) + "\n";
  bct += "CONSTANT 0.0\n";                       // initial concentration
  m.bct = bct;
  m.pcb = "1 " + std::to_string(unit) + "\n1\n1 1 1 1 1.0\n";
  std::string oc = "HEAD SAVE UNIT 51\nCONCENTRATION SAVE UNIT 52\nCOMPACT BUDGET\n";
  oc += "PERIOD 1 STEP 1\nSAVE HEAD\n";
  std::vector<int> steps = c.saved_steps;
  steps.insert(steps.end(), c.printed_steps.begin(), c.printed_steps.end());
  std::sort(steps.begin(), steps.end());
  steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
  for (int s : steps) {
    if (s != 1) oc += "PERIOD 1 STEP " + std::to_string(s) + "\n";
    if (std::count(c.saved_steps.begin(), c.saved_steps.end(), s) != 0) oc += "SAVE CONC\n";
    if (std::count(c.printed_steps.begin(), c.printed_steps.end(), s) != 0) oc += "PRINT BUDGET\n";
  }
  m.oc = oc;
  m.extra_name_lines = "DATA(BINARY) 52 m.ucn\nDATA(BINARY) 53 m.tcb\n";
  return m;
}

// The bundled transport example (examples/transport, run by
// scripts/run-example in examples/out): the column above, concentrations
// saved at t = 10 and t = 20 (column.ucn), the transport budget printed at
// the end.
const std::string EXAMPLE_FOLDER = KVTXI_SOURCE_DIR "/examples/transport";
std::vector<sim_test::written_file> example_files() {
  column c;
  c.saved_steps = {250, 500};
  simulator_model m = column_model(c);
  m.name = "column";
  m.input_folder = "../transport/";
  m.extra_name_lines = "DATA(BINARY) 52 column.ucn\n";
  m.oc += "PRINT BUDGET\n";
  return sim_test::simulator_model_files(m);
}

column_run run_column(const temp_folder& folder, const column& c) {
  column_run r;
  const simulator_model m = column_model(c);
  sim_test::write_simulator_model(m, folder.path().string());
  const sim_test::process_result p = sim_test::run_command("cd '" + folder.path().string() + "' && '" KVTXI_SIMULATOR_EXE
                                                           "' m.nam < /dev/null 2>&1");
  r.output = p.out;
  r.status = p.status;
  r.folder = folder.path().string();
  std::ifstream list_file(r.folder + "/" + std::string(sim::LIST_FILE_NAME));
  r.list.assign(std::istreambuf_iterator<char>(list_file), std::istreambuf_iterator<char>());
  quarlen_hds_file conc(r.folder + "/m.ucn", "single");
  conc.index_heads(0, 1);
  if (conc.error_flag) {
    r.error = conc.log.toStyledString();
    return r;
  }
  const sim_test::simulator_outputs out(r.folder + "/m.ucn", r.folder + "/m.cbb", 1, c.cells);
  for (int s : c.saved_steps) r.conc[s] = out.heads(1, s);
  return r;
}

// Largest |C - E| over the nodes, node i at x = (i - 1) dx.
double largest_error(const std::vector<double>& conc, double dx, double t, double v, double d) {
  double worst = 0.0;
  for (std::size_t i = 0; i < conc.size(); ++i)
    worst = std::max(worst, std::fabs(conc[i] - inlet_solution(dx * static_cast<double>(i), t, v, d)));
  return worst;
}

TEST(zeb_transport_column, advection_dispersion_follows_the_closed_form) {
  temp_folder folder;
  const column c{.saved_steps = {250, 500}};
  const column_run r = run_column(folder, c);
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_TRUE(r.error.empty()) << r.error;
  ASSERT_EQ(r.conc.at(500).size(), 301u);
  // The held inlet.
  EXPECT_NEAR(r.conc.at(500)[0], 1.0, 1e-6);
  // The records as the tracker's head-file index sees them: one "CONC"
  // record per saved step, with its step, period and time.
  quarlen_hds_file saved(r.folder + "/m.ucn", "single");
  saved.index_heads(0, 1);
  ASSERT_EQ(saved.index.size(), 2u);
  EXPECT_EQ(saved.index[0]->TSTP, 250);
  EXPECT_EQ(saved.index[0]->SPER, 1);
  EXPECT_NEAR(saved.index[0]->TOTIM, 10.0, 1e-5);
  EXPECT_NEAR(saved.index[1]->TOTIM, 20.0, 1e-5);
  ASSERT_EQ(saved.index[1]->items.size(), 1u);
  EXPECT_EQ(saved.index[1]->items[0]->text, "CONC");
  const double at10 = largest_error(r.conc.at(250), c.dx, 10.0, 1.0, 1.0);
  const double at20 = largest_error(r.conc.at(500), c.dx, 20.0, 1.0, 1.0);
  EXPECT_LE(at10, 0.02);
  EXPECT_LE(at20, 0.02);
  std::printf("column dx 0.2: largest error %.4f at t = 10, %.4f at t = 20\n", at10, at20);
  // Halving both steps roughly halves the error (first-order scheme).
  temp_folder finer_folder;
  const column finer{.dx = 0.1, .cells = 601, .dt = 0.02, .steps = 1000, .saved_steps = {1000}};
  const column_run f = run_column(finer_folder, finer);
  ASSERT_EQ(f.status, 0) << f.output;
  ASSERT_TRUE(f.error.empty()) << f.error;
  const double fine20 = largest_error(f.conc.at(1000), finer.dx, 20.0, 1.0, 1.0);
  EXPECT_LE(fine20, 0.02);
  EXPECT_GE(at20 / fine20, 1.8);
  EXPECT_LE(at20 / fine20, 2.2);
  std::printf("column dx 0.1: largest error %.4f at t = 20 (ratio %.2f)\n", fine20, at20 / fine20);
}

TEST(zeb_transport_column, tvd_on_a_coarse_grid_stays_close) {
  temp_folder folder;
  const column c{.dx = 0.5, .cells = 121, .dt = 0.1, .steps = 200, .itvd = 3, .saved_steps = {200}};
  const column_run r = run_column(folder, c);
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_TRUE(r.error.empty()) << r.error;
  const double e = largest_error(r.conc.at(200), c.dx, 20.0, 1.0, 1.0);
  EXPECT_LE(e, 0.02);
  std::printf("column TVD dx 0.5: largest error %.4f at t = 20\n", e);
}

TEST(zeb_transport_column, retardation_halves_velocity_and_dispersion) {
  temp_folder folder;
  const column c{.steps = 1000, .retarded = true, .saved_steps = {500, 1000}};
  const column_run r = run_column(folder, c);
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_TRUE(r.error.empty()) << r.error;
  const double at20 = largest_error(r.conc.at(500), c.dx, 20.0, 0.5, 0.5);
  const double at40 = largest_error(r.conc.at(1000), c.dx, 40.0, 0.5, 0.5);
  EXPECT_LE(at20, 0.02);
  EXPECT_LE(at40, 0.02);
  std::printf("column R 2: largest error %.4f at t = 20, %.4f at t = 40\n", at20, at40);
}

TEST(zeb_transport_column, first_order_decay_reaches_the_steady_profile) {
  temp_folder folder;
  const double lambda = 0.05;
  const column c{.dt = 1.0, .steps = 400, .decay = lambda, .saved_steps = {399, 400}};
  const column_run r = run_column(folder, c);
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_TRUE(r.error.empty()) << r.error;
  const std::vector<double>& last = r.conc.at(400);
  const std::vector<double>& before = r.conc.at(399);
  double change = 0.0;
  for (std::size_t i = 0; i < last.size(); ++i) change = std::max(change, std::fabs(last[i] - before[i]));
  EXPECT_LE(change, 1e-7);
  const double k = (1.0 - std::sqrt(1.0 + 4.0 * lambda * 1.0)) / 2.0;
  double worst = 0.0;
  for (int i = 0; i <= 100; ++i) {  // x <= 20
    const double expected = std::exp(k * c.dx * i);
    worst = std::max(worst, std::fabs(last[static_cast<std::size_t>(i)] / expected - 1.0));
  }
  EXPECT_LE(worst, 0.01);
  std::printf("column decay: largest relative error %.4f for x <= 20\n", worst);
}

TEST(zeb_transport_column, mass_in_and_out_balance_step_by_step_and_in_total) {
  temp_folder folder;
  column c;
  c.steps = 100;
  for (int s = 1; s <= c.steps; ++s) c.saved_steps.push_back(s);
  c.budgets = true;
  const column_run r = run_column(folder, c);
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_TRUE(r.error.empty()) << r.error;
  const sim_test::simulator_outputs out(r.folder + "/m.ucn", r.folder + "/m.tcb", 1, c.cells);
  ASSERT_TRUE(out.error.empty()) << out.error;
  // Every step: the rates in and out of the table agree (storage counts
  // in what it releases, out what it takes up).
  double net_boundary = 0.0;
  for (int s = 1; s <= c.steps; ++s) {
    double in = 0.0, out_rate = 0.0;
    for (const char* text : {"MASS STORAGE", "PRESCRIBED CONCS"})
      for (double v : out.budget_array(1, s, text)) (v >= 0.0 ? in : out_rate) += std::fabs(v);
    EXPECT_NEAR(in, out_rate, 1e-6 * in) << "step " << s;
    for (double v : out.budget_array(1, s, "PRESCRIBED CONCS")) net_boundary += v * c.dt;
  }
  // What came in across the boundary is what the column holds (it held
  // nothing at the start): porosity 0.25 x volume 0.2 x 1 x 20 per cell.
  double held = 0.0;
  for (double v : r.conc.at(c.steps)) held += 0.25 * 0.2 * 20.0 * v;
  EXPECT_NEAR(net_boundary, held, 1e-5 * held);
  // The list file's initial-mass table reports the empty column.
  std::ifstream file(r.folder + "/" + std::string(sim::LIST_FILE_NAME));
  const std::string list((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(list.find("              1        0.000000E+00"), std::string::npos);
}

// The rates of the transport budget that the list file prints at the end of
// a step, by label ("IN - OUT" and "PERCENT DISCREPANCY" too), as printed.
struct printed_rates {
  std::map<std::string, double> in, out;
  double in_minus_out = NAN, percent = NAN;
};

printed_rates transport_rates(const std::string& list, int step) {
  printed_rates r;
  std::istringstream lines(list);
  std::string line;
  const std::string heading = "AT END OF TIME STEP";
  const std::regex pair(R"(^\s*(.*?)\s*=\s*(\S+)\s+(.*?)\s*=\s*(\S+)\s*$)");
  bool inside = false, outflows = false;
  while (std::getline(lines, line)) {
    const std::size_t at = line.find(heading);
    if (at != std::string::npos) {
      inside = std::atoi(line.c_str() + at + heading.size()) == step;
      outflows = false;
      r = printed_rates{};
      continue;
    }
    if (!inside) continue;
    if (line.find("OUT:") != std::string::npos) outflows = true;
    std::smatch m;
    if (!std::regex_match(line, m, pair)) continue;
    const std::string label = m[3];
    const double value = std::strtod(m[4].str().c_str(), nullptr);
    if (label == "IN - OUT") {
      r.in_minus_out = value;
    } else if (label == "PERCENT DISCREPANCY") {
      r.percent = value;
      // A transport table (the flow's has no mass rows) ends here.
      if (r.in.count("MASS STORAGE") != 0) return r;
    } else {
      (outflows ? r.out : r.in)[label] = value;
    }
  }
  return printed_rates{};
}

// The Freundlich isotherm at exponent 1 is the linear one, but its
// linearisation gives a node whose iterate is not positive no sorbed term.
// In the first step every node of the empty column starts at 0, so a single
// pass solves that step as if nothing sorbed, while the storage budget
// books the sorbed mass Kd V / DELT x C of every node: IN - OUT is exactly
// minus that mass. From then on every iterate is positive and the steps
// close. A second pass per step linearises about the first and gives the
// linear isotherm's concentrations.
TEST(zeb_transport_column, freundlich_at_exponent_one_sorbs_from_the_second_pass_of_an_empty_column) {
  const column base{.steps = 20, .saved_steps = {1, 20}, .printed_steps = {1, 20}};
  column plain = base, linear = base, one_pass = base, two_passes = base;
  linear.retarded = one_pass.retarded = two_passes.retarded = true;
  one_pass.freundlich = two_passes.freundlich = 1.0;
  two_passes.itvd = -2;
  std::map<std::string, column_run> runs;
  for (const auto& [name, c] : std::map<std::string, column>{
           {"plain", plain}, {"linear", linear}, {"one pass", one_pass}, {"two passes", two_passes}}) {
    temp_folder folder;
    column_run r = run_column(folder, c);
    ASSERT_EQ(r.status, 0) << name << r.output;
    ASSERT_TRUE(r.error.empty()) << name << r.error;
    runs[name] = r;
  }
  // One pass: step 1 is the unsorbed column's, and its budget misses the
  // sorbed mass of every node; Kd x bulk density 0.25, V / DELT = 4 / 0.04.
  EXPECT_EQ(runs["one pass"].conc.at(1), runs["plain"].conc.at(1));
  double sorbed = 0.0;
  for (double c : runs["one pass"].conc.at(1)) sorbed += 0.25 * 100.0 * std::fmax(c, 0.0);
  ASSERT_GT(sorbed, 1.0);
  const printed_rates first = transport_rates(runs["one pass"].list, 1);
  EXPECT_NEAR(first.in_minus_out, -sorbed, 1e-3 + 1e-5 * sorbed);
  // Kd x bulk density equals the porosity, so the sorbed mass booked equals
  // the water's W that came in: 100 (W - 2W) / (3W / 2).
  EXPECT_NEAR(first.percent, -66.67, 0.01);
  EXPECT_EQ(transport_rates(runs["one pass"].list, 20).percent, 0.0);
  // Two passes: the linear isotherm's column, to the closure, and budgets
  // that close.
  for (int step : {1, 20}) {
    SCOPED_TRACE(step);
    const std::vector<double>& expected = runs["linear"].conc.at(step);
    const std::vector<double>& got = runs["two passes"].conc.at(step);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-6) << "node " << i + 1;
    EXPECT_EQ(transport_rates(runs["linear"].list, step).percent, 0.0);
    EXPECT_EQ(transport_rates(runs["two passes"].list, step).percent, 0.0);
  }
}

// With a large dispersivity the held inlet's equation couples it to its
// neighbour by a conductance c = A aL v / L far above the flow; the flux
// that held it is the residual of that equation kept in single precision,
// so it carries the rounding of the diagonal -(q + c + S phi V / DELT)
// times the inlet's 1, and IN - OUT is exactly that rounding. Nothing else
// is missing: the outlet's mass flux is the flow at the outlet's
// concentration, and the figures stay the same with every closure tight.
TEST(zeb_transport_column, a_large_dispersivity_books_the_held_inlet_through_its_single_precision_equation) {
  for (const double dispersivity : {1.0e4, 1.0e6}) {
    for (const bool tight : {false, true}) {
      SCOPED_TRACE(std::to_string(dispersivity) + (tight ? ", tight" : ""));
      column c{.steps = 25, .saved_steps = {25}, .printed_steps = {25}};
      c.dispersivity = dispersivity;
      if (tight) {
        c.ciclose = "1.0E-16";
        c.hclose = 1.0e-10;
      }
      temp_folder folder;
      const column_run r = run_column(folder, c);
      ASSERT_EQ(r.status, 0) << r.output;
      ASSERT_TRUE(r.error.empty()) << r.error;
      // q = K x gradient x face = 1 x 0.25 x 20; v = q / 20; the face
      // A = 1 x 20; L = CL1 + CL2 summed in single precision; storage
      // 0.25 x 4 / 0.04.
      const double q = 5.0;
      const double conductance = 20.0 * dispersivity * 0.25 / sim::widen(0.1f + 0.1f);
      const double diagonal = q + conductance + 25.0;
      const double rounding = sim::widen(sim::to_single(diagonal)) - diagonal;
      ASSERT_GT(std::fabs(rounding), 1e-3);
      const printed_rates rates = transport_rates(r.list, 25);
      EXPECT_NEAR(rates.in_minus_out, rounding, 1e-4);
      EXPECT_NEAR(rates.out.at("CNST H MASS FLUX"), q * r.conc.at(25).back(), 1e-4);
      // By step 25 the largest dispersivity has filled the column: the
      // inlet's flux is the flow plus the rounding.
      if (dispersivity == 1.0e6) {
        EXPECT_NEAR(rates.in.at("PRESCRIBED CONCS"), q + rounding, 1e-4);
      }
    }
  }
}

// The example's files are those of the writer; KVTXI_WRITE_EXAMPLE=1
// writes them instead.
TEST(SimulatorExample, TransportFilesAreThoseOfTheWriter) {
  for (const sim_test::written_file& f : example_files()) {
    const std::string path = EXAMPLE_FOLDER + "/" + f.name;
    if (std::getenv("KVTXI_WRITE_EXAMPLE") != nullptr) {
      std::ofstream(path, std::ios::binary) << f.content;
      continue;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(held, f.content) << f.name << " differs from the writer's; regenerate with KVTXI_WRITE_EXAMPLE=1";
  }
}

// The example's run as scripts/run-example makes it: exit status 0 and the
// inlet front near x = vt.
TEST(SimulatorExample, TransportExampleMovesTheFront) {
  temp_folder folder;
  std::filesystem::create_directories(folder.path() / "transport");
  std::filesystem::create_directories(folder.path() / "out");
  for (const sim_test::written_file& f : example_files())
    std::ofstream(folder.path() / "transport" / f.name, std::ios::binary) << f.content;
  const std::string out = (folder.path() / "out").string();
  const sim_test::process_result p =
      sim_test::run_command("cd '" + out + "' && '" KVTXI_SIMULATOR_EXE "' ../transport/column.nam < /dev/null 2>&1");
  ASSERT_EQ(p.status, 0) << p.out;
  EXPECT_NE(p.out.find("Normal termination of simulation"), std::string::npos);
  const sim_test::simulator_outputs saved(out + "/column.ucn", out + "/column.cbb", 1, 301);
  const std::vector<double> at20 = saved.heads(1, 500);
  ASSERT_EQ(at20.size(), 301u);
  // C/C0 = 0.5 near x = 20 (node 101); the dispersion term adds a little.
  EXPECT_NEAR(at20[100], inlet_solution(20.0, 20.0, 1.0, 1.0), 0.02);
}

}  // namespace
