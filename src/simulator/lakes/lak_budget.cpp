#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "simulator/boundaries/boundary_common.h"
#include "simulator/core/budget_table.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/lakes/gage_state.h"
#include "simulator/lakes/lak_solution.h"
#include "simulator/lakes/lak_step_common.h"
#include "simulator/lakes/lak_streams.h"
#include "simulator/utilities/budget_writers.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

namespace {

using namespace lak_step;

// Tolerance of the cut of withdrawal and evaporation: 1.0e-4 as a
// single-precision value, compared in double precision.
constexpr double CUT_TOLERANCE = widen(1.0e-4f);

// IFACE of a compact entry: the tracker's face code. Water through a lakebed
// enters the cell beneath through its top (6); water through a lake's side
// is booked as an internal source (7, the tracker's default).
constexpr float IFACE_TOP = 6.0f;
constexpr float IFACE_INTERNAL = 7.0f;

const std::array<std::string, 1> IFACE_NAMES = {"IFACE           "};

// Steps 5.1 to 5.8: the seepage of every interface, twice.
void seepage_passes(lak_state_record& s, int period, int step, int ibd, bool steady, double theta,
                    double& rate_in, double& rate_out) {
  const auto& d = global_dimensions;
  auto& cells = global_cell_arrays;
  const int iout = d.LIST_UNIT;
  const bool listing = s.LAK_BUDGET_UNIT < 0 && output_control.ICBCFL != 0;
  for (int pass = 1; pass <= 2; ++pass) {
    for (int ii = 1; ii <= s.LAK_INTERFACE_COUNT; ++ii) {
      const int big_n = s.interface(1, ii), k = s.interface(2, ii), lake = s.interface(4, ii);
      if (steady) s.LAK_STAGE_OLD(lake) = s.LAK_STAGE_NEW(lake);
      const int form = lak_interface_form(s.interface(5, ii));
      // The formulate step's lakebed, so that the two agree on every flow.
      const double b = form == 0 ? lakebed_bottom(big_n, k) : 0.0;
      const double bc = cells.BOT(big_n);
      const int n = form == 0 ? active_node_below(big_n) : big_n;
      double c = widen(s.LAK_INTERFACE_CONDUCTANCE(ii));
      if (cells.IBOUND(n) < 1) c = 0.0;
      double q = 0.0;
      if (c > 0.0) {
        int limited = 0;
        double qp = 0.0, q3 = 0.0;
        double h = cells.HNEW(n);
        LAK_INTERFACE_SEEPAGE(n, form, limited, c, q, qp, q3, PERTURBATION, CLOSURE, h, theta, lake, pass,
                              widen(s.LAK_SURFACE_DEPTH), b, bc);
        if (pass == 2) {
          // The interface's rate is listed, saved and summed into every
          // lake and budget figure of the step.
          if (!std::isfinite(q)) stop_lake_figure(q, "SEEPAGE", "LAKE-AQUIFER INTERFACE", ii, period, step);
          // The seepage is a conductance times a stage less a head, in
          // double precision.
          add_lake_seepage_round_off(
              lake, std::fabs(c) * (std::max(std::fabs(s.LAK_STAGE_OLD(lake)), std::fabs(s.LAK_STAGE_NEW(lake))) +
                                    std::fabs(h)));
          s.LAK_SEEPAGE(lake) -= q;
          s.LAK_UZF_FROM_LAKE(lake) += q3;
          if (listing)
            write_formatted(iout,
                            "(1X,A,'   PERIOD',I6,'   STEP',I6,' LAKE NODE',I5,'   NODE',I9,' LAYER',I5,'   RATE',"
                            "G15.7)",
                            {budget_term_labels::LAKE_SEEPAGE, period, step, ii, n, k, q});
          cells.WORK_BUFFER(n) = to_single(widen(cells.WORK_BUFFER(n)) + q);
          cells.NODE_FLOW_BALANCE(n) += q;
          if (q < 0.0) {
            s.LAK_GW_INFLOW(lake) = to_single(widen(s.LAK_GW_INFLOW(lake)) - q);
            rate_out -= q;
          } else if (q > 0.0) {
            s.LAK_GW_OUTFLOW(lake) = to_single(widen(s.LAK_GW_OUTFLOW(lake)) + q);
            rate_in += q;
          }
        }
      }
      if (pass == 2 && ibd == 2) {
        const float iface[1] = {form == 0 ? IFACE_TOP : IFACE_INTERNAL};
        const float rate = to_single(q);
        if (d.UNSTRUCTURED_FLAG == 0) {
          const grid_cell cell = cell_of_node(n);
          WRITE_BUDGET_LIST_ENTRY_CELL_AUX(s.LAK_BUDGET_UNIT, d.NCOL, d.NROW, cell.column, cell.row, cell.layer, rate,
                                           iface, 1, 1, 1);
        } else {
          WRITE_BUDGET_LIST_ENTRY_NODE_AUX(s.LAK_BUDGET_UNIT, d.NODES, n, rate, iface, 1, 1, 1);
        }
      }
    }
  }
}

// Step 6: precipitation and evaporation at the new stage; withdrawal and
// evaporation cut to the water available.
void cut_to_available(lak_state_record& s) {
  for (int lake = 1; lake <= s.NLAKES; ++lake) {
    const double area = LAK_AREA_FROM_STAGE(s.LAK_STAGE_NEW(lake), lake);
    s.LAK_SURFACE_AREA(lake) = area;
    s.LAK_PRECIP(lake) = s.LAK_PRECIP_RATE(lake) * area;
    s.LAK_EVAP(lake) = s.LAK_EVAP_RATE(lake) * area;
    const double a = rounded_to_single(widen(s.LAK_INFLOW_LIMIT(lake)) + s.LAK_PRECIP(lake));
    const double d = a - s.LAK_WITHDRAWAL(lake);
    double x = 0.0;
    if (d < -CUT_TOLERANCE) {
      s.LAK_WITHDRAWAL(lake) = a;
    } else {
      x = rounded_to_single(d);
    }
    const double e = s.LAK_EVAP(lake) - x;
    double y = 0.0;
    if (e > CUT_TOLERANCE) {
      s.LAK_EVAP(lake) = x;
    } else {
      y = rounded_to_single(x - s.LAK_EVAP(lake));
    }
    s.LAK_INFLOW_LIMIT(lake) = to_single(y);
  }
}

// Step 7: the new volume and stage of each lake, its share of the totals and
// its stage changes.
void new_volumes(lak_state_record& s, int period, bool steady, int uzf_unit) {
  const int iout = global_dimensions.LIST_UNIT;
  const double delt = time_discretization.DELT;
  const auto add = [](float& total, double value) { total = to_single(widen(total) + value); };
  for (int lake = 1; lake <= s.NLAKES; ++lake) {
    const double r = LAK_SPECIFIED_RUNOFF(lake), u = uzf_runoff(s, lake, uzf_unit);
    const double w = rounded_to_single(s.LAK_WITHDRAWAL(lake));
    double v = 0.0;
    if (!steady) {
      v = s.LAK_VOLUME_OLD(lake) +
          delt * (s.LAK_PRECIP(lake) - w - s.LAK_EVAP(lake) + widen(s.LAK_STREAM_INFLOW(lake)) -
                  widen(s.LAK_STREAM_OUTFLOW(lake)) + widen(s.LAK_GW_INFLOW(lake)) - widen(s.LAK_GW_OUTFLOW(lake)) +
                  u + r);
      v = std::max(v, 0.0);
      s.LAK_VOLUME(lake) = to_single(v);
      s.LAK_STAGE_NEW(lake) = LAK_STAGE_FROM_VOLUME(v, lake);
    } else {
      v = std::max(LAK_VOLUME_FROM_STAGE(s.LAK_STAGE_NEW(lake), lake), 0.0);
      s.LAK_VOLUME(lake) = to_single(v);
    }
    s.LAK_SURFACE_AREA(lake) = LAK_AREA_FROM_STAGE(s.LAK_STAGE_NEW(lake), lake);
    if (s.LAK_STAGE_NEW(lake) - widen(s.LAK_BOTTOM(lake)) >= 1.0e-9) {
      add(s.LAK_TOTAL_GW_INFLOW, widen(s.LAK_GW_INFLOW(lake)) * delt);
      add(s.LAK_TOTAL_GW_OUTFLOW, -widen(s.LAK_GW_OUTFLOW(lake)) * delt);
      add(s.LAK_TOTAL_VOLUME, v);
      add(s.LAK_TOTAL_VOLUME_NEW, widen(s.LAK_VOLUME(lake)));
      add(s.LAK_TOTAL_EVAP, -s.LAK_EVAP(lake) * delt);
      add(s.LAK_TOTAL_PRECIP, s.LAK_PRECIP(lake) * delt);
      add(s.LAK_TOTAL_RUNOFF, (u + r) * delt);
      add(s.LAK_TOTAL_WITHDRAWAL, -w * delt);
      add(s.LAK_TOTAL_SW_INFLOW, widen(s.LAK_STREAM_INFLOW(lake)) * delt);
      add(s.LAK_TOTAL_SW_OUTFLOW, -widen(s.LAK_STREAM_OUTFLOW(lake)) * delt);
      if (s.LAK_VOLUME(lake) <= 0.0f)
        write_formatted(iout, "(1X,'..........LAKE',I3,' JUST GONE DRY..........')", {lake});
      if (steady) {
        if (period == 1) s.LAK_STAGE_INITIAL(lake) = to_single(s.LAK_STAGE_NEW(lake));
        s.LAK_STAGE_CHANGE(lake) = s.LAK_STAGE_CHANGE_TOTAL(lake) = 0.0f;
      } else {
        s.LAK_STAGE_CHANGE(lake) = to_single(s.LAK_STAGE_NEW(lake) - widen(to_single(s.LAK_STAGE_OLD(lake))));
        s.LAK_STAGE_CHANGE_TOTAL(lake) = to_single(s.LAK_STAGE_NEW(lake) - widen(s.LAK_STAGE_INITIAL(lake)));
      }
    } else {
      write_formatted(iout, "(1X,'..........LAKE',I3,' IS DRY..........')", {lake});
    }
  }
}

// Step 15: the cells of each lake above a vertical interface take the lake
// stage for head output (dry ones the no-flow head). No cell above layer 1.
void lake_cell_heads(lak_state_record& s) {
  auto& cells = global_cell_arrays;
  const int p = nodes_per_layer();
  const double no_flow = widen(global_options.NO_FLOW_HEAD);
  for (int ii = 1; ii <= s.LAK_INTERFACE_COUNT; ++ii) {
    const int big_n = s.interface(1, ii), k = s.interface(2, ii), lake = s.interface(4, ii);
    if (big_n - p < 1 || s.interface(6, ii) + p != big_n) continue;
    const double stage = s.LAK_STAGE_NEW(lake);
    const int ib = cells.IBOUND(big_n);
    if (ib < 0) continue;
    int first_higher = 1;
    if (ib >= 1) {
      if (cells.BOT(big_n - p) < stage) cells.HNEW(big_n - p) = stage;
      first_higher = 2;
    } else if (cells.BOT(big_n) < stage) {
      cells.HNEW(big_n) = stage;
    }
    for (int j = first_higher; j <= k - 1; ++j) {
      const int m = big_n - j * p;
      if (m < 1) break;
      cells.HNEW(m) = stage > cells.BOT(m) ? stage : no_flow;
    }
  }
}

}  // namespace

