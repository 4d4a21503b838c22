// Wetting and drying of convertible cells.

#include "simulator/flow/wet_dry.h"

#include <cmath>
#include <string>
#include <vector>

#include "simulator/core/grid_ranges.h"
#include "simulator/core/model_state.h"
#include "simulator/flow/conductance.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/units.h"
#include "simulator/utilities/words.h"
#include "simulator/utilities/stop_report.h"

namespace sim {

namespace {

// Marks a cell rewetted in the current call; never seen outside it.
constexpr int REWETTED = 30000;

// The conversions of one call, written five to a line under one header.
class conversion_listing {
 public:
  conversion_listing(int layer, int iteration, int step, int period)
      : layer_(layer), iteration_(iteration), step_(step), period_(period) {}

  void add(const char* code, int n) {
    const bool unstructured = global_dimensions.UNSTRUCTURED_FLAG != 0;
    if (unstructured) {
      line_ += std::string(code) + "(" + edit_integer(n, 7) + ")   ";
    } else {
      const cell_index cell = layered_cell(n);
      line_ += std::string(code) + "(" + edit_integer(cell.row, 7) + "," +
               edit_integer(cell.column, 7) + ")   ";
    }
    if (++records_ == 5) flush();
  }

  void flush() {
    if (records_ == 0) return;
    const int list = global_dimensions.LIST_UNIT;
    if (!header_written_) {
      const bool unstructured = global_dimensions.UNSTRUCTURED_FLAG != 0;
      write_record(list, "");
      write_record(list, " CELL CONVERSIONS FOR ITER.=" + edit_integer(iteration_, 3) + "  LAYER=" +
                             edit_integer(layer_, unstructured ? 7 : 3) + "  STEP=" +
                             edit_integer(step_, 7) + "  PERIOD=" + edit_integer(period_, 7) +
                             (unstructured ? "   (NODE)" : "   (ROW,COL)"));
      header_written_ = true;
    }
    write_record(list, "    " + line_);
    line_.clear();
    records_ = 0;
  }

