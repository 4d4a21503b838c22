// The end-of-run budget warning, run through the real simulator on edited
// copies of the bundled examples: budgets that do not close warn, however
// loose the solver's closure, however large the cells and however far the
// heads run away; budgets whose IN - OUT is round-off of their figures stay
// quiet, however large the percent that round-off prints. Also here: a step
// that did not converge and whose budget is no longer finite stops saying
// first that the step failed.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "example_variant.h"

namespace {

namespace fs = std::filesystem;
using sim_test::file_edit;

// The largest percent discrepancy (in magnitude) the list file prints, as
// printed; "" when it prints none.
std::string largest_printed_percent(const std::string& list_file) {
  std::istringstream lines(list_file);
  std::string line, largest;
  double magnitude = -1.0;
  const std::string key = "PERCENT DISCREPANCY =";
  while (std::getline(lines, line))
    for (std::size_t at = line.find(key); at != std::string::npos; at = line.find(key, at + 1)) {
      std::istringstream rest(line.substr(at + key.size()));
      std::string word;
      rest >> word;
      const double value = std::strtod(word.c_str(), nullptr);
      if (std::fabs(value) > magnitude) {
        magnitude = std::fabs(value);
        largest = word;
      }
    }
  return largest;
}

struct budget_case {
  std::string title;
  std::string example, name;
  std::vector<file_edit> edits;
  std::string printed;  // the largest percent discrepancy in the list file
  std::string warned;   // what the warning says after "THE " ("" for none)
};

const std::string stream_solver = "9.9999999999999995E-07 1E-08 100 500 0 0 2\nCG 2 0 0 1.0E-11";
const std::string loose_stream_solver = "0.01 1 100 1 0 0 2\nCG 2 0 0 1.0E+3";
const std::string example_solver = "9.9999999999999995E-07 1E-08 100 500 0 0 2";

// The layered example without wells and river (and recharge, unless given).
std::vector<file_edit> example_without(bool recharge) {
  std::vector<file_edit> edits = {{"example.nam", "WEL 20 ../simulator/example.wel\n", ""},
                                  {"example.nam", "RIV 21 ../simulator/example.riv\n", ""}};
  if (!recharge) edits.push_back({"example.nam", "RCH 22 ../simulator/example.rch\n", ""});
  return edits;
}

// A whole-file edit of an example's file: every occurrence of each `from`
// replaced by its `to`, in turn.
file_edit everywhere(const std::string& example, const std::string& file,
                     const std::vector<std::pair<std::string, std::string>>& replacements) {
  std::string text = sim_test::read_whole_file(fs::path(KVTXI_SOURCE_DIR) / "examples" / example / file);
  for (const auto& [from, to] : replacements)
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  return {file, "", text};
}
file_edit everywhere(const std::string& example, const std::string& file, const std::string& from,
                     const std::string& to) {
  return everywhere(example, file, {{from, to}});
}

// The example's heads held at 28 (west) and 22 (east), its layers
// convertible, its network free at 12 and pumped at 10,000 from its lowest
// node: nothing can feed the well, and the heads run away.
std::vector<file_edit> runaway_well() {
  return {{"well.lpf", "0 0 0\n", "1 1 1\n"},
          everywhere("simulator_well", "well.chd", {{" 100 100", " 28 28"}, {" 98 98", " 22 22"}}),
          {"well.cln", "-1 1 1", "1 1 1"},
          {"well.cln", "90.0 90.0 90.0", "12.0 12.0 12.0"},
          {"well.nam", "PATH 23", "WEL 25 ../simulator_well/well.wel\nPATH 23"},
          {"well.wel", "", "1 0\n0 0 1\n3 -10000\n"}};
}

// The solver file of an example with its first two lines (the outer and the
// linear closures) set to `closures`.
file_edit solver_lines(const std::string& example, const std::string& name, const std::string& closures) {
  const std::string file = name + ".sms";
  const std::string text = sim_test::read_whole_file(fs::path(KVTXI_SOURCE_DIR) / "examples" / example / file);
  const std::size_t second = text.find('\n', text.find('\n') + 1);
  return {file, text.substr(0, second), closures};
}

// Every closure set tight: the head change, the inner change, the residual,
// and room for the iterations they take.
const std::string tight_closures = "1e-10 1e-13 2000 500 0 0 2\nCG 2 0 0 1.0E-16";
// Tighter still, for a discrepancy that a closure of 1E-10 leaves: the
// heads of these models resolve changes far below it.
const std::string tighter_closures = "1e-13 1e-16 3000 1000 0 0 2\nCG 2 0 0 1.0E-20";
// Two outer iterations of 12 or 14 inner ones, with closures nothing meets.
const std::string two_passes_of_12 = "100 100 2 12 0 0 2\nCG 2 0 0 1.0E-11";
const std::string two_passes_of_14 = "100 100 2 14 0 0 2\nCG 2 0 0 1.0E-11";

std::vector<file_edit> plus(std::vector<file_edit> edits, const std::vector<file_edit>& more) {
  edits.insert(edits.end(), more.begin(), more.end());
  return edits;
}

// The layered example at rest: no pumping, no recharge, the river at the
// heads' 100.
std::vector<file_edit> example_at_rest() {
  return {everywhere("simulator", "example.wel", " -", " 0 -"),
          {"example.rch", "CONSTANT 0.00050000000000000001", "CONSTANT 0"},
          {"example.rch", "CONSTANT 0.00029999999999999997", "CONSTANT 0"},
          everywhere("simulator", "example.riv", " 90 1000 85", " 100 1000 85")};
}

// The layered example with every head and elevation raised by 1E6 m.
std::vector<file_edit> example_raised() {
  return {{"example.bas", "CONSTANT 100", "CONSTANT 1000100"},
          everywhere("simulator", "example.chd", " 100 100", " 1000100 1000100"),
          everywhere("simulator", "example.riv", " 90 1000 85", " 1000090 1000 1000085"),
          {"example.dis", "CONSTANT 50\nCONSTANT 0", "CONSTANT 1000050\nCONSTANT 1000000"}};
}

std::vector<file_edit> tiny_recharge() {
  std::vector<file_edit> edits = example_without(true);
  edits.push_back({"example.rch", "CONSTANT 0.00050000000000000001", "CONSTANT 1E-12"});
  edits.push_back({"example.rch", "CONSTANT 0.00029999999999999997", "CONSTANT 1E-12"});
  return edits;
}

// The transport column with Freundlich sorption (bulk density 1600, this Kf
// and exponent): an empty column sorbs nothing in a step's single pass (the
// isotherm's slope is 0 where the iterate is 0) while its budget books the
// sorbed mass; more passes remove it.
file_edit freundlich(const std::string& kf, const std::string& exponent) {
  return {"column.bct",
          "1 0 1 1 0 0 0 0.0 1.0E-10 1 0 0.0 0 0 0\nCONSTANT 0.25\nCONSTANT 1.0\nCONSTANT 0.0\nCONSTANT 0.0",
          "1 0 1 1 0 2 0 0.0 1.0E-10 1 0 0.0 0 0 0\nCONSTANT 0.25\nCONSTANT 1600\nCONSTANT 1.0\nCONSTANT 0.0\n"
          "CONSTANT " + kf + "\nCONSTANT " + exponent + "\nCONSTANT 0.0"};
}

// The subsidence example with its interbeds all of the no-delay kind, of
// storage coefficient 10 (elastic) and 2 (virgin) below a preconsolidation
// head 1 m under the start, and every head and elevation raised by 1E4 m:
// the interbeds' release is formed from heads single precision resolves to
// 1E-3 m.
std::vector<file_edit> raised_no_delay_interbeds() {
  return {{"subsidence.bas", "CONSTANT 100", "CONSTANT 10100"},
          {"subsidence.dis", "CONSTANT 20\nCONSTANT 0", "CONSTANT 10020\nCONSTANT 10000"},
          everywhere("simulator_subsidence", "subsidence.chd", " 100 100", " 10100 10100"),
          {"subsidence.sub", "",
           "# no-delay interbeds only\n50 0 1 0 0 10 0.0 0.0 0 0 0\n1\nCONSTANT 10099\nCONSTANT 10.0\n"
           "CONSTANT 2.0\nCONSTANT 0.0\n"}};
}

// The layered example with drains of conductance 1E7 at 90.3 in place of
// its river: elevation times conductance is 9.03E8, which the drains'
// budget forms in single precision.
std::vector<file_edit> drains_for_the_river() {
  std::string drains = "20 50 0 0\n20 0\n";
  for (int row = 1; row <= 20; ++row) drains += "1 " + std::to_string(row) + " 30 90.3 1E7\n";
  return {{"example.nam", "RIV 21 ../simulator/example.riv\n", "DRT 21 ../simulator/example.drt\n"},
          {"example.drt", "", drains + "-1 0\n"}};
}

// The layered example without wells and recharge, its river at the heads'
// 100, and beside it 20 drains of conductance 1E5 at `elevation` in column
// 15: the drains' budget forms elevation times conductance in single
// precision. 99.75 x 1E5 = 9975000 is held exactly; 99.999 (held as
// 99.9990005...) x 1E5 = 9999900.0549... is held as 9999900, and the
// drains' budget takes 0.0549 more from each than its equation does.
std::vector<file_edit> drains_beside_the_river(const std::string& elevation) {
  std::string drains = "20 50 0 0\n20 0\n";
  for (int row = 1; row <= 20; ++row) drains += "1 " + std::to_string(row) + " 15 " + elevation + " 1E5\n";
  return plus({{"example.nam", "WEL 20 ../simulator/example.wel\n", ""},
               {"example.nam", "RCH 22 ../simulator/example.rch\n", ""},
               everywhere("simulator", "example.riv", " 90 1000 85", " 100 1000 85")},
              sim_test::with_simulator_package("DRT 30", "example.drt", drains + "-1 0\n"));
}

// The simple-stream example with every head and elevation raised by
// `offset` m (the reaches' stages, bed bottoms and tops, the held heads, the
// starting heads, the layer's top and bottom): single precision resolves the
// stages and heads its leakage is formed from to 7.8E-3 m at 1E5 and to
// 0.0625 m at 1E6.
std::vector<file_edit> raised_simple_streams(double offset) {
  std::istringstream lines(
      sim_test::read_whole_file(fs::path(KVTXI_SOURCE_DIR) / "examples" / "simulator_str" / "str.str"));
  std::string str, line;
  const auto raised = [offset](const std::string& word) {
    std::ostringstream text;
    text.precision(17);
    text << std::strtod(word.c_str(), nullptr) + offset;
    return text.str();
  };
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::vector<std::string> w{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    if (w.size() == 10) {  // a reach: its stage, bed bottom and bed top raised
      for (const std::size_t at : {std::size_t{6}, std::size_t{8}, std::size_t{9}}) w[at] = raised(w[at]);
      line = w[0];
      for (std::size_t i = 1; i < w.size(); ++i) line += " " + w[i];
    }
    str += line + "\n";
  }
  return {{"str.str", "", str},
          {"str.bas", "CONSTANT 10", "CONSTANT " + raised("10")},
          {"str.dis", "CONSTANT 20\nCONSTANT 0", "CONSTANT " + raised("20") + "\nCONSTANT " + raised("0")},
          everywhere("simulator_str", "str.chd",
                     {{" 12 12", " " + raised("12") + " " + raised("12")},
                      {" 8 8", " " + raised("8") + " " + raised("8")}})};
}

// The stream example with its first segment at a given depth of 0.3
// (ICALC 0), streambed conductivity 1, and every head and elevation raised
// by 1E5 m: the given depth's stage is kept in single precision, which
// resolves it to 7.8E-3 m.
std::vector<file_edit> raised_given_depth_stream() {
  std::istringstream lines(sim_test::read_whole_file(fs::path(KVTXI_SOURCE_DIR) / "examples" / "simulator_stream" /
                                                     "stream.sfr"));
  std::string sfr, line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::vector<std::string> w{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    if (w.size() == 10 && w[0] == "1") {  // a reach: its top raised, its conductivity 1
      std::ostringstream top;
      top.precision(17);
      top << std::strtod(w[6].c_str(), nullptr) + 1.0e5;
      w[6] = top.str();
      w[9] = "1.0";
      line = w[0];
      for (std::size_t i = 1; i < w.size(); ++i) line += " " + w[i];
    }
    sfr += line + "\n";
  }
  const std::string icalc1 = "1 1 0 0 300.0 0.0 0.0 0.0 0.03\n5.0\n5.0\n";
  sfr.replace(sfr.find(icalc1), icalc1.size(), "1 0 0 0 300.0 0.0 0.0 0.0\n5.0 0.3\n5.0 0.3\n");
  return {{"stream.bas", "CONSTANT 10", "CONSTANT 100010"},
          {"stream.dis", "CONSTANT 20\nCONSTANT 0", "CONSTANT 100020\nCONSTANT 100000"},
          everywhere("simulator_stream", "stream.chd", {{" 12 12", " 100012 100012"}, {" 8 8", " 100008 100008"}}),
          {"stream.sfr", "", sfr}};
}

// The transport column with Freundlich sorption (exponent 0.8, Kd 0.015
// everywhere but the held inlet) behind a dispersivity of 7E5, in one pass a
// step: the sorbed mass of the first steps is missed (a real discrepancy,
// which more passes remove), while the inlet's kept equation, of a diagonal
// near -1.75E7, rounds its flux by far less than its bound of 1.04 a day.
file_edit freundlich_behind_large_dispersion() {
  std::string kd = "INTERNAL 1.0 (FREE) 0\n0";
  for (int column = 2; column <= 301; ++column) kd += column % 10 == 1 ? "\n0.015" : " 0.015";
  return {"column.bct", "1 0 1 1 0 0 0 0.0 1.0E-10 1 0 0.0 0 0 0\nCONSTANT 0.25\nCONSTANT 1.0\nCONSTANT 0.0\nCONSTANT 0.0",
          "1 0 1 1 0 2 0 0.0 1.0E-10 1 0 0.0 0 0 0\nCONSTANT 0.3929\nCONSTANT 1.0\nCONSTANT 7e5\nCONSTANT 0.0\n" + kd +
              "\nCONSTANT 0.8\nCONSTANT 0.0"};
}

// The transport column with dual-domain transport in place of the held inlet
// (transfer rate 1E13): each node's immobile equation, folded into its
// mobile row, brings products of 4E13 into a diagonal of about -80.
std::vector<file_edit> dual_domain_of_transfer_rate_1e13() {
  return {{"column.nam", "PCB 27 ../transport/column.pcb\n", ""},
          {"column.nam", "DATA(BINARY) 52 column.ucn", "DATA(BINARY) 52 column.ucn\nDPT 30 ../transport/column.dpt"},
          {"column.bct", "CONSTANT 0.25\nCONSTANT 1.0\nCONSTANT 0.0\nCONSTANT 0.0",
           "CONSTANT 0.2345\nCONSTANT 1.0\nCONSTANT 0.0\nCONSTANT 0.7"},
          {"column.dpt", "", "0 0 1 0 0 0 0\nCONSTANT 0.4321\nCONSTANT 0.3456\nCONSTANT 1e13\nCONSTANT 0.7\n"},
          {"column.oc", "PERIOD 1 STEP 1\n", "PERIOD 1 STEP 1\nPRINT BUDGET\n"}};
}

const file_edit lake_evaporation_1e12 = {"lake.lak", "0.0 0.001 0.0 0.0", "0.0 1e-12 0.0 0.0"};

// The lake 10 km deep (its stage and the heads raised to 10012 m over a bed
// at 10 m), transient over one day in five steps, evaporating 0.01 m a day
// (20 a step): its volume of 1.0002E8 is a single-precision figure (one digit
// is 8), so a step's volume change of about 20 shows as 16 or 24 and its
// budget as about 20 % either way, whatever the closures.
std::vector<file_edit> deep_lake_over_days() {
  std::string heads;
  for (int column = 1; column <= 21; ++column) heads += column == 1 ? "10012" : " 10012";
  std::string output_control = "HEAD SAVE UNIT 51\nCOMPACT BUDGET\n";
  for (int step = 1; step <= 5; ++step)
    output_control += "PERIOD 1 STEP " + std::to_string(step) + "\nPRINT BUDGET\nSAVE HEAD\nSAVE BUDGET\n";
  return {{"lake.bas", "12 12 12 12 12 12 12 12 12 12\n12 12 12 12 12 12 12 12 12 12\n12", heads},
          {"lake.lak", "12.0 10.0 50.0", "10012.0"},
          {"lake.lak", "0.0 0.001 0.0 0.0", "0.0 0.01 0.0 0.0"},
          {"lake.dis", "100000 1 1 SS", "1 5 1.0 TR"},
          {"lake.bcf", "CONSTANT 1.0\nCONSTANT 100\nCONSTANT 0.01\nCONSTANT 100",
           "CONSTANT 1.0\nCONSTANT 1e-4\nCONSTANT 100\nCONSTANT 0.01\nCONSTANT 1e-4\nCONSTANT 100"},
          {"lake.oc", "", output_control}};
}

std::string not_closing(const std::string& budget, const std::string& percent, int period, int step) {
  return budget + " DOES NOT CLOSE: ITS PERCENT DISCREPANCY REACHED " + percent + " IN STRESS PERIOD " +
         std::to_string(period) + ", TIME STEP " + std::to_string(step);
}
std::string volumetric(const std::string& percent, int period, int step) {
  return not_closing("VOLUMETRIC BUDGET", percent, period, step);
}
std::string mass(const std::string& percent) { return not_closing("MASS BUDGET OF SPECIES 1", percent, 1, 500); }

std::vector<budget_case> cases() {
  std::string transport_codes = "INTERNAL 1 (FREE) 0\n1 1 1 1 0";
  for (int column = 6; column <= 301; ++column) transport_codes += " 1";
  return {
      // ---- must warn ----
      {"a closure of 0.01 with one inner iteration, steady for one day", "simulator_stream", "stream",
       {{"stream.sms", stream_solver, loose_stream_solver}, {"stream.dis", "36500 1 1 SS", "1 1 1 SS"}},
       "2.68", volumetric("2.68", 1, 1)},
      {"the same closure with cells of 1000 m, steady for 36500 days", "simulator_stream", "stream",
       {{"stream.sms", stream_solver, loose_stream_solver},
        {"stream.dis", "INTERNAL 1.0 (FREE) 0\n50 50 50 50 50 50 50 50 50 50\n50 50 50 50 50\n", "CONSTANT 1000\n"},
        {"stream.dis", "INTERNAL 1.0 (FREE) 0\n50 50 50 50 50 50 50 50 50 50\n50\n", "CONSTANT 1000\n"}},
       "2.68", volumetric("2.68", 1, 1)},
      {"subsidence with a closure of 0.1 and two inner iterations", "simulator_subsidence", "subsidence",
       {{"subsidence.sms", example_solver, "0.1 1E-08 100 2 0 0 2"}}, "-2.54", volumetric("-2.54", 1, 1)},
      {"a closure of 10 with two inner iterations", "simulator", "example",
       {{"example.sms", example_solver, "10.0 1E-08 100 2 0 0 2"}}, "-167.52", volumetric("-167.52", 2, 1)},
      {"a network well that nothing feeds, heads running away", "simulator_well", "well", runaway_well(), "-200.00",
       volumetric("-200.00", 1, 1)},
      // Large coefficients whose flows are formed in double precision.
      {"two passes of 12, every river conductance 1E7", "simulator", "example",
       {solver_lines("simulator", "example", two_passes_of_12), everywhere("simulator", "example.riv", " 1000 ", " 1E7 ")},
       "-32.38", volumetric("-32.38", 1, 1)},
      {"two passes of 14, every river conductance 1E7", "simulator", "example",
       {solver_lines("simulator", "example", two_passes_of_14), everywhere("simulator", "example.riv", " 1000 ", " 1E7 ")},
       "-2.64", volumetric("-2.64", 1, 1)},
      {"two passes of 12, conductivities times 1E6", "simulator", "example",
       {solver_lines("simulator", "example", two_passes_of_12), {"example.lpf", "CONSTANT 10\nCONSTANT 1\n", "CONSTANT 1E7\nCONSTANT 1E6\n"}},
       "-58.67", volumetric("-58.67", 1, 1)},
      {"two passes of 12, every head and elevation raised by 1E6 m", "simulator", "example",
       plus({solver_lines("simulator", "example", two_passes_of_12)}, example_raised()), "-33.17",
       volumetric("-33.17", 1, 1)},
      {"simple streams with a closure of 1 and every conductance 1E6", "simulator_str", "str",
       {{"str.sms", example_solver, "1 1E-08 100 500 0 0 2"}, everywhere("simulator_str", "str.str", " 50.0 ", " 1E6 ")},
       "-3.65", volumetric("-3.65", 1, 1)},
      {"two passes of 12, raised no-delay interbeds of storage 10", "simulator_subsidence", "subsidence",
       plus({solver_lines("simulator_subsidence", "subsidence", two_passes_of_12)}, raised_no_delay_interbeds()),
       "-51.31", volumetric("-51.31", 1, 5)},
      {"two passes of 12, drains of conductance 1E7 at 90.3 for the river", "simulator", "example",
       plus({solver_lines("simulator", "example", two_passes_of_12)}, drains_for_the_river()), "-42.34",
       volumetric("-42.34", 1, 1)},
      {"two passes of 12, a raised stream at a given depth", "simulator_stream", "stream",
       plus({solver_lines("simulator_stream", "stream", two_passes_of_12)}, raised_given_depth_stream()), "-134.96",
       volumetric("-134.96", 1, 1)},
      // Terms formed in single precision whose roundings are far below
      // their bound: the closures leave what a tighter one removes.
      {"drains of conductance 1E5 at 99.75 (held exactly) with three inner iterations", "simulator", "example",
       plus(drains_beside_the_river("99.75"),
            {solver_lines("simulator", "example", "1e-2 1e-8 100 3 0 0 2\nCG 2 0 0 1.0E-11")}),
       "-2.81", volumetric("-2.81", 1, 1)},
      {"simple streams raised by 1E5 m with a residual closure of 30", "simulator_str", "str",
       plus(raised_simple_streams(1.0e5), {solver_lines("simulator_str", "str", "1 1e3 100 500 0 0 2\nCG 2 0 0 30")}),
       "-2.03", volumetric("-2.03", 1, 1)},
      {"simple streams raised by 1E6 m with a residual closure of 100", "simulator_str", "str",
       plus(raised_simple_streams(1.0e6), {solver_lines("simulator_str", "str", "1 1e3 100 500 0 0 2\nCG 2 0 0 100")}),
       "-12.28", volumetric("-12.28", 1, 1)},
      // Disagreements that no closure moves, on flows the arithmetic
      // resolves well.
      {"a power-law channel whose depth coefficient leaves its losing reaches within the depth closure",
       "simulator_stream", "stream",
       {{"stream.sfr", "1 1 0 0 300.0 0.0 0.0 0.0 0.03\n5.0\n5.0\n", "1 3 0 0 300.0 0 0 0 1e-20 0.4 3 0.2\n"}}, "44.61",
       volumetric("44.61", 1, 1)},
      {"Freundlich sorption, Kf 1E-2, exponent 0.7", "transport", "column", {freundlich("1e-2", "0.7")}, "-51.85",
       mass("-51.85")},
      {"Freundlich sorption, Kf 1E-4, exponent 0.7", "transport", "column", {freundlich("1e-4", "0.7")}, "-1.06",
       mass("-1.06")},
      {"Freundlich sorption, Kf 1, exponent 0.5", "transport", "column", {freundlich("1", "0.5")}, "-192.34",
       mass("-192.34")},
      {"Freundlich sorption, Kf 1, exponent 1", "transport", "column", {freundlich("1", "1.0")}, "-187.52",
       mass("-187.52")},
      // Nodes whose terms all fall below the diagonal guard are frozen while
      // their neighbours' terms still carry mass into them: at porosity 1E-9
      // and conductivity 1E-8 the held node feeds 3E-7 a day into the column
      // and none of it arrives.
      {"transport nodes frozen by the diagonal guard", "transport", "column",
       {{"column.bct", "CONSTANT 0.25", "CONSTANT 1e-9"},
        {"column.lpf", "CONSTANT 1\nCONSTANT 1", "CONSTANT 1E-8\nCONSTANT 1E-8"}},
       "200.00", not_closing("MASS BUDGET OF SPECIES 1", "200.00", 1, 500)},
      // A nonlinear term taken in one pass per step: the passes a negative
      // TVD flag asks for remove it.
      {"Freundlich sorption (exponent 1.5) in one pass per step", "transport", "column",
       {{"column.bct", "1 0 1 1 0 0 0", "1 0 1 1 0 2 0"},
        {"column.bct", "CONSTANT 0.25\n", "CONSTANT 0.25\nCONSTANT 1.6\n"},
        {"column.bct", "CONSTANT 0.0\nCONSTANT 0.0", "CONSTANT 0.0\nCONSTANT 0.5\nCONSTANT 1.5\nCONSTANT 0.0"}},
       "-3.92", not_closing("MASS BUDGET OF SPECIES 1", "-3.92", 1, 500)},
      {"Freundlich sorption behind a dispersivity of 7E5", "transport", "column",
       {freundlich_behind_large_dispersion()}, "-3.04", mass("-3.04")},
      // Flows that a closure of 1E-10 does not reach but a tighter one does
      // (the rows below close): not round-off.
      {"recharge of 1E-12 alone", "simulator", "example", tiny_recharge(), "128.08", volumetric("128.08", 2, 1)},
      {"lake evaporation of 1E-12", "simulator_lake", "lake", {lake_evaporation_1e12}, "0.01",
       "BUDGET OF LAKE 1 DOES NOT CLOSE: ITS PERCENT DISCREPANCY REACHED -89.29 IN STRESS PERIOD 1, TIME STEP 1"},
      // A steady lake whose evaporation (0.1 m a day over 1E4 m2 for 1E5
      // days) outruns all its seepage: it dries, and its budget counts the
      // evaporation it cannot give.
      {"a lake that dries under an evaporation of 0.1", "simulator_lake", "lake",
       {{"lake.lak", "0.0 0.001 0.0 0.0", "0.0 0.1 0.0 0.0"}}, "-0.00", not_closing("BUDGET OF LAKE 1", "-96.43", 1, 1)},
      {"the network well with a closure of 0.01 and three inner iterations", "simulator_well", "well",
       {solver_lines("simulator_well", "well", "0.01 1E-08 100 3 0 0 2\nCG 2 0 0 1.0E-11")}, "-1.87",
       volumetric("-1.87", 1, 1)},
      // ---- must stay quiet ----
      {"a model at rest", "simulator", "example", example_without(false), "-200.00", ""},
      {"the model at rest with its river and wells", "simulator", "example", example_at_rest(), "199.87", ""},
      {"recharge of 1E-12 alone with tighter closures", "simulator", "example",
       plus(tiny_recharge(), {solver_lines("simulator", "example", tighter_closures)}), "0.06", ""},
      {"lake evaporation of 1E-12 with tighter closures", "simulator_lake", "lake",
       {lake_evaporation_1e12, solver_lines("simulator_lake", "lake", tighter_closures)}, "-0.00", ""},
      {"time steps of 1E-16", "simulator", "example", {{"example.dis", "3650 5 1.2 TR", "5E-16 5 1.0 TR"}}, "-199.44",
       ""},
      {"a second period of 1E-12", "simulator", "example", {{"example.dis", "3650 5 1.2 TR", "1E-12 5 1.2 TR"}},
       "14.23", ""},
      {"conductivity 1E30", "simulator", "example", {{"example.lpf", "CONSTANT 10\n", "CONSTANT 1E30\n"}}, "-196.57",
       ""},
      {"specific storage 1E30", "simulator", "example", {{"example.lpf", "CONSTANT 0.0001", "CONSTANT 1E30"}},
       "-35.17", ""},
      {"every river conductance 1E30", "simulator", "example",
       {everywhere("simulator", "example.riv", " 1000 ", " 1E30 ")}, "148.07", ""},
      {"simple streams with conductivities times 1E-6", "simulator_str", "str",
       {{"str.lpf", "CONSTANT 5\nCONSTANT 5", "CONSTANT 5E-6\nCONSTANT 5E-6"}}, "2.90", ""},
      // Terms whose budgets round to single precision what their equations
      // hold in double: the no-delay interbeds' heads, the drains' elevation
      // times conductance, a given depth's stage.
      {"raised no-delay interbeds of storage 10", "simulator_subsidence", "subsidence", raised_no_delay_interbeds(),
       "1.87", ""},
      {"drains of conductance 1E7 at 90.3 for the river", "simulator", "example", drains_for_the_river(), "-11.62", ""},
      {"a raised stream at a given depth", "simulator_stream", "stream", raised_given_depth_stream(), "-1.62", ""},
      // 20 x 0.0549 = 1.0986 of the drains' budget is the rounding of their
      // products, all of IN - OUT.
      {"drains of conductance 1E5 at 99.999 beside the river", "simulator", "example",
       drains_beside_the_river("99.999"), "-57.61", ""},
      // The leakage is formed from heads and stages single precision
      // resolves to 0.0625 m; a head closure of 1E-10 is not met.
      {"simple streams raised by 1E6 m, with tighter closures (a head closure of 1E-9)", "simulator_str", "str",
       plus(raised_simple_streams(1.0e6),
            {solver_lines("simulator_str", "str", "1e-9 1e-13 2000 500 0 0 2\nCG 2 0 0 1.0E-16")}),
       "2.55", ""},
      // Steps from 1.1E-6 days: away from the well the heads fall by less
      // than single precision resolves at 100 m, and the interbeds' release,
      // formed from the heads rounded to single, misses what their
      // equations release there; a head closure of 1E-6 is not met.
      {"the subsidence example over 1E-3 days, with tighter closures (a head closure of 1E-5)",
       "simulator_subsidence", "subsidence",
       {{"subsidence.dis", "3650 15 1.5 TR", "1E-3 15 1.5 TR"},
        solver_lines("simulator_subsidence", "subsidence", "1e-5 1e-13 2000 500 0 0 2\nCG 2 0 0 1.0E-16")},
       "2.11", ""},
      {"the network at rest", "simulator_well", "well",
       {everywhere("simulator_well", "well.chd", {{" 100 100", " 90 90"}, {" 98 98", " 90 90"}})},
       "-3.46", ""},
      {"a lake 10 km deep over one day in five steps, evaporating", "simulator_lake", "lake", deep_lake_over_days(),
       "-0.00", ""},
      {"the lake made transient, one step of 1E-3", "simulator_lake", "lake",
       {{"lake.dis", "100000 1 1 SS", "1E-3 1 1 TR"},
        {"lake.bcf", "CONSTANT 1.0\nCONSTANT 100\nCONSTANT 0.01\nCONSTANT 100",
         "CONSTANT 1.0\nCONSTANT 1e-4\nCONSTANT 100\nCONSTANT 0.01\nCONSTANT 1e-4\nCONSTANT 100"}},
       "0.00", ""},
      {"an inactive transport node, the rates of its last step round-off", "transport", "column",
       {{"column.bct", "1 0 1 1 0 0 0", "1 0 1 0 0 0 0"},
        {"column.bct", "CONSTANT 0.25", transport_codes + "\nCONSTANT 0.25"}},
       "200.00", ""},
      {"the transport column with cells 1000 times as large", "transport", "column",
       {everywhere("transport", "column.dis", "0.20000000000000001", "200"),
        {"column.dis", "CONSTANT 1\nCONSTANT 20", "CONSTANT 1000\nCONSTANT 20"}},
       "17.69", ""},
      {"the transport column over 1E-9", "transport", "column", {{"column.dis", "20 500 1 SS", "1E-9 500 1 SS"}},
       "-200.00", ""},
      {"the transport column with conductivities times 1E-6", "transport", "column",
       {{"column.lpf", "CONSTANT 1\nCONSTANT 1", "CONSTANT 1E-6\nCONSTANT 1E-6"}}, "1.71", ""},
      // The prescribed concentration's flux comes from the equation kept in
      // single precision: at a dispersivity of 1E6 its diagonal of
      // -25000029.6 is kept as -25000030, which moves the flux by 0.3725 of
      // 5.37 (7.18 %) and resolves it to no better than 1.49.
      {"dual-domain transport of transfer rate 1E13", "transport", "column", dual_domain_of_transfer_rate_1e13(),
       "-8.98", ""},
      {"the transport column with a dispersivity of 1E6", "transport", "column",
       {{"column.bct", "CONSTANT 1.0", "CONSTANT 1e6"},
        {"column.oc", "PERIOD 1 STEP 250\n", "PERIOD 1 STEP 25\nPRINT BUDGET\nPERIOD 1 STEP 250\n"}},
       "7.18", ""},
  };
}

// The rows that must stay quiet are run again with every closure set tight:
// their discrepancy is no closure's.
bool quiet_also_with_tight_closures(const budget_case& c) {
  return c.warned.empty() && c.title.find("tighter closures") == std::string::npos;
}

TEST(BudgetWarningRule, RealDiscrepanciesWarnAndRoundOffStaysQuiet) {
  for (const budget_case& c : cases()) {
    SCOPED_TRACE(c.title);
    temp_folder folder;
    const sim_test::variant_run run = sim_test::run_example_variant(folder, c.example, c.name, c.edits, 120);
    sim_test::expect_clean_run(run);
    EXPECT_EQ(largest_printed_percent(run.list_file), c.printed);
    if (c.warned.empty()) {
      EXPECT_EQ(run.console.find("DOES NOT CLOSE"), std::string::npos) << run.console;
      EXPECT_EQ(run.list_file.find("DOES NOT CLOSE"), std::string::npos);
      if (!quiet_also_with_tight_closures(c)) continue;
      SCOPED_TRACE("every closure tight");
      temp_folder tight_folder;
      const sim_test::variant_run tight = sim_test::run_example_variant(
          tight_folder, c.example, c.name, plus(c.edits, {solver_lines(c.example, c.name, tight_closures)}), 120);
      sim_test::expect_clean_run(tight);
      EXPECT_EQ(tight.console.find("DOES NOT CLOSE"), std::string::npos) << tight.console;
      continue;
    }
    const std::string warning = " WARNING: THE " + c.warned +
                                " (THE LARGEST OF THE RUN); THE RESULTS CANNOT BE TRUSTED -- CHECK THE INPUT";
    const std::size_t at = run.console.find(warning);
    EXPECT_NE(at, std::string::npos) << run.console;
    EXPECT_LT(at, run.console.find("Normal termination"));
    EXPECT_NE(run.list_file.find(warning), std::string::npos);
  }
}

// A steady model without any held head or head-dependent boundary has no
// solution: the step does not converge, its heads grow past every bound and
// the first budget record that is no longer finite stops the run. The stop
// says first that the step did not converge, on the console (the closing
// line of a failure) and in the list file (the failure line of the step's
// output), then what is not finite, naming the step as one that did not
// converge and no input line.
TEST(BudgetWarningRule, ANonFiniteBudgetOfAStepThatDidNotConvergeSaysFirstThatItFailed) {
  temp_folder folder;
  const sim_test::variant_run run =
      sim_test::run_example_variant(folder, "simulator", "example",
                                    {{"example.nam", "CHD 19 ../simulator/example.chd\n", ""},
                                     {"example.nam", "RIV 21 ../simulator/example.riv\n", ""}});
  EXPECT_EQ(run.edit_problem, "");
  EXPECT_EQ(run.status, 1) << run.console;
  EXPECT_TRUE(run.changed_inputs.empty());
  const std::string stop = "IS Infinity IN STRESS PERIOD 1, TIME STEP 1, WHICH DID NOT CONVERGE; NOTHING THAT IS NOT A "
                           "FINITE NUMBER IS WRITTEN AS A RESULT";
  const std::size_t failure = run.console.find(" Failure to converge\n");
  ASSERT_NE(failure, std::string::npos) << run.console;
  EXPECT_LT(failure, run.console.find("NON-FINITE RESULT: BUDGET RECORD"));
  EXPECT_NE(run.console.find(stop), std::string::npos) << run.console;
  const std::string failed_line = "           ****FAILED TO CONVERGE IN TIME STEP  1 OF STRESS PERIOD    1****";
  const std::size_t listed = run.list_file.find(failed_line);
  ASSERT_NE(listed, std::string::npos);
  EXPECT_LT(listed, run.list_file.find("NON-FINITE RESULT: BUDGET RECORD"));
  EXPECT_EQ(run.list_file.find(failed_line, listed + 1), std::string::npos);
  EXPECT_NE(run.list_file.find(stop), std::string::npos);
  EXPECT_EQ(run.console.find("LAST READ"), std::string::npos) << run.console;
  EXPECT_EQ(run.console.find("Normal termination"), std::string::npos);
  EXPECT_NE(run.error_output.find("stopped during the run"), std::string::npos) << run.error_output;
}

}  // namespace
