/*
 * Books each lake's water budget for a time step, lists the dry sections of the lake bottom, and
 * writes the lake tables to the listing. The budget routine multiplies rates by the step length,
 * adds the volumes to running totals kept in lak_state, and derives step and cumulative percent
 * discrepancies from them. It does so in successive loops over the lakes, and later loops read
 * fields that earlier ones wrote, so their order matters. Printing is a side branch: sums, checks
 * for finite figures and the dry-section list are made whether or not the step prints. Lakes,
 * interfaces and nodes are numbered from 1.
 */
#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "simulator/core/budget_table.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/lakes/lak_solution.h"
#include "simulator/lakes/lak_step_common.h"
#include "simulator/utilities/figures.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/stop.h"

namespace sim {

namespace {

using namespace lak_step;

// Both conditions must hold: a LAK_PRINT_FLAG of 1 or more silences the lake tables whatever
// ICBCFL says. The flag is read afresh at each call, so callers test it per step.
bool printing(const lak_state_record& s) { return s.LAK_PRINT_FLAG < 1 && output_control.ICBCFL >= 1; }

// Adds in double but rounds the running total to single after every term, so the order of the
// values can change the last digits. For example 16777216 + 1 + 1 stays 16777216 here, where a
// total kept in double would reach 16777218. Reordering a caller's list can therefore alter
// printed budgets.
float sum_single(std::initializer_list<double> values) {
  float total = 0.0f;
  for (double v : values) total = to_single(widen(total) + v);
  return total;
}

// Percent discrepancy of a balance; 0 without a denominator.
float discrepancy(float in, float out, float change, float influx, bool strict_zero) {
  // The denominator is the larger of inflow and outflow; only when outflow is 0 and inflow is not
  // above it does the size of the volume change stand in. With in 0, out 0 and change -5 it is 5,
  // so a lake that only changed its storage still gets a percentage.
  double d = 0.0;
  if (out < in)
    d = in;
  else if (out != 0.0f)
    d = out;
  else
    d = std::abs(widen(change));
  // The cumulative balance (strict_zero) accepts any nonzero denominator, while the step balance
  // also treats one of 1.0e-9 or less in size as none and reports 0 percent.
  const bool defined = strict_zero ? d != 0.0 : std::abs(d) > 1.0e-9;
  if (!defined) return 0.0f;
  // The connected-lake influx enters only the difference, never the denominator, because the
  // inflow sum passed in does not contain it. For in 100, out 90, change 5 and influx 0 the result
  // is (100 - 90 - 5) * 100 / 100 = 5 percent.
  return to_single((widen(in) - widen(out) - widen(change) + widen(influx)) * 100.0 / d);
}

// The budget a lake's percent discrepancies belong to, as the end-of-run
// warning names it.
std::string lake_budget_name(int lake) { return "BUDGET OF LAKE " + std::to_string(lake); }

// Notes a printed percent discrepancy of a lake for the end-of-run warning,
// with the IN - OUT it comes from (as discrepancy() forms it) and the
// round-off of its figures (`resolution`, the step's or the cumulative).
void note_lake_discrepancy(int lake, float percent, float in, float out, float change, float influx,
                           double resolution, int period, int step) {
  const double difference = widen(in) - widen(out) - widen(change) + widen(influx);
  note_percent_discrepancy(lake_budget_name(lake), widen(percent), difference, resolution, period, step);
}

}  // namespace

void lak_step::stop_lake_figure(double value, std::string_view figure, std::string_view what, int number,
                                int period, int step) {
  // Gives names such as "STAGE OF LAKE 3"; `what` supplies the word before the number.
  const std::string name = std::string(figure) + " OF " + std::string(what) + " " + std::to_string(number);
  // A figure the lake's rates feed (its own volumes, and the sums and
  // totals they enter, checked after the aquifer and stream terms) names
  // the line of those rates: the line read last is another file's by now.
  const lak_state_record& s = lak_state;
  // Matching is by exact text, so these entries must stay equal to the labels lak_budget_summaries
  // passes to lake_figure. A label changed in one place only would no longer match, and the stop
  // would lose the origin of the lake's rates.
  static constexpr std::string_view RATE_FIGURES[] = {
      "PRECIP",         "EVAPORATION",     "RUNOFF",          "TOTAL RUNOFF",       "WATER USE",
      "INFLOW SUM",     "OUTFLOW SUM",     "CUMULATIVE PRECIP", "CUMULATIVE EVAP", "CUMULATIVE RUNOFF",
      "CUMULATIVE WATER USE", "CUMULATIVE INFLOW SUM", "CUMULATIVE OUTFLOW SUM"};
  // The test on `what` keeps an interface number from being taken for a lake number, and the range
  // test guards the index into rates_origins below, which counts from 0.
  const bool from_rates = what == "LAKE" && number >= 1 && static_cast<std::size_t>(number) <= s.rates_origins.size() &&
                          std::find(std::begin(RATE_FIGURES), std::end(RATE_FIGURES), figure) != std::end(RATE_FIGURES);
  // The scope must be a named object: it has to be alive while require_finite_figure runs, and a
  // temporary would be gone before that call. A null pointer is passed when the figure does not
  // come from the lake's rates.
  const stop_origin_scope named(from_rates ? &s.rates_origins[static_cast<std::size_t>(number - 1)] : nullptr);
  require_finite_figure("LAK", name, value, period, step);
}

// Collects the vertical interfaces whose lakebed is at or above the new lake stage.
// LAK_DRY_SECTIONS receives interface numbers, not nodes, packed from entry 1. The count is local
// and entries beyond it are not cleared, so they may still hold values from an earlier call.
void lak_dry_sections(int /*step*/) {
  lak_state_record& s = lak_state;
  const auto& d = global_dimensions;
  const auto& cells = global_cell_arrays;
  const int iout = d.LIST_UNIT;
  const int p = nodes_per_layer();
  int count = 0;
  for (int ii = 1; ii <= s.LAK_INTERFACE_COUNT; ++ii) {
    const int big_n = s.interface(1, ii), lake = s.interface(4, ii);
    // Keeps only interfaces whose entry 6 is the node directly above the cell. With 100 nodes a
    // layer, node 250 qualifies when entry 6 is 150 and is skipped when it is 249. The first test
    // drops cells of layer 1, which have no node above, and so protects the BOT(big_n - p) lookup
    // below.
    if (big_n - p < 1 || s.interface(6, ii) + p != big_n) continue;
    // Under an inactive cell the lakebed is that cell's bottom; under any
    // other (a constant head too) the bottom of the lake cell above.
    const double b = cells.IBOUND(big_n) == 0 ? cells.BOT(big_n) : cells.BOT(big_n - p);
    // A stage exactly equal to the lakebed counts as dry, since no water then stands on that
    // section.
    if (b >= s.LAK_STAGE_NEW(lake)) s.LAK_DRY_SECTIONS(++count) = ii;
  }
  // The list is already filled at this point, so LAK_DRY_SECTIONS is updated on steps that print
  // nothing too.
  if (!printing(s)) return;
  if (count == 0) {
    write_formatted(iout, "(//1X,I5,2X,'LAKE CELLS ARE DRY.')", {0});
    return;
  }
  write_formatted(iout, "(/5X,'SECTIONS OF THE LAKE BOTTOM HAVE BECOME DRY.  THE DRYSECTIONS')", {});
  const bool structured = d.UNSTRUCTURED_FLAG == 0;
  if (structured)
    write_formatted(iout, "(5X,'LIE ABOVE THE FOLLOWING',I5,' AQUIFER CELLS (LAYER,ROW,COLUMN):')", {count});
  else
    write_formatted(iout, "(5X,'LIE ABOVE THE FOLLOWING',I6,' AQUIFER CELLS(NODE):')", {count});
  // Five cells a line.
  std::vector<format_item> items;
  // Twelve sections, for example, are written as entries 1 to 5, 6 to 10 and 11 to 12.
  for (int first = 1; first <= count; first += 5) {
    items.clear();
    const int last = std::min(count, first + 4);
    for (int k = first; k <= last; ++k) {
      const int ii = s.LAK_DRY_SECTIONS(k);
      const int big_n = s.interface(1, ii);
      if (structured) {
        const grid_cell c = cell_of_node(big_n);
        // The layer comes from the interface record, while only row and column are worked out from
        // the node number.
        items.insert(items.end(), {s.interface(2, ii), c.row, c.column});
      } else {
        items.emplace_back(big_n);
      }
    }
    // The colon that opens each repeated group ends the output once the items run out, so a short
    // last line shows no empty parentheses.
    write_formatted(iout,
                    cached_format(structured ? "(5X,5(:,'(',I3,',',I3,',',I3,')',2X))" : "(5X,5(:,'(',I9,')',2X))"),
                    items);
  }
}

// Must run once per time step: each call adds the step's volumes to the cumulative fields, so a
// second call for the same step would count them twice. It reads the rates, volumes and new stages
// from lak_state, which have to be final for the step by then.
void lak_budget_summaries(int period, int step, int uzf_unit) {
  lak_state_record& s = lak_state;
  const auto& t = time_discretization;
  const int iout = global_dimensions.LIST_UNIT;
  const bool steady = steady_period(period);
  const bool print = printing(s);
  const double delt = t.DELT;
  const int nlakes = s.NLAKES;
  // Steady-state stage limits: whatever the print settings say.
  if (steady)
    for (int lake = 1; lake <= nlakes; ++lake) {
      const double stage = s.LAK_STAGE_NEW(lake);
      // Checked ahead of the limits because a stage that is not a number would fail both
      // comparisons and pass without a warning. The warnings themselves leave the stage as it is.
      lake_figure(stage, "STAGE", lake, period, step);
      if (widen(s.LAK_STAGE_MIN(lake)) > stage)
        write_formatted(iout,
                        "(/1X,'WARNING-- COMPUTED STAGE OF ',F10.2,' IS LESS THAN SPECIFIED MINIMUM ',F10.2,"
                        "' FOR LAKE ',I5)",
                        {stage, s.LAK_STAGE_MIN(lake), lake});
      else if (stage > widen(s.LAK_STAGE_MAX(lake)))
        write_formatted(iout,
                        "(/1X,'WARNING-- COMPUTED STAGE OF ',F10.2,' IS GREATER THAN SPECIFIED MAXIMUM ',F10.2,"
                        "' FOR LAKE ',I5)",
                        {stage, s.LAK_STAGE_MAX(lake), lake});
    }
  // This decides only the columns of the step's tables. Computed runoff is counted under the
  // narrower test uzf_unit >= 1, which also governs the cumulative tables, so a negative unit
  // shows the extra columns here with a computed runoff of 0.
  const bool uzf_columns = uzf_unit != 0;
  // First table.
  if (print) {
    write_formatted(iout,
                    "(/1X,'PERIOD ',I5,5X,'TIME STEP ',I5,5X,'TIME STEP LENGTH ',1PE11.4,/1X,'PERIOD TIME ',1PE11.4,"
                    "5X,'TOTAL SIMULATION TIME ',1PE11.4)",
                    {period, step, delt, t.PERTIM, t.TOTIM});
    write_formatted(iout,
                    "(//17X,'HYDROLOGIC BUDGET SUMMARIES FOR SIMULATED LAKES',/5X,'(ALL FLUID FLUXES ARE VOLUMES "
                    "ADDED TO THE LAKE DURING',' PRESENT TIME STEP)',/5X,88('-'))",
                    {});
    if (!uzf_columns)
      write_formatted(iout,
                      "(1X,'LAKE',4X,'STAGE',9X,'VOLUME',5X,'VOL. CHANGE',6X,'PRECIP',5X,'EVAPORATION',8X,'RUNOFF')",
                      {});
    else
      write_formatted(iout,
                      "(' LAKE',4X,'STAGE',9X,'VOLUME',5X,'VOL. CHANGE',6X,'PRECIP',5X,'EVAPORATION',3X,"
                      "' SPECIFIED RUNOFF',5X,'COMPUTED RUNOFF',4X,'TOTAL RUNOFF')",
                      {});
  }
  // First pass: precipitation, evaporation, runoff and unsaturated-zone volumes, and the change of
  // volume, which the second pass needs for its discrepancy.
  for (int lake = 1; lake <= nlakes; ++lake) {
    // Each rate times DELT is a volume for the step. It is rounded to single once, and that same
    // rounded value goes into both the table and the cumulative total. The runoff terms r and u
    // below stay in double until they are summed.
    const float p = to_single(delt * s.LAK_PRECIP(lake));
    const float e = to_single(delt * s.LAK_EVAP(lake));
    const float f = to_single(delt * s.LAK_UZF_FROM_LAKE(lake));
    const double r = LAK_SPECIFIED_RUNOFF(lake) * delt;
    const double u = uzf_runoff(s, lake, uzf_unit >= 1 ? 1 : 0) * delt;
    s.LAK_CUM_PRECIP(lake) = sum_single({widen(s.LAK_CUM_PRECIP(lake)), widen(p)});
    s.LAK_CUM_EVAP(lake) = sum_single({widen(s.LAK_CUM_EVAP(lake)), widen(e)});
    s.LAK_CUM_RUNOFF(lake) = sum_single({widen(s.LAK_CUM_RUNOFF(lake)), r});
    s.LAK_CUM_UZF_FROM_LAKE(lake) = sum_single({widen(s.LAK_CUM_UZF_FROM_LAKE(lake)), widen(f)});
    if (uzf_unit >= 1) s.LAK_CUM_UZF_RUNOFF(lake) = sum_single({widen(s.LAK_CUM_UZF_RUNOFF(lake)), u});
    if (steady) {
      s.LAK_VOLUME_CHANGE(lake) = 0.0f;
      // Moving the reference volume along during steady steps makes later cumulative changes count
      // from the last steady volume. If a steady step ends at 500 and a transient one then reaches
      // 520, the third pass gets a cumulative change of 20.
      s.LAK_VOLUME_INITIAL(lake) = s.LAK_VOLUME(lake);
    } else {
      s.LAK_VOLUME_CHANGE(lake) = to_single(widen(s.LAK_VOLUME(lake)) - widen(s.LAK_VOLUME_START(lake)));
    }
    const double stage = s.LAK_STAGE_NEW(lake);
    // The first pair fixes the element type of the list: double here, single in the lists of the
    // next two passes. The labels appear in the stop message and are also compared with
    // RATE_FIGURES.
    for (const auto& [value, figure] :
         {std::pair{stage, "STAGE"}, {widen(s.LAK_VOLUME(lake)), "VOLUME"},
          {widen(s.LAK_VOLUME_CHANGE(lake)), "VOLUME CHANGE"}, {widen(p), "PRECIP"}, {widen(e), "EVAPORATION"},
          {widen(f), "UZF INFILTRATION"}, {r, "RUNOFF"}, {u, "COMPUTED RUNOFF"}, {r + u, "TOTAL RUNOFF"}})
      lake_figure(value, figure, lake, period, step);
    // Everything that changes state in this pass stands above this line; what follows only writes
    // the lake's row.
    if (!print) continue;
    if (!uzf_columns) {
      if (steady)
        write_formatted(iout, "(1X,I3,2(1X,1PE13.6),'     N/A (SS) ',3(1X,1PE13.6))",
                        {lake, stage, s.LAK_VOLUME(lake), p, e, r});
      else
        write_formatted(iout, "(1X,I3,6(1X,1PE13.6))", {lake, stage, s.LAK_VOLUME(lake), s.LAK_VOLUME_CHANGE(lake), p, e, r});
    } else if (steady) {
      write_formatted(iout, "(1X,I3,2(1X,1PE13.6),'     N/A (SS) ',2(1X,1PE13.6),2X,1PE13.6,9X,1PE13.6,5X,1PE13.6)",
                      {lake, stage, s.LAK_VOLUME(lake), p, e, r, u, r + u});
    } else {
      write_formatted(iout, "(I4,5(1X,1PE13.6),2X,1PE13.6,9X,1PE13.6,5X,1PE13.6)",
                      {lake, stage, s.LAK_VOLUME(lake), s.LAK_VOLUME_CHANGE(lake), p, e, r, u, r + u});
    }
  }
  // Second table.
  if (print) {
    if (!uzf_columns)
      write_formatted(iout,
                      "(/12X,'GROUND WATER',12X,'SURFACE WATER',8X,'WATER',/1X,'LAKE',4X,'INFLOW',5X,'OUTFLOW',6X,"
                      "'INFLOW',5X,'OUTFLOW',7X,'USE')",
                      {});
    else
      write_formatted(iout,
                      "(/12X,'GROUND WATER',12X,'SURFACE WATER',8X,'WATER',10X,'UZF INFIL.',/1X,'LAKE',4X,'INFLOW',5X,"
                      "'OUTFLOW',6X,'INFLOW',5X,'OUTFLOW',7X,'USE',8X,'FROM LAKE')",
                      {});
  }
  // Second pass: groundwater, stream and water-use volumes, then the step's balance. The volumes
  // of the first pass were local to it, so they are formed again with the same expressions and
  // rounding, which keeps the balance in agreement with the printed table.
  for (int lake = 1; lake <= nlakes; ++lake) {
    const float gi = to_single(delt * widen(s.LAK_GW_INFLOW(lake)));
    const float go = to_single(delt * widen(s.LAK_GW_OUTFLOW(lake)));
    const float si = to_single(delt * widen(s.LAK_STREAM_INFLOW(lake)));
    const float so = to_single(delt * widen(s.LAK_STREAM_OUTFLOW(lake)));
    const float w = to_single(delt * s.LAK_WITHDRAWAL(lake));
    const float p = to_single(delt * s.LAK_PRECIP(lake));
    const float e = to_single(delt * s.LAK_EVAP(lake));
    const float f = to_single(delt * s.LAK_UZF_FROM_LAKE(lake));
    const double r = LAK_SPECIFIED_RUNOFF(lake) * delt;
    const double u = uzf_runoff(s, lake, uzf_unit >= 1 ? 1 : 0) * delt;
    s.LAK_CUM_GW_INFLOW(lake) = sum_single({widen(s.LAK_CUM_GW_INFLOW(lake)), widen(gi)});
    s.LAK_CUM_GW_OUTFLOW(lake) = sum_single({widen(s.LAK_CUM_GW_OUTFLOW(lake)), widen(go)});
    s.LAK_CUM_SW_INFLOW(lake) = sum_single({widen(s.LAK_CUM_SW_INFLOW(lake)), widen(si)});
    s.LAK_CUM_SW_OUTFLOW(lake) = sum_single({widen(s.LAK_CUM_SW_OUTFLOW(lake)), widen(so)});
    // These two fields hold the step's sums only until the third pass overwrites them with
    // cumulative ones, so the step's discrepancy has to be formed here. The connected-lake influx
    // is left out of the inflow sum and handed to discrepancy() separately.
    s.LAK_INFLOW_SUM(lake) = sum_single({u, r, widen(p), widen(gi), widen(si)});
    s.LAK_OUTFLOW_SUM(lake) = sum_single({widen(so), widen(go), widen(e), widen(f), widen(w)});
    s.LAK_PERCENT_DISCREPANCY(lake) = discrepancy(s.LAK_INFLOW_SUM(lake), s.LAK_OUTFLOW_SUM(lake),
                                                  s.LAK_VOLUME_CHANGE(lake), s.LAK_CONNECTED_INFLUX(lake), false);
    // Every step: the cumulative round-off grows by each step's seepage. A
    // steady step books no change of volume, so its volumes round nothing.
    if (steady)
      add_lake_step_round_off(lake, 0.0, 0.0, 0.0);
    else
      add_lake_step_round_off(lake, widen(s.LAK_VOLUME(lake)), widen(s.LAK_VOLUME_START(lake)),
                              widen(s.LAK_VOLUME_INITIAL(lake)));
    // Printed in the summary below: the end of the run says when it went
    // past the warning's bound.
    if (print)
      note_lake_discrepancy(lake, s.LAK_PERCENT_DISCREPANCY(lake), s.LAK_INFLOW_SUM(lake), s.LAK_OUTFLOW_SUM(lake),
                            s.LAK_VOLUME_CHANGE(lake), s.LAK_CONNECTED_INFLUX(lake), lake_resolution(lake).rate,
                            period, step);
    // Runs before the row is written, so a figure that is not finite stops the run instead of
    // reaching the table.
    for (const auto& [value, figure] :
         {std::pair{gi, "GROUND-WATER INFLOW"}, {go, "GROUND-WATER OUTFLOW"}, {si, "SURFACE-WATER INFLOW"},
          {so, "SURFACE-WATER OUTFLOW"}, {w, "WATER USE"}, {s.LAK_INFLOW_SUM(lake), "INFLOW SUM"},
          {s.LAK_OUTFLOW_SUM(lake), "OUTFLOW SUM"}, {s.LAK_PERCENT_DISCREPANCY(lake), "PERCENT DISCREPANCY"}})
      lake_figure(widen(value), figure, lake, period, step);
    if (!print) continue;
    if (!uzf_columns)
      write_formatted(iout, "(1X,I3,5(1PE12.4))", {lake, gi, go, si, so, w});
    else
      write_formatted(iout, "(1X,I3,5(1PE12.4),5X,1PE12.4)", {lake, gi, go, si, so, w, f});
  }
  // Third table.
  if (print)
    write_formatted(iout,
                    "(/6X,'CONNECTED LAKE',3X,'TIME-STEP',9X,'STAGE-CHANGE',10X,'PERCENT',/1X,'LAKE',4X,'INFLUX',6X,"
                    "'SURFACE AREA',3X,'TIME STEP',2X,'CUMULATIVE',4X,'DISCREPANCY')",
                    {});
  // Third pass: the remaining cumulative totals and the cumulative balance. It relies on the
  // totals the first two passes have already advanced for this step.
  for (int lake = 1; lake <= nlakes; ++lake) {
    // The volume is rounded to single before it is added, the same way the second pass forms the
    // water use it prints.
    s.LAK_CUM_WITHDRAWAL(lake) =
        sum_single({widen(s.LAK_CUM_WITHDRAWAL(lake)), widen(to_single(delt * s.LAK_WITHDRAWAL(lake)))});
    // No DELT here, unlike the rates: the influx is used as a volume of the step, just as in the
    // step's discrepancy.
    s.LAK_CUM_CONNECTED_INFLUX(lake) =
        sum_single({widen(s.LAK_CUM_CONNECTED_INFLUX(lake)), widen(s.LAK_CONNECTED_INFLUX(lake))});
    // Taken as a difference from the reference volume, not as a sum of step changes, so rounding
    // does not build up from step to step. Volumes of 500, 520 and 530 give 20 and then 30.
    s.LAK_CUM_VOLUME_CHANGE(lake) =
        steady ? 0.0f : to_single(widen(s.LAK_VOLUME(lake)) - widen(s.LAK_VOLUME_INITIAL(lake)));
    // From here on the two sum fields hold totals since the start of the simulation, and they keep
    // those values after the routine returns.
    s.LAK_INFLOW_SUM(lake) = sum_single({widen(s.LAK_CUM_PRECIP(lake)), widen(s.LAK_CUM_RUNOFF(lake)),
                                         widen(s.LAK_CUM_GW_INFLOW(lake)), widen(s.LAK_CUM_SW_INFLOW(lake)),
                                         widen(s.LAK_CUM_UZF_RUNOFF(lake))});
    s.LAK_OUTFLOW_SUM(lake) = sum_single({widen(s.LAK_CUM_EVAP(lake)), widen(s.LAK_CUM_WITHDRAWAL(lake)),
                                          widen(s.LAK_CUM_GW_OUTFLOW(lake)), widen(s.LAK_CUM_SW_OUTFLOW(lake)),
                                          widen(s.LAK_CUM_UZF_FROM_LAKE(lake))});
    s.LAK_CUM_PERCENT_DISCREPANCY(lake) =
        discrepancy(s.LAK_INFLOW_SUM(lake), s.LAK_OUTFLOW_SUM(lake), s.LAK_CUM_VOLUME_CHANGE(lake),
                    s.LAK_CUM_CONNECTED_INFLUX(lake), true);
    // The surface area is reduced to single first, so the value checked is the one the table
    // prints.
    for (const auto& [value, figure] :
         {std::pair{s.LAK_CONNECTED_INFLUX(lake), "CONNECTED-LAKE INFLUX"},
          {to_single(s.LAK_SURFACE_AREA(lake)), "SURFACE AREA"}, {s.LAK_STAGE_CHANGE(lake), "STAGE CHANGE"},
          {s.LAK_STAGE_CHANGE_TOTAL(lake), "CUMULATIVE STAGE CHANGE"}, {s.LAK_CUM_PRECIP(lake), "CUMULATIVE PRECIP"},
          {s.LAK_CUM_EVAP(lake), "CUMULATIVE EVAP"}, {s.LAK_CUM_RUNOFF(lake), "CUMULATIVE RUNOFF"},
          {s.LAK_CUM_UZF_RUNOFF(lake), "CUMULATIVE COMPUTED RUNOFF"},
          {s.LAK_CUM_GW_INFLOW(lake), "CUMULATIVE GROUND-WATER INFLOW"},
          {s.LAK_CUM_GW_OUTFLOW(lake), "CUMULATIVE GROUND-WATER OUTFLOW"},
          {s.LAK_CUM_SW_INFLOW(lake), "CUMULATIVE SURFACE-WATER INFLOW"},
          {s.LAK_CUM_SW_OUTFLOW(lake), "CUMULATIVE SURFACE-WATER OUTFLOW"},
          {s.LAK_CUM_UZF_FROM_LAKE(lake), "CUMULATIVE UZF INFILTRATION"},
          {s.LAK_CUM_WITHDRAWAL(lake), "CUMULATIVE WATER USE"},
          {s.LAK_CUM_CONNECTED_INFLUX(lake), "CUMULATIVE CONNECTED-LAKE INFLUX"},
          {s.LAK_CUM_VOLUME_CHANGE(lake), "CUMULATIVE VOLUME CHANGE"},
          {s.LAK_INFLOW_SUM(lake), "CUMULATIVE INFLOW SUM"}, {s.LAK_OUTFLOW_SUM(lake), "CUMULATIVE OUTFLOW SUM"},
          {s.LAK_CUM_PERCENT_DISCREPANCY(lake), "CUMULATIVE PERCENT DISCREPANCY"}})
      lake_figure(widen(value), figure, lake, period, step);
    if (!print) continue;
    // Noted in this pass although the percentage is printed only in the last cumulative table. It
    // is paired with the volume resolution, where the step's discrepancy used the rate resolution.
    note_lake_discrepancy(lake, s.LAK_CUM_PERCENT_DISCREPANCY(lake), s.LAK_INFLOW_SUM(lake),
                          s.LAK_OUTFLOW_SUM(lake), s.LAK_CUM_VOLUME_CHANGE(lake), s.LAK_CUM_CONNECTED_INFLUX(lake),
                          lake_resolution(lake).volume, period, step);
    // The discrepancy printed in this table is the step's, from the second pass. Steady steps show
    // N/A in both stage-change columns.
    if (steady)
      write_formatted(iout, "(1X,I3,1PE13.4,2X,1PE13.4,'     N/A (SS) ','  N/A (SS) ',3X,0PF9.3)",
                      {lake, s.LAK_CONNECTED_INFLUX(lake), widen(to_single(s.LAK_SURFACE_AREA(lake))),
                       s.LAK_PERCENT_DISCREPANCY(lake)});
    else
      write_formatted(iout, "(1X,I3,1PE13.4,2X,1PE13.4,1PE13.4,1PE12.4,3X,0PF9.3)",
                      {lake, s.LAK_CONNECTED_INFLUX(lake), widen(to_single(s.LAK_SURFACE_AREA(lake))),
                       s.LAK_STAGE_CHANGE(lake), s.LAK_STAGE_CHANGE_TOTAL(lake), s.LAK_PERCENT_DISCREPANCY(lake)});
  }
  // Past this point nothing in lak_state is changed; the loops below only print totals the three
  // passes have completed. New bookkeeping belongs above this return, or it would be skipped on
  // steps that do not print.
  if (!print) return;
  // Cumulative summary.
  write_formatted(iout,
                  "(1X,80('-'),/,///12X,'CUMULATIVE HYDROLOGIC BUDGET SUMMARIES FOR SIMULATED LAKES',/5X,"
                  "'(ALL FLUID FLUXES ARE SUMS OF VOLUMES ADDED TO THE',' LAKE SINCE INITIAL TIME)',/5X,75('-'))",
                  {});
  if (uzf_unit < 1)
    write_formatted(iout, "(1X,'LAKE',7X,'PRECIP',7X,'EVAP',7X,'RUNOFF')", {});
  else
    write_formatted(iout,
                    "(1X,'LAKE',7X,'PRECIP',7X,'EVAP',5X,'SPECIFIED RUNOFF',3X,'COMPUTED RUNOFF',3X,'TOTAL RUNOFF')",
                    {});
  for (int lake = 1; lake <= nlakes; ++lake) {
    // The total runoff column is added in double from the two single totals while printing, and is
    // not stored.
    if (uzf_unit < 1)
      write_formatted(iout, "(1X,I3,3X,3(1PE12.4))",
                      {lake, s.LAK_CUM_PRECIP(lake), s.LAK_CUM_EVAP(lake), s.LAK_CUM_RUNOFF(lake)});
    else
      write_formatted(iout, "(1X,I3,3X,2(1PE12.4),3(5X,1PE12.4))",
                      {lake, s.LAK_CUM_PRECIP(lake), s.LAK_CUM_EVAP(lake), s.LAK_CUM_RUNOFF(lake),
                       s.LAK_CUM_UZF_RUNOFF(lake), widen(s.LAK_CUM_RUNOFF(lake)) + widen(s.LAK_CUM_UZF_RUNOFF(lake))});
  }
  if (uzf_unit < 1)
    write_formatted(iout,
                    "(/12X,'GROUND WATER',12X,'SURFACE WATER',/1X,'LAKE',4X,'INFLOW',5X,'OUTFLOW',6X,'INFLOW',5X,"
                    "'OUTFLOW')",
                    {});
  else
    write_formatted(iout,
                    "(/12X,'GROUND WATER',12X,'SURFACE WATER',7X,'UZF INFIL.',/1X,'LAKE',4X,'INFLOW',5X,'OUTFLOW',6X,"
                    "'INFLOW',5X,'OUTFLOW',5X,'FROM LAKE')",
                    {});
  for (int lake = 1; lake <= nlakes; ++lake) {
    if (uzf_unit < 1)
      write_formatted(iout, "(1X,I3,4(1PE12.4))",
                      {lake, s.LAK_CUM_GW_INFLOW(lake), s.LAK_CUM_GW_OUTFLOW(lake), s.LAK_CUM_SW_INFLOW(lake),
                       s.LAK_CUM_SW_OUTFLOW(lake)});
    else
      write_formatted(iout, "(1X,I3,4(1PE12.4),2X,1PE12.4)",
                      {lake, s.LAK_CUM_GW_INFLOW(lake), s.LAK_CUM_GW_OUTFLOW(lake), s.LAK_CUM_SW_INFLOW(lake),
                       s.LAK_CUM_SW_OUTFLOW(lake), s.LAK_CUM_UZF_FROM_LAKE(lake)});
  }
  write_formatted(iout,
                  "(/9X,'WATER',4X,'CONNECTED LAKE',3X,'CHANGE',7X,'PERCENT',/1X,'LAKE',5X,'USE',9X,'INFLUX',7X,"
                  "'IN VOL.',4X,'DISCREPANCY')",
                  {});
  // Here the percentage is the cumulative one, unlike the step value in the third table.
  for (int lake = 1; lake <= nlakes; ++lake) {
    if (steady)
      write_formatted(iout, "(1X,I3,2(1PE13.4),'    N/A (SS)   ',0PF9.3)",
                      {lake, s.LAK_CUM_WITHDRAWAL(lake), s.LAK_CUM_CONNECTED_INFLUX(lake),
                       s.LAK_CUM_PERCENT_DISCREPANCY(lake)});
    else
      write_formatted(iout, "(1X,I3,3(1PE13.4),2X,0PF9.3)",
                      {lake, s.LAK_CUM_WITHDRAWAL(lake), s.LAK_CUM_CONNECTED_INFLUX(lake),
                       s.LAK_CUM_VOLUME_CHANGE(lake), s.LAK_CUM_PERCENT_DISCREPANCY(lake)});
  }
  write_formatted(iout, "(1X,80('-'),/)", {});
  // The connected sets of the step, at most 25 lake numbers a line.
  if (s.LAK_SET_COUNT == 1)
    write_formatted(iout, "(/1X,I3,' CONNECTED LAKE SET',/)", {1});
  else if (s.LAK_SET_COUNT >= 2)
    write_formatted(iout, "(/1X,I3,' CONNECTED LAKE SETS',/)", {s.LAK_SET_COUNT});
  // The size leads the first line; a longer set goes on with the next lake
  // number in its place.
  std::vector<format_item> numbers;
  // A set of 30 lakes gives 31 items. The first line takes the size and 25 lakes; the format then
  // starts over, so lake 26 stands where the size was and the other four follow the word LAKES.
  // With no sets the loop writes nothing.
  for (int set = 1; set <= s.LAK_SET_COUNT; ++set) {
    numbers.clear();
    numbers.emplace_back(s.LAK_SET_SIZES(set));
    for (int k = 1; k <= s.LAK_SET_SIZES(set); ++k) numbers.emplace_back(s.set_member(k, set));
    write_formatted(iout, cached_format("(1X,I3,' LAKES:  ',25I3)"), numbers);
  }
}

}  // namespace sim