 private:
  int layer_, iteration_, step_, period_;
  std::string line_;
  int records_ = 0;
  bool header_written_ = false;
};

[[noreturn]] void constant_head_went_dry(int n, int iteration, int step, int period, double bottom,
                                         double head) {
  report_records report;
  report.add("");
  report.add(" CONSTANT-HEAD CELL WENT DRY -- SIMULATION ABORTED");
  if (global_dimensions.UNSTRUCTURED_FLAG != 0) {
    report.add(" NODE =" + edit_integer(n, 9) + "   ITERATION=" + edit_integer(iteration, 8) +
               "   TIME STEP=" + edit_integer(step, 8) + "   STRESS PERIOD=" + edit_integer(period, 8));
  } else {
    const cell_index cell = layered_cell(n);
    report.add(" LAYER=" + edit_integer(cell.layer, 7) + "   ROW=" + edit_integer(cell.row, 7) +
               "   COLUMN=" + edit_integer(cell.column, 7) + "   ITERATION=" + edit_integer(iteration, 8) +
               "   TIME STEP=" + edit_integer(step, 8) + "   STRESS PERIOD=" + edit_integer(period, 8));
  }
  report.add_list({bottom, head});
  report.stop(global_dimensions.LIST_UNIT);
}

}  // namespace

void BCF_WET_DRY_CELLS(int& layer, int& iteration, int& time_step, int& period) {
  const int k = layer;
  const auto& c = global_connectivity;
  auto& cells = global_cell_arrays;
  const auto& f = bcf_flow_properties;
  auto& A = cells.MATRIX_COEFFICIENTS;
  const int type = f.LAYCON(k);
  const int average = f.LAYAVG(k);
  // A WETTING_INTERVAL of zero or less counts as 1, which also keeps the remainder below from
  // dividing by zero. With 3, rewetting is tried in iterations 3, 6, 9 and so on, while cells may
  // go dry in any iteration.
  const int interval = f.WETTING_INTERVAL > 0 ? f.WETTING_INTERVAL : 1;
  // The range tests come before the reads because LAYWET and WETDRY need not cover this layer. The
  // layer's last node stands for all of its nodes, having the highest index read from WETDRY
  // below.
  const bool wettable = f.LAYWET.in_range(k) && f.LAYWET(k) != 0 &&
                        f.WETDRY.in_range(c.LAST_NODE_IN_LAYER(k));
  const bool attempt = wettable && iteration % interval == 0;
  conversion_listing listing(k, iteration, time_step, period);

  for (int n = c.LAST_NODE_IN_LAYER(k - 1) + 1; n <= c.LAST_NODE_IN_LAYER(k); ++n) {
    if (cells.IBOUND(n) == 0) {
      // Zero stands both for no attempt in this iteration and for a cell that may never rewet, so
      // one test handles both.
      const float wetdry = attempt ? f.WETDRY(n) : 0.0f;
      if (wetdry == 0.0f) {
        if (average == 3 || average == 4) cells.WORK_BUFFER(n) = 0.0f;
        continue;
      }
      // The sign of WETDRY only says whether horizontal neighbours count; its size is the height
      // above the bottom that a neighbour's head must reach. With BOT 10 and WETDRY -0.5 the
      // threshold is 10.5.
      const double threshold = widen(to_single(cells.BOT(n) + widen(std::fabs(wetdry))));
      int partner = 0;
      // The first neighbour that qualifies ends the search. A horizontal one must not carry the
      // REWETTED mark, so wetting cannot run along a layer in one call: if cell 1 wets cell 2,
      // cell 3 cannot be wetted by cell 2 until a later call.
      for (int p = c.IA(n) + 1; p < c.IA(n + 1) && partner == 0; ++p) {
        const int m = c.JA(p);
        const bool vertical = c.VERT_CONNECT_INDEX(c.SYMMETRIC_INDEX(p)) == 1;
        if (vertical) {
          if (m > n && cells.IBOUND(m) > 0 && cells.HNEW(m) >= threshold) partner = m;
        } else if (wetdry > 0.0f && cells.IBOUND(m) > 0 && cells.IBOUND(m) != REWETTED &&
                   cells.HNEW(m) >= threshold) {
          partner = m;
        }
      }
      if (partner == 0) {
        if (average == 3 || average == 4) cells.WORK_BUFFER(n) = 0.0f;
        continue;
      }
      // Both forms start the head above the bottom. With BOT 10, factor 0.5, WETDRY -0.5 and a
      // partner head of 12, the first gives 10.25 and the second 11.
      if (f.IHDWET != 0) {
        cells.HNEW(n) = cells.BOT(n) + widen(f.WETTING_FACTOR * std::fabs(wetdry));
      } else {
        cells.HNEW(n) = cells.BOT(n) + widen(f.WETTING_FACTOR) * (cells.HNEW(partner) - cells.BOT(n));
      }
      // Drying zeroed this cell's row of the matrix, so the link to the cell below is put back
      // from its stored factor, in both halves to keep them equal. A link to an inactive cell is
      // left alone.
      for (int p = c.IA(n) + 1; p < c.IA(n + 1); ++p) {
        const int m = c.JA(p);
        const int s = c.SYMMETRIC_INDEX(p);
        if (m > n && c.VERT_CONNECT_INDEX(s) == 1 && cells.IBOUND(m) != 0) {
          A(p) = c.GEOMETRIC_FACTOR(s);
          A(c.TRANSPOSE_POSITION(p)) = c.GEOMETRIC_FACTOR(s);
        }
      }
      cells.IBOUND(n) = REWETTED;
      listing.add("WET", n);
    }

    // An active cell, or one rewetted just now.
    double h = cells.HNEW(n);
    if (type == 3) {
      if (cells.BOT(n) > cells.TOP(n)) {
        const int list = global_dimensions.LIST_UNIT;
        if (global_dimensions.UNSTRUCTURED_FLAG != 0) {
          write_record(list, " Negative cell thickness at node" + edit_integer(n, 6));
        } else {
          // The stop below does not return, so conversions still waiting in the line are written
          // first.
          listing.flush();
          const cell_index cell = layered_cell(n);
          // The elevations come from the discretization: the stop names the
          // line that holds the cell's bottom.
          const read_position bottom_at = layer_value_position(discretization_origins.BOT, n);
          const stop_origin_scope named(&bottom_at);
          STOP_WITH_REPORT(list, {" Negative cell thickness at (Layer,row,col)" + edit_integer(cell.layer, 4) +
                                  "," + edit_integer(cell.row, 4) + "," + edit_integer(cell.column, 4)});
        }
      }
      // Type 3 counts no water above the top: with TOP 20, BOT 10 and a head of 25 the thickness
      // is 10, where type 1 would get 15. HNEW itself keeps the uncapped head.
      h = std::min(h, cells.TOP(n));
    }
    const double thickness = h - cells.BOT(n);
    // A thickness of exactly zero is dry too. HNEW is overwritten at once, so the constant-head
    // report further down takes the head from h.
    if (thickness <= 0.0) {
      listing.add("DRY", n);
      cells.HNEW(n) = widen(f.DRY_CELL_HEAD);
      for (int p = c.IA(n) + 1; p < c.IA(n + 1); ++p) A(p) = 0.0;
      if (cells.IBOUND(n) < 0) {
        listing.flush();
        constant_head_went_dry(n, iteration, time_step, period, cells.BOT(n), h);
      }
      cells.IBOUND(n) = 0;
    } else {
      cells.WORK_BUFFER(n) = to_single(widen(f.HK(n)) * thickness);
    }
  }
  listing.flush();
  // The marks become plain active cells only after the whole layer is done; clearing them earlier
  // would let later cells of this layer wet from them.
  if (wettable) {
    for (int n = c.LAST_NODE_IN_LAYER(k - 1) + 1; n <= c.LAST_NODE_IN_LAYER(k); ++n)
      if (cells.IBOUND(n) == REWETTED) cells.IBOUND(n) = 1;
  }
}

// Giving a dry cell its bottom as the old head means that, if it rewets during the step, its
// change in head is counted from an empty cell and not from the head it was given on drying.
// Steady periods return early, and without a WETDRY array no cell can rewet.
void BCF_ADVANCE(int& period) {
  const auto& f = bcf_flow_properties;
  if (f.WETTING_FLAG == 0 || time_discretization.STEADY_STATE_FLAGS(period) != 0) return;
  if (!f.WETDRY.allocated()) return;
  const auto& c = global_connectivity;
  auto& cells = global_cell_arrays;
  for (int k = 1; k <= global_dimensions.NLAY; ++k) {
    if (f.LAYCON(k) != 1 && f.LAYCON(k) != 3) continue;
    for (int n = c.LAST_NODE_IN_LAYER(k - 1) + 1; n <= c.LAST_NODE_IN_LAYER(k); ++n)
      if (cells.IBOUND(n) == 0 && f.WETDRY(n) != 0.0f) cells.HEAD_OLD(n) = cells.BOT(n);
  }
}

}  // namespace sim
