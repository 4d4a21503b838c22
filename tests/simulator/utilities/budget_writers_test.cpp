// Budget record writers: the bytes of every record form against hex dumps
// worked out by hand from the record layout (int32 and float32 little-endian,
// 16-byte texts), the list-file lines, and the refusal of list records whose
// entry count does not match their header.
//
// Hand values used below: 1 = 01000000, 2 = 02000000, -1 = FFFFFFFF,
// 1.0f = 0000803F, 2.0f = 00000040, 3.0f = 00004040, 4.0f = 00008040,
// 5.0f = 0000A040, 6.0f = 0000C040, 8.0f = 00000041, -1.0f = 000080BF,
// 0.5f = 0000003F, 0.1 (double) as float32 = 0x3DCCCCCD = CDCCCC3D.
// "        RECHARGE" = 20202020 20202020 52454348 41524745
// "           WELLS" = 20202020 20202020 20202057 454C4C53
// "IFACE           " = 49464143 45202020 20202020 20202020

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "simulator/utilities/budget_writers.h"
#include "simulator/utilities/stop.h"
#include "simulator/utilities/unit_fixture.h"
#include "simulator/utilities/units.h"

namespace {

// Record texts are 16 characters, right-justified. The hex forms are grouped four bytes at a time,
// as dump prints them, so that both sides compare as plain strings.
constexpr const char* RECHARGE = "        RECHARGE";
constexpr const char* WELLS = "           WELLS";
constexpr const char* RECHARGE_HEX = "20202020 20202020 52454348 41524745";
constexpr const char* WELLS_HEX = "20202020 20202020 20202057 454C4C53";
// Auxiliary names are left-justified instead, with the blanks behind them.
constexpr const char* IFACE_HEX = "49464143 45202020 20202020 20202020";

// Fixture with a list file and two budget files open on fixed units. The tests write through the
// sim calls and look at the files with dump and listing, which flush first, so the units can stay
// open and take more records between two looks.
class budget_writers_test : public unit_test_base {
 protected:
  // The unit numbers are part of the expected messages, such as "ON UNIT 50", and have to be
  // changed together with them.
  static constexpr int list = 6;
  static constexpr int budget = 50;
  static constexpr int cln_budget = 51;

  void SetUp() override {
    unit_test_base::SetUp();
    // Lists in progress are kept by unit number outside the fixture. One left over from another
    // test would still be waiting for entries on unit 50 and would make the first record written
    // here stop.
    sim::discard_budget_lists();
    sim::open_unit(list, path("model.lst"), sim::unit_form::formatted, sim::unit_status::replace,
                   sim::unit_action::write);
    sim::open_unit(budget, path("grid.cbb"), sim::unit_form::binary, sim::unit_status::replace,
                   sim::unit_action::write);
    sim::open_unit(cln_budget, path("cln.cbb"), sim::unit_form::binary, sim::unit_status::replace,
                   sim::unit_action::write);
  }
  void TearDown() override {
    sim::discard_budget_lists();
    unit_test_base::TearDown();
  }

  // The bytes of a budget file as hex, four bytes a group.
  std::string dump(const std::string& name) {
    sim::flush_all_units();
    const std::string bytes = read_file(name);
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      // A blank goes before each fourth byte except at the start, so n bytes, with n a multiple of
      // 4, give n / 4 x 9 - 1 characters. Tests that cut pieces out of a dump count in these
      // 9-character groups.
      if (i > 0 && i % 4 == 0) out += ' ';
      char hex[3];
      // The cast keeps bytes from 80 up positive. Where char is signed, 0x80 would otherwise widen
      // to FFFFFF80, of which the 3-character buffer would keep just FF.
      std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(bytes[i]));
      out += hex;
    }
    return out;
  }
  std::vector<std::string> listing() {
    sim::flush_all_units();
    return read_lines("model.lst");
  }
  static std::string join(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string& p : parts) {
      // Puts a blank between parts and none at the ends, as dump does; a stray blank would fail
      // the comparison.
      if (!out.empty()) out += ' ';
      out += p;
    }
    return out;
  }
};

