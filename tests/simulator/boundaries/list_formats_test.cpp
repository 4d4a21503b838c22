// The same list in free and in fixed format: the same rows and the same
// listing; and the budget records of node-form grids read back byte by byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "boundary_fixture.h"
#include "simulator/boundaries/head_dependent.h"
#include "simulator/boundaries/list_package.h"
#include "simulator/boundaries/sgb_package.h"
#include "simulator/boundaries/wells.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/utilities/list_readers.h"
#include "simulator/utilities/units.h"

class list_formats_test : public boundary_test {
 protected:
  void SetUp() override {
    boundary_test::SetUp();
    grid(1, 3, 3);
  }
};

TEST_F(list_formats_test, free_and_fixed_format_give_the_same_rows_and_listing) {
  const std::string free_text = "3 0 AUX IFACE\n2\n1 2 2 5.0 2.0 6\n1 3 3 1.5 0.25 0\n";
  const std::string fixed_text =
      "         3         0 AUX IFACE\n"
      "         2\n"
      "         1         2         2       5.0       2.0 6\n"
      "         1         3         3       1.5      0.25 0\n";
  std::vector<std::vector<std::string>> listings;
  for (int free_format : {1, 0}) {
    SCOPED_TRACE(free_format);
    release_packages();
    sim::close_unit(in);
    sim::close_unit(list);
    sim::open_unit(list, path("model.lst"), sim::unit_form::formatted, sim::unit_status::replace,
                   sim::unit_action::write);
    sim::global_options.FREE_FORMAT_FLAG = free_format;
    int unit = open_package(free_format ? free_text : fixed_text);
    sim::GHB_ALLOCATE_READ(unit);
    const std::size_t mark = listing().size();
    sim::GHB_READ_PERIOD(unit);
    const auto& s = sim::ghb_state;
    ASSERT_EQ(s.count, 2);
    EXPECT_EQ(s.list.node(1), 5);
    EXPECT_EQ(s.list(1, 4), 5.0f);
    EXPECT_EQ(s.list(1, 5), 2.0f);
    EXPECT_EQ(s.list(1, 6), 6.0f);
    EXPECT_EQ(s.list.node(2), 9);
    EXPECT_EQ(s.list(2, 5), 0.25f);
    EXPECT_EQ(s.list(2, 6), 0.0f);
    const auto period = lines_from(mark);
    ASSERT_GE(period.size(), 8u);
    EXPECT_EQ(period[0], "");
    EXPECT_EQ(period[1], " GHB -- GENERAL-HEAD BOUNDARY PACKAGE, VERSION 7, 5/2/2005");
    EXPECT_EQ(period[2], "         INPUT READ FROM UNIT   11");
    EXPECT_EQ(period[period.size() - 2], "");
    EXPECT_EQ(period.back(), "        2 GHB CELLS");
    std::string heading(1, ' ');
    heading += sim::list_heading_text("BOUND. NO. LAYER   ROW   COL     STAGE      CONDUCTANCE",
                                      sim::ghb_state.aux_names, 1);
    EXPECT_NE(std::find(period.begin(), period.end(), rtrim(heading)), period.end());
    listings.push_back(period);
  }
  EXPECT_EQ(listings[0], listings[1]);
}

namespace {

// The bytes of a budget file as a little reader.
struct budget_bytes {
  std::string data;
  std::size_t at = 0;
  std::int32_t i32() {
    std::int32_t v;
    std::memcpy(&v, data.data() + at, 4);
    at += 4;
    return v;
  }
  float f32() {
    float v;
    std::memcpy(&v, data.data() + at, 4);
    at += 4;
    return v;
  }
  std::string text(std::size_t n) {
    std::string t = data.substr(at, n);
    at += n;
    return t;
  }
};

}  // namespace

