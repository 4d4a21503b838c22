#include "simulator/flow/conductance.h"

#include <algorithm>
#include <cmath>

#include "simulator/core/model_state.h"
#include "simulator/core/grid_ranges.h"
#include "simulator/core/value_ranges.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

namespace {

// Floor of the harmonic denominator and of the vertical resistances.
constexpr double CONDUCTANCE_FLOOR = widen(1.0e-20f);
constexpr float RESISTANCE_FLOOR = 1.0e-20f;
// Ratio band inside which the logarithmic mean is the arithmetic one (the
// logarithm loses its digits there).
constexpr double LOG_BAND_HIGH = widen(1.005f);
constexpr double LOG_BAND_LOW = widen(0.995f);
// Head of an eliminated cell.
constexpr double ELIMINATED_HEAD = widen(888.88f);

// The plain mean of u and v by interblock code `code`. `distance_sum` is
// d_n + d_m as the caller forms it (in double for the formulate step, in
// single for the fixed conductances).
double plain_mean(int code, double u, double v, double d_n, double d_m, double distance_sum) {
  switch (code) {
    case 0:
      return u * v * distance_sum / std::max(CONDUCTANCE_FLOOR, d_m * u + d_n * v);
    case 1:
    case 2: {
      // With u or v at 0 the ratio is 0, infinite or NaN: the logarithmic
      // branch then gives 0 through the IEEE infinities, the NaN falls to the
      // arithmetic branch, whose mean of two zeros is 0.
      const double r = v / u;
      if (r > LOG_BAND_HIGH || r < LOG_BAND_LOW) return (v - u) / std::log(r);
      return (u + v) / 2.0;
    }
    case 3:
      return (u + v) / 2.0;
    case 4:
      return (u * d_n + v * d_m) / distance_sum;
    default:
      return 0.0;
  }
}

double interblock(int position, int n, int m, int layer, float d_n, float d_m,
                  const model_array<float>& values, double t_n, double t_m,
                  double distance_sum) {
  const bcf_flow_properties_record& f = bcf_flow_properties;
  const int code = f.LAYAVG(layer);
  double u = widen(values(n));
  double v = widen(values(m));
  if (code != 2) {
    u *= t_n;
    v *= t_m;
  }
  double mean = plain_mean(code, u, v, d_n, d_m, distance_sum);
  if (f.ANISOTROPY_FLAG == 1) {
    double u_col, v_col;
    const float chani = f.CHANI(layer);
    if (chani > 0.0f) {
      u_col = u * widen(chani);
      v_col = v * widen(chani);
    } else {
      u_col = u * widen(f.HANI(n));
      v_col = v * widen(f.HANI(m));
    }
    const double along_columns =
        (code >= 0 && code <= 4) ? plain_mean(code, u_col, v_col, d_n, d_m, distance_sum) : mean;
    const float angle = f.FACE_ANGLE(global_connectivity.SYMMETRIC_INDEX(position));
    mean = mean * widen(std::fabs(std::cos(angle))) + along_columns * widen(std::fabs(std::sin(angle)));
  }
  if (code == 2) return mean * (t_n + t_m) / 2.0;
  return mean;
}

}  // namespace

cell_index layered_cell(int n) {
  const global_dimensions_record& d = global_dimensions;
  const int per_layer = d.NCOL * d.NROW;
  cell_index at;
  at.layer = (n - 1) / per_layer + 1;
  const int r = n - (at.layer - 1) * per_layer;
  at.row = (r - 1) / d.NCOL + 1;
  at.column = r - (at.row - 1) * d.NCOL;
  return at;
}

void BCF_INTERBLOCK_CONDUCTIVITY(int position, int n, int m, int layer, float d_n, float d_m,
                                 double& result, const model_array<float>& values, double t_n,
                                 double t_m) {
  result = interblock(position, n, m, layer, d_n, d_m, values, t_n, t_m,
                      widen(d_n) + widen(d_m));
}

int layer_of_node(int n, int from) {
  const model_array<int>& last = global_connectivity.LAST_NODE_IN_LAYER;
  const int nlay = global_dimensions.NLAY;
  int k = std::max(from, 1);
  while (k < nlay && n > last(k)) ++k;
  return k;
}

