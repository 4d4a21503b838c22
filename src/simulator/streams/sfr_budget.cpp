// The stream budget step: every reach again from the converged heads, the
// leakage booked as the aquifer's budget row and cell-by-cell records, the
// flow out of every reach, and the stream listing.

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "simulator/boundaries/boundary_common.h"
#include "simulator/core/budget_table.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/lakes/lak_state.h"
#include "simulator/streams/gage_streams.h"
#include "simulator/streams/sfr_input.h"
#include "simulator/streams/sfr_solution.h"
#include "simulator/streams/sfr_unsat.h"
#include "simulator/streams/sfr_value_lines.h"
#include "simulator/utilities/budget_writers.h"
#include "simulator/utilities/figures.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

namespace {

using sfr_constants::tiny;
// Sub-steps form the outer loop and reaches, in list order, the inner one, because a reach takes
// its inflow from the outflow that the reach before it stored in the same sub-step. For each reach
// the code fixes stage, depth, conductance and head, derives a leakage, limits it to the water
// available, routes the flow if asked, and stores the results in `reach_data`. Only at the last
// sub-step is the time-averaged exchange added to `WORK_BUFFER` and `NODE_FLOW_BALANCE`. The small
// helpers choose between layer, row, column and plain node output. `WORK_BUFFER` serves leakage
// first and outflow afterwards, so the leakage array has to be written before the outflow pass
// clears it.
constexpr std::string_view LEAKAGE_TEXT = "  STREAM LEAKAGE";
constexpr std::string_view OUTFLOW_TEXT = "STREAMFLOW OUT  ";
constexpr std::string_view LISTING_TEXT = "STREAM LISTING  ";

// Headers come in pairs for 11, 12 and 13 values, the odd number for layer, row and column and the
// even one for a node number. `header_for` and `write_row` make the same choice, so a column
// changed in H1 must be changed in R1 too, and so on through the six.
constexpr std::string_view H1 =
    "(1X,/,/,/,1X,A,'   PERIOD ',I6,'   STEP ',I8,/,/,' LAYER ROW COL. STREAM  RCH.  FLOW INTO     ',"
    "'FLOW TO   FLOW OUT OF   OVRLND.     DIRECT     ','STREAM       STREAM     STREAM     STREAM   ',"
    "'STREAMBED  STREAMBED',/,16X,'SEG.NO.  NO.  STRM. RCH.    AQUIFER    STRM. RCH.','    RUNOFF     PRECIP       ET"
    "          HEAD    ','   DEPTH      WIDTH   CONDCTNC.   GRADIENT',/)";
constexpr std::string_view H2 =
    "(1X,/,/,/,1X,A,'   PERIOD ',I6,'   STEP ',I8,/,/,'   NODE NO. STREAM  RCH.  FLOW INTO     ',"
    "'FLOW TO   FLOW OUT OF   OVRLND.     DIRECT     ','STREAM       STREAM     STREAM     STREAM   ',"
    "'STREAMBED  STREAMBED',/,12X,'SEG.NO.  NO.  STRM. RCH.    AQUIFER    STRM. RCH.','    RUNOFF     PRECIP       ET"
    "          HEAD    ','   DEPTH      WIDTH   CONDCTNC.   GRADIENT',/)";
constexpr std::string_view H3 =
    "(1X,/,/,/,1X,A,'   PERIOD ',I6,'   STEP ',I8,/,/,' LAYER ROW COL. STREAM  RCH.   FLOW INTO   ',"
    "' STREAM     FLOW OUT OF   OVRLND.    DIRECT     ','STREAM      STREAM      STREAM     STREAM  ',"
    "'STREAMBED   FLOW TO   CHNG. UNSAT. ',/,16X,'SEG.NO.  NO.   STRM. RCH.    LOSS       ',"
    "'STRM. RCH.   RUNOFF     PRECIP       ET         ','HEAD        DEPTH      WIDTH  CONDCTNC.   ','WAT. TAB.',/)";
constexpr std::string_view H4 =
    "(1X,/,/,/,1X,A,'   PERIOD ',I6,'   STEP ',I8,/,/,'   NODE NO. STREAM  RCH.   FLOW INTO   ',"
    "' STREAM     FLOW OUT OF   OVRLND.    DIRECT     ','STREAM      STREAM      STREAM     STREAM  ',"
    "'STREAMBED   FLOW TO   CHNG. UNSAT. ',/,12X,'SEG.NO.  NO.   STRM. RCH.    LOSS       ',"
    "'STRM. RCH.   RUNOFF     PRECIP       ET         ','HEAD        DEPTH      WIDTH  CONDCTNC.   ',"
    "'WAT. TAB.   STORAGE',/)";
constexpr std::string_view H5 =
    "(1X,/,/,/,1X,A,'   PERIOD ',I6,'   STEP ',I8,/,/,' LAYER ROW COL. STREAM  RCH.   FLOW INTO   ',"
    "' STREAM     FLOW OUT OF   OVRLND.    DIRECT     ','STREAM      STREAM      STREAM     STREAM  ',"
    "'STREAMBED   FLOW TO   CHNG. UNSAT.   GW ',/,16X,'SEG.NO.  NO.   STRM. RCH.    LOSS       ',"
    "'STRM. RCH.   RUNOFF     PRECIP       ET         ','HEAD        DEPTH      WIDTH  CONDCTNC.   ',"
    "'WAT. TAB.   STORAGE     HEAD',/)";
constexpr std::string_view H6 =
    "(1X,/,/,/,1X,A,'   PERIOD ',I6,'   STEP ',I8,/,/,'   NODE NO. STREAM  RCH.   FLOW INTO   ',"
    "' STREAM     FLOW OUT OF   OVRLND.    DIRECT     ','STREAM      STREAM      STREAM     STREAM  ',"
    "'STREAMBED   FLOW TO   CHNG. UNSAT.   GW ',/,12X,'SEG.NO.  NO.   STRM. RCH.    LOSS       ',"
    "'STRM. RCH.   RUNOFF     PRECIP       ET         ','HEAD        DEPTH      WIDTH  CONDCTNC.   ',"
    "'WAT. TAB.   STORAGE     HEAD',/)";
// The repeat counts must add up to the number of values passed. Here three E11.4, three E10.3, one
// E12.5 and four E10.3 make 11; the layouts ending in five and six E10.3 make 12 and 13. The wider
// E12.5 is the seventh value, the stream head, which needs more digits than the flows.
constexpr std::string_view R1 = "(1X,I3,I5,I5,2I6,3X,1P,E11.4,1X,E11.4,2X,E11.4,3(1X,E10.3),1X,E12.5,4(1X,E10.3))";
constexpr std::string_view R2 = "(1X,I9,2I6,3X,1P,E11.4,1X,E11.4,2X,E11.4,3(1X,E10.3),1X,E12.5,4(1X,E10.3))";
constexpr std::string_view R3 = "(1X,I3,I5,I5,2I6,3X,1P,E11.4,1X,E11.4,2X,E11.4,3(1X,E10.3),1X,E12.5,5(1X,E10.3))";
constexpr std::string_view R4 = "(1X,I9,2I6,3X,1P,E11.4,1X,E11.4,2X,E11.4,3(1X,E10.3),1X,E12.5,5(1X,E10.3))";
constexpr std::string_view R5 = "(1X,I3,I5,I5,2I6,3X,1P,E11.4,1X,E11.4,2X,E11.4,3(1X,E10.3),1X,E12.5,6(1X,E10.3))";
constexpr std::string_view R6 = "(1X,I9,2I6,3X,1P,E11.4,1X,E11.4,2X,E11.4,3(1X,E10.3),1X,E12.5,6(1X,E10.3))";

// One listing row: `values` holds the 11 to 13 values after the cell.
void write_row(int unit, int values, int node, int seg, int r, const float* v) {
  const bool unstructured = global_dimensions.UNSTRUCTURED_FLAG != 0;
  // A count other than 11 or 12 is treated as 13, so `v` must then hold 13 values. The shorter
  // forms never read past the count they are given.
  const std::string_view layout =
      values == 11 ? (unstructured ? R2 : R1) : values == 12 ? (unstructured ? R4 : R3) : (unstructured ? R6 : R5);
  if (unstructured) {
    if (values == 11)
      write_formatted(unit, layout, {node, seg, r, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10]});
    else if (values == 12)
      write_formatted(unit, layout,
                      {node, seg, r, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]});
    else
      write_formatted(unit, layout,
                      {node, seg, r, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12]});
    return;
  }
  // The structured layouts need three cell indices where the others need one, so the node is split
  // only after the unstructured case has returned.
  const grid_cell c = cell_of_node(node);
  if (values == 11)
    write_formatted(unit, layout,
                    {c.layer, c.row, c.column, seg, r, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10]});
  else if (values == 12)
    write_formatted(unit, layout, {c.layer, c.row, c.column, seg, r, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7],
                                   v[8], v[9], v[10], v[11]});
  else
    write_formatted(unit, layout, {c.layer, c.row, c.column, seg, r, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7],
                                   v[8], v[9], v[10], v[11], v[12]});
}

