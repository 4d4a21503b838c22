// Lakes, gages and streams given bad input through the real program: each
// row edits one bundled example and the run must end with a clean stop
// that names the file and gives its reason on the console and in the list
// file. Beside the table, a name file's UZF entry, which no package reads,
// must leave the gage files as they are without it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "example_variant.h"

namespace {

using bad_input_row = sim_test::variant_case;

const std::vector<bad_input_row>& rows() {
  static const std::vector<bad_input_row> table = {
      {"lake count of two billion", "simulator_lake", "lake", {{"lake.lak", "1 50\n", "2000000000 50\n"}}, "lake.lak",
       {"THE NUMBER OF LAKES (NLAKES = 2000000000) EXCEEDS THE NUMBER OF GRID NODES (NODES = 42)"}},
      {"negative lakebed leakance", "simulator_lake", "lake", {{"lake.lak", " 0.1 ", " -0.1 "}}, "lake.lak",
       {"LAK INPUT: LAKEBED LEAKANCE OF NODE 11 (LAYER 1, ROW 1, COLUMN 11) AT AN INTERFACE OF LAKE 1 IS "
        "-0.100000; IT MUST BE 0 OR MORE"}},
      {"lake gage unit not in the name file", "simulator_lake", "lake", {{"lake.gage", "-1 -71 1", "-1 -73 1"}},
       "lake.gage", {"GAGE 1: UNIT 73 IS NOT OPEN AS A TEXT FILE FOR WRITING"}},
      {"stream gage unit not in the name file", "simulator_stream", "stream",
       {{"stream.gage", "2 1 72 5", "2 1 73 5"}}, "stream.gage",
       {"GAGE 2: UNIT 73 IS NOT OPEN AS A TEXT FILE FOR WRITING"}},
      {"negative streambed conductivity of a reach", "simulator_stream", "stream",
       {{"stream.sfr", "1 1 8 1 1 50.0 11 0.005 1.0 0.2", "1 1 8 1 1 50.0 11 0.005 1.0 -0.2"}}, "stream.sfr",
       {"SFR INPUT: STRHC1 OF SEGMENT 1 REACH 1 (REACH RECORD 1) IS -0.200000; IT MUST BE 0 OR MORE"}},
      {"outflow segment above NSS", "simulator_stream", "stream", {{"stream.sfr", "1 1 0 0 300.0", "1 1 3 0 300.0"}},
       "stream.sfr", {"OUTFLOW SEGMENT 3 OF SEGMENT 1 IS ABOVE THE NUMBER OF SEGMENTS (NSS = 2)"}},
      {"reach in a segment above NSS", "simulator_stream", "stream",
       {{"stream.sfr", "1 11 12 2 4", "1 11 12 3 4"}}, "stream.sfr",
       {"SEGMENT MUST BE GREATER THAN 0 AND LESS THAN NSS"}},
      {"reach slope of zero", "simulator_stream", "stream",
       {{"stream.sfr", "1 1 8 1 1 50.0 11 0.005", "1 1 8 1 1 50.0 11 0.0"}}, "stream.sfr",
       {"***ERROR***  SLOPE IS SPECIFIED LESS THAN OR EQUAL TO ZERO FOR SEGMENT       1 REACH       1",
        "PROGRAM IS STOPPING"}},
      {"more stream reaches than MXACTS", "simulator_str", "str", {{"str.str", "19 0 0\n", "20 0 0\n"}}, "str.str",
       {"THE NUMBER OF ACTIVE STREAM CELLS (    20) IS GREATER THAN MXACTS(    19)"}},
      {"negative stream conductance", "simulator_str", "str",
       {{"str.str", "1 1 8 1 1 300 11 50.0", "1 1 8 1 1 300 11 -50.0"}}, "str.str",
       {"STR INPUT: COND OF SEGMENT 1 REACH 1 (STRESS PERIOD 1, ROW 1) AT NODE 8 (LAYER 1, ROW 1, COLUMN 8) IS "
        "-50.0000; IT MUST BE 0 OR MORE"}},
  };
  return table;
}

TEST(BadInputSurfaceWater, EachRowStopsCleanlyNamingTheFileAndTheReason) {
  for (const bad_input_row& row : rows()) {
    SCOPED_TRACE(row.title);
    temp_folder folder;
    const sim_test::variant_run run = sim_test::run_example_variant(folder, row.example, row.name, row.edits);
    sim_test::expect_clean_stop(run, row.file, row.reasons);
  }
}

// UZF is opened with a warning and never read: a name-file line for it
// leaves every gage file, lake and stream alike, byte for byte as it is
// without that line.
TEST(BadInputSurfaceWater, UnreadUzfEntryLeavesTheGageFilesAsTheyAre) {
  struct example {
    const char* folder;
    const char* name;
    const char* before;  // the name-file line the UZF line goes in front of
    std::vector<const char*> gage_files;
  };
  const example examples[] = {{"simulator_lake", "lake", "GAGE 64", {"lake.gage71"}},
                              {"simulator_stream", "stream", "GAGE 64", {"stream.gage71", "stream.gage72"}}};
  for (const example& e : examples) {
    SCOPED_TRACE(e.folder);
    const std::string name_file = std::string(e.name) + ".nam";
    const std::string uzf_line = std::string("UZF 39 ../") + e.folder + "/" + e.name + ".uzf\n" + e.before;
    temp_folder plain_folder, uzf_folder;
    const sim_test::variant_run plain = sim_test::run_example_variant(plain_folder, e.folder, e.name, {});
    const sim_test::variant_run uzf = sim_test::run_example_variant(
        uzf_folder, e.folder, e.name,
        {{name_file, e.before, uzf_line}, {std::string(e.name) + ".uzf", "", "not read\n"}});
    ASSERT_EQ(plain.status, 0) << plain.console;
    ASSERT_EQ(uzf.edit_problem, "");
    ASSERT_EQ(uzf.status, 0) << uzf.console;
    EXPECT_NE(uzf.console.find("NO PACKAGE OF THIS VERSION READS FILE TYPE UZF"), std::string::npos) << uzf.console;
    for (const char* gage : e.gage_files) {
      const std::string without = sim_test::read_whole_file(plain_folder.path() / "out" / gage);
      const std::string with = sim_test::read_whole_file(uzf_folder.path() / "out" / gage);
      EXPECT_FALSE(without.empty()) << gage;
      EXPECT_EQ(with, without) << gage;
    }
  }
}

}  // namespace