// Header: TSTP 1, SPER 2, text, then NCOL NROW NLAY as given.
std::string header_hex(const std::string& text_hex, const std::string& dims) {
  // These nine groups, 36 bytes, begin both kinds of record. In a compact record the layer count
  // is negative and the 16 bytes of compact_hex follow; a full record goes straight on to its
  // values.
  return "01000000 02000000 " + text_hex + " " + dims;
}
// Compact header: IMETH, DELT 1.0, PERTIM 2.0, TOTIM 0.1.
std::string compact_hex(const std::string& imeth) { return imeth + " 0000803F 00000040 CDCCCC3D"; }

TEST_F(budget_writers_test, full_records_layered_and_node_forms) {
  const std::vector<float> values = {1.0f, 2.0f};
  // After the values come columns, rows, layers and the list unit. The node form takes one count
  // and stores it as 2 columns, 1 row, 1 layer, so the two records have equal bytes and the list
  // lines tell them apart.
  sim::UBUDSV(1, 2, RECHARGE, budget, values, 2, 1, 1, list);
  sim::UBUDSVU(1, 2, RECHARGE, budget, values, 2, list);
  EXPECT_EQ(dump("grid.cbb"),
            join({header_hex(RECHARGE_HEX, "02000000 01000000 01000000"), "0000803F 00000040",
                  header_hex(RECHARGE_HEX, "02000000 01000000 01000000"), "0000803F 00000040"}));
  // The full layered form has one blank more before the period number.
  EXPECT_EQ(listing(), (std::vector<std::string>{
                           " UBUDSV SAVING \"        RECHARGE\" ON UNIT  50 AT TIME STEP      1, STRESS PERIOD       2",
                           " UBUDSVU SAVING \"        RECHARGE\" ON UNIT  50 AT TIME STEP      1, STRESS PERIOD      2"}));
}

TEST_F(budget_writers_test, imeth_1_layered_and_node_forms) {
  const std::vector<float> values = {1.0f, 2.0f};
  // The compact forms store the layer count 1 as -1, FFFFFFFF, and so does the node form, which is
  // given no layer count.
  sim::UBDSV1(1, 2, RECHARGE, budget, values, 2, 1, 1, list, 1.0, 2.0, 0.1);
  sim::UBDSV1U(1, 2, RECHARGE, budget, values, 2, list, 1.0, 2.0, 0.1);
  EXPECT_EQ(dump("grid.cbb"),
            join({header_hex(RECHARGE_HEX, "02000000 01000000 FFFFFFFF"), compact_hex("01000000"),
                  "0000803F 00000040", header_hex(RECHARGE_HEX, "02000000 01000000 FFFFFFFF"),
                  compact_hex("01000000"), "0000803F 00000040"}));
  EXPECT_EQ(listing()[0],
            " UBDSV1 SAVING \"        RECHARGE\" ON UNIT  50 AT TIME STEP      1, STRESS PERIOD      2");
}

TEST_F(budget_writers_test, record_sizes_of_a_three_by_two_by_two_grid) {
  const std::vector<float> values(12, 1.0f);
  sim::UBUDSV(1, 1, RECHARGE, budget, values, 3, 2, 2, list);
  sim::flush_all_units();
  // 36 header bytes + 12 values x 4 = 84. The compact record then adds 52 + 48 = 100, hence 184
  // below.
  EXPECT_EQ(read_file("grid.cbb").size(), 84u);
  sim::UBDSV1(1, 1, RECHARGE, budget, values, 3, 2, 2, list, 1.0, 1.0, 1.0);
  sim::flush_all_units();
  const std::string bytes = read_file("grid.cbb");
  ASSERT_EQ(bytes.size(), 184u);
  // Skips the first record, 84 / 4 = 21 groups, and 8 groups of the second (step, period, four of
  // text, columns, rows): 29 x 9 = 261 characters. The 17 characters taken are two groups and the
  // blank between them.
  EXPECT_EQ(dump("grid.cbb").substr(9 * 84 / 4 + 8 * 9, 17), "FEFFFFFF 01000000");  // NLAY -2, IMETH 1
}

