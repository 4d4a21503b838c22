// The grid, flow-property and basic input of the bundled examples with one
// impossible value each, run through the real simulator as a user would:
// a value outside the range its meaning allows stops where it is used, naming
// the file, the line, the variable and the cell; the same value in an
// inactive cell runs. Also here: results that are not finite, the warning of
// a budget that does not close, a line that never ends under a memory limit,
// output units checked before the first step and inputs no run may change.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "example_variant.h"
#include "support/address_sanitizer.h"

namespace {

namespace fs = std::filesystem;
using sim_test::file_edit;

using range_case = sim_test::variant_case;

// A package file added to the layered example through its name file.
std::vector<file_edit> with_package(const std::string& entry, const std::string& file, const std::string& text) {
  return {{"example.nam", "PATH 23", entry + " ../simulator/" + file + "\nPATH 23"}, {file, "", text}};
}

// The example's discretization: line 3 holds the control record of DELR,
// line 7 that of DELC, line 10 the top, line 11 the bottom, lines 12 and 13
// the two stress periods.
const std::string delc_end = "100 100 100 100 100 100 100 100 100 100\nCONSTANT 50";

std::vector<range_case> cases() {
  return {
      // ---- DIS ----
      // Every width counts, active or not: the tracker places each column
      // and row by the sum of the widths before it.
      {"a negative column width", "simulator", "example",
       {{"example.dis", "INTERNAL 1.0 (FREE) 0\n100 ", "INTERNAL 1.0 (FREE) 0\n-100 "}},
       "example.dis",
       {"DELR(1) IS  -100.00    : EVERY COLUMN AND ROW WIDTH MUST BE GREATER THAN 0"}},
      {"a row width of 0", "simulator", "example",
       {{"example.dis", delc_end, "100 100 100 100 100 100 100 100 100 0\nCONSTANT 50"}},
       "example.dis",
       {"DELC(20) IS   0.0000    : EVERY COLUMN AND ROW WIDTH MUST BE GREATER THAN 0"}},
      {"a bottom of 60 under a top of 50", "simulator", "example",
       {{"example.dis", "CONSTANT 0\n1 1 1 SS", "CONSTANT 60\n1 1 1 SS"}},
       "example.dis",
       {"DIS INPUT: THICKNESS (TOP - BOT) OF NODE 1 (LAYER 1, ROW 1, COLUMN 1) IS -10.0000: ITS TOP 50.0000 IS NOT "
        "ABOVE ITS BOTTOM 60.0000 (THE TOP WAS READ AT LINE 10 OF FILE \"../simulator/example.dis\" (UNIT 11))",
        "THE VALUE WAS READ AT LINE 11 OF FILE \"../simulator/example.dis\""}},
      {"a thickness of 0", "simulator", "example",
       {{"example.dis", "CONSTANT 0\n1 1 1 SS", "CONSTANT 50\n1 1 1 SS"}},
       "example.dis",
       {"THICKNESS (TOP - BOT) OF NODE 1 (LAYER 1, ROW 1, COLUMN 1) IS 0.00000",
        "AN ACTIVE CELL MUST BE THICKER THAN 0"}},
      // 3E38 is a valid single-precision width, but its area with a row of
      // 100 is not: the storage and every budget would be NaN.
      {"a first column width of 3E38", "simulator", "example",
       {{"example.dis", "INTERNAL 1.0 (FREE) 0\n100 ", "INTERNAL 1.0 (FREE) 0\n3E38 "}},
       "example.dis",
       {"DIS INPUT: THE AREA OF NODE 1 (LAYER 1, ROW 1, COLUMN 1), DELR", "IS Infinity",
        "THE WIDTHS OF AN ACTIVE CELL MUST GIVE A FINITE AREA"}},
      // 1.2^2000000000 is infinite in single precision: the first step of the
      // geometric series would be 0. Found at input, at the period's line.
      {"2000000000 steps growing by 1.2", "simulator", "example",
       {{"example.dis", "3650 5 1.2 TR", "3650 2000000000 1.2 TR"}},
       "example.dis",
       {"STRESS PERIOD 2: 2000000000 TIME STEPS WITH MULTIPLIER 1.200000 CANNOT FILL THE PERIOD LENGTH 3650.000",
        "THE VALUE WAS READ AT LINE 13 OF FILE \"../simulator/example.dis\""}},
      {"a stress-period count the file cannot hold", "simulator", "example",
       {{"example.dis", "1 20 30 2 4 2", "1 20 30 2000000000 4 2"}},
       "example.dis",
       {"NPER = 2000000000 STRESS PERIODS ARE MORE THAN UNIT 11 (FILE ../simulator/example.dis)",
        "EACH PERIOD NEEDS A RECORD OF ITS OWN"}},
      // ---- BCF (the lake example: layer 1 is the lake, all inactive) ----
      {"a negative transmissivity", "simulator_lake", "lake",
       {{"lake.bcf", "CONSTANT 0.01\nCONSTANT 100", "CONSTANT 0.01\nCONSTANT -100"}},
       "lake.bcf",
       {"BCF INPUT: TRAN OF NODE 22 (LAYER 2, ROW 1, COLUMN 1) IS -100.000; IT MUST BE 0 OR MORE",
        "THE VALUE WAS READ AT LINE 6 OF FILE \"../simulator_lake/lake.bcf\""}},
      // A confined BCF layer keeps its own text; the stop names the line of
      // the bottom that meets the top.
      {"a confined BCF cell without thickness", "simulator_lake", "lake",
       {{"lake.dis", "CONSTANT 0\n100000", "CONSTANT 10\n100000"}},
       "lake.dis",
       {"ACTIVE CELL       22 OF CONFINED LAYER   2 HAS TOP   10.000     NOT ABOVE ITS BOTTOM   10.000",
        "THE VALUE WAS READ AT LINE 11 OF FILE \"../simulator_lake/lake.dis\""}},
      // ---- LPF ----
      // (A vertical, anisotropy or bed conductivity not above 0 closes its
      // connection: bad_input_second_pass_flowgrid_test.cpp.)
      {"a hydraulic conductivity of -10", "simulator", "example",
       {{"example.lpf", "CONSTANT 10\n", "CONSTANT -10\n"}},
       "example.lpf",
       {"LPF INPUT: HK OF NODE 1 (LAYER 1, ROW 1, COLUMN 1) IS -10.0000; IT MUST BE 0 OR MORE",
        "THE VALUE WAS READ AT LINE 7 OF FILE \"../simulator/example.lpf\""}},
      {"a negative horizontal anisotropy", "simulator", "example",
       {{"example.lpf", "0\n1.0\n0\n", "0\n0.0\n0\n"}, {"example.lpf", "CONSTANT 10\nCONSTANT 1\n",
                                                         "CONSTANT 10\nCONSTANT -2\nCONSTANT 1\n"}},
       "example.lpf",
       {"LPF INPUT: HANI OF NODE 1 (LAYER 1, ROW 1, COLUMN 1) IS -2.00000; IT MUST BE 0 OR MORE"}},
      {"a negative specific storage", "simulator", "example",
       {{"example.lpf", "CONSTANT 0.0001", "CONSTANT -0.0001"}},
       "example.lpf",
       {"LPF INPUT: SS OF NODE 1 (LAYER 1, ROW 1, COLUMN 1) IS -0.100000E-03; IT MUST BE 0 OR MORE"}},
      {"a specific yield of 1.5", "simulator", "example",
       {{"example.lpf", "50 -1.0E30 0\n0\n", "50 -1.0E30 0\n1\n"},
        {"example.lpf", "CONSTANT 0.0001\n", "CONSTANT 0.0001\nCONSTANT 1.5\n"}},
       "example.lpf",
       {"LPF INPUT: SY OF NODE 1 (LAYER 1, ROW 1, COLUMN 1) IS 1.50000; IT MUST BE FROM 0 TO 1"}},
      // ---- HFB ----
      {"a negative barrier characteristic", "simulator", "example",
       with_package("HFB6 24", "example.hfb", "0 0 1\n1 5 5 5 6 -0.5\n"),
       "example.hfb",
       {"HFB INPUT: HYDCHR OF BARRIER 1 IS -0.500000; IT MUST BE 0 OR MORE",
        "LINE 2 OF FILE \"../simulator/example.hfb\""}},
      // ---- output units, found before the first step ----
      {"a budget unit with no file", "simulator", "example",
       {{"example.wel", "2 50\n", "2 60\n"}},
       "UNIT 60",
       {"WEL SAVES ITS CELL-BY-CELL BUDGET ON UNIT 60, BUT NO FILE IS OPEN ON UNIT 60"}},
      {"a head-save unit with no file", "simulator", "example",
       {{"example.oc", "HEAD SAVE UNIT 51", "HEAD SAVE UNIT 61"}},
       "UNIT 61",
       {"OUTPUT CONTROL SAVES HEADS ON UNIT 61, BUT NO FILE IS OPEN ON UNIT 61"}},
      {"heads saved on an input file", "simulator", "example",
       {{"example.oc", "HEAD SAVE UNIT 51", "HEAD SAVE UNIT 11"}},
       "example.dis",
       {"OUTPUT CONTROL SAVES HEADS ON UNIT 11, BUT UNIT 11 (FILE ../simulator/example.dis) IS AN INPUT FILE",
        "NO RUN CHANGES AN INPUT FILE"}},
      {"binary budget records on a text file", "simulator", "example",
       {{"example.nam", "DATA(BINARY) 50 example.cbb", "DATA 50 example.cbb"}},
       "example.cbb",
       {"LPF SAVES ITS CELL-BY-CELL BUDGET ON UNIT 50, BUT UNIT 50 (FILE example.cbb) IS OPEN AS A TEXT FILE"}},
      // A data output named on a package input: refused at the name file,
      // before anything is written.
      {"a data output on a package input", "simulator", "example",
       {{"example.nam", "DATA(BINARY) 51 example.hds", "DATA(BINARY) 51 ../simulator/example.riv"}},
       "example.riv",
       {"THE FILE IS ALREADY OPEN ON UNIT 51 AND ONE OF THE TWO UNITS WOULD WRITE IT"}},
  };
}

class RangeInput : public ::testing::TestWithParam<range_case> {};

TEST_P(RangeInput, StopsWhereTheValueIsUsedNamingFileLineVariableAndCell) {
  const range_case& c = GetParam();
  temp_folder folder;
  const sim_test::variant_run run = sim_test::run_example_variant(folder, c.example, c.name, c.edits);
  SCOPED_TRACE(c.title);
  sim_test::expect_clean_stop(run, c.file, c.reasons);
}

INSTANTIATE_TEST_SUITE_P(Examples, RangeInput, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<range_case>& info) { return sim_test::title_test_name(info.param.title); });

