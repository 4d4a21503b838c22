// Layered-grid arrays: widths, surfaces, node tops, bottoms and areas, and
// the grid's compressed rows.

#include <cstdint>
#include <string>
#include <vector>

#include "simulator/core/discretization.h"
#include "simulator/core/model_state.h"
#include "simulator/utilities/array_control.h"
#include "simulator/utilities/array_readers.h"
#include "simulator/utilities/records.h"

namespace sim {

namespace {

// Copies one surface (NROW x NCOL, row after row) into nodes first..first +
// NROW*NCOL - 1 of `target`.
void copy_surface(const double* surface, model_array<double>& target, int first, int cells) {
  // `surface` counts from 0 and `target` from 1, so a layer's first value lands on node `first`.
  for (int i = 0; i < cells; ++i) target(first + i) = surface[i];
}

}  // namespace

// Puts m into the first zero entry of row n. Zero marks a free entry, so IA must already hold row
// starts and JA must be zeroed. A node is not inserted into its own row, because DIS_FILL_JA has
// placed it there. A row without a free entry is left as it is.
void JA_INSERT_FIRST_FREE(int n, int m) {
  if (m == n) return;
  global_connectivity_record& g = global_connectivity;
  for (int k = g.IA(n); k < g.IA(n + 1); ++k) {
    if (g.JA(k) == 0) {
      g.JA(k) = m;
      return;
    }
  }
}

// IA serves twice: first it holds the entry count of each row, then the same storage is turned
// into row starts. For one row of three cells the counts 2, 3, 2 become IA = 1, 3, 6, 8 and NJA =
// 7.
void DIS_COUNT_CONNECTIONS(int list_unit) {
  global_dimensions_record& d = global_dimensions;
  global_connectivity_record& g = global_connectivity;
  const int nlay = d.NLAY, nrow = d.NROW, ncol = d.NCOL;
  d.NJA = 0;
  g.IA.fill(0);
  // The count of row n: the node itself and each neighbour that exists.
  int n = 0;
  // Columns vary fastest and layers slowest, the same numbering that `node` computes in
  // DIS_FILL_JA. Each comparison adds 1 when that neighbour lies inside the grid.
  for (int k = 1; k <= nlay; ++k)
    for (int i = 1; i <= nrow; ++i)
      for (int j = 1; j <= ncol; ++j)
        g.IA(++n) = 1 + (k > 1) + (i > 1) + (j > 1) + (j < ncol) + (i < nrow) + (k < nlay);
  // The counts have to be printed here, since the loop below overwrites them.
  if (global_options.PRINTFV_FLAG != 0) {
    write_list(list_unit, {"NUMBER OF CONNECTIONS PER NODE IS BELOW, 40I10"});
    write_formatted_values(list_unit, "(40I10)", g.IA.span().first(static_cast<std::size_t>(d.NODES)));
  }
  // Counts to row starts: IA(1) = 1, IA(n+1) = IA(n) + count(n).
  int start = 1;
  for (int m = 1; m <= d.NODES; ++m) {
    const int count = g.IA(m);
    g.IA(m) = start;
    start += count;
  }
  // The extra entry closes the last row, so that IA(n + 1) is a valid end for every node n.
  g.IA(d.NODES + 1) = start;
  d.NJA = start - 1;
}

// Needs the IA and NJA left by DIS_COUNT_CONNECTIONS. The order of the passes makes the neighbours
// in each row ascend after the node itself, with no sort.
void DIS_FILL_JA() {
  global_dimensions_record& d = global_dimensions;
  global_connectivity_record& g = global_connectivity;
  const int nlay = d.NLAY, nrow = d.NROW, ncol = d.NCOL;
  const int per_layer = nrow * ncol;
  g.JA.allocate(static_cast<std::size_t>(d.NJA), 0);
  // The node itself takes the first entry before any neighbour is inserted, because the passes
  // fill whatever is free next.
  for (int n = 1; n <= d.NODES; ++n) g.JA(g.IA(n)) = n;
  auto node = [&](int k, int i, int j) { return (k - 1) * per_layer + (i - 1) * ncol + j; };
  // Each pass inserts one kind of neighbour into the first free entry of its
  // row, so every row ends up as: itself, up, back, left, right, front, down.
  for (int k = 1; k < nlay; ++k)
    for (int i = 1; i <= nrow; ++i)
      for (int j = 1; j <= ncol; ++j) JA_INSERT_FIRST_FREE(node(k, i, j) + per_layer, node(k, i, j));
  for (int k = 1; k <= nlay; ++k)
    for (int i = 1; i < nrow; ++i)
      for (int j = 1; j <= ncol; ++j) JA_INSERT_FIRST_FREE(node(k, i, j) + ncol, node(k, i, j));
  for (int k = 1; k <= nlay; ++k)
    for (int i = 1; i <= nrow; ++i)
      for (int j = 1; j < ncol; ++j) {
        // One sweep serves both sides: row n + 1 receives its left neighbour now and its right one
        // at the next j. With three columns, row 2 gets 1 at j = 1 and 3 at j = 2, giving 2, 1, 3.
        const int n = node(k, i, j);
        JA_INSERT_FIRST_FREE(n, n + 1);
        JA_INSERT_FIRST_FREE(n + 1, n);
      }
  for (int k = 1; k <= nlay; ++k)
    for (int i = 1; i < nrow; ++i)
      for (int j = 1; j <= ncol; ++j) JA_INSERT_FIRST_FREE(node(k, i, j), node(k, i, j) + ncol);
  for (int k = 1; k < nlay; ++k)
    for (int i = 1; i <= nrow; ++i)
      for (int j = 1; j <= ncol; ++j) JA_INSERT_FIRST_FREE(node(k, i, j), node(k, i, j) + per_layer);
}

// The reads follow the order of the input: DELR, DELC, the top of layer 1, then for each layer its
// bottom and, if it has a bed, the bed's bottom. LAYCBD, TOP, BOT, AREA and IA are not allocated
// here and must have their storage before the call.
void DIS_READ_STRUCTURED(int list_unit, int input_unit) {
  global_dimensions_record& d = global_dimensions;
  global_connectivity_record& g = global_connectivity;
  global_cell_arrays_record& c = global_cell_arrays;
  const int nlay = d.NLAY, nrow = d.NROW, ncol = d.NCOL;
  const int cells = nrow * ncol;

  g.LAST_NODE_IN_LAYER.allocate(static_cast<std::size_t>(nlay) + 1, 0, 0);
  // Entry 0 is 0, so layer k covers nodes LAST_NODE_IN_LAYER(k - 1) + 1 to LAST_NODE_IN_LAYER(k),
  // the first layer included.
  for (int k = 0; k <= nlay; ++k) g.LAST_NODE_IN_LAYER(k) = k * cells;
  d.MAX_NODES_PER_LAYER = cells;

  c.DELR.allocate(static_cast<std::size_t>(ncol), 0.0f);
  c.DELC.allocate(static_cast<std::size_t>(nrow), 0.0f);
  discretization_origins_record& origins = discretization_origins;
  READ_ARRAY_REAL_1D(c.DELR.span(), "                    DELR", ncol, 0, input_unit, list_unit);
  // The position has to be taken before the next array is read, as it describes the last one.
  origins.DELR = last_array_control_position();
  READ_ARRAY_REAL_1D(c.DELC.span(), "                    DELC", nrow, 0, input_unit, list_unit);
  origins.DELC = last_array_control_position();

  // The surface that holds the bottom of each layer; a layer's confining bed
  // has its bottom on the next surface.
  std::vector<int> layer_bottom_surface(static_cast<std::size_t>(nlay) + 1, 0);
  int beds = 0;
  for (int k = 1; k <= nlay; ++k) {
    // The surface is fixed before this layer's own bed is counted, so a bed shifts only the layers
    // below it. With LAYCBD 1, 0, 1 the layer bottoms are surfaces 1, 3 and 4, and the beds end on
    // 2 and 5.
    layer_bottom_surface[static_cast<std::size_t>(k)] = k + beds;
    // The nonzero flag is replaced by the bed's running number; the later tests against 0 still
    // hold.
    if (c.LAYCBD(k) != 0) c.LAYCBD(k) = ++beds;
  }
  d.CONFINING_BED_COUNT = beds;
  d.BOTTOM_SURFACE_COUNT = nlay + beds;

  const std::size_t surface_size = static_cast<std::size_t>(cells);
  // The one surface beyond BOTTOM_SURFACE_COUNT is surface 0, the top of layer 1.
  std::vector<double> bottom_surfaces(surface_size * (static_cast<std::size_t>(d.BOTTOM_SURFACE_COUNT) + 1));
  auto surface = [&](int s) {
    return std::span<double>(bottom_surfaces.data() + surface_size * static_cast<std::size_t>(s), surface_size);
  };
  origins.TOP.assign(static_cast<std::size_t>(nlay), {});
  origins.BOT.assign(static_cast<std::size_t>(nlay), {});
  READ_ARRAY_DOUBLE_LAYER(surface(0), "TOP ELEVATION OF LAYER 1", nrow, ncol, 0, input_unit, list_unit);
  origins.TOP[0] = last_array_control_position();
  copy_surface(surface(0).data(), c.TOP, 1, cells);
  for (int k = 1; k <= nlay; ++k) {
    const std::size_t at = static_cast<std::size_t>(k - 1);
    const int s = layer_bottom_surface[static_cast<std::size_t>(k)];
    READ_ARRAY_DOUBLE_LAYER(surface(s), "  MODEL LAYER BOTTOM EL.", nrow, ncol, k, input_unit, list_unit);
    origins.BOT[at] = last_array_control_position();
    // Without a bed the next layer starts where this one ends, so both share an origin; a bed read
    // below replaces it.
    if (k < nlay) origins.TOP[at + 1] = origins.BOT[at];
    if (c.LAYCBD(k) != 0) {
      READ_ARRAY_DOUBLE_LAYER(surface(s + 1), "BOT. EL. OF QUASI-3D BED", nrow, ncol, k, input_unit, list_unit);
      if (k < nlay) origins.TOP[at + 1] = last_array_control_position();
    }
    copy_surface(surface(s).data(), c.BOT, g.LAST_NODE_IN_LAYER(k - 1) + 1, cells);
    if (k < nlay) {
      // The next layer's top is the bed's bottom when there is one, so the bed's thickness belongs
      // to neither layer.
      const int top_of_next = c.LAYCBD(k) != 0 ? s + 1 : s;
      copy_surface(surface(top_of_next).data(), c.TOP, g.LAST_NODE_IN_LAYER(k) + 1, cells);
    }
  }

  // Areas of layer 1: the width product in single precision, kept as double.
  if (global_options.PRINTFV_FLAG != 0) write_list(list_unit, {"AREA IS BELOW, 22G15.6"});
  for (int i = 1; i <= nrow; ++i)
    for (int j = 1; j <= ncol; ++j) {
      // The product is rounded to single precision before it is widened; multiplying in double
      // would change the stored areas.
      const float area = c.DELR(j) * c.DELC(i);
      c.AREA((i - 1) * ncol + j) = static_cast<double>(area);
    }
  if (global_options.PRINTFV_FLAG != 0)
    write_formatted_values(list_unit, "(22G15.6)", c.AREA.span().first(surface_size));
  // Cell widths do not vary with depth, so the lower layers copy layer 1.
  for (int k = 2; k <= nlay; ++k)
    for (int n = 1; n <= cells; ++n) c.AREA(g.LAST_NODE_IN_LAYER(k - 1) + n) = c.AREA(n);

  // Counting comes first: the fill sizes JA by NJA and finds its rows through IA.
  DIS_COUNT_CONNECTIONS(list_unit);
  DIS_FILL_JA();

  // NJAS is printed as the entries left without the diagonal, halved because each pair stands in
  // two rows: three cells in a line give (7 - 3) / 2 = 2.
  if (global_options.PRINTFV_FLAG != 0) {
    write_list(list_unit, {"IA IS BELOW, 40I10"});
    write_formatted_values(list_unit, "(40I10)", g.IA.span());
    // The distinct grid connections; the shared NJAS is set later.
    write_list(list_unit, {"NJA = ", d.NJA, "NJAS =", (d.NJA - d.NODES) / 2});
    write_list(list_unit, {"JA IS BELOW, 40I10"});
    write_formatted_values(list_unit, "(40I10)", g.JA.span());
  }
}

}  // namespace sim