TEST_F(budget_writers_test, compact_records_write_no_line_with_list_unit_zero) {
  const std::vector<float> values = {1.0f};
  // List unit 0 turns the message off and leaves the bytes of the record as they are.
  sim::UBDSV1(1, 2, RECHARGE, budget, values, 1, 1, 1, 0, 1.0, 2.0, 0.1);
  EXPECT_EQ(console_.str(), "");
  EXPECT_TRUE(listing().empty());
  EXPECT_EQ(dump("grid.cbb"), join({header_hex(RECHARGE_HEX, "01000000 01000000 FFFFFFFF"),
                                    compact_hex("01000000"), "0000803F"}));
}

TEST_F(budget_writers_test, imeth_2_cell_and_node_entries) {
  // Cell of column 2, row 1, layer 2 in a 3 x 2 grid: ((2-1)*2 + 0)*3 + 2 = 8.
  sim::UBDSV2(1, 2, WELLS, budget, 3, 2, 2, 2, list, 1.0, 2.0, 0.1);
  // The header announced 2 entries, so the list is complete after the second call and the next
  // record may start on the unit. An entry is the cell number and the rate, 8 bytes, in the order
  // of the calls.
  sim::WRITE_BUDGET_LIST_ENTRY(budget, 3, 2, 2, 1, 2, -1.0f);
  sim::WRITE_BUDGET_LIST_ENTRY(budget, 3, 2, 3, 2, 1, 0.5f);  // (0*2 + 1)*3 + 3 = 6
  sim::UBDSV2U(1, 2, WELLS, budget, 12, 1, list, 1.0, 2.0, 0.1);
  sim::WRITE_BUDGET_LIST_ENTRY_NODE(budget, 12, 5, 2.0f);
  EXPECT_EQ(dump("grid.cbb"),
            join({header_hex(WELLS_HEX, "03000000 02000000 FEFFFFFF"), compact_hex("02000000"),
                  "02000000", "08000000 000080BF", "06000000 0000003F",
                  header_hex(WELLS_HEX, "0C000000 01000000 FFFFFFFF"), compact_hex("02000000"),
                  "01000000", "05000000 00000040"}));
  EXPECT_EQ(listing().size(), 2u);
}

TEST_F(budget_writers_test, cell_number_of_column_4_row_3_layer_2_in_a_10_by_5_grid) {
  // ((2 - 1) x 5 + 3 - 1) x 10 + 4 = 74 = 0x4A.
  sim::UBDSV2(1, 2, WELLS, budget, 10, 5, 2, 1, 0, 1.0, 2.0, 0.1);
  // The grid's column and row counts are followed by column 4, row 3, layer 2. With column and row
  // swapped the number would be ((2 - 1) x 5 + 4 - 1) x 10 + 3 = 83.
  sim::WRITE_BUDGET_LIST_ENTRY(budget, 10, 5, 4, 3, 2, 1.0f);
  EXPECT_EQ(dump("grid.cbb"), join({header_hex(WELLS_HEX, "0A000000 05000000 FEFFFFFF"), compact_hex("02000000"),
                                    "01000000", "4A000000 0000803F"}));
}