// A run that ends normally, with exit status 0.
void expect_normal_end(const sim_test::variant_run& run) {
  EXPECT_EQ(run.edit_problem, "");
  EXPECT_EQ(run.status, 0) << "console:\n" << run.console << "\nstandard error:\n" << run.error_output;
  EXPECT_NE(run.console.find("Normal termination of simulation"), std::string::npos) << run.console;
  EXPECT_TRUE(run.changed_inputs.empty());
}

// Values outside their range where no equation uses them run: the lake
// example's layer 1 is all lake (IBOUND 0), so its transmissivity may be
// anything; a confining bed of thickness 0 is a bed that adds no resistance.
TEST(RangeInputUnused, ImpossibleValuesInInactiveCellsAndABedOfThicknessZeroRun) {
  {
    temp_folder folder;
    const sim_test::variant_run run =
        sim_test::run_example_variant(folder, "simulator_lake", "lake", {{"lake.bcf", "CONSTANT 100\n", "CONSTANT -999\n"}});
    expect_normal_end(run);
  }
  {
    temp_folder folder;
    const sim_test::variant_run run = sim_test::run_example_variant(
        folder, "simulator_well", "well",
        {{"well.dis", "0 0 0\n", "1 0 0\n"}, {"well.dis", "CONSTANT 20\nCONSTANT 10", "CONSTANT 20\nCONSTANT 20\nCONSTANT 10"},
         {"well.lpf", "CONSTANT 5\nCONSTANT 5\n", "CONSTANT 5\nCONSTANT 5\nCONSTANT 0\n"}});
    expect_normal_end(run);
  }
}