// Node form: a compact list record announces the node count, 1 and -1;
// a full record is the node form of the array; the print listing names
// the node.
TEST_F(list_formats_test, node_form_records_and_listing) {
  sim::global_dimensions.UNSTRUCTURED_FLAG = 1;
  int unit = open_package("3 50 AUX IFACE\n2\n5 5.0 2.0 6\n9 1.5 0.25 0\n");
  sim::GHB_ALLOCATE_READ(unit);
  sim::GHB_READ_PERIOD(unit);
  heads(3.0);
  sim::open_unit(50, path("n.cbb"), sim::unit_form::binary, sim::unit_status::replace, sim::unit_action::write);
  sim::output_control.ICBCFL = 2;
  sim::output_control.AUX_SAVE_FLAG = 1;
  sim::time_discretization.DELT = 0.5;
  sim::GHB_BUDGET(2, 3);
  sim::output_control.ICBCFL = 1;
  sim::GHB_BUDGET(2, 3);
  sim::check_budget_lists_complete();
  sim::close_unit(50);
  budget_bytes b{read_file("n.cbb")};
  // Compact list with IFACE.
  EXPECT_EQ(b.i32(), 2);
  EXPECT_EQ(b.i32(), 3);
  EXPECT_EQ(b.text(16), " HEAD DEP BOUNDS");
  EXPECT_EQ(b.i32(), 9);
  EXPECT_EQ(b.i32(), 1);
  EXPECT_EQ(b.i32(), -1);
  EXPECT_EQ(b.i32(), 5);  // method
  EXPECT_EQ(b.f32(), 0.5f);
  EXPECT_EQ(b.f32(), 1.0f);
  EXPECT_EQ(b.f32(), 1.0f);
  EXPECT_EQ(b.i32(), 2);  // values per entry
  EXPECT_EQ(b.text(16), "IFACE           ");
  EXPECT_EQ(b.i32(), 2);  // entries
  EXPECT_EQ(b.i32(), 5);
  EXPECT_EQ(b.f32(), 4.0f);
  EXPECT_EQ(b.f32(), 6.0f);
  EXPECT_EQ(b.i32(), 9);
  EXPECT_EQ(b.f32(), -0.375f);
  EXPECT_EQ(b.f32(), 0.0f);
  // Full node record.
  EXPECT_EQ(b.i32(), 2);
  EXPECT_EQ(b.i32(), 3);
  EXPECT_EQ(b.text(16), " HEAD DEP BOUNDS");
  EXPECT_EQ(b.i32(), 9);
  EXPECT_EQ(b.i32(), 1);
  EXPECT_EQ(b.i32(), 1);
  for (int n = 1; n <= 9; ++n) EXPECT_EQ(b.f32(), n == 5 ? 4.0f : n == 9 ? -0.375f : 0.0f) << n;
  EXPECT_EQ(b.at, b.data.size());

  sim::GHB_BUDGET_UNIT() = -1;
  const std::size_t mark = listing().size();
  sim::GHB_BUDGET(1, 1);
  EXPECT_EQ(lines_from(mark), (std::vector<std::string>{"", "  HEAD DEP BOUNDS   PERIOD    1   STEP   1",
                                                        " BOUNDARY      1    NODE        5   RATE    4.000000E+00",
                                                        " BOUNDARY      2    NODE        9   RATE   -3.750000E-01"}));
}

