#include <cmath>

#include "simulator/core/model_state.h"
#include "simulator/lakes/lak_state.h"
#include "simulator/lakes/lak_streams.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/stop_report.h"

namespace sim {

int lak_table_search(const double* x, const double* y, double key, double& value, bool single_difference) {
  // x and y are the lake's 151 rows, x[0] the first.
  const int last = LAK_TABLE_ROWS - 1;
  if (key > x[last]) return 1;
  const double hit = widen(1.0e-7f);
  for (int i = 0; i < last; ++i) {
    const double difference = single_difference ? widen(to_single(key - x[i])) : key - x[i];
    if (std::abs(difference) <= hit) {
      value = y[i];
      return 0;
    }
    if (x[i] < key && key < x[i + 1]) {
      // Also in the last interval: the row-151 value there would create up
      // to a whole step of water.
      value = y[i + 1] + (key - x[i + 1]) * (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
      return 0;
    }
  }
  if (key == x[last]) {
    value = y[last];
    return 0;
  }
  return -1;
}

double LAK_VOLUME_FROM_STAGE(double stage, int lake) {
  lak_state_record& s = lak_state;
  const double* x = &s.stage_table(1, lake);
  const double* v = &s.volume_table(1, lake);
  const double* a = &s.area_table(1, lake);
  const int last = LAK_TABLE_ROWS - 1;
  double volume = 0.0;
  const int where = lak_table_search(x, v, stage, volume);
  if (where > 0) return v[last] + (stage - x[last]) * a[last];
  if (where < 0) volume = 0.0;
  const double least = widen(1.0e-7f);
  return volume < least ? least : volume;
}

void LAK_ADVANCE(int /*period*/, int /*step*/, int transport_unit) {
  lak_state_record& s = lak_state;
  const int iout = global_dimensions.LIST_UNIT;
  // The initial stages are taken at the first call, whichever step that is:
  // a run that fast-forwards past the first step must not start its lakes
  // from a stage that no step has set.
  const bool first = s.LAK_ADVANCE_STARTED == 0;
  s.LAK_ADVANCE_STARTED = 1;
  for (int lake = 1; lake <= s.NLAKES; ++lake) {
    if (first) {
      const double stage = widen(s.LAK_STAGE_INITIAL(lake));
      s.LAK_STAGE_OLD(lake) = stage;
      const double v = LAK_VOLUME_FROM_STAGE(stage, lake);
      s.LAK_VOLUME_OLD(lake) = v;
      s.LAK_VOLUME_START(lake) = to_single(v);
      s.LAK_VOLUME_INITIAL(lake) = to_single(v);
      s.LAK_STAGE_NEW(lake) = stage;
    } else {
      s.LAK_STAGE_OLD(lake) = s.LAK_STAGE_NEW(lake);
      const double v = LAK_VOLUME_FROM_STAGE(s.LAK_STAGE_NEW(lake), lake);
      s.LAK_VOLUME_OLD(lake) = v;
      s.LAK_VOLUME_START(lake) = to_single(v);
    }
    for (int k = 1; k <= s.LAK_MAX_OUTFLOW_SEGMENTS; ++k) {
      const int seg = s.outflow_segment(lake, k);
      if (seg <= 0) continue;
      const double outlet = lak_streams().outflow_table(seg, 1, 1);
      if (outlet < widen(s.LAK_BOTTOM(lake))) {
        // The outlet's elevation was read with its segment, long before this
        // step: the stop names that line rather than the line read last.
        const stop_origin_scope named(lak_streams().outlet_origin(seg));
        STOP_WITH_REPORT(iout,
                         "(/1X,'BOTTOM ELEVATION OF LAKE ',I5,' IS ',F10.2,' AND IS ABOVE OUTLET ELEVATION OF ',F10.2,"
                         "' FOR STREAM SEGMENT ',I5,/1X,'THIS WILL CAUSE PROBLEMS IN COMPUTING LAKE STAGE USING THE "
                         "NEWTON METHOD. ',/1X,'ELEVATION OF STREAM OUTLET MUST BE GREATER THAN OR EQUAL TO THE LOWEST "
                         "ELEVATION OF THE LAKE.',/1X,'*****PROGRAM STOPPING',/)",
                         {lake, s.LAK_BOTTOM(lake), outlet, seg});
      }
    }
  }
  if (transport_unit > 0 && s.LAK_INTERFACE_COUNT > 0) {
    const int count = std::min<int>(s.LAK_INTERFACE_COUNT, static_cast<int>(s.LAK_INTERFACE_TRANSPORT_FLAG.size()));
    for (int i = 1; i <= count; ++i) s.LAK_INTERFACE_TRANSPORT_FLAG(i) = 0;
  }
}

void LAK_MARK_LAKE_CELLS(int flag) {
  lak_state_record& s = lak_state;
  const auto& d = global_dimensions;
  if (s.LAK_INTERFACE_COUNT == 0 || d.NLAY == 1) return;
  auto& ibound = global_cell_arrays.IBOUND;
  const auto& bot = global_cell_arrays.BOT;
  const int per_layer = global_connectivity.LAST_NODE_IN_LAYER(1);
  if (flag == 1) {
    // Each cell gets back what it held before the mark: an active lake cell
    // (only warned about at input) must not stay inactive.
    if (s.LAK_CELLS_MARKED == 0) return;
    for (int i = s.LAK_INTERFACE_COUNT; i >= 1; --i) {
      const int m = s.interface(6, i);
      if (s.interface(1, i) - m == per_layer) ibound(m) = s.LAK_MARK_SAVED(i);
    }
    s.LAK_CELLS_MARKED = 0;
    return;
  }
  for (int i = 1; i <= s.LAK_INTERFACE_COUNT; ++i) {
    const int n = s.interface(1, i), m = s.interface(6, i);
    if (n - m != per_layer) continue;
    if (s.LAK_CELLS_MARKED == 0) s.LAK_MARK_SAVED(i) = ibound(m);
    ibound(m) = s.LAK_STAGE_OLD(s.interface(4, i)) <= bot(m) ? 0 : LAK_MARK_VALUE;
  }
  s.LAK_CELLS_MARKED = 1;
}

}  // namespace sim
