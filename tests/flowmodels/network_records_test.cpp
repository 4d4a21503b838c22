// Every record the flow simulator writes for its connected linear network,
// written with the simulator's own record writers into the grid's head and
// budget files (the network's units sharing them), read back by the
// tracker's readers and loaded into the cells: each text is known to the
// step loader's table, the network's lists are kept off the cells they
// would name, and only the grid's side of the exchange is booked.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cells/cell.h"
#include "flowmodels/flow_workers.h"
#include "flowmodels/output_files.h"
#include "simulator/utilities/array_savers.h"
#include "simulator/utilities/budget_writers.h"
#include "simulator/utilities/units.h"
#include "support/flow_files.h"
#include "support/rect_grid_model.h"

namespace {

using namespace sim;

constexpr int LIST = 7, BUDGET = 50, HEADS = 51;
constexpr double DELT = 10.0, PERTIM = 10.0, TOTIM = 10.0;

// The labels the network's writers use, as written (16 characters).
const std::vector<std::string> network_labels = {"     CLN STORAGE", "  CLN CONST HEAD", "   FLOW CLN FACE",
                                                 "             GWF", "   CLN SGB CELLS", "             CLN",
                                                 "       CLN HEADS", "    CLN DRAWDOWN", " CLN FLX BAL ERR"};

std::string trimmed(const std::string& text) {
  const std::size_t from = text.find_first_not_of(' ');
  return text.substr(from, text.find_last_not_of(' ') - from + 1);
}

// A layer of 3 x 3 cells and two network nodes: node 1 (vertical) joined to
// cell 5, node 2 (horizontal) to cell 9. One step of every network record,
// the grid's heads and one grid well of cell 7.
void write_step(const std::string& dir) {
  open_unit(LIST, dir + "/m.lst", unit_form::formatted, unit_status::replace, unit_action::write);
  open_unit(BUDGET, dir + "/m.cbb", unit_form::binary, unit_status::replace, unit_action::write);
  open_unit(HEADS, dir + "/m.hds", unit_form::binary, unit_status::replace, unit_action::write);
  const std::vector<float> heads = {9, 8, 7, 6, 5, 4, 3, 2, 1};
  SAVE_ARRAY_REAL_LAYER_BINARY(heads, "            HEAD", 1, 1, PERTIM, TOTIM, 3, 3, 1, HEADS);
  SAVE_ARRAY_REAL_LAYER_BINARY(std::vector<float>{100, 200}, "       CLN HEADS", 1, 1, PERTIM, TOTIM, 2, 1, 1, HEADS);

  UBDSV1(1, 1, "     CLN STORAGE", BUDGET, std::vector<float>{0.25f, 0.5f}, 2, 1, 1, LIST, DELT, PERTIM, TOTIM);
  UBDSV2U(1, 1, "  CLN CONST HEAD", BUDGET, 2, 2, LIST, DELT, PERTIM, TOTIM);
  WRITE_BUDGET_LIST_ENTRY_NODE(BUDGET, 2, 1, 3.0f);
  WRITE_BUDGET_LIST_ENTRY_NODE(BUDGET, 2, 2, -3.0f);
  UBDSV1U(1, 1, "   FLOW CLN FACE", BUDGET, std::vector<float>{0, 1.5f, 0, -1.5f}, 4, LIST, DELT, PERTIM, TOTIM);
  UBDSV2U(1, 1, "             GWF", BUDGET, 2, 2, LIST, DELT, PERTIM, TOTIM);
  WRITE_BUDGET_LIST_ENTRY_NODE(BUDGET, 2, 1, -2.0f);
  WRITE_BUDGET_LIST_ENTRY_NODE(BUDGET, 2, 2, -1.0f);
  UBUDSVU(1, 1, "   CLN SGB CELLS", BUDGET, std::vector<float>{7, 8}, 2, LIST);
  // A package's grid part (cell 7) and its network part (both nodes).
  const std::vector<std::string> iface = {"IFACE"};
  UBDSV4(1, 1, "           WELLS", 1, iface, BUDGET, 3, 3, 1, 1, LIST, DELT, PERTIM, TOTIM);
  WRITE_BUDGET_LIST_ENTRY_CELL_AUX(BUDGET, 3, 3, 1, 3, 1, -1.0f, std::vector<float>{7, -1, 0}, 3, 1, 3);
  UBDSV4U(1, 1, "           WELLS", 1, iface, BUDGET, 2, 2, LIST, DELT, PERTIM, TOTIM);
  WRITE_BUDGET_LIST_ENTRY_NODE_AUX(BUDGET, 2, 1, -4.0f, std::vector<float>{1, -4, 0}, 3, 1, 3);
  WRITE_BUDGET_LIST_ENTRY_NODE_AUX(BUDGET, 2, 2, -5.0f, std::vector<float>{2, -5, 0}, 3, 1, 3);
  // The grid's side of the exchange: into cell 5 from node 1, out of cell 9
  // into node 2.
  UBDSV2(1, 1, "             CLN", BUDGET, 3, 3, 1, 2, LIST, DELT, PERTIM, TOTIM);
  WRITE_BUDGET_LIST_ENTRY(BUDGET, 3, 3, 2, 2, 1, 2.0f);
  WRITE_BUDGET_LIST_ENTRY(BUDGET, 3, 3, 3, 3, 1, -1.5f);
  check_budget_lists_complete();
  close_all_units();
}

// A cell's named flows as "TEXT value" pairs.
std::string named(const cls_cell& c) {
  std::ostringstream t;
  for (const auto& [text, value] : c.named_flows) t << (t.tellp() > 0 ? " " : "") << text << " " << value;
  return t.str();
}

TEST(NetworkRecords, EveryTextIsClassifiedAndOnlyTheExchangeIsBooked) {
  for (const std::string& label : network_labels) {
    SCOPED_TRACE(label);
    ASSERT_EQ(label.size(), 16u);
    const network_record_text* record = find_network_record(trimmed(label));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->use, trimmed(label) == "CLN" ? network_record_use::grid_exchange
                                                   : network_record_use::network_only);
  }
  EXPECT_EQ(network_record_texts().size(), network_labels.size());

