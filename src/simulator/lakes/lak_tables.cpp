/*
 * Converts between lake stage, volume and area through per-lake tables, and turns stages into
 * flows: a smoothed outflow with its slope, a lookup in the stream outflow tables, and the seepage
 * across one lake interface. The seepage routine also shares running totals between calls. Pass 1
 * gathers the water entering a lake in LAK_AVAILABLE, and pass 2 draws it down while limiting the
 * outflows, so pass 1 has to cover a lake's interfaces before pass 2 starts.
 */
#include <algorithm>
#include <cmath>

#include "simulator/core/model_state.h"
#include "simulator/lakes/lak_solution.h"
#include "simulator/lakes/lak_streams.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

namespace {

constexpr int LAST = LAK_TABLE_ROWS - 1;

struct lake_columns {
  const double* stage;
  const double* volume;
  const double* area;
};

// The pointers start at table row 1 and are indexed from 0, so t.area[LAST] is the last row. The
// braces fill the fields by position: stage, volume, area.
lake_columns columns_of(int lake) {
  lak_state_record& s = lak_state;
  return {&s.stage_table(1, lake), &s.volume_table(1, lake), &s.area_table(1, lake)};
}

}  // namespace

double LAK_AREA_FROM_STAGE(double stage, int lake) {
  const lake_columns t = columns_of(lake);
  double area = 0.0;
  const int where = lak_table_search(t.stage, t.area, stage, area);
  if (where > 0) return t.area[LAST];
  return where < 0 ? 0.0 : area;
}

double LAK_STAGE_FROM_VOLUME(double volume, int lake) {
  const lake_columns t = columns_of(lake);
  double stage = 0.0;
  const int where = lak_table_search(t.volume, t.stage, volume, stage, true);
  if (where > 0) {
    // A lake without cells (last area 0) may still gain runoff: its stage
    // stays at the top of the table instead of dividing by the area.
    if (t.area[LAST] == 0.0) return t.stage[LAST];
    // Above the table the lake is taken to have vertical sides: with a last row of stage 50,
    // volume 1000 and area 200, a volume of 1100 gives 50 + 100 / 200 = 50.5.
    return t.stage[LAST] + (volume - t.volume[LAST]) / t.area[LAST];
  }
  return where < 0 ? 0.0 : stage;
}

double LAK_AREA_FROM_VOLUME(double volume, int lake) {
  const lake_columns t = columns_of(lake);
  // Areas found from a volume are rounded to single precision, unlike those from
  // LAK_AREA_FROM_STAGE, so the two can differ in the last digits.
  if (volume > t.volume[LAST]) return widen(to_single(t.area[LAST]));
  // A volume equal to the last one gives 0: the search below covers the
  // rows up to the last interval only.
  if (volume == t.volume[LAST]) return 0.0;
  double area = 0.0;
  const int where = lak_table_search(t.volume, t.area, volume, area);
  return where < 0 ? 0.0 : widen(to_single(area));
}

double LAK_SMOOTH_OUTFLOW(double value, double reference, double scale, double& slope) {
  const double x = value - reference;
  double f = 0.0, df = 0.0;
  if (x <= 0.0) {
    f = 0.0;
    df = 0.0;
  } else if (x - 2.0 <= -1.0e-14) {
    // The parabola meets both constant branches without a jump in value or slope: x = 0 gives 0
    // and slope 1 - 0 just above it, x = 1 gives 0.75 and 0.5, x = 2 gives 1 and 0.
    f = x - x * x / 4.0;
    df = 1.0 - x / 2.0;
  } else {
    f = 1.0;
    df = 0.0;
  }
  slope = scale * df;
  return scale * f;
}

double STREAM_TABLE_LOOKUP(double stage, int segment, int column) {
  const lak_stream_view& v = lak_streams();
  constexpr int rows = LAK_STREAM_TABLE_ROWS;
  // Column 2 accepts a wider match with a row's stage than the other columns do. A match returns
  // the row's value without interpolating.
  const double tolerance = column == 2 ? 1.0e-7 : 1.0e-9;
  if (stage > v.outflow_table(segment, 1, rows)) return v.outflow_table(segment, column, rows);
  for (int i = 1; i < rows; ++i) {
    const double xi = v.outflow_table(segment, 1, i);
    if (std::abs(stage - xi) <= tolerance) return v.outflow_table(segment, column, i);
    // Below the first row (and not within its tolerance): no outflow.
    if (i == 1 && stage < xi) return 0.0;
    const double xn = v.outflow_table(segment, 1, i + 1);
    if (xi < stage && stage < xn) {
      const double yi = v.outflow_table(segment, column, i), yn = v.outflow_table(segment, column, i + 1);
      return yn + (stage - xn) * (yn - yi) / (xn - xi);
    }
  }
  return 0.0;
}

