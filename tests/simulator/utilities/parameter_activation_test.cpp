// Parameter activation and substitution: layer arrays built through zone and
// multiplier arrays (values worked out by hand), coverage checks, list
// substitution and the activation errors.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "simulator/core/model_state.h"
#include "simulator/core/mult_zone_arrays.h"
#include "simulator/utilities/array_test_fixture.h"
#include "simulator/utilities/parameter_activation.h"
#include "simulator/utilities/parameters.h"
#include "simulator/utilities/stop.h"
#include "simulator/utilities/units.h"

namespace {

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A layer of 3 columns and 2 rows. Multiplier array M1 holds 1 to 6, zone
// array Z1 holds 1 1 2 2 3 3 (cells 1 to 6, row after row).
class parameter_activation_test : public array_reader_test {
 protected:
  static constexpr int defs = 12;

  void SetUp() override {
    array_reader_test::SetUp();
    sim::create_named_parameter_table();
    sim::allocate_mult_zone_arrays(1, 1, 6);
    auto& mz = sim::mult_zone_arrays;
    mz.MULTIPLIER_NAMES[0] = "M1        ";
    mz.ZONE_NAMES[0] = "Z1        ";
    for (int k = 0; k < 6; ++k) {
      mz.multiplier(1)[static_cast<std::size_t>(k)] = static_cast<float>(k + 1);
      mz.zone(1)[static_cast<std::size_t>(k)] = k / 2 + 1;
    }
  }
  void TearDown() override {
    sim::release_named_parameter_table();
    sim::release_mult_zone_arrays();
    array_reader_test::TearDown();
  }