// The figures of a reach's listing row, in the row's order: those of the
// unsaturated-zone forms at 11 and 12, the head at 13.
constexpr std::string_view ROW_FIGURES[13] = {
    "FLOW INTO STREAM REACH", "STREAM LOSS",  "FLOW OUT OF STREAM REACH", "OVERLAND RUNOFF",   "DIRECT PRECIPITATION",
    "STREAM ET",              "STREAM HEAD",  "STREAM DEPTH",             "STREAM WIDTH",      "STREAMBED CONDUCTANCE",
    "STREAMBED GRADIENT",     "CHANGE OF UNSATURATED STORAGE", "HEAD BENEATH THE REACH"};
constexpr std::string_view WATER_TABLE_FIGURE = "FLOW TO THE WATER TABLE";

// Every figure the reach's row, record and gage lines may show is finite,
// or the run stops naming it, the reach, the period and the step.
// The stop names where the value of the reach (position `l` in the reach
// list) that overflowed was read: of the values its flows and channel are
// formed from, the one of the most extreme magnitude.
void require_finite_reach(const float* v, double saved, bool unsat, int seg, int r, int l, int kper, int kstp) {
  // The leakage is tested apart from the row because it is kept in double precision and is not one
  // of the 13 figures. All 13 are tested even when the row to be printed shows only 11 or 12.
  bool finite = std::isfinite(saved);
  for (int k = 0; k < 13; ++k) finite = finite && std::isfinite(v[k]);
  if (finite) return;
  const std::string reach = " OF SEGMENT " + std::to_string(seg) + " REACH " + std::to_string(r);
  const read_position at = sfr_extreme_value_position(l, seg);
  // A position without a line number means that no extreme value was located, and the origin of
  // the reach itself is named instead. `origin` may point at the local `at`, which lives until the
  // checks below are done.
  const read_position* origin = at.line > 0 ? &at : sfr_reach_origin(l);
  for (int k = 0; k < 13; ++k)
    require_finite_sfr_figure(std::string(k == 10 && unsat ? WATER_TABLE_FIGURE : ROW_FIGURES[k]) + reach, v[k],
                              kper, kstp, origin);
  require_finite_sfr_figure("LEAKAGE" + reach, saved, kper, kstp, origin);
}