TEST_F(budget_writers_test, imeth_3_gathers_each_position_from_its_indicated_layer) {
  // 2 columns, 1 row, 2 layers: layer 1 = {1, 2}, layer 2 = {3, 4}; the
  // indicator of column 1 is 2, of column 2 is 1: values 3 and 2.
  const std::vector<float> values = {1.0f, 2.0f, 3.0f, 4.0f};
  const std::vector<int> indicators = {2, 1};
  // The 3 before the grid size is the option, stored as IMETH 3 with the indicators ahead of the
  // values. Column 1 takes values[(2 - 1) x 2 + 0] = 3, column 2 takes values[(1 - 1) x 2 + 1] =
  // 2.
  sim::UBDSV3(1, 2, RECHARGE, budget, values, indicators, 3, 2, 1, 2, list, 1.0, 2.0, 0.1);
  EXPECT_EQ(dump("grid.cbb"), join({header_hex(RECHARGE_HEX, "02000000 01000000 FEFFFFFF"),
                                    compact_hex("03000000"), "02000000 01000000",
                                    "00004040 00000040"}));
}

TEST_F(budget_writers_test, imeth_4_writes_layer_one_whatever_the_other_layers_hold) {
  const std::vector<float> values = {1.0f, 2.0f, 3.0f, 4.0f};
  const std::vector<int> indicators = {2, 2};
  // Option 1 is stored as IMETH 4 and leaves the indicators out of the record. They point to layer
  // 2 here, yet the values written are 1 and 2 of layer 1.
  sim::UBDSV3(1, 2, RECHARGE, budget, values, indicators, 1, 2, 1, 2, list, 1.0, 2.0, 0.1);
  EXPECT_EQ(dump("grid.cbb"), join({header_hex(RECHARGE_HEX, "02000000 01000000 FEFFFFFF"),
                                    compact_hex("04000000"), "0000803F 00000040"}));
}

TEST_F(budget_writers_test, imeth_3_and_4_node_forms_write_the_listed_nodes) {
  const std::vector<float> values = {1.0f, 2.0f, 3.0f, 4.0f};
  const std::vector<int> nodes = {4, 2};
  // The 2 is the length of the node list, 3 the option and 4 the size of the array. The header
  // stores the list length as its columns, not the array size.
  sim::UBDSV3U(1, 2, RECHARGE, budget, values, nodes, 2, 3, 4, list, 1.0, 2.0, 0.1);
  // Option 1 drops the node list from the record, but the values still come from nodes 4 and 2,
  // unlike the layered form, which turns to layer 1.
  sim::UBDSV3U(1, 2, RECHARGE, budget, values, nodes, 2, 1, 4, list, 1.0, 2.0, 0.1);
  EXPECT_EQ(dump("grid.cbb"),
            join({header_hex(RECHARGE_HEX, "02000000 01000000 FFFFFFFF"), compact_hex("03000000"),
                  "04000000 02000000", "00008040 00000040",
                  header_hex(RECHARGE_HEX, "02000000 01000000 FFFFFFFF"), compact_hex("04000000"),
                  "00008040 00000040"}));
}

TEST_F(budget_writers_test, imeth_5_with_and_without_auxiliary_values) {
  const std::vector<std::string> names = {"IFACE           "};
  // List row: layer, row, column, rate, IFACE (first auxiliary column 5).
  const std::vector<float> row = {1.0f, 1.0f, 2.0f, -1.0f, 6.0f};
  // The group after the compact header counts the values of an entry with the rate included: 1
  // auxiliary + 1 = 2. The 16-byte names follow, then the number of entries.
  sim::UBDSV4(1, 2, WELLS, 1, names, budget, 2, 1, 1, 1, list, 1.0, 2.0, 0.1);
  // The last three arguments are the row length, the number of auxiliary values and the column of
  // the first, counted from 1: column 5 is row[4], so the entry ends with 6.0.
  sim::WRITE_BUDGET_LIST_ENTRY_CELL_AUX(budget, 2, 1, 2, 1, 1, -1.0f, row, 5, 1, 5);
  sim::UBDSV4U(1, 2, WELLS, 0, {}, budget, 2, 1, list, 1.0, 2.0, 0.1);
  // With 0 auxiliary values the 6.0 in column 5 stays out and the entry is 8 bytes. The group for
  // the values per entry is still written, as 1.
  sim::WRITE_BUDGET_LIST_ENTRY_NODE_AUX(budget, 2, 1, 8.0f, row, 5, 0, 5);
  EXPECT_EQ(dump("grid.cbb"),
            join({header_hex(WELLS_HEX, "02000000 01000000 FFFFFFFF"), compact_hex("05000000"),
                  "02000000", IFACE_HEX, "01000000", "02000000 000080BF 0000C040",
                  header_hex(WELLS_HEX, "02000000 01000000 FFFFFFFF"), compact_hex("05000000"),
                  "01000000", "01000000", "01000000 00000041"}));
  EXPECT_EQ(listing()[1],
            " UBDSV4U SAVING \"           WELLS\" ON UNIT  50 AT TIME STEP      1, STRESS PERIOD      2");
}