  // The writers store 4-byte reals.
  {
    flow_files::temp_dir dir("network_records");
    write_step(dir.path());
    rect_grid_layout layout;
    layout.ncol = 3;
    layout.nrow = 3;
    layout.nlay = 1;
    Json::Value section(Json::objectValue);
    section["THREAD_COUNT"] = 2;
    section["OUTPUT_PRECISION"] = "single";
    cls_rect_grid_model model(section, layout);
    ASSERT_FALSE(model.error_flag);
    model.network_list_nodes = 2;
    model.cln_cells = {model.cells[4], model.cells[8]};
    model.cln_orientation[model.cells[8]] = 1.0;
    ASSERT_TRUE(model.open_output_files(dir.file("m.hds"), {dir.file("m.cbb")})) << model.log.toStyledString();

    const quarlen_cbb_file& budget = *model.budget_files[0];
    EXPECT_EQ(budget.item_texts, (std::set<std::string>{"CLN STORAGE", "CLN CONST HEAD", "FLOW CLN FACE", "GWF",
                                                         "CLN SGB CELLS", "WELLS", "CLN"}));
    EXPECT_EQ(budget.network_lists_passed, 3);  // CLN CONST HEAD, GWF, the network's WELLS
    ASSERT_EQ(budget.index.size(), 1u);
    std::vector<std::pair<std::string, int>> kept;
    for (const auto& item : budget.index[0]->items) kept.emplace_back(item->text, item->kind);
    EXPECT_EQ(kept, (std::vector<std::pair<std::string, int>>{
                        {"CLN STORAGE", 1}, {"FLOW CLN FACE", 1}, {"CLN SGB CELLS", 0}, {"WELLS", 5}, {"CLN", 2}}));
    EXPECT_EQ(model.head_file->item_texts, (std::set<std::string>{"HEAD", "CLN HEADS"}));

    model.set_master_timing();
    ASSERT_FALSE(model.error_flag) << model.log.toStyledString();
    model.set_tracking_time_steps("forward", nullptr, 0.0, 0.0);
    ASSERT_NE(model.reset_and_advance(), nullptr) << model.log.toStyledString();
    const auto cell = [&](int n) -> const cls_cell& { return *model.cells[static_cast<std::size_t>(n - 1)]; };
    for (int n = 1; n <= 9; ++n) {
      SCOPED_TRACE(n);
      EXPECT_EQ(cell(n).head, 10 - n);
      EXPECT_EQ(cell(n).storage_flow, 0.0);
      if (n == 5 || n == 7 || n == 9) continue;
      EXPECT_TRUE(cell(n).named_flows.empty());
      EXPECT_EQ(cell(n).well_flow, 0.0);
      EXPECT_EQ(cell(n).top_internal_flow, 0.0);
    }
    // Cell 5: a well term of the vertical node; cell 9: a boundary term of
    // code 7 of the horizontal one; cell 7: the grid's well, code 0 from its
    // IFACE column.
    EXPECT_EQ(cell(5).well_flow, 2.0);
    EXPECT_EQ(named(cell(5)), "CLN 2");
    EXPECT_EQ(cell(9).top_internal_flow, 1.5);
    EXPECT_EQ(named(cell(9)), "CLN -1.5");
    EXPECT_EQ(cell(7).well_flow, -1.0);
    EXPECT_EQ(named(cell(7)), "WELLS -1");
  }
}

}  // namespace
