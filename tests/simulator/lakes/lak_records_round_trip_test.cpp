// Lake seepage records read back by the tracker: the seepage of each
// interface booked on its cell, through the cell's top under a lakebed
// (IFACE 6) and as an internal source beside a lake (IFACE 7), unless the
// JSON option names a face for the lake's budget text.

#include "../boundaries/budget_round_trip.h"
#include "lake_solution_fixture.h"
#include "simulator/utilities/budget_writers.h"
#include "simulator/utilities/units.h"

namespace {

using budget_round_trip::named;
using budget_round_trip::tags;
using sim::lak_state;
using string_list = std::vector<std::string>;

const std::string LAKE = "LAKE  SEEPAGE";

class lake_records_test : public lake_solution_test {
 protected:
  static constexpr int budget_unit = 50;

  // Lake 1 in cell 2 (layer 1, column 2), stage 15: beneath it node 5 with a
  // head of 12 (C 2: seepage 6), beside it node 3 with a head of 14 (C 1
  // per unit of saturated thickness, 4 thick: seepage 4).
  void lake_with_two_faces(bool unstructured) {
    lakes_on_grid(1, "1.0");
    sim::global_dimensions.UNSTRUCTURED_FLAG = unstructured ? 1 : 0;
    lak_state.LAK_BUDGET_UNIT = budget_unit;
    prism(1, 10.0, 10.0);
    face(1, 5, 2, 2, 6, 2.0f);
    face(1, 3, 1, 2, 2, 1.0f);
    start_stage(1, 15.0);
    heads(12.0);
    sim::global_cell_arrays.HNEW(3) = 14.0;
    sim::LAK_ADVANCE(1, 1, 0);
    sim::open_unit(budget_unit, path("model.cbb"), sim::unit_form::binary, sim::unit_status::replace,
                   sim::unit_action::write);
  }
  std::unique_ptr<cls_rect_grid_model> load(const std::map<std::string, std::int32_t>& iface = {}) {
    sim::check_budget_lists_complete();
    sim::close_unit(budget_unit);
    return budget_round_trip::load_step(path("model.hds"), path("model.cbb"), iface);
  }
  static const cls_cell& cell(const cls_rect_grid_model& m, int node) {
    return *m.cells[static_cast<std::size_t>(node - 1)];
  }
};

TEST_F(lake_records_test, CompactRecordsBookEachFaceOnItsCell) {
  for (const bool unstructured : {false, true}) {
    SCOPED_TRACE(unstructured);
    lake_with_two_faces(unstructured);
    sim::output_control.ICBCFL = 2;
    sim::LAK_BUDGET(1, 1, 0, 0, 0);
    EXPECT_EQ(sim::pending_budget_entries(budget_unit), 0);
    const auto model = load();
    ASSERT_NE(model, nullptr);
    const string_list one{LAKE};
    EXPECT_EQ(named(cell(*model, 5), LAKE), 6.0);
    EXPECT_EQ(tags(cell(*model, 5), "TOP_FACE"), one);
    EXPECT_EQ(named(cell(*model, 3), LAKE), 4.0);
    EXPECT_EQ(tags(cell(*model, 3), "INTERNAL"), one);
    EXPECT_EQ(cell(*model, 3).top_internal_flow, -4.0);
    for (int n : {1, 2, 4, 6}) EXPECT_TRUE(cell(*model, n).named_flows.empty()) << n;
    sim::reset_lak_state();
  }
}

TEST_F(lake_records_test, JsonFaceWinsOverTheRecordsColumn) {
  lake_with_two_faces(false);
  sim::output_control.ICBCFL = 2;
  sim::LAK_BUDGET(1, 1, 0, 0, 0);
  // Code 0: a well.
  const auto model = load({{LAKE, 0}});
  ASSERT_NE(model, nullptr);
  const string_list one{LAKE};
  EXPECT_EQ(tags(cell(*model, 5), "INTERNAL_WELL"), one);
  EXPECT_EQ(tags(cell(*model, 3), "INTERNAL_WELL"), one);
  EXPECT_TRUE(tags(cell(*model, 5), "TOP_FACE").empty());
}

TEST_F(lake_records_test, FullRecordHoldsTheRatePerNode) {
  lake_with_two_faces(false);
  sim::output_control.ICBCFL = 1;
  sim::LAK_BUDGET(1, 1, 0, 0, 0);
  const auto model = load();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(named(cell(*model, 5), LAKE), 6.0);
  EXPECT_EQ(named(cell(*model, 3), LAKE), 4.0);
  EXPECT_EQ(named(cell(*model, 1), LAKE), 0.0);
}

}  // namespace