namespace {

// The limiting of pass 2: `flow` against the water `available`.
void limit_outflow(double& flow, double& available, int& limited, double closure) {
  const double a = available;
  // Flows at or below the closure pass unchanged and use up nothing. With 5 available, a flow of 3
  // leaves 2, and a following flow of 4 is cut to 2, leaves 0 and sets `limited`.
  if (flow >= a) {
    if (flow > closure) {
      flow = a;
      available = 0.0;
      limited = 1;
    }
  } else if (flow > closure) {
    available = a - flow;
  }
}

}  // namespace

void LAK_INTERFACE_SEEPAGE(int node, int form, int& limited, double& conductance, double& seepage,
                           double& seepage_perturbed, double& third_flow, double perturbation, double closure,
                           double& head, double theta, int lake, int pass, double surface_depth,
                           double lakebed_bottom, double cell_bottom) {
  lak_state_record& s = lak_state;
  const auto& cells = global_cell_arrays;
  const double so = s.LAK_STAGE_OLD(lake), sn = s.LAK_STAGE_NEW(lake);
  const double delta = perturbation, eps = closure;
  const auto exceeds = [eps](double a, double b) { return a - b > eps; };
  if (form == 0) {
    const double b = lakebed_bottom;
    double h = head;
    if (h < b) {
      limited = 1;
      h = b;
    }
    const double c = conductance;
    double ch = c, co = c, cn = c;
    if (surface_depth > eps) {
      const auto ramp = [c, b, surface_depth](double x) {
        // Conductance grows linearly from 0 at the lakebed bottom to c at surface_depth above it:
        // c = 10, depth 0.5 and x 0.2 above the bottom give 10 - 0.3 * 10 / 0.5 = 4.
        return std::clamp(c - (surface_depth + b - x) * c / surface_depth, 0.0, c);
      };
      ch = ramp(h);
      co = ramp(so);
      cn = ramp(sn);
    }
    const double d = exceeds(h, b) ? h : b;
    // The higher of stage and head sets the conductance, so a stage at or below the head takes the
    // head's value.
    if (so <= h) co = ch;
    if (sn <= h) cn = ch;
    const double qo = exceeds(so, b) ? co * (so - d) : co * (b - d);
    double qn = 0.0, qp = 0.0;
    if (exceeds(sn, b)) {
      qn = cn * (sn - d);
      qp = cn * (sn + delta - d);
    } else {
      qn = cn * (b - d);
      qp = cn * (b + delta - d);
    }
    seepage = theta * qn + (1.0 - theta) * qo;
    seepage_perturbed = theta * qp + (1.0 - theta) * qo;
    conductance = cn;
  } else if ((form == 1 || form == 2) && cells.IBOUND(node) > 0) {
    const double bc = cell_bottom;
    // The incoming conductance is per unit of saturated thickness and is overwritten with the
    // product, so each call needs the unmultiplied value.
    const double c = conductance * std::max(0.0, std::min(cells.TOP(node), head) - bc);
    conductance = c;
    if (head < cells.BOT(node)) head = cells.BOT(node);
    const double h = head;
    double qo = 0.0;
    if (exceeds(so, bc))
      qo = c * (so - h);
    else if (exceeds(h, bc))
      qo = c * (bc - h);
    double qn = 0.0, qp = seepage_perturbed;
    if (exceeds(sn, bc)) {
      qn = c * (sn - h);
      qp = c * (sn + delta - h);
    } else if (exceeds(h, bc)) {
      qn = c * (bc - h);
      qp = c * (bc + delta - h);
    } else if (sn + delta >= bc) {
      qp = c * (sn + delta - h);
    }
    s.LAK_CONDUCTANCE_SUM(lake) = to_single(s.LAK_CONDUCTANCE_SUM(lake) + c);
    seepage = theta * qn + (1.0 - theta) * qo;
    seepage_perturbed = theta * qp + (1.0 - theta) * qo;
  }
  if (pass == 1) {
    // Negative seepage is flow into the lake, so its reversed sign adds to the available water.
    if (seepage < 0.0) s.LAK_AVAILABLE(lake) += -seepage;
    if (seepage_perturbed < 0.0) s.LAK_AVAILABLE_PERTURBED(lake) += -seepage_perturbed;
  } else if (pass == 2) {
    // Seepage is served first and third_flow gets what is left. The perturbed seepage draws on its
    // own total.
    limit_outflow(seepage, s.LAK_AVAILABLE(lake), limited, eps);
    limit_outflow(third_flow, s.LAK_AVAILABLE(lake), limited, eps);
    limit_outflow(seepage_perturbed, s.LAK_AVAILABLE_PERTURBED(lake), limited, eps);
  }
}

}  // namespace sim
