// Lake, stream and simple-stream input tried again as a user would, one edit
// per copy of a bundled example: a value is checked where an equation uses
// it (this cell, this layer type, this option, this connection, this kind of
// run) and accepted elsewhere; a reader takes every record its counts
// announce, and a request to reuse what no earlier stress period gave stops
// at its line, unless the package's state before the first period is
// itself the value reused.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "example_variant.h"

namespace {

using sim_test::file_edit;
using sim_test::variant_case;

// The lake example made transient (ten days in one step): a primary storage
// for each of its two BCF layers.
const std::vector<file_edit> transient_lake = {
    {"lake.dis", "100000 1 1 SS", "10 1 1 TR"},
    {"lake.bcf", "CONSTANT 1.0\nCONSTANT 100\nCONSTANT 0.01\nCONSTANT 100",
     "CONSTANT 1.0\nCONSTANT 1.0E-4\nCONSTANT 100\nCONSTANT 0.01\nCONSTANT 1.0E-4\nCONSTANT 100"}};

std::vector<file_edit> with(std::vector<file_edit> edits, const file_edit& more) {
  edits.push_back(more);
  return edits;
}

// The stream example's first reach and the first line of its basic file's
// boundary array (row 1: fixed heads at both ends).
constexpr const char* reach_one = "1 1 8 1 1 50.0 11 0.005 1.0 0.2";
constexpr const char* stream_row_one = "INTERNAL 1 (FREE) 0\n-1 1 1 1 1 1 1 1 1 1\n";

TEST(BadInputSecondPassSurface, ValuesWhereTheyAreUsedAndReusesOfNothingStop) {
  const std::vector<variant_case> cases = {
      // Kind of run: a transient period with THETA 0.7 iterates the stage.
      {"negative NSSITR where the stage iterates", "simulator_lake", "lake",
       with(transient_lake, {"lake.lak", "1.0 200 1.0E-9", "-0.7 -5 0.001"}), "lake.lak",
       {"THE NUMBER OF LAKE-STAGE ITERATIONS (NSSITR) IS NEGATIVE: -5"}},
      // Layer type: a convertible layer's cell bottom bounds the streambed.
      {"streambed below the bottom of a convertible cell", "simulator_stream", "stream",
       {{"stream.sfr", reach_one, "1 1 8 1 1 50.0 -5 0.005 1.0 0.2"},
        {"stream.lpf", "50 -1.0E30 0\n0\n", "50 -1.0E30 0\n1\n"}},
       "stream.sfr", {"MODEL STOPPING DUE TO REACH ALTITUDE ERROR", "LINE 4 OF FILE"}},
      {"lake configuration reused in the first period", "simulator_lake", "lake",
       {{"lake.lak", "\n1 1 0\n", "\n-1 1 0\n"}}, "lake.lak",
       {"STRESS PERIOD 1: THE CONFIGURATION FLAG -1 ASKS TO REUSE THE LAKE CONFIGURATION OF THE LAST STRESS "
        "PERIOD, BUT THERE IS NO EARLIER STRESS PERIOD"}},
      // A declared maximum of 0 has no room for the 19 reaches the period
      // lists: they would vanish from every budget.
      {"simple-stream reaches beyond a maximum of 0", "simulator_str", "str",
       {{"str.str", "19 4 2 1 0 1.0 50 50", "0 4 2 1 0 1.0 50 50"}}, "str.str",
       {"THE NUMBER OF ACTIVE STREAM CELLS (    19) IS GREATER THAN MXACTS(     0)"}},
  };
  sim_test::expect_each_stops_cleanly(cases);
}

// A first period that reuses the simple streams' reaches keeps what the
// package held before any period: no active reach. The run is the one of a
// first period that lists 0 reaches, heads and budget records byte for
// byte; only the reuse line stands in the list file where the count line
// would. The reach records after the period's line are left unread, and
// said so.
TEST(BadInputSecondPassSurface, SimpleStreamReachesReusedInTheFirstPeriodAreNone) {
  const auto run = [](const std::string& period_line, temp_folder& folder) {
    return sim_test::run_example_variant(folder, "simulator_str", "str", {{"str.str", "\n19 0 0\n", period_line}});
  };
  temp_folder reused_folder, none_folder;
  const sim_test::variant_run reused = run("\n-1 0 0\n", reused_folder);
  const sim_test::variant_run none = run("\n0 0 0\n", none_folder);
  sim_test::expect_clean_run(reused);
  sim_test::expect_clean_run(none);
  EXPECT_NE(reused.list_file.find("\nREUSING STREAM NODES FROM LAST STRESS PERIOD\n"), std::string::npos);
  EXPECT_EQ(reused.list_file.find("STREAM REACHES"), std::string::npos);
  EXPECT_NE(none.list_file.find("\n      0 STREAM REACHES\n"), std::string::npos);
  EXPECT_NE(reused.console.find("WARNING: NO INPUT WAS TAKEN FROM LINE 4 OF FILE \"../simulator_str/str.str\""),
            std::string::npos)
      << reused.console;
  EXPECT_NE(reused.list_file.find("      STREAM LEAKAGE =           0.0000        STREAM LEAKAGE =           0.0000"),
            std::string::npos);
  for (const char* output : {"str.hds", "str.cbb"}) {
    SCOPED_TRACE(output);
    const std::string bytes = sim_test::read_whole_file(reused_folder.path() / "out" / output);
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(bytes, sim_test::read_whole_file(none_folder.path() / "out" / output));
  }
}

// Values no equation uses, and counts a file may give, that must run.
TEST(BadInputSecondPassSurface, ValuesNoEquationUsesRun) {
  struct valid_case {
    std::string title, example, name;
    std::vector<file_edit> edits;
    std::string list_text;  // a text the list file must show ("" for none)
  };
  const std::vector<valid_case> cases = {
      // Kind of run: transient only, THETA 0.3 made 0: every stage comes from
      // its volume balance, no iteration is counted.
      {"negative NSSITR where no stage iterates", "simulator_lake", "lake",
       with(transient_lake, {"lake.lak", "1.0 200 1.0E-9", "-0.3 -5 0.001"}), ""},
      // Connection: a lake that fills its column down to the bottom layer
      // has no seepage through that column's vertical interface, whose
      // leakance (column 11 of layer 1) is never taken.
      {"leakance of a lake column down to the bottom layer", "simulator_lake", "lake",
       {{"lake.lak", "INTERNAL 1 (FREE) 0\n0 0 0 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 0 0 0\nCONSTANT 0\n",
         "INTERNAL 1 (FREE) 0\n0 0 0 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 0 0 0\n"
         "INTERNAL 1 (FREE) 0\n0 0 0 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 0 0 0\n"},
        {"lake.lak", "0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.1 0.0", "0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.1 -999 0.1"},
        {"lake.bas", "-1 1 1 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1 1 1\n-1", "-1 1 1 1 1 1 1 1 1 1\n0 1 1 1 1 1 1 1 1 1\n-1"}},
       ""},
      // The first period names one segment of two: the records of both are
      // read, and the stream leaks what the full declaration gives.
      {"first period naming fewer segments than NSS", "simulator_stream", "stream",
       {{"stream.sfr", "\n2 0 0\n", "\n1 0 0\n"}},
       "      STREAM LEAKAGE =    11780673.5229        STREAM LEAKAGE =         322.7582"},
      // This cell: a reach over an inactive cell exchanges nothing.
      {"streambed conductivity of a reach over an inactive cell", "simulator_stream", "stream",
       {{"stream.bas", stream_row_one, "INTERNAL 1 (FREE) 0\n-1 1 1 1 1 1 1 0 1 1\n"},
        {"stream.sfr", reach_one, "1 1 8 1 1 50.0 11 0.005 1.0 -999.0"}},
       " *** WARNING *** FIRST OCCURRENCE WHERE A STREAM REACH IS ASSIGNED TO AN INACTIVE CELL IS SEGMENT    1"},
      // Connection: nor one over a fixed head.
      {"streambed conductivity of a reach over a fixed head", "simulator_stream", "stream",
       {{"stream.bas", stream_row_one, "INTERNAL 1 (FREE) 0\n-1 1 1 1 1 1 1 -1 1 1\n"},
        {"stream.sfr", reach_one, "1 1 8 1 1 50.0 11 0.005 1.0 -999.0"}},
       " *** WARNING *** STREAM SEGMENT    1 REACH NO.    1 IS CONNECTED TO A CONSTANT HEAD CELL."},
      // Option: no segment computes its depth by Manning's equation.
      {"Manning constant of 0 without ICALC 1 or 2", "simulator_stream", "stream",
       {{"stream.sfr", "15 2 0 0 1.0", "15 2 0 0 0.0"},
        {"stream.sfr", "1 1 0 0 300.0 0.0 0.0 0.0 0.03\n5.0\n5.0\n", "1 0 0 0 300.0 0.0 0.0 0.0\n5.0 1.0\n5.0 1.0\n"},
        {"stream.sfr", "2 1 0 1 0 40.0 0.0 0.0 0.0 0.03\n2.0\n2.0\n", "2 0 0 1 0 40.0 0.0 0.0 0.0\n2.0 1.0\n2.0 1.0\n"}},
       ""},
      // Layer type: a confined layer's cell bottom bounds no streambed.
      {"streambed below the bottom of a confined cell", "simulator_stream", "stream",
       {{"stream.sfr", reach_one, "1 1 8 1 1 50.0 -5 0.005 1.0 0.2"}}, ""},
      // Connection: a simple-stream reach over a fixed head exchanges nothing.
      {"simple-stream conductance over a fixed head", "simulator_str", "str",
       {{"str.bas", "-1 1 1 1 1 1 1 1 1 1\n", "-1 1 1 1 1 1 1 -1 1 1\n"},
        {"str.str", "1 1 8 1 1 300 11 50.0", "1 1 8 1 1 300 11 -999.0"}},
       ""},
      // Option: stages are given, not computed.
      {"simple-stream Manning constant of 0 with given stages", "simulator_str", "str",
       {{"str.str", "19 4 2 1 0 1.0 50 50", "19 4 2 1 0 0.0 50 50"}}, ""},
  };
  for (const valid_case& c : cases) {
    SCOPED_TRACE(c.title);
    temp_folder folder;
    const sim_test::variant_run run = sim_test::run_example_variant(folder, c.example, c.name, c.edits);
    sim_test::expect_clean_run(run);
    if (!c.list_text.empty()) {
      EXPECT_NE(run.list_file.find(c.list_text), std::string::npos) << c.list_text;
    }
  }
}

}  // namespace