// ---- the budget warning ----------------------------------------------------

const std::string warning_text = " WARNING: THE VOLUMETRIC BUDGET DOES NOT CLOSE: ITS PERCENT DISCREPANCY REACHED ";

// Every bundled example closes its budgets to 0.00 %: none warns.
TEST(BudgetWarning, NoBundledExampleWarns) {
  const std::vector<std::pair<std::string, std::string>> examples = {
      {"simulator", "example"},  {"simulator_lake", "lake"},         {"simulator_str", "str"},
      {"simulator_stream", "stream"}, {"simulator_subsidence", "subsidence"}, {"simulator_well", "well"},
      {"transport", "column"}};
  for (const auto& [example, name] : examples) {
    SCOPED_TRACE(example);
    temp_folder folder;
    const sim_test::variant_run run = sim_test::run_example_variant(folder, example, name, {}, 300);
    expect_normal_end(run);
    EXPECT_EQ(run.console.find("WARNING: THE"), std::string::npos) << run.console;
    EXPECT_EQ(run.list_file.find("DOES NOT CLOSE"), std::string::npos);
  }
}

// A head closure of 10 leaves a budget that does not close: the run still
// ends normally with status 0, and one warning names the largest percent
// discrepancy, its period and step, on the console before " Normal
// termination" and in the list file.
TEST(BudgetWarning, ABudgetThatDoesNotCloseIsSaidOnTheConsoleAndInTheListFile) {
  temp_folder folder;
  const sim_test::variant_run run = sim_test::run_example_variant(
      folder, "simulator", "example",
      {{"example.sms", "9.9999999999999995E-07 1E-08 100 500 0 0 2", "10.0 1E-08 100 2 0 0 2"}});
  expect_normal_end(run);
  const std::size_t warning = run.console.find(warning_text);
  ASSERT_NE(warning, std::string::npos) << run.console;
  EXPECT_LT(warning, run.console.find("Normal termination"));
  EXPECT_NE(run.console.find("(THE LARGEST OF THE RUN); THE RESULTS CANNOT BE TRUSTED -- CHECK THE INPUT", warning),
            std::string::npos);
  EXPECT_NE(run.list_file.find(warning_text), std::string::npos);
}