void LAK_BUDGET(int period, int step, int gage_unit, int /*stream_unit*/, int uzf_unit) {
  lak_state_record& s = lak_state;
  const auto& d = global_dimensions;
  const auto& t = time_discretization;
  const int iout = d.LIST_UNIT;
  // 1.
  s.LAK_TOTAL_GW_INFLOW = s.LAK_TOTAL_GW_OUTFLOW = s.LAK_TOTAL_VOLUME = s.LAK_TOTAL_VOLUME_NEW = 0.0f;
  s.LAK_TOTAL_EVAP = s.LAK_TOTAL_PRECIP = s.LAK_TOTAL_RUNOFF = s.LAK_TOTAL_WITHDRAWAL = 0.0f;
  s.LAK_TOTAL_SW_INFLOW = s.LAK_TOTAL_SW_OUTFLOW = 0.0f;
  double rate_in = 0.0, rate_out = 0.0;
  // 2. The layered compact header on every grid: the tracker counts the
  // entries itself.
  const int ibd = s.LAK_BUDGET_UNIT > 0 ? output_control.ICBCFL : 0;
  if (ibd == 2)
    UBDSV4(step, period, budget_term_labels::LAKE_SEEPAGE, 1, IFACE_NAMES, s.LAK_BUDGET_UNIT, d.NCOL, d.NROW, d.NLAY,
           s.LAK_INTERFACE_COUNT, iout, t.DELT, t.PERTIM, t.TOTIM);
  // 3.
  if (s.LAK_INTERFACE_COUNT != 0) {
    const bool steady = steady_period(period);
    clear_budget_buffer(d.NODES);
    for (int lake = 1; lake <= s.NLAKES; ++lake) {
      s.LAK_CONNECTED_INFLUX(lake) = s.LAK_STREAM_INFLOW(lake) = 0.0f;
      for (int c = 1; c <= 3; ++c) s.solute_column(c, lake) = 0.0f;
    }
    if (s.LAK_MAX_INFLOW_STREAMS > 0) {
      const lak_stream_view& v = lak_streams();
      for (int j = 1; j <= s.LAK_MAX_INFLOW_STREAMS; ++j)
        for (int lake = 1; lake <= s.NLAKES; ++lake) {
          const int seg = s.inflow_stream(lake, j);
          if (seg >= 1) s.LAK_STREAM_INFLOW(lake) = to_single(widen(s.LAK_STREAM_INFLOW(lake)) + v.flow_to_lake(seg));
        }
    }
    const double theta = time_weight(s, steady);
    for (int lake = 1; lake <= s.NLAKES; ++lake) {
      s.LAK_EVAP(lake) = s.LAK_PRECIP(lake) = s.LAK_SEEPAGE(lake) = s.LAK_UZF_FROM_LAKE(lake) = 0.0;
      s.LAK_SURFACE_AREA(lake) = 0.0;
      s.LAK_CONDUCTANCE_SUM(lake) = s.LAK_VOLUME(lake) = s.LAK_GW_INFLOW(lake) = s.LAK_GW_OUTFLOW(lake) = 0.0f;
      s.LAK_WITHDRAWAL(lake) = widen(s.LAK_WITHDRAWAL_RATE(lake));
      s.LAK_INFLOW_LIMIT(lake) =
          steady ? to_single(STEADY_AVAILABLE)
                 : to_single(widen(s.LAK_STREAM_INFLOW(lake)) + LAK_SPECIFIED_RUNOFF(lake) +
                             LAK_VOLUME_FROM_STAGE(s.LAK_STAGE_OLD(lake), lake) / t.DELT +
                             uzf_runoff(s, lake, uzf_unit));
      // The seepage limit starts afresh, as in every stage iteration: a
      // leftover of the formulate step would cut outflows twice.
      const double available = steady ? STEADY_AVAILABLE : widen(s.LAK_INFLOW_LIMIT(lake));
      s.LAK_AVAILABLE(lake) = s.LAK_AVAILABLE_PERTURBED(lake) = available;
    }
    // 4.
    if (s.LAK_BUDGET_UNIT < 0 && output_control.ICBCFL != 0) write_formatted(iout, "(//)", {});
    // 5.
    seepage_passes(s, period, step, ibd, steady, theta, rate_in, rate_out);
    // 6, 7.
    cut_to_available(s);
    new_volumes(s, period, steady, uzf_unit);
    // 8.
    s.LAK_SET_COUNT = 0;
    if (s.LAK_SYSTEM_COUNT >= 1) lak_connected_lakes(period, step);
    // 9.
    lak_dry_sections(step);
    // 10.
    for (int lake = 1; lake <= s.NLAKES; ++lake)
      if (widen(s.LAK_BOTTOM(lake)) >= s.LAK_STAGE_NEW(lake)) {
        s.LAK_STAGE_NEW(lake) = widen(s.LAK_BOTTOM(lake));
        s.LAK_VOLUME(lake) = 0.0f;
      }
    // 11.
    lak_budget_summaries(period, step, uzf_unit);
    // 12.
    // The gage lines read the per-lake work arrays of this step, all made
    // with the active record and filled above: the seepage passes give the
    // ground-water rates, the connected-lake step the influx, the advance at
    // the start of the step the starting volumes.
    if (gage_unit > 0)
      GAGE_WRITE_LAKE(uzf_unit, to_single(t.TOTIM), s.LAK_GW_INFLOW.span(), s.LAK_GW_OUTFLOW.span(),
                      s.LAK_CONNECTED_INFLUX.span(), s.LAK_VOLUME_START.span(), period, step);
    // 13.
    if (ibd == 1)
      UBUDSVU(step, period, budget_term_labels::LAKE_SEEPAGE, s.LAK_BUDGET_UNIT,
              global_cell_arrays.WORK_BUFFER.span().first(static_cast<std::size_t>(d.NODES)), d.NODES, iout);
  }
  // 14.
  add_budget_row(budget_term_labels::LAKE_SEEPAGE, rate_in, rate_out);
  // 15.
  if (s.LAK_INTERFACE_COUNT != 0) lake_cell_heads(s);
}

}  // namespace sim