// A well list of three rows on a grid of 10 nodes with 3 network nodes: nodes
// 5, 12 (network node 2) and 7. Row: node, 1, 1, rate, IFACE.
class split_cln_test : public budget_writers_test {
 protected:
  // Shorter than 16 characters; the record holds it padded with blanks, as IFACE_HEX in the
  // expected dumps shows.
  const std::vector<std::string> names = {"IFACE"};
  std::vector<float> rows = {5.0f, 1, 1, -1.0f, 1.0f,  //
                             12.9f, 1, 1, 2.0f, 2.0f,  // 12.9 is node 12
                             7.0f, 1, 1, 0.5f, 3.0f};

  // Works in two steps: the first call sees all rows and announces how many entries each unit will
  // get, then the loop sends the rows one by one. Both steps need the same node counts, 10 and 3,
  // or the rows would be sorted differently from how they were counted.
  void save(int unstructured, int cln_unit) {
    sim::SAVE_LIST_BUDGET_SPLIT_CLN(unstructured, 1, 2, list, budget, cln_unit, 10, 3, 5, 2, 1, 3, 5, 1,
                                    {}, WELLS, names, 1.0, 2.0, 0.1, rows);
    for (int r = 0; r < 3; ++r) {
      const std::span<const float> row(rows.data() + r * 5, 5);
      // The cast cuts 12.9 to 12. That is past the 10 grid nodes, so the row goes to the network
      // unit as node 12 - 10 = 2, while nodes 5 and 7 keep their numbers.
      sim::WRITE_BUDGET_LIST_ENTRY_SPLIT_CLN(unstructured, static_cast<int>(row[0]), 10, 3, budget, cln_unit,
                                             5, 5, 1, row[3], row, {}, 5, 2);
    }
  }
  // Rows 1 and 3 in list order, each as node, rate and IFACE. The layered and the node form differ
  // in their headers but not in these entries.
  std::string grid_entries() const { return "05000000 000080BF 0000803F 07000000 0000003F 00004040"; }
};

TEST_F(split_cln_test, grid_and_network_rows_go_to_their_own_units) {
  save(1, cln_budget);
  EXPECT_EQ(dump("grid.cbb"), join({header_hex(WELLS_HEX, "0A000000 01000000 FFFFFFFF"),
                                    compact_hex("05000000"), "02000000", IFACE_HEX, "02000000",
                                    grid_entries()}));
  // The network file has a header of its own, with the 3 network nodes as columns and 1 announced
  // entry.
  EXPECT_EQ(dump("cln.cbb"), join({header_hex(WELLS_HEX, "03000000 01000000 FFFFFFFF"),
                                   compact_hex("05000000"), "02000000", IFACE_HEX, "01000000",
                                   "02000000 00000040 00000040"}));
  EXPECT_EQ(listing(), (std::vector<std::string>{
                           " UBDSV4U SAVING \"           WELLS\" ON UNIT  50 AT TIME STEP      1, STRESS PERIOD      2",
                           " UBDSV4U SAVING \"           WELLS\" ON UNIT  51 AT TIME STEP      1, STRESS PERIOD      2"}));
}

