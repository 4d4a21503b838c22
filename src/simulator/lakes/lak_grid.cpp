#include "simulator/lakes/lak_grid.h"
#include "simulator/lakes/lak_records.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "simulator/core/grid_ranges.h"
#include "simulator/core/model_state.h"
#include "simulator/core/value_ranges.h"
#include "simulator/lakes/lak_solution.h"
#include "simulator/lakes/lak_step_common.h"
#include "simulator/utilities/array_control.h"
#include "simulator/utilities/array_readers.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/units.h"

namespace sim {

read_position lak_leakance_origin(const lak_state_record& s, int i) {
  const std::size_t at = static_cast<std::size_t>(i - 1);
  if (i < 1 || at >= s.interface_leakance_sources.size() || s.interface_leakance_sources[at] < 1) return {};
  return layer_value_position(s.leakance_origins, s.interface_leakance_sources[at]);
}

namespace {

constexpr std::string_view LAKE_ID_LABEL = "           LAKE ID ARRAY";
constexpr std::string_view LEAKANCE_LABEL = "  LAKEBED LEAKANCE ARRAY";
constexpr float NO_BOTTOM = 999999.0f;

template <class T>
void grow(model_array<T>& a, std::size_t count) {
  model_array<T> bigger;
  bigger.allocate(count, T{});
  std::copy(a.begin(), a.end(), bigger.begin());
  a = bigger;
}

bool transient(int period) {
  return period >= 1 && time_discretization.STEADY_STATE_FLAGS.in_range(period) &&
         time_discretization.STEADY_STATE_FLAGS(period) == 0;
}

// One column's share of a lake's table: the lakebed elevation under it and
// its area.
struct column_share {
  int lake;
  double bed;
  double area;
};

struct lake_steps {
  float bottom, step;
};

// The tables of every lake from the shares, in one pass over the shares per
// table row. `row_one_hit` and `rows_hit` say whether a share takes part in
// row 1 and in a later row, `adds_volume` whether it adds volume in a later
// row. Every row gets its stage, also where no share takes part.
//
// The shares are grouped by lake (column order kept within a lake), so that
// each table entry is summed in a register, column by column in the same
// order as one addition per column into the table would.
template <class RowOne, class Later, class Volume>
void fill_tables(lak_state_record& s, std::vector<column_share>& shares, std::vector<lake_steps>& steps,
                 RowOne row_one_hit, Later rows_hit, Volume adds_volume, int iout, int period) {
  const int nlakes = s.NLAKES;
  std::stable_sort(shares.begin(), shares.end(),
                   [](const column_share& a, const column_share& b) { return a.lake < b.lake; });
  // Shares of lake L: first[L] up to first[L + 1].
  std::vector<std::size_t> first(static_cast<std::size_t>(nlakes) + 2, shares.size());
  for (std::size_t k = shares.size(); k-- > 0;) first[static_cast<std::size_t>(shares[k].lake)] = k;
  for (int lake = nlakes; lake >= 1; --lake)
    first[static_cast<std::size_t>(lake)] =
        std::min(first[static_cast<std::size_t>(lake)], first[static_cast<std::size_t>(lake) + 1]);
  for (int lake = 1; lake <= nlakes; ++lake) {
    const lake_steps st = steps[static_cast<std::size_t>(lake)];
    const column_share* begin = shares.data() + first[static_cast<std::size_t>(lake)];
    const column_share* end = shares.data() + first[static_cast<std::size_t>(lake) + 1];
    double* stage = &s.stage_table(1, lake);
    double* volume = &s.volume_table(1, lake);
    double* area = &s.area_table(1, lake);
    const double step = widen(st.step);
    float h = st.bottom;
    for (int i = 0; i < LAK_TABLE_ROWS; ++i) {
      const double hi = widen(h);
      stage[i] = hi;
      double a = 0.0, v = i == 0 ? 0.0 : volume[i - 1];
      for (const column_share* c = begin; c != end; ++c) {
        if (i == 0) {
          if (row_one_hit(hi, c->bed)) a += c->area;
        } else if (rows_hit(hi, c->bed)) {
          a += c->area;
          if (adds_volume(hi, c->bed)) v += c->area * step;
        }
      }
      area[i] = a;
      volume[i] = v;
      if (i + 1 < LAK_TABLE_ROWS) h += st.step;
    }
  }
  for (int lake = 1; lake <= nlakes; ++lake) {
    write_formatted(iout, "(//1X,'STAGE/VOLUME RELATION FOR LAKE',I3,//6X,'STAGE',8X,'VOLUME',9X,'AREA')",
                    {lake});
    for (int i = 1; i <= LAK_TABLE_ROWS; ++i)
      write_formatted(iout, LAK_TABLE_ROW_FORMAT, {s.stage_table(i, lake), s.volume_table(i, lake), s.area_table(i, lake)});
    write_record(iout, std::string(120, ' '));
    if (transient(period)) {
      s.LAK_STAGE_MIN(lake) = steps[static_cast<std::size_t>(lake)].bottom;
      s.LAK_STAGE_MAX(lake) = to_single(s.stage_table(LAK_TABLE_ROWS, lake));
    }
  }
}

// Bottom and stage step of each lake's table: from the bottom up 40, or to
// the highest top of the lake's layer-1 cells, in 150 steps (single
// precision).
std::vector<lake_steps> table_steps(const lak_state_record& s, int layer_one_nodes) {
  const auto& top = global_cell_arrays.TOP;
  std::vector<lake_steps> steps(static_cast<std::size_t>(s.NLAKES) + 1);
  for (int lake = 1; lake <= s.NLAKES; ++lake) {
    const float b = s.LAK_BOTTOM(lake);
    steps[static_cast<std::size_t>(lake)] = {b, b + 40.0f};
  }
  for (int n = 1; n <= layer_one_nodes; ++n) {
    const int lake = s.LKARR(n);
    if (lake == 0) continue;
    float& t = steps[static_cast<std::size_t>(lake)].step;
    t = std::max(t, to_single(top(n)));
  }
  for (int lake = 1; lake <= s.NLAKES; ++lake) {
    lake_steps& st = steps[static_cast<std::size_t>(lake)];
    st.step = (st.step - st.bottom) / 150.0f;
  }
  return steps;
}

// The lakes met so far in each column: the first cell of a lake in a column
// is the one that gives the column's share of that lake's table. One stamp
// per lake (the last column that met it), so no column is searched twice.
class column_lakes {
 public:
  explicit column_lakes(int nlakes) : stamp_(static_cast<std::size_t>(nlakes) + 1, 0) {}
  // True the first time `lake` is met in `column` (numbered from 1).
  bool first_meeting(int lake, int column) {
    int& last = stamp_[static_cast<std::size_t>(lake)];
    if (last == column) return false;
    last = column;
    return true;
  }