void BCF_FIXED_CONDUCTANCES() {
  const global_dimensions_record& d = global_dimensions;
  global_connectivity_record& c = global_connectivity;
  const global_cell_arrays_record& cells = global_cell_arrays;
  const bcf_flow_properties_record& f = bcf_flow_properties;
  for (int k = 1; k <= d.NLAY; ++k) {
    const int type = f.LAYCON(k);
    if (type == 1 || type == 3) continue;  // formed each outer iteration
    for (int n = c.LAST_NODE_IN_LAYER(k - 1) + 1; n <= c.LAST_NODE_IN_LAYER(k); ++n) {
      for (int pos = c.IA(n) + 1; pos < c.IA(n + 1); ++pos) {
        const int m = c.JA(pos);
        if (m <= n || m > d.NODES) continue;
        const int p = c.SYMMETRIC_INDEX(pos);
        const int vertical = c.VERT_CONNECT_INDEX(p);
        if (vertical == 1) continue;
        const double thick_n = cells.TOP(n) - cells.BOT(n);
        const double thick_m = cells.TOP(m) - cells.BOT(m);
        double t_n = 1.0, t_m = 1.0, face_height = 1.0;
        if (type == 0 || type == 2) {
          t_n = thick_n;
          t_m = thick_m;
        } else {
          face_height = vertical == 2 ? std::min(thick_n, thick_m) : (thick_n + thick_m) / 2.0;
        }
        const float d_n = c.CL1(p);
        const float d_m = c.CL2(p);
        const double q = interblock(pos, n, m, k, d_n, d_m, f.HK, t_n, t_m, widen(d_n + d_m));
        c.GEOMETRIC_FACTOR(p) = face_height * c.GEOMETRIC_FACTOR(p) * q;
      }
    }
  }
}

void LPF_ELIMINATE_ZERO_K_CELLS() {
  const global_dimensions_record& d = global_dimensions;
  const global_connectivity_record& c = global_connectivity;
  global_cell_arrays_record& cells = global_cell_arrays;
  bcf_flow_properties_record& f = bcf_flow_properties;
  const int iout = d.LIST_UNIT;
  for (int k = 1; k <= d.NLAY; ++k) {
    const bool wettable = f.LAYWET(k) != 0;
    for (int n = c.LAST_NODE_IN_LAYER(k - 1) + 1; n <= c.LAST_NODE_IN_LAYER(k); ++n) {
      if (f.HK(n) != 0.0f) continue;
      const bool candidate =
          cells.IBOUND(n) != 0 || (wettable && f.WETDRY(n) != 0.0f);
      if (!candidate) continue;
      int above = 0, below = 0;
      for (int pos = c.IA(n) + 1; pos < c.IA(n + 1); ++pos) {
        const int m = c.JA(pos);
        if (m > d.NODES || c.VERT_CONNECT_INDEX(c.SYMMETRIC_INDEX(pos)) != 1) continue;
        if (m < n) above = m;
        else below = m;
      }
      // A vertical conductivity (or anisotropy) or a bed conductivity not
      // above 0 closes its path, as it closes the vertical conductance.
      const bool down_closed = k == d.NLAY || below == 0 || !(f.VKA(below) > 0.0f) ||
                               (cells.LAYCBD(k) != 0 && !(f.VKCB(n) > 0.0f));
      const bool up_closed = k == 1 || above == 0 || !(f.VKA(above) > 0.0f) ||
                             (cells.LAYCBD(k - 1) != 0 && !(f.VKCB(above) > 0.0f));
      if (!(d.NLAY < 2 || !(f.VKA(n) > 0.0f) || (down_closed && up_closed))) continue;
      cells.IBOUND(n) = 0;
      cells.HNEW(n) = ELIMINATED_HEAD;
      if (wettable) f.WETDRY(n) = 0.0f;
      if (wettable && d.UNSTRUCTURED_FLAG == 0) {
        const cell_index at = layered_cell(n);
        write_formatted(iout,
                        "(1X,'NODE (LAYER,ROW,COL) ',3I8,' ELIMINATED BECAUSE ALL HYDRAULIC',"
                        "/,' CONDUCTIVITIES TO NODE ARE 0')",
                        {at.layer, at.row, at.column});
      } else {
        write_formatted(iout,
                        "(1X,'NODE (LAYER,ROW,COL) ',I8,' ELIMINATED BECAUSE ALL HYDRAULIC',"
                        "/,' CONDUCTIVITIES TO NODE ARE 0')",
                        {n});
      }
    }
  }
}

