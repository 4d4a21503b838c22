/*
 * Reads small multiplier and zone files through MULT_ZONE_ALLOCATE_READ on a layer of one row and
 * three columns, then compares the arrays, their names and the order of the list file's lines. The
 * fixture sets the global dimensions that the read depends on, and a test hands over file text
 * through read, or through stop_of_read where a stop is expected. Results come back from the
 * shared mult_zone_arrays record, which is released after each test. The last test carries the
 * arrays on into a parameter definition and its substitution into cell values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "simulator/core/model_state.h"
#include "simulator/core/mult_zone_arrays.h"
#include "simulator/core/mult_zone_input.h"
#include "simulator/utilities/array_test_fixture.h"
#include "simulator/utilities/parameter_activation.h"
#include "simulator/utilities/parameters.h"
#include "simulator/utilities/stop.h"

namespace {

using namespace sim;

class MultZoneInput : public array_reader_test {
 protected:
  static constexpr int zone_unit = 13;
  static constexpr int mult_unit = 14;

  void SetUp() override {
    array_reader_test::SetUp();
    global_dimensions.NLAY = 1;
    global_dimensions.NROW = 1;
    global_dimensions.NCOL = 3;
    global_dimensions.LIST_UNIT = list;
    create_named_parameter_table();
  }
  // The parameter table and the arrays outlive the test object, so they are released here;
  // otherwise the next test would start from the counts left by this one. The base fixture goes
  // last, in the reverse order of SetUp.
  void TearDown() override {
    release_named_parameter_table();
    release_mult_zone_arrays();
    array_reader_test::TearDown();
  }
  // Reads the given files (none when empty).
  void read(const std::string& zones, const std::string& multipliers) {
    if (!zones.empty()) package(zones, zone_unit);
    if (!multipliers.empty()) package(multipliers, mult_unit);
    // Unit 0 stands for a file that is not given.
    MULT_ZONE_ALLOCATE_READ(zones.empty() ? 0 : zone_unit, multipliers.empty() ? 0 : mult_unit);
  }
  // An empty result means that the read returned normally. A test that reads again after a stop
  // closes the unit itself first.
  std::string stop_of_read(const std::string& zones, const std::string& multipliers) {
    try {
      read(zones, multipliers);
    } catch (const simulator_stop& stop) {
      return stop.what();
    }
    return "";
  }
  // The index counts from 1 in file order, while MULTIPLIER_NAMES counts from 0: the array
  // returned by multiplier(3) has its name in MULTIPLIER_NAMES[2].
  static std::vector<float> multiplier(int m) {
    auto s = mult_zone_arrays.multiplier(m);
    return {s.begin(), s.end()};
  }
  static std::vector<int> zone(int z) {
    auto s = mult_zone_arrays.zone(z);
    return {s.begin(), s.end()};
  }
  // Gives the first line that contains the text, or -1 when there is none, so the text has to be
  // long enough not to match an earlier line.
  std::ptrdiff_t line_index(const std::string& text) {
    const std::vector<std::string> lines = listing();
    auto it = std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    return it == lines.end() ? -1 : it - lines.begin();
  }
};

std::string internal(const std::string& values) { return "INTERNAL 1.0 (FREE) -1\n" + values + "\n"; }
std::string internal_zone(const std::string& values) { return "INTERNAL 1 (FREE) -1\n" + values + "\n"; }

// Two complete arrays, each a name line followed by its values. The count that a test puts in
// front has to include them: "3" leaves room for one more array.
const std::string base_multipliers = "B\n" + internal("1 2 3") + "C\n" + internal("4 5 6");

TEST_F(MultZoneInput, WithoutFilesThereAreNoArraysAndNoListing) {
  const std::size_t before = listing().size();
  read("", "");
  EXPECT_EQ(mult_zone_arrays.MULTIPLIER_COUNT, 0);
  EXPECT_EQ(mult_zone_arrays.ZONE_COUNT, 0);
  EXPECT_TRUE(mult_zone_arrays.MULTIPLIER_NAMES.empty());
  EXPECT_EQ(mult_zone_arrays.MULTIPLIER_ARRAYS.size(), 0u);
  EXPECT_EQ(mult_zone_arrays.ZONE_ARRAYS.size(), 0u);
  EXPECT_EQ(listing().size(), before);

  // An unstructured grid still takes its layer shape: one row of the
  // largest layer's node count.
  global_dimensions.UNSTRUCTURED_FLAG = 1;
  // The unstructured shape replaces the fixture's three columns by four.
  global_dimensions.MAX_NODES_PER_LAYER = 4;
  read("", "");
  EXPECT_EQ(global_dimensions.NCOL, 4);
  EXPECT_EQ(global_dimensions.NROW, 1);
}

TEST_F(MultZoneInput, FunctionsCombineEarlierArraysLeftToRight) {
  // The arrays are numbered in file order: B 1, C 2, A 3, D 4, E 5. The comment line before the
  // count and the word after it are passed over.
  read("", "# multipliers\n5 arrays\n" + base_multipliers +
               "A  FUNCTION\nB * C 3\n"
               "D function\nb\n"
               "E FUNCTION\nB + C -1\n");
  EXPECT_EQ(mult_zone_arrays.MULTIPLIER_COUNT, 5);
  EXPECT_EQ(multiplier(3), (std::vector<float>{4, 10, 18}));  // (0 + B) x C
  EXPECT_EQ(multiplier(4), (std::vector<float>{1, 2, 3}));    // a copy of B
  EXPECT_EQ(multiplier(5), (std::vector<float>{5, 7, 9}));
  EXPECT_EQ(mult_zone_arrays.MULTIPLIER_NAMES[2], "A         ");

  const std::vector<std::string> lines = listing();
  const std::ptrdiff_t a = line_index(" Calculated multiplier array: A");
  // The line before this one is looked at next, so index 0 would not do.
  ASSERT_GE(a, 1);
  EXPECT_EQ(lines[static_cast<std::size_t>(a - 1)], "");
  // The first operand has no operator in front; the second gives up two blanks for its "* ", which
  // keeps the names aligned.
  EXPECT_EQ(lines[static_cast<std::size_t>(a + 1)], std::string(27, ' ') + "ARRAY B");
  EXPECT_EQ(lines[static_cast<std::size_t>(a + 2)], std::string(25, ' ') + "* ARRAY C");
  // The operand is listed as typed, although the lookup found B.
  EXPECT_EQ(line_index(std::string(27, ' ') + "ARRAY b"), line_index(" Calculated multiplier array: D") + 1);
  // Printed unless the print code is negative.
  EXPECT_GE(line_index(" MULT. ARRAY: A"), 0);
  EXPECT_GE(line_index(" MULT. ARRAY: D"), 0);
  // E's function line ends in -1, the negative print code; A has 3 and D gives none.
  EXPECT_EQ(line_index(" MULT. ARRAY: E"), -1);
}

TEST_F(MultZoneInput, OperandsMatchTenUpperCasedCharactersAndMayNameTheArrayBeingDefined) {
  // Names are cut to ten characters, so KFACTOR_LAYER1 is kept as KFACTOR_LA, and kfactor_laYERX
  // finds it because its first ten characters agree once upper-cased. The first operand of S is S
  // itself, still zero at that point.
  read("", "3\nKFACTOR_LAYER1\n" + internal("1 2 3") +
               "S FUNCTION\nS + kfactor_layer1 * S\n"
               "T FUNCTION\nkfactor_laYERX\n");
  // S: (0 + K) x S, where S already holds K.
  EXPECT_EQ(multiplier(2), (std::vector<float>{1, 4, 9}));
  EXPECT_EQ(multiplier(3), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(mult_zone_arrays.MULTIPLIER_NAMES[0], "KFACTOR_LA");
}

TEST_F(MultZoneInput, ZoneNamesKeepLeadingBlanksAndMultipliersComeFirst) {
  read("2\n  ZN keeps its blanks\n" + internal_zone("1 2 2") + "Z2\nCONSTANT 7\n", "1\nM1\n" + internal("0.5 1 2"));
  // Two blanks, "ZN", a blank and "keeps" make up the ten characters.
  EXPECT_EQ(mult_zone_arrays.ZONE_NAMES[0], "  ZN keeps");
  EXPECT_EQ(mult_zone_arrays.ZONE_NAMES[1], "Z2        ");
  EXPECT_EQ(zone(1), (std::vector<int>{1, 2, 2}));
  EXPECT_EQ(zone(2), (std::vector<int>{7, 7, 7}));
  EXPECT_EQ(multiplier(1), (std::vector<float>{0.5f, 1, 2}));
  // The zone count first, then the multiplier banner and arrays, then the
  // zone arrays.
  const std::ptrdiff_t zone_count = line_index("    2 ZONE ARRAYS");
  const std::ptrdiff_t mult_banner = line_index(" MULTIPLIER OPTION, INPUT READ FROM UNIT   14");
  const std::ptrdiff_t mult_count = line_index("  1 MULTIPLIER ARRAYS");
  const std::ptrdiff_t mult_array = line_index("MULT. ARRAY: M1");
  const std::ptrdiff_t zone_array = line_index("ZONE ARRAY:   ZN keeps");
  EXPECT_EQ(line_index(" ZONE OPTION, INPUT READ FROM UNIT   13"), zone_count - 1);
  EXPECT_LT(zone_count, mult_banner);
  EXPECT_EQ(mult_count, mult_banner + 1);
  EXPECT_LT(mult_count, mult_array);
  EXPECT_LT(mult_array, zone_array);
}

TEST_F(MultZoneInput, NegativeCountIsNoArray) {
  read("-2\n", "");
  // The stored count is 0, while the list file shows the -2 that was read.
  EXPECT_EQ(mult_zone_arrays.ZONE_COUNT, 0);
  EXPECT_GE(line_index("   -2 ZONE ARRAYS"), 0);
}

TEST_F(MultZoneInput, BadFunctionsStop) {
  EXPECT_EQ(stop_of_read("", "3\n" + base_multipliers + "X FUNCTION\nB + Q\n"),
            "ARRAY OPERAND HAS NOT BEEN PREVIOUSLY DEFINED: Q");
  EXPECT_EQ(listing().back(), " ARRAY OPERAND HAS NOT BEEN PREVIOUSLY DEFINED: Q");
  // Closed so that the next case can use the same unit number for a new file.
  close_unit(mult_unit);

  // An operand defined only later is not yet defined.
  EXPECT_EQ(stop_of_read("", "3\n" + base_multipliers.substr(0, 2) + internal("1 2 3") + "X FUNCTION\nY\nY\n" +
                                 internal("1 1 1")),
            "ARRAY OPERAND HAS NOT BEEN PREVIOUSLY DEFINED: Y");
  EXPECT_EQ(listing().back(), " ARRAY OPERAND HAS NOT BEEN PREVIOUSLY DEFINED: Y");
  close_unit(mult_unit);

  // Cell 1 divides 1 by 1; cell 2 has the zero divisor that the stop names.
  const std::string zero = stop_of_read("", "2\nB\n" + internal("1 0 3") + "X FUNCTION\nB / B\n");
  EXPECT_EQ(zero, "MULTIPLIER ARRAY X          DIVIDES BY 0 IN CELL 2: ARRAY B IS 0 THERE");
  close_unit(mult_unit);

  const std::string code = stop_of_read("", "3\n" + base_multipliers + "X FUNCTION\nB + C 2.5\n");
  EXPECT_NE(code.find("ERROR CONVERTING \"2.5\" TO AN INTEGER"), std::string::npos) << code;
  close_unit(mult_unit);

  // Finite operands whose product is past the single-precision range.
  const std::string overflow = stop_of_read("", "2\nB\n" + internal("1 3E38 3") + "X FUNCTION\nB * B\n");
  EXPECT_EQ(overflow, "MULTIPLIER ARRAY X          IS Infinity IN CELL 2; A MULTIPLIER MUST BE A FINITE NUMBER");
}

// Every array has a name line in its file: a count of more arrays than the
// file has bytes stops before anything is sized by it.
TEST_F(MultZoneInput, ACountTheFileCannotHoldStops) {
  // The count still fits in a 32-bit integer, so it is the comparison with the file's 25 bytes
  // that stops the read, not the conversion of the number.
  const std::string zones = "2000000000\nZ1\nCONSTANT 1\n";
  const std::string text = stop_of_read(zones, "");
  EXPECT_NE(text.find("2000000000 ARRAYS ARE MORE THAN UNIT 13 (FILE " + path("package13.txt") + ") (" +
                      std::to_string(zones.size()) + " BYTES) CAN DESCRIBE: EACH ARRAY NEEDS A NAME LINE OF ITS OWN"),
            std::string::npos)
      << text;
  EXPECT_EQ(mult_zone_arrays.ZONE_COUNT, 0);
}

TEST_F(MultZoneInput, ClustersOfParametersUseTheArraysReadFromFiles) {
  read("1\nZ1\n" + internal_zone("1 2 2"), "1\nM1\n" + internal("1 2 3"));
  // One cluster: layer 1, multiplier m1, zone array z1, and the zone value 2. The lower-case names
  // match M1 and Z1.
  write_file("defs.txt", "HK_A HK 10.0 1\n1 m1 z1 2\n");
  open_unit(12, path("defs.txt"), unit_form::formatted, unit_status::old_file, unit_action::read);
  int index = 0;
  std::string type;
  UPARARRRP(12, list, index, 1, type, 1, 1, 0);
  close_unit(12);
  // The cluster holds the numbers of the arrays instead of their names.
  EXPECT_EQ(named_parameter_table.cluster(1, CLUSTER_MULTIPLIER), 1);
  EXPECT_EQ(named_parameter_table.cluster(1, CLUSTER_ZONE), 1);
  // Starting from -1 shows that a cell outside the cluster is set to 0 and not merely left alone.
  std::vector<float> hk(3, -1.0f);
  SUBSTITUTE_ARRAY_PARAMETERS(hk, 3, 1, 1, "HK", list, "HYD. COND. ALONG ROWS", -1);
  // Cell 1 lies in zone 1 and gets nothing. Cells 2 and 3 lie in zone 2 and get 10 x 2 and 10 x 3.
  EXPECT_EQ(hk, (std::vector<float>{0, 20, 30}));
}

}  // namespace