  // Reads array parameter definitions (`count` of them) from `text`.
  void define_arrays(const std::string& text, int count, int layer_flag) {
    write_file("defs.txt", text);
    sim::open_unit(defs, path("defs.txt"), sim::unit_form::formatted, sim::unit_status::old_file,
                   sim::unit_action::read);
    for (int k = 0; k < count; ++k) {
      int index = 0;
      std::string type;
      sim::UPARARRRP(defs, list, index, layer_flag, type, 1, 1, 0);
    }
    sim::close_unit(defs);
  }
  std::vector<std::string> trimmed_listing() {
    std::vector<std::string> out;
    for (const std::string& l : listing()) out.push_back(rtrim(l));
    return out;
  }
  bool listing_has(const std::string& line) {
    for (const std::string& l : trimmed_listing())
      if (l == line) return true;
    return false;
  }
};

// R1 = 2.0 on zones 1 and 3 with M1: cells 1, 2, 5, 6 get 2 x 1, 2 x 2, 2 x 5, 2 x 6.
// R2 = 0.5, instance JAN: every cell 0.5; instance FEB: zone 2 listed twice
// with M1: cells 3 and 4 get 2 x 0.5 x 3 = 3 and 2 x 0.5 x 4 = 4.
constexpr const char* RECHARGE_DEFINITIONS =
    "R1 RCH 2.0 1\nM1 Z1 1 3\n"
    "R2 RCH 0.5 1 INSTANCES 2\nJAN\nNONE ALL\nFEB\nm1 z1 2 2\n";

TEST_F(parameter_activation_test, two_recharge_parameters_add_through_zones_and_multipliers) {
  define_arrays(RECHARGE_DEFINITIONS, 2, 0);
  package("R1\nr2 feb 5\nR2 Jan E\nR2 jan x\n");
  std::vector<float> rate(6, 99.0f);
  int print_code = 1;
  sim::RESET_PARAMETER_ACTIVE_FLAGS("RCH");
  sim::UPARARRSUB2(rate, 3, 2, 0, 2, in, list, "RCH", "RECHARGE", "RCH", print_code);
  EXPECT_EQ(rate, (std::vector<float>{2.0f, 4.0f, 3.0f, 4.0f, 10.0f, 12.0f}));
  EXPECT_EQ(print_code, 5);
  EXPECT_EQ(sim::named_parameter_table.slot(2).active_instance, 2);

  // Next period: the E word keeps the print code; a word that is not a number makes it 0.
  sim::RESET_PARAMETER_ACTIVE_FLAGS("RCH");
  sim::UPARARRSUB2(rate, 3, 2, 0, 1, in, list, "RCH", "RECHARGE", "RCH", print_code);
  EXPECT_EQ(rate, std::vector<float>(6, 0.5f));
  EXPECT_EQ(print_code, 5);
  sim::RESET_PARAMETER_ACTIVE_FLAGS("RCH");
  sim::UPARARRSUB2(rate, 3, 2, 0, 1, in, list, "RCH", "RECHARGE", "RCH", print_code);
  EXPECT_EQ(print_code, 0);
  EXPECT_TRUE(listing_has(" Parameter:  r2"));
  EXPECT_TRUE(listing_has("   Instance:  feb"));

  // No lines: the array keeps its values and is still printed.
  const std::size_t before = listing().size();
  sim::UPARARRSUB2(rate, 3, 2, 0, 0, in, list, "RCH", "RECHARGE", "RCH", print_code);
  EXPECT_EQ(rate, std::vector<float>(6, 0.5f));
  EXPECT_GT(listing().size(), before);
}

TEST_F(parameter_activation_test, activation_errors_stop_with_their_messages) {
  define_arrays(RECHARGE_DEFINITIONS, 2, 0);
  struct error_case {
    std::string line;
    std::string last_line;
  };
  const std::vector<error_case> cases = {
      {"R2 MAR", " The RCH file specifies undefined instance \"MAR\" for parameter R2"},
      {"R2", " Blank instance name in the RCH file for parameter R2"},
      {"R9", " The above parameter must be defined prior to its use"},
      {"R1\nr1", " -- STOP EXECUTION (UPARARRSUB2)"},
      {"''", "  Blank parameter name in the RCH file."},
  };
  std::vector<float> rate(6);
  for (const error_case& c : cases) {
    SCOPED_TRACE(c.line);
    sim::close_unit(in);
    package(c.line + "\n");
    sim::RESET_PARAMETER_ACTIVE_FLAGS("RCH");
    int print_code = 0;
    const int lines = c.line.find('\n') == std::string::npos ? 1 : 2;
    EXPECT_THROW(sim::UPARARRSUB2(rate, 3, 2, 0, lines, in, list, "RCH", "RECHARGE", "RCH", print_code),
                 sim::simulator_stop);
    EXPECT_EQ(trimmed_listing().back(), c.last_line);
  }
  EXPECT_TRUE(listing_has(" *** ERROR: PARAMETER \"R1\" HAS ALREADY BEEN ACTIVATED THIS STRESS PERIOD"));

  // The type of the slot must be the package's.
  sim::close_unit(in);
  package("R1\n");
  sim::RESET_PARAMETER_ACTIVE_FLAGS("EVT");
  int print_code = 0;
  EXPECT_THROW(sim::UPARARRSUB2(rate, 3, 2, 0, 1, in, list, "EVT", "ET RATE", "EVT", print_code),
               sim::simulator_stop);
  const auto lines = trimmed_listing();
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{
                " Parameter type conflict:",
                " Named parameter:R1         was defined as type:RCH",
                " However, this parameter is used in the EVT file, so it should be type:EVT"}));
}

// HK_A = 10 on layer 1, zone 2 with M1 (cells 3 and 4: 30 and 40) and on
// layer 2 everywhere; HK_B = 1 on layer 1, zones 1 and 3 without multiplier.
constexpr const char* CONDUCTIVITY_DEFINITIONS =
    "HK_A HK 10.0 2\n1 M1 Z1 2\n2 NONE ALL\n"
    "HK_B HK 1.0 1\n1 NONE Z1 1 3\n"
    "VK_1 VK 1.0 1\n1 NONE Z1 1\n";