TEST_F(split_cln_test, layered_grid_part_without_a_network_unit_drops_the_network_row) {
  // The first 0 selects the layered header, 5 x 2 with the one layer stored as -1; the second
  // means no network unit. The grid header announces 2 entries, not 3, so its count still holds
  // when the network row is dropped.
  save(0, 0);
  EXPECT_EQ(dump("grid.cbb"), join({header_hex(WELLS_HEX, "05000000 02000000 FFFFFFFF"),
                                    compact_hex("05000000"), "02000000", IFACE_HEX, "02000000",
                                    grid_entries()}));
  EXPECT_EQ(dump("cln.cbb"), "");
  EXPECT_EQ(listing(), (std::vector<std::string>{
                           " UBDSV4 SAVING \"           WELLS\" ON UNIT  50 AT TIME STEP      1, STRESS PERIOD      2"}));
}

// ---- list records whose count does not match their entries ------------------

TEST_F(budget_writers_test, a_short_list_is_refused_and_nothing_of_it_is_written) {
  // Two entries are announced and one is given. Starting another record on the unit is then
  // refused, and the empty file shows that the header and the first entry were held back until the
  // list was complete.
  sim::UBDSV2(1, 1, WELLS, budget, 3, 2, 2, 2, list, 1.0, 1.0, 1.0);
  sim::WRITE_BUDGET_LIST_ENTRY(budget, 3, 2, 1, 1, 1, 1.0f);
  EXPECT_EQ(sim::pending_budget_entries(budget), 1);
  const std::vector<float> values(12, 1.0f);
  EXPECT_THROW(sim::UBDSV1(1, 1, RECHARGE, budget, values, 3, 2, 2, list, 1.0, 1.0, 1.0), sim::simulator_stop);
  EXPECT_EQ(dump("grid.cbb"), "");
  // The refusal also drops the unfinished list, so the unit accepts a new record below.
  EXPECT_EQ(sim::pending_budget_entries(budget), 0);

  sim::UBDSV4U(1, 1, WELLS, 0, {}, budget, 12, 3, list, 1.0, 1.0, 1.0);
  sim::WRITE_BUDGET_LIST_ENTRY_NODE(budget, 12, 1, 1.0f);
  // Finds a short list that no further record follows, where the check made at the start of a
  // record would not come into play.
  EXPECT_THROW(sim::check_budget_lists_complete(), sim::simulator_stop);
  EXPECT_EQ(dump("grid.cbb"), "");
}

TEST_F(budget_writers_test, extra_entries_and_entries_of_the_wrong_size_are_refused) {
  sim::UBDSV2U(1, 1, WELLS, budget, 12, 1, list, 1.0, 1.0, 1.0);
  sim::WRITE_BUDGET_LIST_ENTRY_NODE(budget, 12, 3, 1.0f);
  // The one announced entry completes the list, so the whole record is in the file by now: 52
  // header bytes, 4 for the count and 8 for the entry.
  const std::string complete = dump("grid.cbb");
  EXPECT_EQ(complete.size(), (52u + 4u + 8u) * 9 / 4 - 1);  // 64 bytes as hex groups
  EXPECT_THROW(sim::WRITE_BUDGET_LIST_ENTRY_NODE(budget, 12, 4, 1.0f), sim::simulator_stop);
  EXPECT_EQ(dump("grid.cbb"), complete);

  const std::vector<float> row = {1, 1, 1, 1, 9.0f};
  sim::UBDSV2U(1, 1, WELLS, budget, 12, 1, list, 1.0, 1.0, 1.0);
  // Node, rate and one auxiliary value make 12 bytes, but UBDSV2U announces entries of 8.
  EXPECT_THROW(sim::WRITE_BUDGET_LIST_ENTRY_NODE_AUX(budget, 12, 4, 1.0f, row, 5, 1, 5), sim::simulator_stop);
  EXPECT_EQ(dump("grid.cbb"), complete);
  EXPECT_THROW(sim::UBDSV2U(1, 1, WELLS, budget, 12, -1, list, 1.0, 1.0, 1.0), sim::simulator_stop);
  EXPECT_EQ(dump("grid.cbb"), complete);
}

