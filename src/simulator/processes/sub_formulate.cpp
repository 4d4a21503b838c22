// Interbed storage terms of the subsidence package (sub_package.h).
//
// Package reals are single precision; heads, areas and the equations are
// double. Each rounding point is written out with to_single/widen.

#include <algorithm>
#include <cmath>
#include <string>

#include "simulator/core/budget_table.h"
#include "simulator/core/model_state.h"
#include "simulator/processes/sub_package.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/words.h"

namespace sim {

namespace {

// Storage coefficient of a delay node: elastic while its head is at or above
// its preconsolidation head, inelastic below.
inline float node_storage(float head, float precon, float se, float sv) {
  return head >= precon ? se : sv;
}

}  // namespace

void SUB_SET_PRECONSOLIDATION_HEAD(int kper) {
  auto& s = sub_state;
  const auto& t = time_discretization;
  if (!s.allocated || kper != 2 || t.STEADY_STATE_FLAGS(1) == 0) return;
  const auto& hnew = global_cell_arrays.HNEW;
  const int cells = s.CELLS_PER_LAYER;
  if (s.HAS_NO_DELAY_BEDS) {
    for (int sys = 1; sys <= s.NO_DELAY_SYSTEM_COUNT; ++sys) {
      const int first_node = (s.NO_DELAY_LAYER(sys) - 1) * cells;
      float* hc = &s.PRECONSOLIDATION_HEAD((sys - 1) * static_cast<std::ptrdiff_t>(cells) + 1);
      for (int j = 1; j <= cells; ++j) hc[j - 1] = std::min(hc[j - 1], to_single(hnew(first_node + j)));
    }
  }
  if (s.HAS_DELAY_BEDS) {
    std::ptrdiff_t node = 1;
    for (int sys = 1; sys <= s.DELAY_SYSTEM_COUNT; ++sys) {
      const int first_node = (s.DELAY_LAYER(sys) - 1) * cells;
      const float* rnb = &s.RNB((sys - 1) * static_cast<std::ptrdiff_t>(cells) + 1);
      for (int j = 1; j <= cells; ++j) {
        if (rnb[j - 1] < 1.0f) continue;
        const float h = to_single(hnew(first_node + j));
        for (int i = 0; i < s.NN; ++i, ++node) {
          s.DELAY_HEAD(node) = h;
          s.DELAY_HEAD_START(node) = h;
          s.DELAY_PRECONSOLIDATION_HEAD(node) = std::min(s.DELAY_PRECONSOLIDATION_HEAD(node), h);
        }
      }
    }
  }
}

namespace {

// The coefficients of a delay bed's string: its conductance w = K / spacing
// (three times it on the first node's diagonal, twice it times the cell's
// head on the right-hand side) and its storage, a specific storage times
// the spacing over the step. Formed in single precision, each must be held
// as a number; beyond it the string's solve gives none and the cell's
// equation follows. Stops naming the zone's line.
[[noreturn, gnu::cold, gnu::noinline]] void stop_delay_string_beyond_single_precision(int zone, int node, float k,
                                                                                      float dz, float storage) {
  const auto& s = sub_state;
  const std::size_t at = static_cast<std::size_t>(zone - 1);
  STOP_WITH_MESSAGE_AT("SUB INPUT: MATERIAL ZONE " + std::to_string(zone) + " OF DELAY BEDS (USED AT " +
                           node_description(node) + "): ITS HYDRAULIC CONDUCTIVITY " + value_text(widen(k)) +
                           " OVER THE NODE SPACING " + value_text(widen(dz)) +
                           ", OR ITS LARGER SPECIFIC STORAGE " + value_text(widen(storage)) +
                           " (ALSO TIMES THE SPACING OVER THE TIME STEP), TIMES THE SIZE OF THE MODEL'S HEADS " +
                           value_text(std::max(model_head_scale(), 1.0)) +
                           ", IS BEYOND SINGLE PRECISION, TOO LARGE TO BE HELD",
                       at < s.zone_origins.size() ? &s.zone_origins[at] : nullptr);
}

// Judged at the size of the model's own heads (its input), never at the
// current solution: heads that run away are the solution's failure, not
// the zone's.
bool delay_string_held(float w, float storage, float storage_factor) {
  const float level = to_single(std::max(model_head_scale(), 1.0));
  return std::isfinite(3.0f * w * level) && std::isfinite(storage * level) &&
         std::isfinite(storage_factor * level);
}

}  // namespace

void SUB_BUILD_DELAY_STRING(float cell_head, float dz, float w, float se, float sv, float tled,
                            const float* d, const float* c, const float* p, int nn) {
  auto& s = sub_state;
  float* diag = s.STRING_DIAGONAL.data();
  float* off = s.STRING_OFF_DIAGONAL.data();
  float* rhs = s.STRING_RHS.data();
  const float f = dz * tled;
  for (int i = 0; i < nn; ++i) {
    const float ss = node_storage(d[i], p[i], se, sv);
    const float storage = f * (se * (p[i] - c[i]) - ss * p[i]);
    off[i] = w;
    if (i == 0) {
      diag[i] = -3.0f * w - ss * f;
      rhs[i] = storage - 2.0f * w * cell_head - diag[i] * d[i] - w * d[i + 1];
    } else if (i < nn - 1) {
      diag[i] = -2.0f * w - ss * f;
      rhs[i] = storage - diag[i] * d[i] - w * d[i - 1] - w * d[i + 1];
    } else {
      // The middle of the bed: no neighbour beyond it and half a node's storage.
      diag[i] = -w - 0.5f * ss * f;
      rhs[i] = 0.5f * storage - diag[i] * d[i] - w * d[i - 1];
    }
  }
}

void SUB_SOLVE_DELAY_STRING(int nn) {
  auto& s = sub_state;
  float* a = s.STRING_DIAGONAL.data();
  float* b = s.STRING_OFF_DIAGONAL.data();
  float* r = s.STRING_RHS.data();
  // Forward elimination; b(i) is turned into the multiplier w / A'(i). Every
  // pivot is negative (the input checks keep K and the storage positive), so
  // no pivoting is needed.
  for (int i = 0; i < nn - 1; ++i) {
    const float w = b[i];
    b[i] = w / a[i];
    a[i + 1] = a[i + 1] - w * b[i];
    r[i + 1] = r[i + 1] - b[i] * r[i];
  }
  r[nn - 1] = r[nn - 1] / a[nn - 1];
  for (int i = nn - 2; i >= 0; --i) r[i] = r[i] / a[i] - b[i] * r[i + 1];
}

float sub_string_release(float dz, float rnb, float se, float sv, const float* d, const float* c,
                         const float* p, int nn) {
  float v = 0.0f;
  for (int i = 0; i < nn; ++i) {
    const float ss = node_storage(d[i], p[i], se, sv);
    const float g = i == nn - 1 ? 0.5f : 1.0f;
    v += g * 2.0f * dz * rnb * (se * (c[i] - p[i]) + ss * (p[i] - d[i]));
  }
  return v;
}

void SUB_FORMULATE(int kper) {
  auto& s = sub_state;
  const auto& t = time_discretization;
  if (!s.allocated || t.STEADY_STATE_FLAGS(kper) == 1) return;
  auto& cells_arrays = global_cell_arrays;
  const auto& ibound = cells_arrays.IBOUND;
  const auto& hnew = cells_arrays.HNEW;
  const auto& hold = cells_arrays.HEAD_OLD;
  const auto& area = cells_arrays.AREA;
  auto& amat = cells_arrays.MATRIX_COEFFICIENTS;
  auto& rhs = cells_arrays.RIGHT_HAND_SIDE;
  const auto& ia = global_connectivity.IA;
  const int cells = s.CELLS_PER_LAYER;
  const float tled = to_single(1.0 / t.DELT);

  if (s.HAS_NO_DELAY_BEDS) {
    for_each_active_no_delay_cell(ibound, [&](int n, std::ptrdiff_t e) {
      const float hc = s.PRECONSOLIDATION_HEAD(e);
      const float r1 = s.ELASTIC_STORAGE(e) * tled;
      const float r2 = widen(hc) > hnew(n) ? s.VIRGIN_STORAGE(e) * tled : r1;
      rhs(n) = rhs(n) - widen(r1) * hold(n) - widen(hc * (r2 - r1));
      amat(ia(n)) = amat(ia(n)) - widen(r2);
    });
  }

  if (s.HAS_DELAY_BEDS) {
    const int nn = s.NN;
    float* heads = s.DELAY_HEAD.data();
    const float* start = s.DELAY_HEAD_START.data();
    const float* precon = s.DELAY_PRECONSOLIDATION_HEAD.data();
    const float factor = s.DELAY_HEAD_CHANGE_FACTOR;
    std::ptrdiff_t first = 0;  // 0-based first node of the next string
    for (int sys = 1; sys <= s.DELAY_SYSTEM_COUNT; ++sys) {
      const int first_node = (s.DELAY_LAYER(sys) - 1) * cells;
      const std::ptrdiff_t base = (sys - 1) * static_cast<std::ptrdiff_t>(cells);
      for (int j = 1; j <= cells; ++j) {
        const float rnb = s.RNB(base + j);
        if (rnb < 1.0f) continue;
        const std::ptrdiff_t string = first;
        first += nn;
        const int n = first_node + j;
        if (ibound(n) <= 0) continue;
        const int zone = s.MATERIAL_ZONE(base + j);
        const float k = s.ZONE_PROPERTIES((zone - 1) * 3 + 1);
        const float se = s.ZONE_PROPERTIES((zone - 1) * 3 + 2);
        const float sv = s.ZONE_PROPERTIES((zone - 1) * 3 + 3);
        const float dz = s.DZ(base + j);
        const float w = k / dz;
        if (!delay_string_held(w, std::max(se, sv), std::max(se, sv) * dz * tled))
          stop_delay_string_beyond_single_precision(zone, n, k, dz, std::max(se, sv));
        float* d = heads + string;
        SUB_BUILD_DELAY_STRING(to_single(hnew(n)), dz, w, se, sv, tled, d, start + string, precon + string, nn);
        SUB_SOLVE_DELAY_STRING(nn);
        const float* x = s.STRING_RHS.data();
        for (int i = 0; i < nn; ++i) d[i] = d[i] + factor * x[i];
        const float v = sub_string_release(dz, rnb, se, sv, d, start + string, precon + string, nn);
        // The node's own area: on unstructured grids the cell of layer 1 at
        // the same position may differ in size.
        const float a = to_single(area(n));
        rhs(n) = rhs(n) - widen(a * tled * v);
      }
    }
  }
}

}  // namespace sim