namespace {

// Half-cell resistance: computed in double, rounded to single, floored.
float half_resistance(double top, double bottom, float k) {
  return std::max(RESISTANCE_FLOOR, to_single((top - bottom) * 0.5 / widen(k)));
}

[[noreturn]] void negative_bed(int n, int layer_below, double bed_top, double bed_bottom) {
  const global_dimensions_record& d = global_dimensions;
  // The bed's bottom is the top of the layer below, read with the
  // discretization: the stop names the line that holds it for the cell
  // below (on a layered grid, the node one layer's cells further on), or
  // else the control record of that layer's array.
  const read_position held_at = d.UNSTRUCTURED_FLAG == 0
                                    ? layer_value_position(discretization_origins.TOP, n + d.NROW * d.NCOL)
                                    : read_position{};
  const stop_origin_scope named(!held_at.file.empty() ? &held_at
                                                      : entry_origin(discretization_origins.TOP, layer_below));
  report_records report;
  if (d.UNSTRUCTURED_FLAG == 0) {
    const cell_index at = layered_cell(n);
    report.add("(/,1X,'Negative confining bed thickness below cell (Layer,row,col)',I4,',',I5,',',I5)",
               {at.layer, at.row, at.column});
  } else {
    report.add("(/,1X,'Negative confining bed thickness below cell (Node)',I9)", {n});
  }
  report.add("(1X,'Top elevation, bottom elevation:',1P,2G13.5)", {bed_top, bed_bottom});
  report.stop(d.LIST_UNIT);
}

}  // namespace

float lpf_vertical_conductivity(int n, int layvka) {
  const bcf_flow_properties_record& f = bcf_flow_properties;
  if (layvka == 0) return f.VKA(n);
  if (f.VKA(n) <= RESISTANCE_FLOOR) return 0.0f;
  return f.HK(n) / f.VKA(n);
}

void LPF_VERTICAL_CONDUCTANCE() {
  const global_dimensions_record& d = global_dimensions;
  global_connectivity_record& c = global_connectivity;
  const global_cell_arrays_record& cells = global_cell_arrays;
  const bcf_flow_properties_record& f = bcf_flow_properties;
  if (d.NLAY <= 1) return;
  for (int k = 1; k <= d.NLAY; ++k) {
    for (int n = c.LAST_NODE_IN_LAYER(k - 1) + 1; n <= c.LAST_NODE_IN_LAYER(k); ++n) {
      for (int pos = c.IA(n) + 1; pos < c.IA(n + 1); ++pos) {
        const int m = c.JA(pos);
        if (m <= n || m > d.NODES) continue;
        const int ic = c.SYMMETRIC_INDEX(pos);
        if (c.VERT_CONNECT_INDEX(ic) != 1) continue;
        // The layer of m itself: on an unstructured grid a vertical
        // neighbour need not lie in the next layer, and in the last layer
        // there is no next one.
        const int km = layer_of_node(m, k);
        const double area = d.UNSTRUCTURED_FLAG == 1 ? widen(c.FAHL(ic)) : cells.AREA(n);
        const float kn = lpf_vertical_conductivity(n, f.LAYVKA(k));
        const float km_cond = lpf_vertical_conductivity(m, f.LAYVKA(km));
        if (!(kn > 0.0f) || !(km_cond > 0.0f)) {
          c.GEOMETRIC_FACTOR(ic) = 0.0;
          continue;
        }
        const double top_n = f.THICKSTRT_LAYER(k) == 1 ? widen(cells.STRT(n)) : cells.TOP(n);
        const double top_m = f.THICKSTRT_LAYER(km) == 1 ? widen(cells.STRT(m)) : cells.TOP(m);
        const float rn = half_resistance(top_n, cells.BOT(n), kn);
        const float rm = half_resistance(top_m, cells.BOT(m), km_cond);
        const bool finite_element = f.FINITE_ELEMENT_LAYER(k) != 0;
        if (cells.LAYCBD(k) == 0) {
          if (!finite_element) {
            c.GEOMETRIC_FACTOR(ic) = area / widen(rn + rm);
          } else {
            c.GEOMETRIC_FACTOR(ic) = area * 0.5 * widen(1.0f / rn + 1.0f / rm);
          }
          continue;
        }
        const float vkcb = f.VKCB(n);
        if (vkcb <= 0.0f) {
          c.GEOMETRIC_FACTOR(ic) = 0.0;
          continue;
        }
        const float bed = to_single(cells.BOT(n) - cells.TOP(m));
        // Elevations of cells that never take part may hold anything; the
        // floor of the bed resistance keeps their unused conductance finite.
        if (bed < 0.0f && node_takes_part(n) && node_takes_part(m)) negative_bed(n, km, cells.BOT(n), cells.TOP(m));
        const float rb = std::max(RESISTANCE_FLOOR, bed / vkcb);
        if (!finite_element) {
          c.GEOMETRIC_FACTOR(ic) = area / widen(rn + rm + rb);
        } else {
          c.GEOMETRIC_FACTOR(ic) = area * widen(1.0f / rn + 1.0f / rm + 1.0f / rb) / 3.0;
        }
      }
    }
  }
}

}  // namespace sim
