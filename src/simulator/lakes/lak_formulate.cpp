#include <algorithm>
#include <cmath>

#include "simulator/core/model_state.h"
#include "simulator/lakes/lak_solution.h"
#include "simulator/lakes/lak_step_common.h"
#include "simulator/lakes/lak_streams.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

namespace {

using namespace lak_step;

// One pass over the interfaces: the seepage of each into the lake sums, and
// in pass 2 of the final iteration the aquifer's matrix terms.
void interface_pass(lak_state_record& s, int pass, bool final_iteration, bool steady, double theta) {
  auto& cells = global_cell_arrays;
  const auto& ia = global_connectivity.IA;
  for (int ii = 1; ii <= s.LAK_INTERFACE_COUNT; ++ii) {
    const int big_n = s.interface(1, ii), k = s.interface(2, ii), lake = s.interface(4, ii);
    const int form = lak_interface_form(s.interface(5, ii));
    if (steady) s.LAK_STAGE_OLD(lake) = s.LAK_STAGE_NEW(lake);
    const double weighted = (1.0 - theta) * s.LAK_STAGE_OLD(lake) + theta * s.LAK_STAGE_NEW(lake);
    const double bc = cells.BOT(big_n);
    const double b = lakebed_bottom(big_n, k);
    const int n = form == 0 ? active_node_below(big_n) : big_n;
    double c = widen(s.LAK_INTERFACE_CONDUCTANCE(ii));
    if (cells.IBOUND(n) < 1) c = 0.0;
    if (!(c > 0.0)) continue;
    int limited = 0;
    double q = 0.0, qp = 0.0, q3 = 0.0;
    double h = cells.HNEW(n);
    LAK_INTERFACE_SEEPAGE(n, form, limited, c, q, qp, q3, PERTURBATION, CLOSURE, h, theta, lake, pass,
                          widen(s.LAK_SURFACE_DEPTH), b, bc);
    if (pass != 2) continue;
    if (final_iteration) {
      double& diagonal = cells.MATRIX_COEFFICIENTS(ia(n));
      double& rhs = cells.RIGHT_HAND_SIDE(n);
      if (limited == 1) {
        rhs -= q;
      } else if (form == 0) {
        if (weighted - b > CLOSURE) {
          if (h > b) {
            rhs -= c * weighted;
            diagonal -= c;
          } else {
            rhs -= q;
          }
        } else if (h > b) {
          rhs -= c * b;
          diagonal -= c;
        }
      } else {
        const double t = std::max(0.0, std::min(cells.TOP(n), h) - bc);
        if (weighted > bc || t > 0.0) {
          if (weighted - bc > CLOSURE) {
            if (h - bc > CLOSURE) {
              rhs -= c * weighted;
              diagonal -= c;
            }
          } else if (h - bc > CLOSURE) {
            rhs -= c * bc;
            diagonal -= c;
          }
        }
      }
    }
    s.LAK_SEEPAGE(lake) -= q + q3;
    s.LAK_SEEPAGE_PERTURBED(lake) -= qp;
  }
}

// Cuts `amount` to `available` and takes it from there; the rule of every
// withdrawal from a lake's water.
void take_from(double& amount, double& available) {
  if (amount < available) {
    available -= amount;
  } else {
    amount = available;
    available = 0.0;
  }
}

// A lake's outflow into its segments and the slope of that outflow, summed
// in double precision from the same lookups as the stored outflow.
struct unrounded_outflow {
  double flow = 0.0;
  double slope = 0.0;
};

// Outflow into the segments drawing from the lake (step 9.5). The stored
// outflow and slope, which the budget and the segments take, are single
// precision. Rounded, the outflow moves in steps of about 3e-5 at a few
// hundred, so a stage found from it can only land somewhere within a
// stage step of some 1e-7 and the head beneath the lake cycles by that much
// between outer iterations. The stage iteration therefore balances the lake
// with the unrounded sums returned here.
unrounded_outflow stream_outflow(lak_state_record& s, int lake, int stream_unit) {
  unrounded_outflow unrounded;
  s.LAK_STREAM_OUTFLOW_SLOPE(lake) = 0.0f;
  s.LAK_STREAM_OUTFLOW(lake) = 0.0f;
  if (stream_unit <= 0 || !(s.LAK_AVAILABLE(lake) > CLOSURE)) return unrounded;
  lak_stream_view& v = lak_streams();
  const double stage = s.LAK_STAGE_ITER(lake);
  for (int j = 1; j <= s.LAK_MAX_OUTFLOW_SEGMENTS; ++j) {
    const int seg = s.outflow_segment(lake, j);
    if (seg <= 0) continue;
    const double given = widen(v.segment_value(seg, 2));
    double from_tables = 0.0, smoothed = 0.0, slope = 0.0;
    if (given > widen(1.0e-6f)) {
      smoothed = LAK_SMOOTH_OUTFLOW(stage, widen(v.segment_value(seg, 8)), given, slope);
    } else {
      slope = STREAM_TABLE_LOOKUP(stage, seg, 2);
      from_tables = STREAM_TABLE_LOOKUP(stage, seg, 3);
    }
    s.LAK_STREAM_OUTFLOW_SLOPE(lake) = to_single(s.LAK_STREAM_OUTFLOW_SLOPE(lake) + slope);
    unrounded.slope += slope;
    const float from_tables_single = to_single(from_tables), smoothed_single = to_single(smoothed);
    v.set_lake_outflow(seg, smoothed_single, from_tables_single);
    const float total =
        to_single(widen(from_tables_single) + widen(s.LAK_STREAM_OUTFLOW(lake)) + widen(smoothed_single));
    s.LAK_STREAM_OUTFLOW(lake) = widen(total) >= CLOSURE ? total : 0.0f;
    const double unrounded_total = from_tables + unrounded.flow + smoothed;
    unrounded.flow = unrounded_total >= CLOSURE ? unrounded_total : 0.0;
  }
  return unrounded;
}

}  // namespace