// ---- a line that never ends ---------------------------------------------------

// The example with its DIS entry pointed elsewhere, run under a memory limit
// of about 600 MB (the run's own needs are a few MB): the reader stops at the
// record limit, naming the file, instead of growing its buffer to gigabytes.
// (Without the limit under the address sanitizer.)
sim_test::variant_run run_under_memory_limit(const temp_folder& folder, const std::string& dis_file) {
  const fs::path out = folder.path() / "out";
  fs::create_directories(out);
  const fs::path input = folder.path() / "simulator";
  fs::copy(fs::path(KVTXI_SOURCE_DIR) / "examples" / "simulator", input, fs::copy_options::recursive);
  sim_test::variant_run run;
  run.edit_problem = sim_test::apply_file_edit(input / "example.nam", "DIS 11 ../simulator/example.dis",
                                               "DIS 11 " + dis_file);
#ifdef KVTXI_ADDRESS_SANITIZER
  // The sanitizer's shadow memory needs an address space without a limit;
  // the stop and its texts are still checked.
  const std::string limit;
#else
  const std::string limit = "ulimit -v 600000; ";
#endif
  run.status = sim_test::run_command(limit + "cd '" + out.string() + "' && timeout -s KILL 60 '" +
                                     KVTXI_SIMULATOR_EXE "' ../simulator/example.nam < /dev/null > console.txt "
                                     "2> stderr.txt")
                   .status;
  run.console = sim_test::read_whole_file(out / "console.txt");
  run.error_output = sim_test::read_whole_file(out / "stderr.txt");
  run.list_file = sim_test::read_whole_file(out / "kvtxi_quarlen.lst");
  return run;
}