std::string_view header_for(int values) {
  // This must stay in step with the layout choice in `write_row`, or the headings would stand over
  // the wrong columns.
  const bool unstructured = global_dimensions.UNSTRUCTURED_FLAG != 0;
  return values == 11 ? (unstructured ? H2 : H1) : values == 12 ? (unstructured ? H4 : H3) : (unstructured ? H6 : H5);
}

void compact_header(int kstp, int kper, std::string_view text, int unit, int count) {
  // The header announces `count` entries, so exactly that many calls of `compact_entry` must
  // follow on the same unit. The budget step passes `NSTRM` and then writes one entry for each
  // reach.
  const global_dimensions_record& d = global_dimensions;
  const time_discretization_record& t = time_discretization;
  if (d.UNSTRUCTURED_FLAG != 0)
    UBDSV2U(kstp, kper, text, unit, d.NEQS, count, d.LIST_UNIT, t.DELT, t.PERTIM, t.TOTIM);
  else
    UBDSV2(kstp, kper, text, unit, d.NCOL, d.NROW, d.NLAY, count, d.LIST_UNIT, t.DELT, t.PERTIM, t.TOTIM);
}

void compact_entry(int unit, int node, float value) {
  // Entries are not summed by cell: two reaches in one cell give two entries with the same cell
  // number, unlike the full array, where their values are added together.
  const global_dimensions_record& d = global_dimensions;
  if (d.UNSTRUCTURED_FLAG != 0) {
    WRITE_BUDGET_LIST_ENTRY_NODE(unit, d.NEQS, node, value);
  } else {
    const grid_cell c = cell_of_node(node);
    WRITE_BUDGET_LIST_ENTRY(unit, d.NCOL, d.NROW, c.column, c.row, c.layer, value);
  }
}

void full_array(int kstp, int kper, std::string_view text, int unit) {
  // The array written is whatever `WORK_BUFFER` holds at the call, so the caller must have cleared
  // and filled it first. An unstructured grid passes only the first `NEQS` values, a structured
  // one the whole buffer.
  const global_dimensions_record& d = global_dimensions;
  const std::span<const float> buffer = global_cell_arrays.WORK_BUFFER.span();
  if (d.UNSTRUCTURED_FLAG != 0)
    UBUDSVU(kstp, kper, text, unit, buffer.first(static_cast<std::size_t>(d.NEQS)), d.NEQS, d.LIST_UNIT);
  else
    UBUDSV(kstp, kper, text, unit, buffer, d.NCOL, d.NROW, d.NLAY, d.LIST_UNIT);
}

}  // namespace

