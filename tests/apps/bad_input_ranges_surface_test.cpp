// Physical values of the lake, stream and simple-stream inputs outside the
// range their meaning allows, results that are no longer finite numbers,
// stream routes that lead water round a loop, and the counts a file need not
// hold, all through the real program on one-edit copies of the bundled
// examples. The lakebed leakance, the reach's streambed conductivity and the
// simple stream's conductance have their rows in
// bad_input_surface_water_test.cpp.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "example_variant.h"

namespace {

struct range_row {
  const char* title;
  const char* example;  // folder under examples/; its files are named <name>.<kind>
  const char* name;
  std::vector<sim_test::file_edit> edits;
  const char* file;  // the file the stop names
  std::string reason;
};

// The first segment's end records of the stream example (ICALC 1: the
// width of each end).
constexpr const char* stream_segment_one = "1 1 0 0 300.0 0.0 0.0 0.0 0.03\n5.0\n5.0\n";

TEST(BadInputRangesSurface, ValuesOutsideTheirRangeStopNamingTheFileTheValueAndThePlace) {
  const std::vector<range_row> rows = {
      {"reach length of 0", "simulator_stream", "stream",
       {{"stream.sfr", "1 1 8 1 1 50.0 11", "1 1 8 1 1 0.0 11"}}, "stream.sfr",
       "SFR INPUT: RCHLEN OF SEGMENT 1 REACH 1 (REACH RECORD 1) IS 0.00000; IT MUST BE ABOVE 0"},
      {"ICALC 1 width of 0 upstream", "simulator_stream", "stream",
       {{"stream.sfr", stream_segment_one, "1 1 0 0 300.0 0.0 0.0 0.0 0.03\n0.0\n5.0\n"}}, "stream.sfr",
       "SFR INPUT: WIDTH1 OF THE UPSTREAM END OF SEGMENT 1 IS 0.00000; IT MUST BE ABOVE 0"},
      {"ICALC 1 negative width downstream", "simulator_stream", "stream",
       {{"stream.sfr", stream_segment_one, "1 1 0 0 300.0 0.0 0.0 0.0 0.03\n5.0\n-5.0\n"}}, "stream.sfr",
       "SFR INPUT: WIDTH2 OF THE DOWNSTREAM END OF SEGMENT 1 IS -5.00000; IT MUST BE ABOVE 0"},
      {"Manning constant of 0", "simulator_stream", "stream",
       {{"stream.sfr", "15 2 0 0 1.0 0.0001", "15 2 0 0 0.0 0.0001"}}, "stream.sfr",
       "SFR INPUT: CONST OF THE DIMENSION LINE (SEGMENT 1 HAS ICALC 1) IS 0.00000; IT MUST BE ABOVE 0"},
      {"simple-stream bed bottom above its top", "simulator_str", "str",
       {{"str.str", "1 1 8 1 1 300 11 50.0 9.5 10.5", "1 1 8 1 1 300 11 50.0 10.75 10.5"}}, "str.str",
       "STR INPUT: SBTOP - SBOT OF SEGMENT 1 REACH 1 (STRESS PERIOD 1, ROW 1) AT NODE 8 (LAYER 1, ROW 1, COLUMN 8) "
       "IS -0.250000; IT MUST BE 0 OR MORE"},
      // A starting stage so far above the lake's table that its volume
      // overflows: the volume every balance starts from.
      {"initial lake stage of 3e38", "simulator_lake", "lake", {{"lake.lak", "12.0 10.0 50.0", "3e38 10.0 50.0"}},
       "lake.lak", "LAKE 1: THE VOLUME AT THE INITIAL STAGE 0.300000E+39 IS Infinity, NOT A FINITE NUMBER"},
      // Seen ending with exit 0: the routing would send the same water round
      // at every iteration, or lose it to a lake that is not there.
      {"stream segment flowing into itself", "simulator_stream", "stream",
       {{"stream.sfr", "1 1 0 0 300.0", "1 1 1 0 300.0"}}, "stream.sfr",
       "STRESS PERIOD 1: THE OUTFLOW AND DIVERSION ROUTES OF SEGMENTS 1 -> 1 FORM A LOOP; A STREAM NETWORK MUST NOT "
       "LEAD WATER BACK INTO A SEGMENT IT HAS LEFT"},
      {"diversion flowing back into its source", "simulator_stream", "stream",
       {{"stream.sfr", "2 1 0 1 0 40.0", "2 1 1 1 0 40.0"}}, "stream.sfr",
       "STRESS PERIOD 1: THE OUTFLOW AND DIVERSION ROUTES OF SEGMENTS 1 -> 2 -> 1 FORM A LOOP"},
      {"stream flowing into a lake without a lake package", "simulator_stream", "stream",
       {{"stream.sfr", "1 1 0 0 300.0", "1 1 -1 0 300.0"}}, "stream.sfr",
       "SEGMENT 1 FLOWS INTO LAKE 1, BUT THE MODEL HAS NO LAKE PACKAGE WITH LAKES"},
  };
  for (const range_row& row : rows) {
    SCOPED_TRACE(row.title);
    temp_folder folder;
    const sim_test::variant_run run = sim_test::run_example_variant(folder, row.example, row.name, row.edits);
    sim_test::expect_clean_stop(run, row.file, {row.reason});
  }
}

// A figure that overflows stops before it is written: in the lake's tables
// and gage line (precipitation of 1e30 on the lake's 10000 over a step of
// 100000), and in the stream's depth iteration (a Manning constant of 3e38
// leaves no finite depth, nothing to converge on or to warn with). The stop
// names the package, the figure and the step.
TEST(BadInputRangesSurface, FigureThatIsNotFiniteStopsBeforeItIsWritten) {
  struct figure_row {
    const char* title;
    const char* example;
    const char* name;
    sim_test::file_edit edit;
    std::string reason;
    const char* output;  // a result file that must hold no figure of the step
  };
  const figure_row rows[] = {
      {"lake precipitation of 1e30", "simulator_lake", "lake",
       {"lake.lak", "0.0 0.001 0.0 0.0", "1e30 0.001 0.0 0.0"},
       "NON-FINITE RESULT: LAK PRECIP OF LAKE 1 IS Infinity IN STRESS PERIOD 1, TIME STEP 1; NOTHING THAT IS NOT A "
       "FINITE NUMBER IS WRITTEN AS A RESULT",
       "lake.gage71"},
      {"Manning constant of 3e38", "simulator_stream", "stream",
       {"stream.sfr", "15 2 0 0 1.0 0.0001", "15 2 0 0 3e38 0.0001"},
       "NON-FINITE RESULT: SFR DEPTH ITERATION OF SEGMENT 1 REACH 6 IS NaN IN STRESS PERIOD 1, TIME STEP 1",
       "stream.gage71"},
  };
  for (const figure_row& row : rows) {
    SCOPED_TRACE(row.title);
    temp_folder folder;
    const sim_test::variant_run run = sim_test::run_example_variant(folder, row.example, row.name, {row.edit});
    EXPECT_EQ(run.status, 1) << run.console;
    EXPECT_NE(run.console.find(row.reason), std::string::npos) << run.console;
    EXPECT_NE(run.list_file.find(row.reason), std::string::npos);
    // Outside the stop's own text, the list file shows no such figure.
    std::string list = run.list_file;
    for (std::size_t at = list.find(row.reason); at != std::string::npos; at = list.find(row.reason))
      list.erase(at, row.reason.size());
    EXPECT_EQ(list.find("Infinity"), std::string::npos);
    EXPECT_EQ(list.find("NaN"), std::string::npos);
    // The gage file has its identification line and header, no line of the step.
    const std::string gage = sim_test::read_whole_file(folder.path() / "out" / row.output);
    EXPECT_EQ(gage.find("Infinity"), std::string::npos) << gage;
    EXPECT_EQ(gage.find("NaN"), std::string::npos) << gage;
    EXPECT_EQ(run.console.find("Normal termination"), std::string::npos);
  }
}

// Valid input that must run: a value out of range where nothing uses it
// (the lakebed leakance of cells away from the lake, the conductance of a
// simple-stream reach over an inactive cell), and a simple stream that
// declares far more segments than it uses, with no tributary or diversion
// rows to make the file hold a record for each.
TEST(BadInputRangesSurface, ValidInputRuns) {
  struct valid_row {
    const char* title;
    const char* example;
    const char* name;
    std::vector<sim_test::file_edit> edits;
  };
  const std::string leakance = "0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.1 0.0";
  const std::string str_rows = "0 0\n0 0\n0 0\n1 3\n0\n1\n0\n0\n";
  const valid_row rows[] = {
      {"lakebed leakance of -999 away from the lake", "simulator_lake", "lake",
       {{"lake.lak", leakance, "-999 -999 -999 -999 -999 -999 -999 -999 -999 -999 0.1 -999"},
        {"lake.lak", "CONSTANT 0.0\n0\n", "CONSTANT -999.0\n0\n"}}},
      {"simple-stream conductance of -999 over an inactive cell", "simulator_str", "str",
       {{"str.bas", "-1 1 1 1 1 1 1 1 1 1\n", "-1 1 1 1 1 1 1 0 1 1\n"},
        {"str.str", "1 1 8 1 1 300 11 50.0", "1 1 8 1 1 300 11 -999.0"}}},
      {"2000 simple-stream segments of which four are used", "simulator_str", "str",
       {{"str.str", "19 4 2 1 0 1.0 50 50", "19 2000 0 0 0 1.0 50 50"}, {"str.str", str_rows, ""}}},
      {"two billion simple-stream segments of which four are used", "simulator_str", "str",
       {{"str.str", "19 4 2 1 0 1.0 50 50", "19 2000000000 0 0 0 1.0 50 50"}, {"str.str", str_rows, ""}}},
  };
  for (const valid_row& row : rows) {
    SCOPED_TRACE(row.title);
    temp_folder folder;
    const sim_test::variant_run run = sim_test::run_example_variant(folder, row.example, row.name, row.edits);
    EXPECT_EQ(run.edit_problem, "");
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_NE(run.console.find("Normal termination"), std::string::npos) << run.console;
    EXPECT_LT(run.seconds, 60.0);
  }
}

// A lake evaporating 1e30 per unit area keeps its stage, cut off from the
// aquifer: the water available is all it loses, nothing comes in, and its
// step and cumulative budgets are off by -100 %, as the list file prints.
// The run ends normally; the end-of-run warning says the budget does not
// close.
TEST(BadInputRangesSurface, LakeThatCannotCloseItsBudgetPrintsItsDiscrepancy) {
  temp_folder folder;
  const sim_test::variant_run run = sim_test::run_example_variant(
      folder, "simulator_lake", "lake", {{"lake.lak", "0.0 0.001 0.0 0.0", "0.0 1e30 0.0 0.0"}});
  ASSERT_EQ(run.status, 0) << run.console;
  EXPECT_NE(run.list_file.find("   1   0.0000E+00     1.0000E+04     N/A (SS)   N/A (SS)     -100.000"),
            std::string::npos);
  const std::string warning =
      " WARNING: THE BUDGET OF LAKE 1 DOES NOT CLOSE: ITS PERCENT DISCREPANCY REACHED -100.00 IN STRESS PERIOD 1, "
      "TIME STEP 1 (THE LARGEST OF THE RUN)";
  EXPECT_NE(run.console.find(warning), std::string::npos) << run.console;
  EXPECT_NE(run.list_file.find(warning), std::string::npos);
}

}  // namespace