TEST(EndlessLine, ADeviceOrALargeFileWithoutLineEndsStopsAtTheRecordLimit) {
  temp_folder folder;
  // 80 MB without a line end, past the 64 MiB record limit.
  const fs::path big = folder.path() / "no_line_end.txt";
  {
    std::ofstream file(big, std::ios::binary);
    const std::string block(1 << 20, '7');
    for (int i = 0; i < 80; ++i) file << block;
  }
  for (const std::string& dis : {std::string("/dev/zero"), big.string()}) {
    SCOPED_TRACE(dis);
    temp_folder run_folder;
    const sim_test::variant_run run = run_under_memory_limit(run_folder, dis);
    EXPECT_EQ(run.edit_problem, "");
    EXPECT_EQ(run.status, 1) << run.console << run.error_output;
    const std::string reason = "RECORD TOO LONG ON UNIT 11 (FILE " + dis +
                               "): LINE 1 RUNS ON FOR MORE THAN 67108864 CHARACTERS WITHOUT A LINE END";
    EXPECT_NE(run.console.find(reason), std::string::npos) << run.console;
    EXPECT_NE(run.list_file.find(reason), std::string::npos);
    EXPECT_NE(run.error_output.find(reason), std::string::npos);
  }
}

// ---- inputs no run may change -----------------------------------------------

// The list file is always kvtxi_quarlen.lst in the working folder, created
// before the name file's other entries are read: an entry naming that file
// (here as the discretization) stops before it is created, and the file keeps
// its bytes.
TEST(InputsKept, TheListFileNamedAsAnInputStopsBeforeItReplacesIt) {
  temp_folder folder;
  fs::create_directories(folder.path() / "out");
  const std::string dis = sim_test::read_whole_file(fs::path(KVTXI_SOURCE_DIR) / "examples/simulator/example.dis");
  std::ofstream(folder.path() / "out" / "kvtxi_quarlen.lst", std::ios::binary) << dis;
  const sim_test::variant_run run = sim_test::run_example_variant(
      folder, "simulator", "example", {{"example.nam", "DIS 11 ../simulator/example.dis", "DIS 11 kvtxi_quarlen.lst"}});
  EXPECT_EQ(run.edit_problem, "");
  EXPECT_EQ(run.status, 1) << run.console;
  EXPECT_EQ(run.list_file, dis) << "the list file named as an input was changed";
  EXPECT_NE(run.console.find("THE NAME FILE GIVES THE LIST FILE kvtxi_quarlen.lst AS THE FILE OF DIS (UNIT 11, FILE "
                             "kvtxi_quarlen.lst, LINE 3); THE RUN WOULD REPLACE IT WITH ITS LISTING -- NO RUN CHANGES "
                             "AN INPUT FILE"),
            std::string::npos)
      << run.console;
  EXPECT_NE(run.console.find("LINE 3 OF FILE \"../simulator/example.nam\""), std::string::npos) << run.console;
}

}  // namespace