// Besides writing output, the call updates the stream state that later steps start from: old
// heads, the previous flows used by routing, leakage averages and segment outflows. It is
// therefore not repeatable within a step without changing results. A positive `lake_unit` switches
// on the lake couplings, and gage lines need a positive `gage_unit`.
void SFR_BUDGET(int kstp, int kper, int transport_unit, int lake_unit, int gage_unit, int uzf_unit) {
  sfr_state_record& s = sfr_state;
  const global_dimensions_record& d = global_dimensions;
  global_cell_arrays_record& cells = global_cell_arrays;
  const time_discretization_record& t = time_discretization;
  const output_control_record& oc = output_control;
  const int list = d.LIST_UNIT;
  const bool steady = t.STEADY_STATE_FLAGS(kper) != 0;
  // Both totals are sums of magnitudes: a booked leakage of 3 adds 3 to `rate_in`, and one of -2
  // adds 2 to `rate_out`. Positive leakage runs from stream to aquifer.
  double rate_in = 0.0, rate_out = 0.0;
  double stage_roundings = 0.0;
  // Terms 4 to 10 belong to this step alone and start from zero. Terms 1 to 3 are not cleared
  // here, since volumes added to them carry on from earlier steps.
  if (s.unsat_flag == 1 && s.unsat_budget_terms.allocated())
    for (int i = 4; i <= 10; ++i) s.unsat_budget_terms(i) = 0.0f;
  // 1.3, 1.4.
  int leakage_mode = 0;
  // The mode decides the form of the leakage output: -1 prints rows in the listing, 1 writes a
  // full array, 2 writes a compact list and 0 writes nothing. With a budget unit of 50 and an
  // `ICBCFL` of 2 the mode is 2; a unit of -1 can only give -1 or 0.
  if (s.SFR_BUDGET_UNIT == -1)
    leakage_mode = oc.ICBCFL != 0 || oc.BUDGET_PRINT_FLAG > 0 ? -1 : 0;
  else if (s.SFR_BUDGET_UNIT > 0 && oc.ICBCFL != 0)
    leakage_mode = oc.ICBCFL;
  int outflow_mode = 0;
  // The sign of `SFR_OUTPUT_UNIT` carries the form: a positive unit receives printed rows, a
  // negative one budget records on the unit of opposite sign. So -52 means records on unit 52. For
  // a positive setting this negated number is never used, as the mode is then -1 or 0.
  const int outflow_unit = -s.SFR_OUTPUT_UNIT;
  if (s.SFR_OUTPUT_UNIT > 0 && oc.ICBCFL != 0) outflow_mode = -1;
  else if (s.SFR_OUTPUT_UNIT < 0 && oc.ICBCFL != 0) outflow_mode = oc.ICBCFL;
  // The compact leakage entries are written inside the reach loop, so their header has to go out
  // before it. The buffer is cleared next because reaches sharing a cell add to it.
  if (leakage_mode == 2) compact_header(kstp, kper, LEAKAGE_TEXT, s.SFR_BUDGET_UNIT, s.NSTRM);
  clear_budget_buffer(d.NEQS);
  const bool lakes = lake_unit > 0;
  if (lakes)
    for (int i = 1; i <= s.NSS; ++i) s.segment_outflow_to_lake(i) = 0.0f;

  const bool routed = s.transient_routing_flag > 0 && !steady;
  // A steady period, or a run without routing, takes one pass over the whole step. With routing, a
  // `DELT` of 10 and 4 sub-steps gives a `dt` of 2.5; a sub-step count below 1 is raised to 1 so
  // that the division holds.
  const int N = routed ? std::max(s.routing_substeps, 1) : 1;
  const double dt = routed ? t.DELT / widen(static_cast<float>(N)) : t.DELT;
  // The total time equals the step length only when no time has passed before this step. Routing
  // then has no earlier flows to start from and uses zeros at step 13.
  const bool first_step_of_run = std::fabs(t.TOTIM - t.DELT) < widen(1.0e-10f);
  const double dry_head = widen(bcf_flow_properties.DRY_CELL_HEAD);
  bool list_header = false, output_header = false;
  int U = 0;
  int depth_iterations = 0;
  for (int j = 1; j <= N; ++j) {
    // This is the time at the end of the sub-step: with a total time of 30, a `DELT` of 10 and a
    // `dt` of 2.5, the second sub-step ends at 25.
    const float t_end = to_single(t.TOTIM - t.DELT + j * dt);
    const bool last = j == N;
    for (int l = 1; l <= s.NSTRM; ++l) {
      // 3.
      const int seg = s.reach_location(4, l), r = s.reach_location(5, l);
      const int icalc = s.segment_flags(1, seg);
      double D = 0.0, Qin = 0.0, routed_depth = 0.0, saved = 0.0, to_table = 0.0, storage_change = 0.0;
      if (j == 1) {
        // These are reset at the first sub-step only, because the leakage average gathers a share
        // from each sub-step.
        s.reach_leakage_average(l) = 0.0;
        s.reach_unsat_recharge(l) = 0.0;
        s.reach_data(29, l) = 0.0f;
      }
      // 4.
      if (r > 1) {
        // Column 9 of the reach before was stored at step 16 of this same sub-step. This relies on
        // the reaches of a segment standing next to each other in the list, in downstream order.
        Qin = widen(s.reach_data(9, l - 1));
      } else {
        // At a segment's first reach, later sources replace earlier ones: the specified inflow of
        // type 5, then a lake's outflow where the segment's diversion number is negative, then a
        // diverted flow for type 6, and last the tributary sum for type 7, which is not allowed
        // below zero.
        Qin = s.segment_flags(3, seg) == 5 ? widen(s.segment_data(2, seg)) : 0.0;
        if (seg > 1) sfr_close_previous_segment(l, lakes);
        if (lakes && s.segment_divert(1, seg) < 0)
          Qin = s.segment_data(2, seg) <= lake_specified_inflow_threshold ? widen(s.segment_lake_outflow(seg))
                                                                           : widen(s.segment_lake_outflow_given(seg));
        if (seg > 1) {
          sfr_take_diversions(seg);
          if (s.segment_flags(3, seg) == 6 && s.segment_divert(1, seg) > 0) Qin = widen(s.segment_diverted_flow(seg));
        }
        if (s.segment_flags(3, seg) == 7) Qin = std::max(0.0, sfr_tributary_sum(seg));
      }
      // 5.
      const int n = sfr_active_node_beneath(s.reach_location(6, l), s.reach_location(1, l));
      // Leakage is booked in this node, while the outflow records at the end use the reach's own
      // node in entry 6. The two can differ. The node may also be inactive, which step 8 handles.
      s.reach_location(7, l) = n;
      // 6.
      double S = 0.0;
      if (icalc != 0) {
        S = s.routing_stage(l, j);
      } else {
        S = widen(s.reach_data(15, l));
      }
      // Column 3 is the top of the streambed, so this is the depth of water above the bed. Column
      // 4, read as `B` below, is the bottom of the bed.
      D = S - widen(s.reach_data(3, l));
      double W = widen(s.routing_width(l, j));
      double C = widen(s.reach_data(16, l));
      double dfdx = 0.0;
      if (icalc == 1) {
        // For `icalc` 1, width and conductance are scaled by the same depth-dependent factor, so
        // the wetted perimeter and the head-driven leakage below shrink together.
        const double f = SFR_DEPTH_SMOOTHING(D, dfdx);
        W *= f;
        C *= f;
      }
      double perimeter = icalc > 1 ? widen(s.routing_wetted_perimeter(l, j)) : W;
      float k_bed = s.reach_data(6, l);
      // 7.
      if (lakes && d.IVSD == -1) {
        const int per_layer = global_connectivity.LAST_NODE_IN_LAYER(1);
        // Beneath the first layer, the node one layer up is looked at; in the first layer, the
        // node itself. With 100 nodes per layer, node 250 looks at node 150 and node 40 at node
        // 40. If a lake stands there with its stage above the cell's bottom, the bed passes
        // nothing.
        const int m = n > per_layer ? n - per_layer : n;
        const lak_state_record& lk = lak_state;
        if (m >= 1 && lk.LKARR.in_range(m)) {
          const int lake = lk.LKARR(m);
          if (lake > 0 && lk.LAK_STAGE_NEW(lake) > cells.BOT(m)) {
            C = 0.0;
            k_bed = 0.0f;
          }
        }
      }
      // 8.
      double H = 0.0, Hp = 0.0, difference = 0.0, gradient = 0.0, L = 0.0;
      const double B = widen(s.reach_data(4, l));
      if (cells.IBOUND(n) <= 0) {
        // Setting the head equal to the stage leaves the difference, gradient and leakage at zero.
        // The bed conductivity is zeroed along with the conductance because the seepage of step 11
        // works from `k_bed` and not from `C`.
        H = S;
        // No aquifer head here: the zone's previous head is the same one.
        Hp = H;
        k_bed = 0.0f;
        C = 0.0;
      } else {
        H = cells.HNEW(n);
        // A reach whose stored head is the dry-cell value has no usable previous head, so the
        // present head stands in. Both sides are rounded to single precision before the
        // comparison, so that they match after storage at different precisions.
        Hp = std::fabs(to_single(s.reach_head_old(l)) - to_single(dry_head)) < 1.0e-15f ? H : s.reach_head_old(l);
        // The old head moves on only at the last sub-step; earlier ones must still see the head
        // from the end of the previous step.
        if (last) s.reach_head_old(l) = H;
        // Once the head falls below the bed's bottom, leakage no longer depends on it. With stage
        // 12 and bottom 10, a head of 11 gives 1, a head of 8 gives 2, and so does any lower head.
        // A head of 13 gives -1, a gain to the stream.
        difference = B > H ? S - B : S - H;
        L = C * difference;
        gradient = difference / widen(s.reach_data(8, l));
      }
      // This is kept before any limit is applied, so that step 13 can tell whether the final
      // leakage is still the one driven by the stage.
      const double head_driven = L;
      // 9.
      U = s.unsat_flag == 1 && (icalc == 1 || icalc == 2) ? 1 : 0;
      float area = 0.0f;
      if (U == 1) {
        const int columns = icalc == 2 ? s.unsat_column_count : 1;
        for (int k = 1; k <= columns; ++k) {
          // The area is the sum of each column's perimeter times the reach length: perimeters of 2
          // and 3 over a length of 100 give 500. Infiltration starts at zero here and is filled
          // only at the last sub-step.
          area += to_single(s.unsat_column_perimeter(k, l) * widen(s.reach_data(1, l)));
          s.unsat_column_infiltration(k, l) = 0.0;
        }
        if (icalc == 1) perimeter = W;
      }
      // The lower bound rules unless the step is very short: below a `DELT` of 2.0e-5 the second
      // term takes over, so that a `DELT` of 1.0e-5 gives 1.0e-7.
      const double tau = std::max(5.0e-8, 1.0e-12 / t.DELT);
      // 10.
      double E = widen(s.reach_data(13, l)), P = widen(s.reach_data(14, l));
      if (icalc >= 2) {
        // From `icalc` 2 on, evaporation and precipitation are rates per unit of width and depend
        // on the width of this sub-step. For 0 and 1 they are used as they stand.
        E *= W;
        P *= W;
      }
      double R = widen(s.reach_data(12, l));
      const double R2 = widen(s.reach_data(24, l));
      const double F = Qin + R2 + P;
      // `A` is the water that can leave by leakage or outflow. Inflow 5, `R2` 1, precipitation
      // 0.5, runoff 1 and evaporation 0.5 give 7. Runoff may be negative, a withdrawal, which is
      // why it is kept out of `F`.
      double A = F + R - E;
      if (A < tiny) {
        if (icalc == 0) D = 0.0;
        if (L >= 0.0) {
          L = 0.0;
          if (R < tiny) {
            if (F < tiny) {
              E = R = 0.0;
            } else if (std::fabs(R) >= F - E) {
              // A withdrawal too large for the water is cut back while evaporation keeps its
              // share. With `F` 5, `E` 1 and `R` -6, `R` becomes -4 and the available flow ends at
              // zero.
              R = -(F - E);
            } else {
              E = std::min(F + R, E);
            }
          } else {
            E = F + R > tiny ? F + R : 0.0;
          }
        } else {
          // In a gaining reach the inflow from the aquifer can also feed the losses, so they are
          // measured against `G`. With `F` 1, `L` -2, no runoff and `E` 5, `G` is 3 and `E` is cut
          // to 3. `A` then becomes -2, the gain is kept at step 10's end, and the outflow `A - L`
          // is zero.
          const double G = F - L;
          if (R < 0.0) {
            if (G < tiny) {
              E = R = 0.0;
            } else if (std::fabs(R) >= G - E) {
              R = -(G - E);
            } else {
              E = std::min(G + R, E);
            }
          } else {
            if (E > G + R) E = G + R;
            else if (G + R < tiny) E = 0.0;
          }
        }
        A = F + R - E;
      }
      // A negative available flow (a withdrawal, evaporation or negative
      // inflow the reach's water cannot cover) is no leakage, as in the
      // formulate step: the bed passes the head-driven gain where the reach
      // gains and nothing where it would lose water it does not hold, and
      // the uncovered losses go unmet.
      const bool short_of_water = A < 0.0;
      if (short_of_water) {
        if (L > 0.0) L = 0.0;
      } else if (L >= A) {
        // The stream cannot lose more than it carries: with 3 available and 5 driven by the head,
        // 3 leaks and nothing flows on. A given-depth reach then reports a depth of zero.
        L = A;
        if (icalc == 0) D = 0.0;
      }
      // 11.
      if (U == 1 && B > H) {
        // With a loop count of 1 the previous seepage sits in one shared slot, otherwise each
        // reach has its own. The update at step 17 picks the slot by the same rule, and both must
        // agree.
        const int slot = s.unsat_loop_count == 1 ? 1 : l;
        const std::span<const int> counts(&s.wave_count_old(1, l), static_cast<std::size_t>(s.unsat_column_count));
        L = widen(SFR_UNSAT_STREAMBED_SEEPAGE(D, k_bed, s.unsat_vertical_conductivity(l), perimeter,
                                              widen(s.reach_data(8, l)), area, s.reach_data(1, l), tau, counts,
                                              s.trailing_wave_count * s.NSFRSETS, s.unsat_leakage_previous(slot)));
      }
      // 12.
      if (!short_of_water) L = std::min(A, L);
      // A gain has a negative `L` and so adds to the outflow: 7 available and a leakage of -2 give
      // 9.
      double Qout = A - L;
      if (short_of_water && Qout < tiny) Qout = 0.0;
      // 13.
      if (routed) {
        // Everything that enters or leaves along the reach, except leakage, is spread evenly over
        // its length for the routing. Leakage is passed on separately.
        const float q_lat = to_single((R2 + P + R - E) / widen(s.reach_data(1, l)));
        // Columns 25 and 26 still hold the flows at the end of the previous sub-step or step here.
        // They are overwritten only after routing has used them.
        const double old_out = first_step_of_run ? 0.0 : widen(s.reach_data(25, l));
        const double old_in = first_step_of_run ? 0.0 : widen(s.reach_data(26, l));
        float total = to_single(s.reach_data(1, l) * q_lat) + to_single(old_out) + to_single(old_in) + to_single(Qin);
        // Only a gain counts towards the water present, so a leakage loss cannot by itself switch
        // the routing off. If the total is practically zero, the routing call is passed over and
        // the outflow is zero.
        if (L < 0.0) total -= to_single(L);
        if (total > 1.0e-30f) {
          s.reach_data(30, l) = 0.0f;
          const double slope = widen(s.reach_data(2, l));
          // These are the factors of Manning's equation for a wide channel that do not change with
          // depth: the constant, the root of the slope, the width and the division by roughness.
          const float kq = to_single(widen(s.manning_constant) * std::sqrt(slope) * W / widen(s.segment_data(16, seg)));
          float residual = 0.0f;
          ROUTE_CHAN(old_in, old_out, Qin, Qout, kq, widen(s.segment_data(9, seg)), widen(s.segment_data(14, seg)),
                     widen(s.segment_data(10, seg)), widen(s.segment_data(15, seg)), dt, icalc, s.reach_data(1, l),
                     slope, seg, r, depth_iterations, q_lat, L, W, l, residual, routed_depth);
          s.reach_data(30, l) = residual;
        } else {
          Qout = 0.0;
        }
        // An outflow under the tolerance is set to zero together with its depth, so that step 19
        // stores the stage at the bed's top.
        if (Qout < widen(s.routing_flow_tolerance)) {
          Qout = 0.0;
          routed_depth = 0.0;
        }
        s.reach_data(25, l) = to_single(Qout);
        s.reach_data(26, l) = to_single(Qin);
      }
      // A steady step's flows are where routing in a following transient
      // period starts: the formulate's copy at the first sub-step holds the
      // previous outer iteration's, stale when one iteration sufficed.
      if (steady) {
        s.reach_data(25, l) = to_single(Qout);
        s.reach_data(26, l) = to_single(Qin);
      }
      // A given depth's stage is taken here as the single-precision value
      // kept for the reach, while the exchange's equation holds the double
      // stage of the sub-step beside it: where the bed passes what the stage
      // drives, the rounding of that stage moves the leakage by the
      // conductance times it (averaged over the sub-steps as the leakage
      // is). A stage kept otherwise than as that rounding is no round-off.
      if (icalc == 0 && L == head_driven && C != 0.0) {
        const double stage = s.routing_stage(l, j);
        // With a conductance of 200, a stage rounding of 1.0e-6 and a sub-step of a quarter of the
        // step, 5.0e-5 is added. Absolute values keep the roundings of different reaches from
        // cancelling.
        stage_roundings += std::fabs(C) * std::fabs(widen(to_single(stage)) - stage) * (dt / t.DELT);
      }
      // 14.
      if (!steady) {
        // Until the last sub-step this holds a volume, and only then becomes a rate. With a `DELT`
        // of 10 and four sub-steps of 2.5 leaking 1, 1, 2 and 4, the sum is 20 and the average 2.
        s.reach_leakage_average(l) += L * dt;
        if (last) s.reach_leakage_average(l) /= t.DELT;
      } else {
        s.reach_leakage_average(l) = L;
      }
      // 15.
      if (U == 1 && last) {
        const std::size_t cols = static_cast<std::size_t>(s.unsat_column_count);
        if (H < B) {
          int last_column = 0;
          // The spans hand over reach `l` as one contiguous run, so these arrays must be stored
          // with their first index running fastest.
          const double placed = SFR_UNSAT_COLUMN_INFILTRATION(
              s.reach_leakage_average(l), std::span<double>(&s.unsat_column_infiltration(1, l), cols),
              std::span<const double>(&s.wave_theta_old(1, l), static_cast<std::size_t>(s.wave_capacity)),
              s.unsat_residual_content(l), -0.15f, s.unsat_saturated_content(l), s.unsat_brooks_corey_epsilon(l),
              s.unsat_vertical_conductivity(l), k_bed, D, widen(s.reach_data(8, l)),
              std::span<const double>(&s.unsat_column_perimeter(1, l), cols),
              std::span<double>(&s.unsat_column_width(1, l), cols), A,
              std::span<const int>(&s.wave_count_old(1, l), cols), s.reach_data(1, l), last_column, icalc);
          if (icalc == 2 && placed < s.reach_leakage_average(l)) {
            // When the columns take in less than the average leakage, the average is lowered to
            // what was placed and the outflow rises by what the stream keeps. This has to happen
            // before steps 16 and 17 store and book the figures.
            s.reach_leakage_average(l) = placed;
            L = std::min(L, placed);
            Qout = A - L;
          }
        } else {
          for (std::size_t k = 1; k <= cols; ++k) s.unsat_column_infiltration(static_cast<int>(k), l) = 0.0;
        }
      }
      // 16.
      s.reach_data(9, l) = to_single(Qout);
      s.reach_data(10, l) = to_single(Qin);
      s.reach_data(11, l) = to_single(L);
      s.reach_data(17, l) = to_single(difference);
      s.reach_data(18, l) = to_single(gradient);
      s.reach_data(19, l) = to_single(H);
      if (l == s.NSTRM) {
        // The list's last segment has no following first reach to close it at step 4, so its
        // outflow is stored here.
        s.segment_outflow_rate(seg) = to_single(Qout);
        if (lakes) s.segment_outflow_to_lake(seg) = to_single(Qout);
      }
      // 17: what reaches the aquifer over the step is the time-averaged
      // leakage, booked once at the step's last sub-step.
      if (U == 1 && !steady) {
        if (last) {
          // With water held in the unsaturated zone, what reaches the aquifer can differ from what
          // left the stream, so the booked rate comes from this call and not from the average. The
          // two totals are handed to it and are not added to here, unlike in the branch below.
          const unsat_booking booking =
              SFR_UNSAT_BUDGET(l, H, Hp, icalc, L, t.DELT, last, rate_in, rate_out, leakage_mode, gage_unit);
          cells.WORK_BUFFER(n) = to_single(widen(cells.WORK_BUFFER(n)) + booking.rate);
          cells.NODE_FLOW_BALANCE(n) += booking.rate;
          saved = booking.rate;
          to_table = booking.recharge;
          storage_change = booking.storage_change;
        }
        // This moves on in each sub-step, after step 11 has read the earlier value.
        if (s.unsat_leakage_previous.allocated()) s.unsat_leakage_previous(s.unsat_loop_count == 1 ? 1 : l) = L;
      } else if (last) {
        const double booked = s.reach_leakage_average(l);
        // The sum is formed in double precision and rounded once when stored, and it adds to what
        // other reaches in the same cell have left there.
        cells.WORK_BUFFER(n) = to_single(widen(cells.WORK_BUFFER(n)) + booked);
        cells.NODE_FLOW_BALANCE(n) += booked;
        saved = booked;
        if (booked > 0.0) rate_in += booked;
        else if (booked < 0.0) rate_out -= booked;
        if (U == 1) {
          if (H < B) {
            // This is a volume, and the listing row divides it by `DELT` to show a rate again.
            to_table = t.DELT * booked;
            s.reach_unsat_recharge(l) = to_table;
          }
          // A steady period holds no water in the zone: what was stored
          // before is no longer counted, and all the loss is recharge.
          if (s.unsat_budget_terms.allocated() && H < B) {
            s.unsat_budget_terms(1) += to_single(t.DELT * booked);
            s.unsat_budget_terms(2) = 0.0f;
            s.unsat_budget_terms(3) += to_single(t.DELT * booked);
            s.unsat_budget_terms(4) += to_single(booked);
            s.unsat_budget_terms(5) = 0.0f;
            s.unsat_budget_terms(6) += to_single(booked);
          }
        }
        // The seepage's previous value moves on in transient periods only
        // (above): a steady period has no zone to hold a seepage for.
      }
      // 18.
      float v[13] = {s.reach_data(10, l),
                     s.reach_data(11, l),
                     s.reach_data(9, l),
                     to_single(R + R2),
                     to_single(P),
                     to_single(E),
                     s.reach_data(15, l),
                     to_single(D),
                     s.reach_data(5, l),
                     s.reach_data(16, l),
                     s.unsat_flag == 0 ? to_single(gradient) : to_single(to_table / t.DELT),
                     to_single(storage_change / t.DELT),
                     to_single(H)};
      // Under routing a row shows the stage and depth its exchange used (the
      // depth iteration's, step 6), not the routed depth, which stays out of
      // the leakage. From the second sub-step on, column 15 already holds
      // the previous sub-step's routed stage (step 19 below), so the stage
      // is taken from the sub-step's own table.
      if (routed) v[6] = to_single(S);
      // The check comes before this reach's rows and record are written, so a figure that is not
      // finite stops the run ahead of them.
      require_finite_reach(v, saved, s.unsat_flag != 0, seg, r, l, kper, kstp);
      // The flow to the water table and the storage change are known only at the last sub-step, so
      // rows with unsaturated columns wait for it. Without them, 4 sub-steps print 4 rows for a
      // reach.
      const bool every_substep = s.unsat_flag == 0;
      if (leakage_mode == -1 && s.period_output_print_flag <= 0 && (every_substep || last)) {
        const int values = s.unsat_flag == 0 ? 11 : 12;
        if (!list_header) {
          write_formatted(list, header_for(values), {LISTING_TEXT, kper, kstp});
          list_header = true;
        }
        write_row(list, values, n, seg, r, v);
      }
      if (outflow_mode == -1 && s.period_output_print_flag <= 0 && (every_substep || last)) {
        // The head beneath the reach, the 13th value, is shown only in a separate output file;
        // rows sent to the listing itself stop at 12.
        const int values = s.unsat_flag == 0 ? 11 : (s.SFR_OUTPUT_UNIT == list ? 12 : 13);
        if (!output_header) {
          write_formatted(s.SFR_OUTPUT_UNIT, header_for(values), {LISTING_TEXT, kper, kstp});
          output_header = true;
        }
        write_row(s.SFR_OUTPUT_UNIT, values, n, seg, r, v);
      }
      if (leakage_mode == 2 && last) compact_entry(s.SFR_BUDGET_UNIT, n, to_single(saved));
      // 19.
      if (routed) {
        s.reach_data(15, l) = to_single(widen(s.reach_data(3, l)) + routed_depth);
        s.reach_data(7, l) = to_single(routed_depth);
        // Entries 1 and 2 both take the mean of inflow and outflow: 4 in and 6 out give 5. The
        // gage lines written after the reach loop receive this array.
        s.reach_flows(1, l) = s.reach_flows(2, l) = to_single((Qin + Qout) / 2.0);
        s.reach_flows(3, l) = to_single(L);
        s.reach_flows(5, l) = to_single(Qin);
      }
    }
    // 20.
    // Stream gage lines have no solute columns, so they are written only
    // without transport.
    if (transport_unit <= 0 && gage_unit > 0) GAGE_WRITE_STREAM(uzf_unit, t_end, s.reach_flows, leakage_mode, kper, kstp);
  }
  // 21.
  if (leakage_mode != 0 && s.period_output_print_flag <= 0) write_formatted(list, "(/,/)", {});
  if (oc.BUDGET_PRINT_FLAG > 0 && U == 1) SFR_PRINT_UNSAT_BUDGET(kstp, kper);
  // The buffer still holds the leakage here; the outflow pass below clears it.
  if (leakage_mode == 1) full_array(kstp, kper, LEAKAGE_TEXT, s.SFR_BUDGET_UNIT);
  add_flow_round_off(stage_roundings);
  add_budget_row(LEAKAGE_TEXT, rounded_to_single(rate_in), rounded_to_single(rate_out));
  if (outflow_mode == 1 || outflow_mode == 2) {
    // The flow-out list's header goes right before its entries: the unit may
    // be the leakage records' own budget file, whose list must be complete
    // before another record begins.
    if (outflow_mode == 2) compact_header(kstp, kper, OUTFLOW_TEXT, outflow_unit, s.NSTRM);
    clear_budget_buffer(d.NEQS);
    for (int l = 1; l <= s.NSTRM; ++l) {
      const int m = s.reach_location(6, l);
      // Outflows of reaches in the same cell are added in the full array, while the compact list
      // keeps one entry for each reach.
      cells.WORK_BUFFER(m) = cells.WORK_BUFFER(m) + s.reach_data(9, l);
      if (outflow_mode == 2) compact_entry(outflow_unit, m, s.reach_data(9, l));
    }
    if (outflow_mode == 1) full_array(kstp, kper, OUTFLOW_TEXT, outflow_unit);
  }
}

}  // namespace sim