void LAK_FORMULATE(int iteration, int period, int /*step*/, int stream_unit, int uzf_unit) {
  lak_state_record& s = lak_state;
  // 1. Lakes without interfaces keep their stages.
  if (s.LAK_INTERFACE_COUNT < 1) return;
  const int nlakes = s.NLAKES;
  const double delt = time_discretization.DELT;
  const bool steady = steady_period(period);
  // 2, 3.
  for (int lake = 1; lake <= nlakes; ++lake) {
    s.LAK_STREAM_INFLOW(lake) = s.LAK_STREAM_OUTFLOW(lake) = s.LAK_STREAM_OUTFLOW_SLOPE(lake) = 0.0f;
    s.LAK_CONVERGED(lake) = 0;
    if (iteration == 1) s.LAK_STAGE_ITER(lake) = s.LAK_STAGE_NEW(lake) = s.LAK_STAGE_OLD(lake);
  }
  // 4.
  if (stream_unit > 0) {
    const lak_stream_view& v = lak_streams();
    for (int lake = 1; lake <= nlakes; ++lake)
      for (int j = 1; j <= s.LAK_MAX_INFLOW_STREAMS; ++j) {
        const int seg = s.inflow_stream(lake, j);
        if (seg > 0) s.LAK_STREAM_INFLOW(lake) = to_single(widen(s.LAK_STREAM_INFLOW(lake)) + v.flow_to_lake(seg));
      }
  }
  // 5.
  for (int lake = 1; lake <= nlakes; ++lake)
    s.LAK_INFLOW_LIMIT(lake) = to_single(widen(s.LAK_STREAM_INFLOW(lake)) + LAK_SPECIFIED_RUNOFF(lake) +
                                         LAK_VOLUME_FROM_STAGE(s.LAK_STAGE_OLD(lake), lake) / delt +
                                         uzf_runoff(s, lake, uzf_unit));
  // 6.
  const double theta = time_weight(s, steady);
  const int limit = theta < 1.0e-9 ? 0 : s.NSSITR;
  int made = 0;
  // A negative NSSITR skips the stage solution; the lake input stops on one,
  // so only a record set up otherwise reaches this with it.
  if (!(s.NSSITR < 0 && theta >= 1.0e-9)) {
    for (;;) {
      // 7.
      ++made;
      bool all_converged = true;
      for (int lake = 1; lake <= nlakes; ++lake) all_converged = all_converged && s.LAK_CONVERGED(lake) != 0;
      const bool final_iteration = made > limit || theta < 1.0e-9 || all_converged;
      for (int lake = 1; lake <= nlakes; ++lake) {
        s.LAK_CONDUCTANCE_SUM(lake) = 0.0f;
        s.LAK_SEEPAGE(lake) = s.LAK_SEEPAGE_PERTURBED(lake) = 0.0;
        s.LAK_WITHDRAWAL(lake) = widen(s.LAK_WITHDRAWAL_RATE(lake));
        const double available = steady ? STEADY_AVAILABLE : widen(s.LAK_INFLOW_LIMIT(lake));
        s.LAK_AVAILABLE(lake) = s.LAK_AVAILABLE_PERTURBED(lake) = available;
      }
      // 8.
      interface_pass(s, 1, final_iteration, steady, theta);
      interface_pass(s, 2, final_iteration, steady, theta);
      // 9.
      for (int lake = 1; lake <= nlakes; ++lake) {
        s.LAK_STAGE_ITER(lake) = theta <= 1.0e-9 ? s.LAK_STAGE_OLD(lake) : s.LAK_STAGE_NEW(lake);
        const double area = LAK_AREA_FROM_STAGE(s.LAK_STAGE_NEW(lake), lake);
        s.LAK_SURFACE_AREA(lake) = area;
        s.LAK_EVAP(lake) = s.LAK_EVAP_RATE(lake) * area;
        s.LAK_PRECIP(lake) = s.LAK_PRECIP_RATE(lake) * area;
        s.LAK_AVAILABLE(lake) += s.LAK_PRECIP(lake);
        const double area_p = LAK_AREA_FROM_STAGE(s.LAK_STAGE_NEW(lake) + PERTURBATION, lake);
        s.LAK_EVAP_PERTURBED(lake) = s.LAK_EVAP_RATE(lake) * area_p;
        s.LAK_PRECIP_PERTURBED(lake) = s.LAK_PRECIP_RATE(lake) * area_p;
        s.LAK_AVAILABLE_PERTURBED(lake) += s.LAK_PRECIP_PERTURBED(lake);
        take_from(s.LAK_WITHDRAWAL(lake), s.LAK_AVAILABLE(lake));
        double withdrawal_p = s.LAK_WITHDRAWAL(lake);
        take_from(withdrawal_p, s.LAK_AVAILABLE_PERTURBED(lake));
        take_from(s.LAK_EVAP(lake), s.LAK_AVAILABLE(lake));
        take_from(s.LAK_EVAP_PERTURBED(lake), s.LAK_AVAILABLE_PERTURBED(lake));
        const unrounded_outflow outflow = stream_outflow(s, lake, stream_unit);
        const double r = LAK_SPECIFIED_RUNOFF(lake), u = uzf_runoff(s, lake, uzf_unit);
        const double inflow = widen(s.LAK_STREAM_INFLOW(lake));
        if (theta <= 1.0e-9) {
          // Explicit: the stage of the volume balance of the step.
          const double f = u + r + s.LAK_PRECIP(lake) - s.LAK_EVAP(lake) - s.LAK_WITHDRAWAL(lake) + inflow -
                           widen(s.LAK_STREAM_OUTFLOW(lake)) + s.LAK_SEEPAGE(lake);
          const double v = delt * f + s.LAK_VOLUME_OLD(lake);
          s.LAK_STAGE_NEW(lake) = std::max(LAK_STAGE_FROM_VOLUME(v, lake), widen(s.LAK_BOTTOM(lake)));
          continue;
        }
        if (final_iteration) continue;
        // Newton step with a numerical slope, on the unrounded outflow.
        const double stage = s.LAK_STAGE_NEW(lake);
        double f = s.LAK_PRECIP(lake) - s.LAK_EVAP(lake) - s.LAK_WITHDRAWAL(lake) + inflow - outflow.flow +
                   s.LAK_SEEPAGE(lake) + r + u;
        double fp = 0.0;
        if (!steady) {
          f -= (LAK_VOLUME_FROM_STAGE(stage, lake) - s.LAK_VOLUME_OLD(lake)) / delt;
          const double outflow_p = outflow.flow + outflow.slope * PERTURBATION;
          if (outflow_p < 0.0) s.LAK_STREAM_OUTFLOW(lake) = 0.0f;
          fp = inflow + (s.LAK_PRECIP_PERTURBED(lake) - s.LAK_EVAP_PERTURBED(lake)) +
               s.LAK_SEEPAGE_PERTURBED(lake) - withdrawal_p + r + u - outflow_p -
               (LAK_VOLUME_FROM_STAGE(stage + PERTURBATION, lake) - s.LAK_VOLUME_OLD(lake)) / delt;
        } else {
          fp = inflow + (s.LAK_PRECIP_PERTURBED(lake) - s.LAK_EVAP_PERTURBED(lake)) - outflow.flow -
               outflow.slope * PERTURBATION + s.LAK_SEEPAGE_PERTURBED(lake) - withdrawal_p + r + u;
        }
        double next = 0.0, change = 0.0;
        if (fp - f == 0.0) {
          // No slope: a transient lake takes the stage of its volume balance
          // (F is a rate, not a volume); a steady lake keeps its stage.
          next = steady ? stage
                        : LAK_STAGE_FROM_VOLUME(std::max(0.0, LAK_VOLUME_FROM_STAGE(stage, lake) + delt * f), lake);
          s.LAK_CONVERGED(lake) = 1;
          change = next - s.LAK_STAGE_ITER(lake);
        } else {
          const double slope = (fp - f) / PERTURBATION;
          change = f / slope;
          next = s.LAK_STAGE_ITER(lake) - change;
        }
        s.LAK_STAGE_NEW(lake) = std::max(next, widen(s.LAK_BOTTOM(lake)));
        if (std::abs(change) <= widen(s.SSCNCR)) s.LAK_CONVERGED(lake) = 1;
      }
      // 10.
      if (final_iteration) break;
    }
  }
  // Report.
  if (nlakes > 0 && s.NSSITR <= made) {
    const int iout = global_dimensions.LIST_UNIT;
    for (int lake = 1; lake <= nlakes; ++lake) {
      if (s.LAK_CONVERGED(lake) != 0) continue;
      write_formatted(iout,
                      "(1X,'ITERATION ',I4,2X,'LAKE ',I4,2X,'NEW STAGE ',1PE16.8,"
                      "'  DID NOT CONVERGE-- PREVIOUS INTERNAL ITERATION STAGE  ',1PE16.8,/)",
                      {iteration, lake, s.LAK_STAGE_NEW(lake), s.LAK_STAGE_ITER(lake)});
    }
  }
}

}  // namespace sim