TEST_F(parameter_activation_test, layer_arrays_from_all_parameters_of_a_type) {
  define_arrays(CONDUCTIVITY_DEFINITIONS, 3, 1);
  std::vector<float> hk(6, -1.0f);
  sim::SUBSTITUTE_ARRAY_PARAMETERS(hk, 3, 2, 1, "HK", list, "HYD. COND. ALONG ROWS", 1);
  EXPECT_EQ(hk, (std::vector<float>{1.0f, 1.0f, 30.0f, 40.0f, 1.0f, 1.0f}));
  auto lines = trimmed_listing();
  auto heading = std::find(lines.begin(), lines.end(),
                           "    HYD. COND. ALONG ROWS is defined by the following parameters:");
  ASSERT_NE(heading, lines.end());
  EXPECT_EQ(*(heading - 1), "");
  EXPECT_EQ(*(heading + 1), " HK_A");
  EXPECT_EQ(*(heading + 2), " HK_B");

  sim::SUBSTITUTE_ARRAY_PARAMETERS(hk, 3, 2, 2, "HK", list, "HYD. COND. ALONG ROWS", 1);
  EXPECT_EQ(hk, std::vector<float>(6, 10.0f));
  lines = trimmed_listing();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), " HK_B"), 1);  // no cell of layer 2

  // No parameter of the type: the array stays as the caller filled it.
  std::vector<float> sy(6, 0.2f);
  sim::SUBSTITUTE_ARRAY_PARAMETERS(sy, 3, 2, 1, "SY", list, "SPECIFIC YIELD", 1);
  EXPECT_EQ(sy, std::vector<float>(6, 0.2f));

  int changed = -1;
  sim::SUBSTITUTE_ONE_ARRAY_PARAMETER(hk, 3, 2, 2, 1, true, changed);
  EXPECT_EQ(changed, 4);
  EXPECT_EQ(hk, (std::vector<float>{1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f}));
}

// Finite parameter values and multipliers whose sum leaves the single-
// precision range: the array built from them is no input value.
TEST_F(parameter_activation_test, an_array_built_past_the_range_of_numbers_stops) {
  define_arrays("HK_A HK 3.0E38 1\n1 M1 ALL\n", 1, 1);
  std::vector<float> hk(6, -1.0f);
  try {
    sim::SUBSTITUTE_ARRAY_PARAMETERS(hk, 3, 2, 1, "HK", list, "HYD. COND. ALONG ROWS", 1);
    FAIL();
  } catch (const sim::simulator_stop& stop) {
    // M1 holds 1 to 6: cell 2 is 6E38.
    EXPECT_EQ(std::string(stop.what()), "ARRAY \"   HYD. COND. ALONG ROWS\" DEFINED BY PARAMETERS: VALUE 2 IS "
                                        "Infinity; AN INPUT VALUE MUST BE A FINITE NUMBER");
  }
}

TEST_F(parameter_activation_test, a_parameter_with_instances_but_none_active_stops) {
  // Instance 0 of a two-instance parameter would start one share before its
  // own clusters, in the clusters of the parameter defined before it.
  define_arrays("HK_A HK 10.0 1\n1 NONE ALL\nHK_I HK 1.0 1 INSTANCES 2\nONE\n1 NONE ALL\nTWO\n1 NONE ALL\n", 2, 1);
  std::vector<float> hk(6);
  EXPECT_THROW(sim::SUBSTITUTE_ARRAY_PARAMETERS(hk, 3, 2, 1, "HK", list, "HK", 1), sim::simulator_stop);
  EXPECT_EQ(trimmed_listing().back(), " PARAMETER \"HK_I\" HAS 2 INSTANCES, BUT NONE OF THEM IS ACTIVE");
}