// SGB writes every row to its own unit: on a layered grid a list record
// with the grid's NCOL, NROW, NLAY, each entry the node as cell number.
TEST_F(list_formats_test, specified_gradient_compact_record_on_a_layered_grid) {
  sim::bcf_flow_properties.LAYCON.allocate(1, 0);
  sim::bcf_flow_properties.HK.allocate(9, 2.0f);
  int unit = open_package("3 51\n2 0\n4 0.5\n8 -1.0\n");
  sim::SGB_ALLOCATE_READ(unit);
  sim::SGB_READ_PERIOD(unit);
  sim::open_unit(51, path("s.cbb"), sim::unit_form::binary, sim::unit_status::replace, sim::unit_action::write);
  sim::output_control.ICBCFL = 2;
  sim::SGB_BUDGET(1, 1);
  sim::check_budget_lists_complete();
  sim::close_unit(51);
  budget_bytes b{read_file("s.cbb")};
  b.at = 8;
  EXPECT_EQ(b.text(16), "       SGB CELLS");
  EXPECT_EQ(b.i32(), 3);
  EXPECT_EQ(b.i32(), 3);
  EXPECT_EQ(b.i32(), -1);
  EXPECT_EQ(b.i32(), 5);
  b.at += 12;
  EXPECT_EQ(b.i32(), 1);  // no auxiliary values saved
  EXPECT_EQ(b.i32(), 2);
  EXPECT_EQ(b.i32(), 4);
  EXPECT_EQ(b.f32(), 1.0f);
  EXPECT_EQ(b.i32(), 8);
  EXPECT_EQ(b.f32(), -2.0f);
  EXPECT_EQ(b.at, b.data.size());
  sim::bcf_flow_properties = sim::bcf_flow_properties_record{};
}

// Wells in print mode name the well, its cell and the applied rate.
TEST_F(list_formats_test, well_listing) {
  int unit = open_package("3 -1\n1 0\n1 2 3 -2.5\n");
  sim::WEL_ALLOCATE_READ(unit);
  sim::WEL_READ_PERIOD(unit);
  sim::output_control.ICBCFL = 2;
  const std::size_t mark = listing().size();
  sim::WEL_BUDGET(1, 4);
  EXPECT_EQ(lines_from(mark), (std::vector<std::string>{
                                  "", "            WELLS   PERIOD    4   STEP   1",
                                  " WELL      1   LAYER   1   ROW     2   COL     3   RATE   -2.500000E+00"}));
}

// Recharge on a node-form grid: option 3 writes method 3 (the receiving
// nodes, then their values), option 1 method 4 (the values alone); a budget
// unit below 1 writes nothing.
TEST_F(list_formats_test, recharge_node_form_records) {
  for (int option : {3, 1, 0}) {
    SCOPED_TRACE(option);
    release_packages();
    sim::close_unit(in);
    grid(2, 1, 2);
    sim::global_dimensions.UNSTRUCTURED_FLAG = 1;
    sim::global_cell_arrays.IBOUND(2) = 0;
    const int unit_number = option == 0 ? 0 : 52;
    int unit = open_package(std::to_string(option == 0 ? 3 : option) + " " + std::to_string(unit_number) +
                            "\n1\nINTERNAL 1.0 (FREE) 0\n1.5 2.5\n");
    sim::RCH_ALLOCATE_READ(unit, 0);
    sim::GWF2RCH8U1RPLL(unit, 0, 1);
    sim::open_unit(52, path("r.cbb"), sim::unit_form::binary, sim::unit_status::replace, sim::unit_action::write);
    sim::output_control.ICBCFL = 2;
    sim::RCH_BUDGET(1, 1, 0);
    sim::close_unit(52);
    budget_bytes b{read_file("r.cbb")};
    if (option == 0) {
      EXPECT_TRUE(b.data.empty());
      continue;
    }
    b.at = 8;
    EXPECT_EQ(b.text(16), "        RECHARGE");
    EXPECT_EQ(b.i32(), 2);  // entries
    EXPECT_EQ(b.i32(), 1);
    EXPECT_EQ(b.i32(), -1);
    EXPECT_EQ(b.i32(), option == 1 ? 4 : 3);
    b.at += 12;
    if (option == 3) {
      EXPECT_EQ(b.i32(), 1);
      EXPECT_EQ(b.i32(), 4);  // column 2 reaches the node below
    }
    EXPECT_EQ(b.f32(), 1.5f);
    EXPECT_EQ(b.f32(), option == 3 ? 2.5f : 0.0f);
    EXPECT_EQ(b.at, b.data.size());
  }
}
