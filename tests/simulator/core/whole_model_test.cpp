// A layered 2 x 2 x 2 model and its unstructured twin read through the whole
// basic input (name file, basic package, discretization, boundary array and
// heads, output control, multiplier and zone arrays).

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "simulator/core/basic_fixture.h"

namespace {

using namespace basic_fixture;
using sim_test::name_file_variant;

// Layer 1 from 100 down to 90, layer 2 down to 80; DELR 10, DELC 5.
const std::string layered_dis =
    "2 2 2 1 4 2\n0 0\nCONSTANT 10.0\nCONSTANT 5.0\nCONSTANT 100.0\nCONSTANT 90.0\nCONSTANT 80.0\n"
    "1.0 1 1.0 SS\n";

// The same grid node by node, its rows in the layered order; the lengths are
// the half widths and half thicknesses, the perpendicular areas width x
// thickness (50 across a column face, 100 across a row face) and 50 between
// the layers.
const std::string disu_dis =
    "8 2 32 0 1 4 2 0\n0 0\n"
    "INTERNAL 1 (FREE) -1\n4 4\n"
    "CONSTANT 100.0\nCONSTANT 90.0\nCONSTANT 90.0\nCONSTANT 80.0\nCONSTANT 50.0\nCONSTANT 50.0\n"
    "CONSTANT 4\n"
    "INTERNAL 1 (FREE) -1\n1 2 3 5  2 1 4 6  3 1 4 7  4 2 3 8  5 1 6 7  6 2 5 8  7 3 5 8  8 4 6 7\n"
    "INTERNAL 1.0 (FREE) -1\n0 5 2.5 5  0 5 2.5 5  0 2.5 5 5  0 2.5 5 5  0 5 5 2.5  0 5 5 2.5  0 5 2.5 5  0 5 2.5 5\n"
    "INTERNAL 1.0 (FREE) -1\n0 50 100 50  0 50 100 50  0 100 50 50  0 100 50 50  0 50 50 100  0 50 50 100  "
    "0 50 100 50  0 50 100 50\n"
    "1.0 1 1.0 SS\n";

// Boundary array and heads: four values of layer 1, a constant for layer 2
// (read as 2 x 2 layers, a row a record, or as node ranges alike).
const std::string model_bas =
    "# whole model\nFREE\n"
    "INTERNAL 1 (FREE) -1\n1 0\n-1 1\nCONSTANT 1\n-999.0\n"
    "INTERNAL 1.0 (FREE) -1\n95 94\n93 92\nCONSTANT 85.0\n";
const std::string model_oc = "HEAD SAVE UNIT 30\nCOMPACT BUDGET\nPERIOD 1 STEP 1\nPRINT BUDGET\n";
const std::string model_mult = "1\nM1\nCONSTANT 2.0\n";
const std::string model_zone = "1\nZ1\nINTERNAL 1 (FREE) -1\n1 2\n2 1\n";

sim_test::basic_input_run run_model(const char* dis_type, const std::string& dis_text) {
  const std::string nam = std::string("LIST 7 m.lst\nBAS6 8 m.bas\n") + dis_type +
                          " 11 m.dis\nOC 12 m.oc\nMULT 13 m.mlt\nZONE 14 m.zon\n";
  return sim_test::run_basic_input_files({{"m.nam", nam},
                                          {"m.bas", model_bas},
                                          {"m.dis", dis_text},
                                          {"m.oc", model_oc},
                                          {"m.mlt", model_mult},
                                          {"m.zon", model_zone}},
                                         "m.nam", name_file_variant::loader);
}

TEST(WholeModel, LayeredModelReadsEveryStep) {
  const auto run = run_model("DIS", layered_dis);
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  const std::vector<std::pair<const char*, const char*>> expected = {
      {"IBOUND", "1 0 -1 1 1 1 1 1"},
      {"HNEW", "95 -999 93 92 85 85 85 85"},
      {"STRT", "95 94 93 92 85 85 85 85"},
      {"NO_FLOW_HEAD", "-999"},
      // Pairs (1,2) (1,3) (1,5) (2,4) (2,6) (3,4) (3,7) (4,8) (5,6) (5,7)
      // (6,8) (7,8): half widths across columns (5) and rows (2.5), half
      // thicknesses down (5); face widths DELC, DELR, areas DELR x DELC.
      {"CL1", "5 2.5 5 2.5 5 5 5 5 5 2.5 2.5 5"},
      {"CL2", "5 2.5 5 2.5 5 5 5 5 5 2.5 2.5 5"},
      {"FAHL", "5 10 50 10 50 5 50 50 5 10 10 5"},
      {"GEOMETRIC_FACTOR", "0.5 2 5 2 5 0.5 5 5 0.5 2 2 0.5"},
      {"VERT_CONNECT_INDEX", "0 0 1 0 1 0 1 1 0 0 0 0"},
      {"AREA", "50 50 50 50 50 50 50 50"},
      {"IHEDUN", "30"},
      {"COMPACT_BUDGET_FLAG", "2"},
      {"OC_RECORD_PERIOD", "1"},
      {"OC_RECORD_STEP", "1"},
      {"LAYER_OUTPUT_FLAGS 1", "0 0 0 0 0 0 0"},
      {"MULTIPLIER_COUNT", "1"},
      {"MULTIPLIER 1 \"M1        \"", "2 2 2 2"},
      {"ZONE_COUNT", "1"},
      {"ZONE 1 \"Z1        \"", "1 2 2 1"},
      {"NCOL", "2"},
      {"NROW", "2"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(state_value(run.state, name), value) << name;
  EXPECT_TRUE(has_line(run.list_file, " HEADS WILL BE SAVED ON UNIT   30    DRAWDOWNS WILL BE SAVED ON UNIT    0"));
}

TEST(WholeModel, UnstructuredTwinGivesTheSameState) {
  const auto layered = run_model("DIS", layered_dis);
  const auto twin = run_model("DISU", disu_dis);
  ASSERT_FALSE(twin.stopped) << twin.stop_text << twin.list_file;
  EXPECT_EQ(state_value(twin.state, "UNSTRUCTURED_FLAG"), "1");
  // The layer shape of the multiplier and zone arrays: one row of four.
  EXPECT_EQ(state_value(twin.state, "NCOL"), "4");
  EXPECT_EQ(state_value(twin.state, "NROW"), "1");
  EXPECT_EQ(state_value(twin.state, "IVSD"), "0");
  // Everything else equals the layered read: the same rows, geometry, heads,
  // output control and arrays.
  const std::set<std::string> differ = {"NCOL", "NROW", "IVSD", "UNSTRUCTURED_FLAG", "DELR", "DELC",
                                        "PACKAGE_UNITS"};
  const auto a = lines(layered.state), b = lines(twin.state);
  std::vector<std::string> left, right;
  auto name_of = [](const std::string& line) { return line.substr(0, line.find(" =")); };
  for (const auto& l : a)
    if (!differ.count(name_of(l))) left.push_back(l);
  for (const auto& l : b)
    if (!differ.count(name_of(l))) right.push_back(l);
  EXPECT_EQ(left, right);
  EXPECT_EQ(package_unit(twin.state, 25), 11);
}

TEST(WholeModel, ReadingAgainAfterOtherModelsGivesTheSameState) {
  const auto first = run_model("DIS", layered_dis);
  ASSERT_FALSE(first.stopped) << first.stop_text;
  // An unstructured read, and one that stops in its output control.
  run_model("DISU", disu_dis);
  const auto stopped = sim_test::run_basic_input_files(
      {{"m.nam", "LIST 7 m.lst\nBAS6 8 m.bas\nDIS 11 m.dis\nOC 12 m.oc\n"},
       {"m.bas", model_bas},
       {"m.dis", layered_dis},
       {"m.oc", "HEAD SAVE UNIT 30\nPERIOD 0 STEP 1\n"}},
      "m.nam", name_file_variant::loader);
  ASSERT_TRUE(stopped.stopped);
  EXPECT_TRUE(has_line(stopped.list_file, " ERROR READING OUTPUT CONTROL INPUT DATA:"));
  const auto again = run_model("DIS", layered_dis);
  EXPECT_EQ(again.state, first.state);
  EXPECT_EQ(again.list_file, first.list_file);
}

TEST(WholeModel, WithoutOutputControlFileTheDefaultApplies) {
  const auto run = sim_test::run_basic_input_files(
      {{"m.nam", "LIST 7 m.lst\nBAS6 8 m.bas\nDIS 11 m.dis\n"}, {"m.bas", model_bas}, {"m.dis", layered_dis}},
      "m.nam", name_file_variant::driver);
  ASSERT_FALSE(run.stopped) << run.stop_text;
  EXPECT_EQ(state_value(run.state, "COMPACT_BUDGET_FLAG"), "1");
  EXPECT_EQ(state_value(run.state, "LAYER_OUTPUT_FLAGS 2"), "1 0 0 0 0 0 0");
  EXPECT_EQ(state_value(run.state, "MULTIPLIER_COUNT"), "0");
  EXPECT_TRUE(has_line(run.list_file, " DEFAULT OUTPUT CONTROL"));
}

}  // namespace