TEST_F(parameter_activation_test, coverage_of_active_cells) {
  define_arrays(CONDUCTIVITY_DEFINITIONS, 3, 1);
  const std::size_t definitions = listing().size();
  auto checks = [&] {
    const auto lines = trimmed_listing();
    return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(definitions), lines.end());
  };
  std::vector<float> work(6);
  // Layer 1 of HK is covered everywhere; layer 2's boundary is all active.
  std::vector<int> boundary = {1, 1, -1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  sim::UPARARRCK(work, boundary, list, 1, 3, 2, 2, 0, "HK");
  sim::UPARARRCK(work, boundary, list, 2, 3, 2, 2, 0, "HK");
  EXPECT_TRUE(checks().empty());

  // VK_1 covers zone 1 only: cells 3 (fixed head), 5 and 6 are active and
  // uncovered; cell 4 is inactive.
  boundary = {1, 1, -1, 0, 1, 1};
  EXPECT_THROW(sim::UPARARRCK(work, boundary, list, 1, 3, 1, 2, 0, "VK"), sim::simulator_stop);
  EXPECT_EQ(checks(),
            (std::vector<std::string>{
                " ROW:     1, COLUMN:     3 IN LAYER   1 NOT DEFINED FOR PARAMETER TYPE VK",
                " ROW:     2, COLUMN:     2 IN LAYER   1 NOT DEFINED FOR PARAMETER TYPE VK",
                " ROW:     2, COLUMN:     3 IN LAYER   1 NOT DEFINED FOR PARAMETER TYPE VK",
                "",
                " PARAMETER DEFINITIONS INCOMPLETE -- STOP EXECUTION (UPARARRCK)"}));

  EXPECT_THROW(sim::UPARARRCK(work, boundary, list, 1, 6, 1, 1, 1, "VK"), sim::simulator_stop);
  EXPECT_TRUE(listing_has(" NODE:         3, IN LAYER:      1 NOT DEFINED FOR PARAMETER TYPE VK"));
  EXPECT_THROW(sim::UPARARRCK(work, boundary, list, 1, 6, 1, 1, 1, " "), sim::simulator_stop);
  EXPECT_EQ(trimmed_listing().back(), " ERROR: BLANK PARAMETER TYPE -- STOP EXECUTION (UPARARRCK)");
}

// A list parameter of 3 rows and 2 instances in rows 5 to 10 of a list of
// rows of 5 values (layer, row, column, rate, auxiliary).
class list_substitution_test : public parameter_activation_test {
 protected:
  std::vector<float> rows = std::vector<float>(5 * 10, 0.0f);
  const std::vector<std::string> aux = {"IFACE"};
  int index = 0;

  void SetUp() override {
    parameter_activation_test::SetUp();
    sim::global_dimensions.NLAY = 2;
    sim::global_dimensions.NROW = 2;
    sim::global_dimensions.NCOL = 3;
    write_file("defs.txt", "Q_1 Q 2.0 3 INSTANCES 2\n");
    sim::open_unit(defs, path("defs.txt"), sim::unit_form::formatted, sim::unit_status::old_file,
                   sim::unit_action::read);
    int next_row = 5, instances = 0;
    sim::UPARLSTRP(next_row, 10, defs, list, index, "WEL", "Q", 1, instances);
    sim::close_unit(defs);
    sim::named_parameter_table.instance_name(1) = "ONE       ";
    sim::named_parameter_table.instance_name(2) = "TWO       ";
    for (int r = 5; r <= 10; ++r) {
      float* row = rows.data() + (r - 1) * 5;
      row[0] = r <= 7 ? 1.0f : 2.0f;
      row[1] = 2.0f;
      row[2] = static_cast<float>(r % 3 + 1);
      row[3] = static_cast<float>(r);
      row[4] = 7.0f;
    }
  }
  const float* row(int r) const { return rows.data() + (r - 1) * 5; }
};

TEST_F(list_substitution_test, second_instance_rows_join_the_active_rows_scaled_with_node_numbers) {
  package("q_1 two\n");
  int active = 1;
  sim::UPARLSTSUB(in, "WEL", list, "Q", rows, 5, 10, 5, 4, active, 4, 4, "LAYER ROW COL RATE", aux, 5, 1);
  EXPECT_EQ(active, 4);
  // Rows 8, 9, 10 (layer 2, row 2, columns 3, 1, 2) copied to rows 2 to 4,
  // rate times 2, node number ((2-1)*2 + 1)*3 + column in column 1.
  const std::vector<std::vector<float>> expected = {
      {12, 2, 3, 16, 7}, {10, 2, 1, 18, 7}, {11, 2, 2, 20, 7}};
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(std::vector<float>(row(2 + k), row(2 + k) + 5), expected[static_cast<std::size_t>(k)]);
  const auto lines = trimmed_listing();
  EXPECT_EQ(std::vector<std::string>(lines.end() - 5, lines.end()),
            (std::vector<std::string>{" LAYER ROW COL RATE         IFACE",
                                      " " + std::string(43, '-'),
                                      "      2      2      2      3       16.00           7.000",
                                      "      3      2      2      1       18.00           7.000",
                                      "      4      2      2      2       20.00           7.000"}));
}