TEST_F(budget_writers_test, entries_and_headers_leave_their_arguments_alone) {
  const std::vector<std::string> names = {"A", "B"};
  const std::vector<float> row = {3.0f, 1, 1, 4.0f, 5.0f, 6.0f};
  const std::vector<float> copy = row;
  sim::UBDSV4U(1, 1, WELLS, 2, names, budget, 12, 1, 0, 1.0, 1.0, 1.0);
  int node = 3;
  // The 35 characters compared below are the last four groups with three blanks between them:
  // node, rate and two auxiliary values.
  sim::WRITE_BUDGET_LIST_ENTRY_NODE_AUX(budget, 12, node, 4.0f, row, 6, 2, 5);
  EXPECT_EQ(node, 3);
  EXPECT_EQ(row, copy);
  // The entry holds columns 5 and 6 of the row.
  EXPECT_EQ(dump("grid.cbb").substr(dump("grid.cbb").size() - 35), "03000000 00008040 0000A040 0000C040");
}

TEST_F(budget_writers_test, impossible_arrays_stop_before_the_record_is_written) {
  const std::vector<float> values = {1.0f, 2.0f};
  // A grid of 3 x 1 x 1 needs 3 values and the array has 2.
  EXPECT_THROW(sim::UBUDSV(1, 1, RECHARGE, budget, values, 3, 1, 1, list), sim::simulator_stop);
  // The first indicator names layer 3 in a grid of 2 layers.
  const std::vector<int> indicators = {3, 1};
  EXPECT_THROW(sim::UBDSV3(1, 1, RECHARGE, budget, {values.data(), 2}, indicators, 3, 1, 1, 2, list, 1, 1, 1),
               sim::simulator_stop);
  // Node 3 lies outside an array of 2 nodes.
  const std::vector<int> nodes = {3};
  EXPECT_THROW(sim::UBDSV3U(1, 1, RECHARGE, budget, values, nodes, 1, 3, 2, list, 1, 1, 1), sim::simulator_stop);
  EXPECT_EQ(dump("grid.cbb"), "");
}

