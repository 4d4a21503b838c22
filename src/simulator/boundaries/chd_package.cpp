#include "simulator/boundaries/chd_package.h"

#include "simulator/boundaries/boundary_common.h"
#include "simulator/boundaries/list_package.h"
#include "simulator/core/model_state.h"
#include "simulator/utilities/records.h"

namespace sim {

namespace {

// The cell of row r as its messages give it: layer from the node, row and
// column as listed.
grid_cell listed_cell(const list_package_state& s, int r) {
  const auto& d = global_dimensions;
  const int n = s.list.node(r);
  return {(n - 1) / (d.NROW * d.NCOL) + 1, static_cast<int>(s.list(r, 2)), static_cast<int>(s.list(r, 3))};
}

}  // namespace

void CHD_READ_PERIOD(int input_unit) {
  list_read_period(CHD_MEMBER, chd_state, input_unit);
  chd_mark_cells();
}

void chd_mark_cells() {
  const auto& s = chd_state;
  const auto& d = global_dimensions;
  auto& ibound = global_cell_arrays.IBOUND;
  for (int r = 1; r <= s.count; ++r) {
    const int n = s.list.node(r);
    if (ibound(n) > 0) {
      ibound(n) = -ibound(n);
    } else if (ibound(n) == 0) {
      // Both lines go to the console too, and the stop names the line that
      // lists the cell, not the line read last (the period's last row, or a
      // later package's line when the rows were reused).
      report_records report;
      if (d.UNSTRUCTURED_FLAG != 0) {
        report.add("(1X,'CELL (',I9,') IS NO FLOW (IBOUND=0)')", {n});
      } else {
        const grid_cell c = listed_cell(s, r);
        report.add("(1X,'CELL (',I3,',',I5,',',I5,') IS NO FLOW (IBOUND=0)')", {c.layer, c.row, c.column});
      }
      report.add("(1X,'NO-FLOW CELLS CANNOT BE CONVERTED TO SPECIFIED HEAD')", {});
      const read_position listed = s.origins.of_row(r);
      const stop_origin_scope named(&listed);
      report.stop(d.LIST_UNIT);
    }
  }
}

void GWF2CHD7AD(int kper) {
  const auto& s = chd_state;
  if (s.count <= 0) return;
  const auto& d = global_dimensions;
  const auto& t = time_discretization;
  auto& hnew = global_cell_arrays.HNEW;
  for (int r = 1; r <= s.count; ++r) hnew(s.list.node(r)) = 0.0;
  const float perlen = t.PERLEN(kper);
  const float frac = perlen == 0.0f ? 1.0f : to_single(t.PERTIM / widen(perlen));
  for (int r = 1; r <= s.count; ++r) {
    const int n = s.list.node(r);
    const float start = s.list(r, 4);
    const float end = s.list(r, 5);
    if (perlen == 0.0f && start != end) {
      if (d.UNSTRUCTURED_FLAG != 0) {
        write_formatted(d.LIST_UNIT, "(/,' ***WARNING***  FOR CHD CELL (',I9,'), START HEAD AND END HEAD DIFFER')",
                        {n});
      } else {
        const grid_cell c = listed_cell(s, r);
        write_formatted(d.LIST_UNIT,
                        "(/,' ***WARNING***  FOR CHD CELL (',I3,',',I5,',',I5,'), START HEAD AND END HEAD DIFFER')",
                        {c.layer, c.row, c.column});
      }
      write_formatted(d.LIST_UNIT,
                      "(' FOR A STRESS PERIOD OF ZERO LENGTH --',/,' USING ENDING HEAD AS CONSTANT HEAD',"
                      "' (GWF2CHD7AD)',/)", {});
    }
    const float head = start + (end - start) * frac;
    hnew(n) = hnew(n) + widen(head);
  }
}

}  // namespace sim