 private:
  std::vector<int> stamp_;
};

// A lake number above NLAKES names no lake: the cell is taken as no lake
// cell, as a number below 1 is. That leaves it out of every lake, which is
// seldom what was meant: one warning per layer's array, on the console and
// in the list file, names the array's line, the first such cell and how many
// there are. `where(k)` names the k-th cell of the layer.
template <class Place>
void warn_of_lake_ids_above(const lak_state_record& s, std::span<const std::int32_t> ids, int layer, Place where) {
  std::size_t first = ids.size(), count = 0;
  for (std::size_t k = 0; k < ids.size(); ++k)
    if (ids[k] > s.NLAKES) {
      if (count++ == 0) first = k;
    }
  if (count == 0) return;
  const std::string warning = " WARNING: THE LAKE ID ARRAY OF LAYER " + std::to_string(layer) + " (" +
                              read_position_text(last_read_position()) + ") HOLDS LAKE " +
                              std::to_string(ids[first]) + " AT " + where(first) + ", ABOVE THE NUMBER OF LAKES (NLAKES = " +
                              std::to_string(s.NLAKES) + "); " + std::to_string(count) +
                              (count == 1 ? " CELL OF THE LAYER IS" : " CELLS OF THE LAYER ARE") + " TAKEN AS NO LAKE";
  write_record(global_dimensions.LIST_UNIT, warning);
  write_record(CONSOLE_UNIT, warning);
}

// Whether an interface at aquifer node n feeds a cell now or may once a cell
// wets: a horizontal one its own cell, a vertical one the first active cell
// of its column from n down, which a cell above that one that wets takes
// over.
bool interface_feeds_a_cell(int n, bool vertical) {
  const auto& ibound = global_cell_arrays.IBOUND;
  if (!vertical) return ibound(n) > 0 || node_can_become_active(n);
  const int p = lak_step::nodes_per_layer();
  for (int m = n; m <= global_dimensions.NODES; m += p)
    if (ibound(m) > 0 || node_can_become_active(m)) return true;
  return false;
}

// The leakance of interface i, taken from the leakance array at `source`,
// when the interface feeds an active cell (or one that can wet): a vertical
// one the first active cell below it, a horizontal one its own cell.
void check_interface_leakance(lak_state_record& s, int i, int source) {
  if (s.interface_leakance_sources.size() < static_cast<std::size_t>(i))
    s.interface_leakance_sources.resize(static_cast<std::size_t>(i), 0);
  s.interface_leakance_sources[static_cast<std::size_t>(i - 1)] = source;
  const float leakance = s.LAK_INTERFACE_LEAKANCE(i);
  if (leakance >= 0.0f) return;
  if (!interface_feeds_a_cell(s.interface(1, i), lak_interface_form(s.interface(5, i)) == 0)) return;
  // The line of the leakance array that holds the value.
  const read_position held_at = layer_value_position(s.leakance_origins, source);
  check_value("LAK", LAK_LEAKANCE, leakance,
              node_description(source) + " AT AN INTERFACE OF LAKE " + std::to_string(s.interface(4, i)), &held_at);
}

void write_interface_heading_layered(int iout) {
  write_formatted(iout,
                  "(/7X,'LOCATIONS, LAKE #, INTERFACE TYPE FOR GRID CELLS ADJACENT TO LAKES:',/5X,71('-'),/5X,"
                  "'LAYER #',3X,'ROW #',4X,'COLUMN #',3X,'LAKE #',2X,'INTERFACE TYPE',2X,'LAKEBED LEAKANCE')",
                  {});
}

void write_count(int iout, int count) {
  write_formatted(iout, "(/5X,'NUMBER OF LAKE-AQUIFER CELL INTERFACES = ',I5)", {count});
}

}  // namespace

int lak_add_interface(lak_state_record& s, int node, int layer, int column, int lake, int type, int lake_node,
                      float leakance) {
  if (s.LAK_INTERFACE_COUNT >= s.LAK_INTERFACE_CAPACITY) {
    const int capacity = std::max(2 * s.LAK_INTERFACE_CAPACITY, 16);
    grow(s.LAK_INTERFACE_LIST, static_cast<std::size_t>(6 * capacity));
    grow(s.LAK_INTERFACE_LEAKANCE, static_cast<std::size_t>(capacity));
    grow(s.LAK_INTERFACE_CONDUCTANCE, static_cast<std::size_t>(capacity));
    grow(s.LAK_MARK_SAVED, static_cast<std::size_t>(capacity));
    s.LAK_INTERFACE_CAPACITY = capacity;
  }
  const int i = ++s.LAK_INTERFACE_COUNT;
  s.interface(1, i) = node;
  s.interface(2, i) = layer;
  s.interface(3, i) = column;
  s.interface(4, i) = lake;
  s.interface(5, i) = type;
  s.interface(6, i) = lake_node;
  s.LAK_INTERFACE_LEAKANCE(i) = leakance;
  s.LAK_INTERFACE_CONDUCTANCE(i) = 0.0f;
  return i;
}

// ---- layered grids ------------------------------------------------------------

void lak_place_lakes_layered(lak_state_record& s, int in, int iout, int period) {
  const auto& d = global_dimensions;
  const int per_layer = d.NROW * d.NCOL;
  const auto cell = [](std::size_t k) {
    const int at = static_cast<int>(k), columns = global_dimensions.NCOL;
    return "ROW " + std::to_string(at / columns + 1) + ", COLUMN " + std::to_string(at % columns + 1);
  };
  std::vector<std::int32_t> ids(static_cast<std::size_t>(per_layer));
  for (int k = 1; k <= d.NLAY; ++k) {
    READ_ARRAY_INTEGER_LAYER(ids, LAKE_ID_LABEL, d.NROW, d.NCOL, 0, in, iout);
    warn_of_lake_ids_above(s, ids, k, cell);
    std::copy(ids.begin(), ids.end(), s.LKARR.begin() + static_cast<std::ptrdiff_t>(k - 1) * per_layer);
  }
  lak_after_lake_cells(s);
  write_record(iout, "");
  const auto& ibound = global_cell_arrays.IBOUND;
  for (int k = 1; k <= d.NLAY; ++k)
    for (int j = 1; j <= d.NCOL; ++j)
      for (int i = 1; i <= d.NROW; ++i) {
        const int n = (k - 1) * per_layer + (i - 1) * d.NCOL + j;
        if (s.LKARR(n) > 0 && ibound(n) != 0)
          write_formatted(iout,
                          "(7X,'*** WARNING: IBOUND = ',I2,' & LKARR = ',I2,' at CELL I=',I3,', J=',I3,', K=',I3,"
                          "' ***')",
                          {ibound(n), s.LKARR(n), j, i, k});
      }
  write_record(iout, "");
  std::vector<float> leakance(static_cast<std::size_t>(per_layer));
  s.leakance_origins.clear();
  for (int k = 1; k <= d.NLAY; ++k) {
    READ_ARRAY_REAL_LAYER(leakance, LEAKANCE_LABEL, d.NROW, d.NCOL, 0, in, iout);
    s.leakance_origins.push_back(last_array_control_position());
    std::copy(leakance.begin(), leakance.end(),
              s.LAK_LEAKANCE_ARRAY.begin() + static_cast<std::ptrdiff_t>(k - 1) * per_layer);
  }
  lak_build_layered(s, iout, period);
}

void lak_build_layered(lak_state_record& s, int iout, int period) {
  const auto& d = global_dimensions;
  const auto& cells = global_cell_arrays;
  const int nlay = d.NLAY, nrow = d.NROW, ncol = d.NCOL;
  const int per_layer = nrow * ncol;
  const auto node = [=](int k, int i, int j) { return (k - 1) * per_layer + (i - 1) * ncol + j; };
  const auto& lkarr = s.LKARR;
  const auto& leak = s.LAK_LEAKANCE_ARRAY;
  const char* const line = "(5I10,10X,1PE10.4)";
  // 9.
  s.LAK_INTERFACE_COUNT = 0;
  write_interface_heading_layered(iout);
  for (int i = 1; i <= nrow; ++i) {
    for (int j = 1; j <= ncol; ++j) {
      const int top = node(1, i, j);
      int start = 1;
      if (lkarr(top) != 0) {
        int k = 1;
        if (nlay > 1) {
          k = nlay;
          for (int kk = 2; kk <= nlay; ++kk)
            if (lkarr(node(kk, i, j)) == 0) {
              k = kk;
              break;
            }
        }
        const int na = node(k, i, j);
        const int above = k >= 2 ? node(k - 1, i, j) : top;
        const int lake = nlay == 1 ? lkarr(top) : (lkarr(na) != 0 ? lkarr(na) : lkarr(above));
        float leakance = leak(above);
        if (k == nlay && lkarr(na) != 0) leakance = 0.0f;
        check_interface_leakance(s, lak_add_interface(s, na, k, j, lake, 6, above, leakance), above);
        s.LAK_RUNOFF_AREA(lake) += cells.DELR(j) * cells.DELC(i);
        write_formatted(iout, line, {k, i, j, lake, 6, leakance});
        if (lkarr(na) != 0) continue;
        start = k;
      }
      bool lake_above = false;
      for (int kk = 1; kk < start; ++kk) lake_above = lake_above || lkarr(node(kk, i, j)) != 0;
      for (int k = start; k <= nlay; ++k) {
        const int na = node(k, i, j);
        const int source = lake_above ? na : top;
        const float leakance = leak(source);
        const auto side = [&](bool inside, int nl, int type) {
          if (!inside || lkarr(nl) == 0) return;
          check_interface_leakance(s, lak_add_interface(s, na, k, j, lkarr(nl), type, nl, leakance), source);
          write_formatted(iout, line, {k, i, j, lkarr(nl), type, leakance});
        };
        side(j > 1, na - 1, 1);
        side(j < ncol, na + 1, 2);
        side(i > 1, na - ncol, 4);
        side(i < nrow, na + ncol, 3);
        lake_above = lake_above || lkarr(na) != 0;
      }
    }
  }
  write_count(iout, s.LAK_INTERFACE_COUNT);
  // 10.
  for (float& b : s.LAK_BOTTOM) b = NO_BOTTOM;
  for (int f = 1; f <= s.LAK_INTERFACE_COUNT; ++f) {
    const int na = s.interface(1, f), k = s.interface(2, f), lake = s.interface(4, f), nl = s.interface(6, f);
    float& bottom = s.LAK_BOTTOM(lake);
    if (nlay == 1) {
      bottom = std::min(bottom, to_single(cells.BOT(na)));
    } else if (s.interface(5, f) == 6) {
      const double e = (k == nlay && lkarr(na) > 0) ? cells.BOT(na) : cells.BOT(nl);
      bottom = std::min(bottom, to_single(e));
    }
  }
  // 11.
  if (s.LAK_TABLE_INPUT_FLAG != 0) return;
  std::vector<lake_steps> steps = table_steps(s, per_layer);
  // A column shares in a lake's table where the lake has a vertical
  // interface, so the interface count is about the number of shares.
  std::vector<column_share> shares;
  shares.reserve(static_cast<std::size_t>(s.LAK_INTERFACE_COUNT));
  column_lakes met(s.NLAKES);
  for (int i = 1; i <= nrow; ++i)
    for (int j = 1; j <= ncol; ++j) {
      const float area = cells.DELR(j) * cells.DELC(i);
      for (int f = 1; f <= nlay; ++f) {
        const int lake = lkarr(node(f, i, j));
        if (lake == 0 || !met.first_meeting(lake, node(1, i, j))) continue;
        double bed = 0.0;
        if (nlay == 1) {
          bed = cells.BOT(node(1, i, j));
        } else {
          int k = f;
          while (k < nlay && lkarr(node(k + 1, i, j)) > 0) ++k;
          bed = cells.TOP(node(k < nlay ? k + 1 : nlay, i, j));
        }
        shares.push_back({lake, bed, widen(area)});
      }
    }
  const double row_one = widen(0.0001f), later = widen(0.001f);
  fill_tables(
      s, shares, steps, [row_one](double h, double e) { return e < h + row_one; },
      [later](double h, double e) { return h - e > later; }, [](double, double) { return true; }, iout, period);
}

// ---- unstructured grids --------------------------------------------------------

int LAK_FIRST_ACTIVE_BELOW(int& node) {
  const auto& d = global_dimensions;
  if (d.NLAY <= 1) return node;
  const int per_layer = global_connectivity.LAST_NODE_IN_LAYER(1);
  const auto& ibound = global_cell_arrays.IBOUND;
  for (int m = node + per_layer; m <= d.NODES; m += per_layer) {
    node = m;
    if (ibound(m) != 0) return m;
  }
  return node;
}

void lak_place_lakes_nodes(lak_state_record& s, int in, int iout, int period) {
  const auto& d = global_dimensions;
  const auto& last = global_connectivity.LAST_NODE_IN_LAYER;
  const auto node_of = [](int k) {
    return [first = global_connectivity.LAST_NODE_IN_LAYER(k - 1)](std::size_t at) { return "NODE " + std::to_string(first + 1 + static_cast<int>(at)); };
  };
  for (int k = 1; k <= d.NLAY; ++k) {
    const int count = last(k) - last(k - 1);
    const std::span<std::int32_t> ids(s.LKARR.data() + last(k - 1), static_cast<std::size_t>(count));
    READ_ARRAY_INTEGER_1D(ids, LAKE_ID_LABEL, count, k, in, iout);
    warn_of_lake_ids_above(s, ids, k, node_of(k));
  }
  lak_after_lake_cells(s);
  const auto& ibound = global_cell_arrays.IBOUND;
  for (int n = 1; n <= d.NODES; ++n)
    if (s.LKARR(n) > 0 && ibound(n) != 0)
      write_formatted(iout, "(7X,'*** WARNING: IBOUND = ',I5,' & LKARR = ',I5,' at CELL =',I9,' ***')",
                      {ibound(n), s.LKARR(n), n});
  std::vector<float> leakance(static_cast<std::size_t>(d.NODES));
  s.leakance_origins.clear();
  for (int k = 1; k <= d.NLAY; ++k) {
    const int count = last(k) - last(k - 1);
    std::span<float> part(leakance.data() + last(k - 1), static_cast<std::size_t>(count));
    READ_ARRAY_REAL_1D(part, LEAKANCE_LABEL, count, k, in, iout);
    s.leakance_origins.push_back(last_array_control_position());
    std::copy(part.begin(), part.end(), s.LAK_LEAKANCE_ARRAY.begin() + last(k - 1));
  }
  lak_build_nodes(s, iout, period);
}

void lak_build_nodes(lak_state_record& s, int iout, int period) {
  const auto& d = global_dimensions;
  const auto& c = global_connectivity;
  const auto& cells = global_cell_arrays;
  const int nlay = d.NLAY, nodes = d.NODES;
  const int p = c.LAST_NODE_IN_LAYER(1);
  const auto& lkarr = s.LKARR;
  const auto& leak = s.LAK_LEAKANCE_ARRAY;
  const char* const line = "(4I10,10X,F10.5)";
  // 8.
  s.LAK_INTERFACE_COUNT = 0;
  write_formatted(iout,
                  "(/7X,'LOCATIONS, LAKE #, INTERFACE TYPE FOR GRID CELLS',' ADJACENT TO LAKES:',/5X,71('-'),/5X,"
                  "'NODE #',4X,'LAYER #',3X,'LAKE #',2X,'INTERFACE TYPE',2X,'LAKEBED LEAKANCE')",
                  {});
  for (int j = 1; j <= p; ++j) {
    int r = 1;
    if (lkarr(j) != 0) {
      int q = j;
      if (nlay > 1) {
        q = j + (nlay - 1) * p;
        r = nlay;
        for (int k = 2; k <= nlay; ++k)
          if (lkarr(j + (k - 1) * p) == 0) {
            q = j + (k - 1) * p;
            r = k;
            break;
          }
      }
      // On one layer the lake cell is the interface's own cell.
      const int above = nlay > 1 ? q - p : q;
      const int lake = lkarr(q) != 0 ? lkarr(q) : lkarr(above);
      const float leakance = (r == nlay && lkarr(q) != 0) ? 0.0f : leak(above);
      check_interface_leakance(s, lak_add_interface(s, q, r, 0, lake, 6, above, leakance), above);
      s.LAK_RUNOFF_AREA(lake) += to_single(cells.AREA(q));
      if (lkarr(q) != 0) continue;
      write_formatted(iout, line, {q, r, lake, 6, leakance});
    }
    bool lake_above = false;
    for (int k = 1; k < r; ++k) lake_above = lake_above || lkarr(j + (k - 1) * p) != 0;
    for (int k = r; k <= nlay; ++k) {
      const int n = j + (k - 1) * p;
      const int source = lake_above ? n : j;
      const float leakance = leak(source);
      for (int pos = c.IA(n) + 1; pos < c.IA(n + 1); ++pos) {
        const int m = c.JA(pos);
        if (m > nodes || c.VERT_CONNECT_INDEX(c.SYMMETRIC_INDEX(pos)) == 1 || lkarr(m) == 0) continue;
        check_interface_leakance(s, lak_add_interface(s, n, k, 0, lkarr(m), 3, m, leakance), source);
        write_formatted(iout, line, {n, k, lkarr(m), 3, leakance});
      }
      lake_above = lake_above || lkarr(n) != 0;
    }
  }
  // 9.
  write_count(iout, s.LAK_INTERFACE_COUNT);
  // 10.
  for (float& b : s.LAK_BOTTOM) b = NO_BOTTOM;
  for (int f = 1; f <= s.LAK_INTERFACE_COUNT; ++f) {
    const int na = s.interface(1, f), lake = s.interface(4, f);
    float& bottom = s.LAK_BOTTOM(lake);
    if (nlay == 1) {
      bottom = std::min(bottom, to_single(cells.BOT(na)));
    } else if (na == s.interface(6, f) + p) {
      const double e = (s.interface(2, f) == nlay && lkarr(na) >= 1) ? cells.BOT(na) : cells.BOT(na - p);
      bottom = std::min(bottom, to_single(e));
    }
  }
  // 11.
  if (s.LAK_TABLE_INPUT_FLAG != 0 || s.NLAKES < 1) return;
  std::vector<lake_steps> steps = table_steps(s, p);
  // The node below n through its vertical connection (0 when none).
  const auto below = [](int n) {
    const auto& c = global_connectivity;
    for (int pos = c.IA(n) + 1; pos < c.IA(n + 1); ++pos)
      if (c.JA(pos) > n && c.VERT_CONNECT_INDEX(c.SYMMETRIC_INDEX(pos)) == 1) return c.JA(pos);
    return 0;
  };
  // A column shares in a lake's table where the lake has a vertical
  // interface, so the interface count is about the number of shares.
  std::vector<column_share> shares;
  shares.reserve(static_cast<std::size_t>(s.LAK_INTERFACE_COUNT));
  column_lakes met(s.NLAKES);
  for (int j = 1; j <= p; ++j) {
    for (int n = j; n != 0 && n <= nodes; n = below(n)) {
      const int lake = lkarr(n);
      if (lake == 0 || !met.first_meeting(lake, j)) continue;
      int b = n;
      LAK_FIRST_ACTIVE_BELOW(b);
      const double bed = nlay == 1 ? cells.BOT(b) : cells.TOP(b);
      shares.push_back({lake, bed, cells.AREA(b)});
    }
  }
  const double tolerance = widen(1.0e-4f);
  fill_tables(
      s, shares, steps, [tolerance](double h, double z) { return h + tolerance > z; },
      [](double h, double z) { return h - z > 0.0; },
      [tolerance](double h, double z) { return std::abs(h - z) > tolerance; }, iout, period);
}

}  // namespace sim
