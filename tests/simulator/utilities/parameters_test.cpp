// Named parameters: the table, the parameter value file, array and list
// parameter definitions with instances and clusters, and their errors.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulator/core/mult_zone_arrays.h"
#include "simulator/utilities/array_test_fixture.h"
#include "simulator/utilities/parameters.h"
#include "simulator/utilities/stop.h"
#include "simulator/utilities/units.h"

namespace {

// Strips trailing blanks only, not tabs; a record of blanks alone becomes an empty string.
std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The parameter table and the multiplier and zone arrays are globals of sim, so the fixture renews
// or releases them around each test. Tests that refer to a multiplier or zone array by name
// allocate those arrays themselves.
class parameters_test : public array_reader_test {
 protected:
  static constexpr int pval = 12;

  // The base class goes first here and last in TearDown, so its units and files outlast the
  // tables.
  void SetUp() override {
    array_reader_test::SetUp();
    sim::create_named_parameter_table();
    sim::release_mult_zone_arrays();
  }
  void TearDown() override {
    sim::release_named_parameter_table();
    sim::release_mult_zone_arrays();
    array_reader_test::TearDown();
  }
  std::vector<std::string> trimmed_listing() {
    std::vector<std::string> out;
    for (const std::string& l : listing()) out.push_back(rtrim(l));
    return out;
  }
  // Compares whole lines after trimming: leading blanks count, and a partial match is not enough.
  bool listing_has(const std::string& line) {
    for (const std::string& l : trimmed_listing())
      if (l == line) return true;
    return false;
  }
  // One array parameter definition from `text`, layers on, instances allowed.
  int define_array(const std::string& text, int instances_allowed = 1) {
    package(text);
    int index = 0;
    std::string type;
    sim::UPARARRRP(in, list, index, 1, type, 1, instances_allowed, 0);
    // Closing the unit lets the test call package again. When UPARARRRP throws, this line is
    // skipped, so a test that carries on after the stop has to close the unit itself.
    sim::close_unit(in);
    return index;
  }
  // Slots, clusters and instance names are numbered from 1 here, while the arrays of multiplier
  // and zone names in the tests below are indexed from 0.
  const sim::parameter_slot& slot(int i) { return sim::named_parameter_table.slot(i); }
  int cluster(int c, int column) { return sim::named_parameter_table.cluster(c, column); }
};

TEST_F(parameters_test, a_new_table_is_empty) {
  const auto& t = sim::named_parameter_table;
  EXPECT_EQ(t.slots.size(), 5000u);
  EXPECT_EQ(t.clusters.size(), 5000u);
  EXPECT_EQ(t.instance_names.size(), 5000u);
  EXPECT_EQ(t.PARAMETER_COUNT, 0);
  EXPECT_EQ(t.clusters_used, 0);
  // This is the next free slot, not a count, so it starts at 1; three instances move it to 4.
  EXPECT_EQ(t.next_instance_slot, 1);
  // An unused slot holds blanks at full width, ten for a name and four for a type. Index 5000 is
  // the last valid one.
  EXPECT_EQ(t.slot(5000).name, "          ");
  EXPECT_EQ(t.slot(5000).type, "    ");
  EXPECT_EQ(t.slot(1).active_instance, 0);
}

TEST_F(parameters_test, parameter_value_file_takes_precedence_over_the_package) {
  // After the comment line comes the count, then one name and value per line, parted by a blank or
  // a comma. The second name is in lower case on purpose.
  write_file("model.pval", "# values\n2\nHK_1 5.0\nvk_1, 0.25\n");
  sim::open_unit(pval, path("model.pval"), sim::unit_form::formatted, sim::unit_status::old_file,
                 sim::unit_action::read);
  sim::PVAL_READ(pval, list);
  EXPECT_EQ(sim::named_parameter_table.PARAMETER_COUNT, 2);
  EXPECT_EQ(slot(1).name, "HK_1      ");
  EXPECT_EQ(slot(2).value, 0.25f);
  // The value file gives no type; it stays blank until a package defines the parameter.
  EXPECT_EQ(slot(2).type, "    ");

  // The name hk_1 finds the slot that HK_1 took from the value file, so no slot is added: the
  // index is 1, the count stays 2, and 5.0 wins over the package's 2.0.
  const int index = define_array("hk_1 hk 2.0 1\n1 NONE ALL\n");
  EXPECT_EQ(index, 1);
  EXPECT_EQ(slot(1).value, 5.0f);
  EXPECT_EQ(slot(1).type, "HK  ");
  EXPECT_EQ(sim::named_parameter_table.PARAMETER_COUNT, 2);
  const auto lines = trimmed_listing();
  const std::vector<std::string> expected = {
      " PARAMETER NAME:HK_1         TYPE:HK     CLUSTERS:   1",
      " Parameter value from package file is:    2.0000",
      " This value has been changed to:          5.0000    , as read from",
      " the Parameter Value file",
      "                LAYER:   1    MULTIPLIER ARRAY: NONE    ZONE ARRAY: ALL"};
  // Must be fatal: with fewer than five lines, lines.end() - 5 below would point before the start
  // of the vector.
  ASSERT_GE(lines.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(lines.end() - 5, lines.end()), expected);
}

TEST_F(parameters_test, parameter_value_file_errors_stop) {
  // In order: a count below 1, a count over the 5000 slots, one name given twice in different
  // case, and a file that ends before its count is met.
  for (const std::string& text : {std::string("0\n"), std::string("5001\n"),
                                  std::string("2\nA 1.0\na 2.0\n"), std::string("2\nA 1.0\n")}) {
    SCOPED_TRACE(text);
    // A case that stops midway may leave a name in the table and the unit open; both are cleared
    // so that the next case fails for its own reason only.
    sim::create_named_parameter_table();
    sim::close_unit(pval);
    write_file("bad.pval", text);
    sim::open_unit(pval, path("bad.pval"), sim::unit_form::formatted, sim::unit_status::old_file,
                   sim::unit_action::read);
    EXPECT_THROW(sim::PVAL_READ(pval, list), sim::simulator_stop);
  }
}

TEST_F(parameters_test, a_second_definition_in_any_case_is_a_duplicate) {
  define_array("HK_1 HK 2.0 1\n1 NONE ALL\n");
  package("Hk_1 HANI 3.0 1\n1 NONE ALL\n");
  int index = 0;
  std::string type;
  // The stop ends a run with a failure status, never 0.
  const int status = sim::run_simulator_guarded([&] { sim::UPARARRRP(in, list, index, 1, type, 1, 1, 0); });
  EXPECT_EQ(status, 1);
  // The message shows the spelling stored first, HK_1, not the Hk_1 just read.
  EXPECT_EQ(trimmed_listing().back(), " Duplicate parameter name: HK_1");
}

TEST_F(parameters_test, names_are_compared_over_their_first_ten_characters) {
  define_array("LONGNAME_12 HK 2.0 1\n1 NONE ALL\n");
  // The eleventh character is dropped, so LONGNAME_12 and longname_1xyz, which differ only after
  // the tenth, count as one name.
  EXPECT_EQ(slot(1).name, "LONGNAME_1");
  package("longname_1xyz HK 2.0 1\n1 NONE ALL\n");
  int index = 0;
  std::string type;
  EXPECT_THROW(sim::UPARARRRP(in, list, index, 1, type, 1, 1, 0), sim::simulator_stop);
  EXPECT_EQ(trimmed_listing().back(), " Duplicate parameter name: LONGNAME_1");
}

TEST_F(parameters_test, instances_divide_the_clusters) {
  sim::allocate_mult_zone_arrays(1, 1, 4);
  sim::mult_zone_arrays.MULTIPLIER_NAMES[0] = "M1";
  sim::mult_zone_arrays.ZONE_NAMES[0] = "Z1";
  // Takes cluster 1 and no instance slot, so that the next parameter starts at cluster 2 but still
  // at instance slot 1.
  define_array("FIRST RCH 1.0 1\n1 NONE ALL\n", 1);
  package("rch_a RCH 0.5 2 INSTANCES 3\nJan\nm1 z1 3 7 x 9\nNONE ALL 4\nFeb\nNONE ALL\nNONE ALL\n"
          "Mar\nNONE ALL\nm1 Z1 1 2 3 4 5 6 7 8 9 10 11\n");
  int index = 0;
  std::string type;
  // With 0 in the fourth argument the cluster lines carry no layer number: they begin with the
  // multiplier name, and column 1 of the cluster is 0.
  sim::UPARARRRP(in, list, index, 0, type, 1, 1, 0);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(type, "RCH ");
  const sim::parameter_slot& s = slot(2);
  EXPECT_EQ(s.instance_count, 3);
  EXPECT_EQ(s.first_location, 2);
  EXPECT_EQ(s.last_location, 7);  // 2 clusters x 3 instances after cluster 1
  EXPECT_EQ(s.first_instance_slot, 1);
  EXPECT_EQ(sim::named_parameter_table.next_instance_slot, 4);
  EXPECT_EQ(sim::named_parameter_table.instance_name(2), "Feb       ");
  // Instance 1, cluster 1: multiplier 1, zone 1, zone values 3 and 7 (x ends them).
  EXPECT_EQ(cluster(2, 1), 0);
  EXPECT_EQ(cluster(2, 2), 1);
  EXPECT_EQ(cluster(2, 3), 1);
  // Column 4 holds the number of the last column in use. Zone values start at column 5, so two
  // values give 6, ten give 14, and none leaves 4.
  EXPECT_EQ(cluster(2, 4), 6);
  EXPECT_EQ(cluster(2, 5), 3);
  EXPECT_EQ(cluster(2, 6), 7);
  // "ALL" ignores the zone values read.
  EXPECT_EQ(cluster(3, 3), 0);
  // Ten zone values fill the cluster; the eleventh is ignored.
  EXPECT_EQ(cluster(7, 4), 14);
  EXPECT_EQ(cluster(7, 14), 10);
  EXPECT_TRUE(listing_has("                MULTIPLIER ARRAY: m1    ZONE ARRAY: z1"));
  EXPECT_TRUE(listing_has(" " + std::string(15, ' ') + "ZONE VALUES:    3    7"));
  EXPECT_TRUE(listing_has("   NUMBER OF INSTANCES:    3"));
  EXPECT_TRUE(listing_has("   INSTANCE:  Jan"));
}

TEST_F(parameters_test, cluster_line_with_layer_none_and_all) {
  define_array("HK_1 HK 2.0 1\n1 NONE ALL\n");
  EXPECT_EQ(cluster(1, 1), 1);
  EXPECT_EQ(cluster(1, 2), 0);
  // Zone ALL is stored as 0, as is multiplier NONE in column 2; a defined array is stored by its
  // number from 1.
  EXPECT_EQ(cluster(1, 3), 0);
  EXPECT_EQ(cluster(1, 4), 4);
}

TEST_F(parameters_test, definition_errors_stop_with_their_messages) {
  // M1 and Z1 exist, so P3 fails for its missing zone value, while P4 and P5 fail because M2 and
  // Z2 are not defined.
  sim::allocate_mult_zone_arrays(1, 1, 4);
  sim::mult_zone_arrays.MULTIPLIER_NAMES[0] = "M1";
  sim::mult_zone_arrays.ZONE_NAMES[0] = "Z1";
  struct error_case {
    std::string text;
    std::string last_line;
  };
  const std::vector<error_case> cases = {
      {"P1 HK 1.0 0\n", "   -- STOP EXECUTION (UPARARRRP)"},
      {"P2 HK 1.0 1 INSTANCES 0\n", "            OF TYPE \"HK\" -- STOP EXECUTION (UPARARRRP)"},
      {"P3 HK 1.0 1\n1 NONE Z1\n", " At least one zone must be specified"},
      {"P4 HK 1.0 1\n1 M2 ALL\n", " Multiplier array has not been defined"},
      {"P5 HK 1.0 1\n1 NONE Z2 1\n", " Zone array has not been defined"},
      {"P6 HK 1.0 1 INSTANCES 2\nA\n1 NONE ALL\na\n", " -- STOP EXECUTION (UINSRP)"},
  };
  for (const error_case& c : cases) {
    SCOPED_TRACE(c.text);
    sim::create_named_parameter_table();
    EXPECT_THROW(define_array(c.text), sim::simulator_stop);
    // The stop left define_array before its own close.
    sim::close_unit(in);
    EXPECT_EQ(trimmed_listing().back(), c.last_line);
  }
  // The listing gathers the output of the whole loop, so lines that came before the last one of a
  // case can still be found here.
  EXPECT_TRUE(listing_has(" ERROR:  DEFINITION FOR PARAMETER \"P1\" INCLUDES NO CLUSTERS"));
  EXPECT_TRUE(listing_has(" *** ERROR: NUMINST SPECIFIED LESS THAN 1 FOR PARAMETER \"P2\""));
  EXPECT_TRUE(listing_has(" *** ERROR: \"A\" IS A DUPLICATE INSTANCE NAME FOR THIS PARAMETER"));
}

TEST_F(parameters_test, too_many_clusters_stop_before_any_is_stored) {
  package("BIG HK 1.0 5001\n");
  int index = 0;
  std::string type;
  // The package holds no cluster lines, so the message checked below can come only if the count is
  // tested before any cluster is read.
  EXPECT_THROW(sim::UPARARRRP(in, list, index, 1, type, 1, 0, 0), sim::simulator_stop);
  EXPECT_TRUE(listing_has("  5001 CLUSTERS WERE SPECIFIED, BUT THERE IS SPACE FOR ONLY 5000"));
}

TEST_F(parameters_test, parameter_count_lines) {
  std::string line(200, ' ');
  // Starting at -1 shows that the call itself sets both to 0.
  int count = -1, rows = -1;
  package("after count\nnext line\n");
  // The line is both input and output: a count line is used up and replaced by the next record of
  // the unit. Negative counts are taken as 0.
  line.replace(0, 15, "PARAMETER -2 -5");
  sim::READ_LIST_PARAMETER_COUNT(in, list, line, count, rows);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(rtrim(line), "after count");  // the next record of the unit
  EXPECT_EQ(trimmed_listing().back(), "          0 Named Parameters              0 List entries");

  line.assign(200, ' ');
  line.replace(0, 11, "parameter 0");
  sim::READ_ARRAY_PARAMETER_COUNT(in, list, line, count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(rtrim(line), "next line");
  EXPECT_EQ(trimmed_listing().back(), " No named parameters");

  line.assign(200, ' ');
  line.replace(0, 11, "PARAMETER 3");
  // Both records of the first package text have been read, so the unit is closed before new text
  // is supplied.
  sim::close_unit(in);
  package("first definition\n");
  sim::READ_ARRAY_PARAMETER_COUNT(in, list, line, count);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(rtrim(line), "first definition");
  EXPECT_EQ(trimmed_listing().back(), "     3 Named Parameters");

  line.assign(200, ' ');
  line.replace(0, 9, "1 1 1 5.0");
  sim::READ_LIST_PARAMETER_COUNT(in, list, line, count, rows);
  EXPECT_EQ(rtrim(line), "1 1 1 5.0");  // not a count line: it stays for the package
}

TEST_F(parameters_test, list_parameter_reserves_rows_for_its_instances) {
  package("Q_1 q 2.0 3 INSTANCES 2\nspring\nFALL\n");
  int next_row = 11, index = 0, instances = -1;
  sim::UPARLSTRP(next_row, 20, in, list, index, "WEL", "Q", 1, instances);
  EXPECT_EQ(instances, 2);
  // Two instances of 3 rows take 6 rows from row 11, so 11 to 16 are reserved and 17 is the next
  // free one, within the limit of 20.
  EXPECT_EQ(next_row, 17);
  EXPECT_EQ(slot(index).first_location, 11);
  EXPECT_EQ(slot(index).last_location, 16);
  EXPECT_EQ(slot(index).type, "Q   ");
  EXPECT_EQ(slot(index).active_instance, 0);
  // UPARLSTRP leaves the instance names unread; each UINSRP call reads one name line, so the calls
  // must follow the order of the instances.
  sim::UINSRP(1, in, list, index, 1);
  sim::UINSRP(2, in, list, index, 1);
  EXPECT_EQ(sim::named_parameter_table.instance_name(2), "FALL      ");
  const auto lines = trimmed_listing();
  const std::vector<std::string> expected = {
      "",
      " PARAMETER NAME:Q_1          TYPE:Q",
      " Parameter value from package file is:    2.0000",
      "   NUMBER OF ENTRIES:      3",
      "   NUMBER OF INSTANCES:    2",
      "",
      "   INSTANCE:  spring",
      "",
      "   INSTANCE:  FALL"};
  EXPECT_EQ(lines, expected);
}

TEST_F(parameters_test, instance_lines_only_for_instances_the_parameter_has) {
  package("Q_1 Q 1.0 1\nQ_2 Q 1.0 1 INSTANCES 1\nONLY\nSTRAY\nSTRAY\n");
  int next_row = 1, first = 0, second = 0, instances = 0;
  sim::UPARLSTRP(next_row, 20, in, list, first, "WEL", "Q", 1, instances);
  sim::UPARLSTRP(next_row, 20, in, list, second, "WEL", "Q", 1, instances);
  sim::UINSRP(1, in, list, second, 1);
  // Q_1 has no instance slot; Q_2 has one.
  EXPECT_THROW(sim::UINSRP(1, in, list, first, 1), sim::simulator_stop);
  EXPECT_THROW(sim::UINSRP(2, in, list, second, 1), sim::simulator_stop);
  EXPECT_EQ(sim::named_parameter_table.instance_name(1), "ONLY      ");
}

TEST_F(parameters_test, list_parameter_errors_stop_after_the_echo) {
  struct error_case {
    std::string text;
    int last_usable;
    std::string last_line;
  };
  // Q_3 needs 4 x 3 = 12 rows from row 11 and would end at row 22, past 20. Q_5 sets the row limit
  // to the largest int so that the limit on instances is the one reported; its last row, 11 +
  // 2147483647 - 1, does not fit in an int.
  const std::vector<error_case> cases = {
      {"D_1 DRN 1.0 2\n", 20, " Parameter type must be:Q in the WEL Package"},
      {"Q_2 Q 1.0 0\n", 20, "   -- STOP EXECUTION (UPARLSTRP)"},
      {"Q_3 Q 1.0 4 INSTANCES 3\n", 20, " The maximum number of list entries is   20"},
      {"Q_4 Q 1.0 1 INSTANCES -1\n", 20, "            OF TYPE \"Q\" -- STOP EXECUTION (UPARLSTRP)"},
      {"Q_5 Q 1.0 1 INSTANCES 2147483647\n", 2147483647, " The maximum number of instances is 5000"},
  };
  for (const error_case& c : cases) {
    SCOPED_TRACE(c.text);
    package(c.text);
    int next_row = 11, index = 0, instances = 0;
    EXPECT_THROW(sim::UPARLSTRP(next_row, c.last_usable, in, list, index, "WEL", "Q", 1, instances),
                 sim::simulator_stop);
    sim::close_unit(in);
    EXPECT_EQ(trimmed_listing().back(), c.last_line);
  }
  // Name and type are echoed before the type is refused, so the listing shows which definition was
  // at fault.
  EXPECT_TRUE(listing_has(" PARAMETER NAME:D_1          TYPE:DRN"));
  EXPECT_TRUE(listing_has("    22 list entries have been specified"));
}

TEST_F(parameters_test, a_blank_parameter_name_is_refused) {
  package("'' HK 1.0 1\n1 NONE ALL\n");
  int index = 0;
  std::string type;
  EXPECT_THROW(sim::UPARARRRP(in, list, index, 1, type, 1, 0, 0), sim::simulator_stop);
  // The name is refused before the parameter is counted.
  EXPECT_EQ(sim::named_parameter_table.PARAMETER_COUNT, 0);
}

}  // namespace