TEST_F(list_substitution_test, negative_list_unit_echoes_the_parameter_but_no_rows) {
  package("Q_1 ONE\n");
  const std::size_t definitions = listing().size();
  int active = 0;
  sim::UPARLSTSUB(in, "WEL", -list, "Q", rows, 5, 10, 5, 4, active, 4, 4, "LAYER ROW COL RATE", aux, 5, 1);
  EXPECT_EQ(active, 3);
  EXPECT_EQ(row(1)[3], 10.0f);  // row 5's rate 5 times 2
  const auto lines = trimmed_listing();
  EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(definitions), lines.end()),
            (std::vector<std::string>{"", " Parameter:  Q_1", "   Instance:  ONE"}));
}

// A row's value times the parameter value past the single-precision range.
TEST_F(list_substitution_test, a_row_scaled_past_the_range_of_numbers_stops) {
  sim::named_parameter_table.slot(index).value = 1.0e38f;
  package("Q_1 ONE\n");
  int active = 0;
  try {
    sim::UPARLSTSUB(in, "WEL", list, "Q", rows, 5, 10, 5, 4, active, 4, 4, "LAYER ROW COL RATE", aux, 5, 1);
    FAIL();
  } catch (const sim::simulator_stop& stop) {
    // Row 5's rate 5 times 1E38.
    EXPECT_EQ(std::string(stop.what()), "LIST PARAMETER \"Q_1\": COLUMN 4 OF ITS ROW 1 TIMES THE PARAMETER VALUE "
                                        "0.100000E+39 IS Infinity; AN INPUT VALUE MUST BE A FINITE NUMBER");
  }
}

TEST_F(list_substitution_test, too_many_active_rows_stop) {
  package("Q_1 ONE\n");
  int active = 2;
  EXPECT_THROW(sim::UPARLSTSUB(in, "WEL", list, "Q", rows, 5, 10, 5, 4, active, 4, 4, "L", aux, 5, 1),
               sim::simulator_stop);
  const auto lines = trimmed_listing();
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
            (std::vector<std::string>{" THE NUMBER OF ACTIVE LIST ENTRIES (     5)",
                                      " IS GREATER THAN THE MAXIMUM ALLOWED (     4)"}));
}

TEST_F(list_substitution_test, location_of_a_share_and_lookup_by_name) {
  package("Q_1 TWO\nQ_1 ONE\nQ_9\n");
  int first = 0, last = 0;
  float value = 0.0f;
  sim::UPARLSTLOC(in, "STR", list, "Q", first, last, value);
  EXPECT_EQ(first, 8);
  EXPECT_EQ(last, 10);
  EXPECT_EQ(value, 2.0f);
  EXPECT_THROW(sim::UPARLSTLOC(in, "STR", list, "Q", first, last, value), sim::simulator_stop);
  EXPECT_EQ(trimmed_listing().back(), " -- STOP EXECUTION (UPARLSTLOC)");
  sim::RESET_PARAMETER_ACTIVE_FLAGS("Q");
  EXPECT_THROW(sim::UPARLSTLOC(in, "STR", list, "Q", first, last, value), sim::simulator_stop);
  EXPECT_EQ(trimmed_listing().back(), "  The STR file specifies an undefined parameter:Q_9");

  int found = 0;
  sim::FIND_PARAMETER_BY_NAME("q_1", "Q", "SFR", found, list);
  EXPECT_EQ(found, index);
  EXPECT_THROW(sim::FIND_PARAMETER_BY_NAME("Q_1", "SFR", "SFR", found, list), sim::simulator_stop);
  EXPECT_EQ(trimmed_listing().back(),
            " However, this parameter is used in the SFR file, so it should be type:SFR");
  EXPECT_THROW(sim::FIND_PARAMETER_BY_NAME("NOPE", "SFR", "SFR", found, list), sim::simulator_stop);
  EXPECT_EQ(trimmed_listing().back(), " Parameter for SFR Package has not been defined");
}

}  // namespace