// Every form checks its figures before a byte is written: a value, a list
// entry or a time of the compact header (here a total time beyond the
// single-precision range) that is not finite stops, naming the record, the
// unit, what was not finite, the period and the step, and nothing of the
// record reaches the file.
TEST_F(budget_writers_test, figures_that_are_not_finite_stop_before_the_record_is_written) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::string tail = "; NOTHING THAT IS NOT A FINITE NUMBER IS WRITTEN AS A RESULT";
  // Runs a write and returns the message of its stop. A write that returns normally gives "no
  // stop", which equals none of the expected texts, so a missing stop fails the comparison.
  const auto stop_text = [](const std::function<void()>& body) -> std::string {
    try {
      body();
    } catch (const sim::simulator_stop& stop) {
      return stop.what();
    }
    return "no stop";
  };
  const std::vector<float> values = {1.0f, nan, 3.0f};
  const std::vector<int> indicators = {1, 1, 1};
  const std::vector<int> nodes = {1, 2, 3};
  struct row {
    const char* what;
    std::function<void()> write;
    std::string expected;
  };
  // The lambdas hold the locals above by reference and run in the loop below, while these are
  // still alive. The calls take step 4 before period 3; the messages name the period first.
  const row rows[] = {
      {"full record", [&] { sim::UBUDSV(4, 3, RECHARGE, budget, values, 3, 1, 1, list); },
       "NON-FINITE RESULT: BUDGET RECORD \"RECHARGE\" ON UNIT 50, VALUE 2 IS NaN IN STRESS PERIOD 3, TIME STEP 4"},
      {"compact record", [&] { sim::UBDSV1U(4, 3, RECHARGE, budget, values, 3, list, 1, 1, 1); },
       "NON-FINITE RESULT: BUDGET RECORD \"RECHARGE\" ON UNIT 50, VALUE 2 IS NaN IN STRESS PERIOD 3, TIME STEP 4"},
      {"layer indicators",
       [&] { sim::UBDSV3(4, 3, RECHARGE, budget, values, indicators, 2, 3, 1, 1, list, 1, 1, 1); },
       "NON-FINITE RESULT: BUDGET RECORD \"RECHARGE\" ON UNIT 50, VALUE 2 IS NaN IN STRESS PERIOD 3, TIME STEP 4"},
      {"listed nodes", [&] { sim::UBDSV3U(4, 3, RECHARGE, budget, values, nodes, 3, 2, 3, list, 1, 1, 1); },
       "NON-FINITE RESULT: BUDGET RECORD \"RECHARGE\" ON UNIT 50, VALUE 2 IS NaN IN STRESS PERIOD 3, TIME STEP 4"},
      {"a time of the header", [&] { sim::UBDSV2U(4, 3, WELLS, budget, 12, 1, list, 1.0, 1.0, 1.0e39); },
       "NON-FINITE RESULT: BUDGET RECORD \"WELLS\" ON UNIT 50, TOTAL TIME IS Infinity IN STRESS PERIOD 3, TIME "
       "STEP 4"},
      {"a list entry",
       [&] {
         // ENTRY is the place in the list and NUMBER the cell: column 2, row 1, layer 2 is ((2 -
         // 1) x 2 + 0) x 3 + 2 = 8. The finite first entry must stay out of the file as well.
         sim::UBDSV2(4, 3, WELLS, budget, 3, 2, 2, 2, list, 1.0, 1.0, 1.0);
         sim::WRITE_BUDGET_LIST_ENTRY(budget, 3, 2, 1, 1, 1, 1.0f);
         sim::WRITE_BUDGET_LIST_ENTRY(budget, 3, 2, 2, 1, 2, -inf);
       },
       "NON-FINITE RESULT: BUDGET RECORD \"WELLS\" ON UNIT 50, ENTRY 2 (NUMBER 8) IS -Infinity IN STRESS PERIOD 3, "
       "TIME STEP 4"},
      {"a network entry held behind the grid part",
       [&] {
         // Grid and network parts share unit 50 here. The network row comes while the grid entry
         // is still due: node 13 after 12 grid nodes is network node 1, and its NaN stops in the
         // entry call itself.
         sim::BEGIN_SPLIT_CLN_LISTS(1, 4, 3, list, budget, budget, 12, 2, 12, 1, 1, 1, 1, 0, WELLS, {}, 1, 1, 1);
         const std::vector<float> list_row = {13, 1, 1, 1};
         sim::WRITE_BUDGET_LIST_ENTRY_SPLIT_CLN(1, 13, 12, 2, budget, budget, 4, 4, 0, nan, list_row, {}, 12, 1);
       },
       "NON-FINITE RESULT: BUDGET RECORD \"WELLS\" ON UNIT 50, ENTRY 1 (NUMBER 1) IS NaN IN STRESS PERIOD 3, TIME "
       "STEP 4"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(stop_text(r.write), r.expected + tail);
    EXPECT_EQ(dump("grid.cbb"), "");
    // The next row writes on the same unit, and a list left open would make it stop for the wrong
    // reason.
    EXPECT_EQ(sim::pending_budget_entries(budget), 0);
  }
}

}  // namespace
