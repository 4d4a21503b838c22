#pragma once

// A small layered grid installed directly into the shared model state, as
// the basic and discretization input would leave it, for the flow-property
// routines: rows of each node in the order (self, above, back, left, right,
// front, below), connections mapped, geometry of uniform cells.
//
// Horizontal connections: VERT_CONNECT_INDEX 0, CL1 = CL2 = half the cell
// length along the connection, FAHL the face width, GEOMETRIC_FACTOR the face
// width over the node distance. Vertical ones: VERT_CONNECT_INDEX 1, FAHL the
// cell area, CL1 and CL2 the half thicknesses, GEOMETRIC_FACTOR the area over
// their sum. Tests overwrite whatever a case needs.

#include <gtest/gtest.h>

#include <vector>

#include "simulator/core/model_state.h"
#include "simulator/flow/flow_properties.h"

namespace flow_grid {

using namespace sim;

struct layout {
  int nlay = 1, nrow = 1, ncol = 2;
  float delr = 10.0f, delc = 10.0f;
  std::vector<double> tops;     // top of each layer (layer 1 first)
  std::vector<double> bottoms;  // bottom of each layer
  std::vector<int> laycbd;      // empty: no confining beds
};

// A one-row grid of two columns and `nlay` layers.
inline layout layers(int nlay) {
  layout g;
  g.nlay = nlay;
  return g;
}

inline int node_of(const layout& g, int k, int i, int j) {
  return (k - 1) * g.nrow * g.ncol + (i - 1) * g.ncol + j;
}

inline void install(const layout& g) {
  reset_model_state();
  bcf_flow_properties = bcf_flow_properties_record{};
  global_dimensions_record& d = global_dimensions;
  global_connectivity_record& c = global_connectivity;
  global_cell_arrays_record& cells = global_cell_arrays;
  d.NLAY = g.nlay;
  d.NROW = g.nrow;
  d.NCOL = g.ncol;
  d.NODES = g.nlay * g.nrow * g.ncol;
  d.NEQS = d.NODES;
  d.IVSD = -1;
  d.LIST_UNIT = 0;
  d.MAX_NODES_PER_LAYER = g.nrow * g.ncol;

  std::vector<int> ia{1}, ja;
  for (int k = 1; k <= g.nlay; ++k)
    for (int i = 1; i <= g.nrow; ++i)
      for (int j = 1; j <= g.ncol; ++j) {
        ja.push_back(node_of(g, k, i, j));
        if (k > 1) ja.push_back(node_of(g, k - 1, i, j));
        if (i > 1) ja.push_back(node_of(g, k, i - 1, j));
        if (j > 1) ja.push_back(node_of(g, k, i, j - 1));
        if (j < g.ncol) ja.push_back(node_of(g, k, i, j + 1));
        if (i < g.nrow) ja.push_back(node_of(g, k, i + 1, j));
        if (k < g.nlay) ja.push_back(node_of(g, k + 1, i, j));
        ia.push_back(static_cast<int>(ja.size()) + 1);
      }
  d.NJA = static_cast<int>(ja.size());
  d.NJAG = d.NJA;
  c.IA.allocate(ia.size());
  for (std::size_t x = 0; x < ia.size(); ++x) c.IA[x] = ia[x];
  c.JA.allocate(ja.size());
  for (std::size_t x = 0; x < ja.size(); ++x) c.JA[x] = ja[x];
  const connection_map_result maps = build_connection_maps();
  EXPECT_TRUE(maps.ok()) << maps.structure_error;
  c.GRID_IA.refer_to(c.IA);
  c.GRID_JA.refer_to(c.JA);
  c.GRID_NJA = d.NJA;

  c.LAST_NODE_IN_LAYER.allocate(static_cast<std::size_t>(g.nlay) + 1, 0, 0);
  c.NODE_LAYER.allocate(static_cast<std::size_t>(d.NODES));
  for (int k = 1; k <= g.nlay; ++k) {
    c.LAST_NODE_IN_LAYER(k) = k * g.nrow * g.ncol;
    for (int n = (k - 1) * g.nrow * g.ncol + 1; n <= k * g.nrow * g.ncol; ++n) c.NODE_LAYER(n) = k;
  }

  cells.LAYCBD.allocate(static_cast<std::size_t>(g.nlay), 0);
  for (std::size_t k = 0; k < g.laycbd.size(); ++k) cells.LAYCBD[k] = g.laycbd[k];
  d.CONFINING_BED_COUNT = 0;
  for (int k = 1; k <= g.nlay; ++k)
    if (cells.LAYCBD(k) != 0) cells.LAYCBD(k) = ++d.CONFINING_BED_COUNT;
  cells.TOP.allocate(static_cast<std::size_t>(d.NODES));
  cells.BOT.allocate(static_cast<std::size_t>(d.NODES));
  cells.AREA.allocate(static_cast<std::size_t>(d.NODES));
  for (int n = 1; n <= d.NODES; ++n) {
    const int k = c.NODE_LAYER(n);
    cells.TOP(n) = g.tops.empty() ? 10.0 * (g.nlay - k + 1) : g.tops[k - 1];
    cells.BOT(n) = g.bottoms.empty() ? 10.0 * (g.nlay - k) : g.bottoms[k - 1];
    cells.AREA(n) = static_cast<double>(g.delr * g.delc);
  }
  cells.DELR.allocate(static_cast<std::size_t>(g.ncol), g.delr);
  cells.DELC.allocate(static_cast<std::size_t>(g.nrow), g.delc);
  cells.IBOUND.allocate(static_cast<std::size_t>(d.NODES), 1);
  cells.HNEW.allocate(static_cast<std::size_t>(d.NODES), 0.0);
  cells.STRT.allocate(static_cast<std::size_t>(d.NODES), 0.0f);
  for (int n = 1; n <= d.NODES; ++n) {
    cells.HNEW(n) = cells.TOP(n);
    cells.STRT(n) = static_cast<float>(cells.TOP(n));
  }
  cells.CELL_SATURATION.allocate(static_cast<std::size_t>(d.NODES), 1.0);
  cells.CELL_SATURATION_OLD.allocate(static_cast<std::size_t>(d.NODES), 1.0);
  cells.LAYER_TRANSMISSIVITY_VARIES.allocate(static_cast<std::size_t>(g.nlay), -1);
  cells.LAYER_STORAGE_VARIES.allocate(static_cast<std::size_t>(g.nlay), -1);

  c.VERT_CONNECT_INDEX.allocate(static_cast<std::size_t>(d.NJAS), 0);
  c.GEOMETRIC_FACTOR.allocate(static_cast<std::size_t>(d.NJAS), 0.0);
  c.FAHL.allocate(static_cast<std::size_t>(d.NJAS), 0.0f);
  c.CL1.allocate(static_cast<std::size_t>(d.NJAS), 0.0f);
  c.CL2.allocate(static_cast<std::size_t>(d.NJAS), 0.0f);
  for (int n = 1; n <= d.NODES; ++n) {
    for (int pos = c.IA(n) + 1; pos < c.IA(n + 1); ++pos) {
      const int m = c.JA(pos);
      if (m < n) continue;
      const int p = c.SYMMETRIC_INDEX(pos);
      if (c.NODE_LAYER(m) != c.NODE_LAYER(n)) {
        c.VERT_CONNECT_INDEX(p) = 1;
        c.FAHL(p) = g.delr * g.delc;
        c.CL1(p) = static_cast<float>((cells.TOP(n) - cells.BOT(n)) / 2.0);
        c.CL2(p) = static_cast<float>((cells.TOP(m) - cells.BOT(m)) / 2.0);
        c.GEOMETRIC_FACTOR(p) = static_cast<double>(c.FAHL(p)) / (c.CL1(p) + c.CL2(p));
      } else if (m == n + 1) {
        c.FAHL(p) = g.delc;
        c.CL1(p) = c.CL2(p) = g.delr / 2.0f;
        c.GEOMETRIC_FACTOR(p) = static_cast<double>(g.delc) / g.delr;
      } else {
        c.FAHL(p) = g.delr;
        c.CL1(p) = c.CL2(p) = g.delc / 2.0f;
        c.GEOMETRIC_FACTOR(p) = static_cast<double>(g.delr) / g.delc;
      }
    }
  }
}

// The distinct connection between nodes n and m (0 when none).
inline int pair_of(int n, int m) {
  const global_connectivity_record& c = global_connectivity;
  for (int pos = c.IA(n) + 1; pos < c.IA(n + 1); ++pos)
    if (c.JA(pos) == m) return c.SYMMETRIC_INDEX(pos);
  return 0;
}

// The JA position of m in n's row (0 when none).
inline int position_of(int n, int m) {
  const global_connectivity_record& c = global_connectivity;
  for (int pos = c.IA(n) + 1; pos < c.IA(n + 1); ++pos)
    if (c.JA(pos) == m) return pos;
  return 0;
}

// Per-layer arrays of the record, as the entry allocates them.
inline void allocate_layer_codes(int nlay) {
  bcf_flow_properties_record& f = bcf_flow_properties;
  f.LAYCON.allocate(static_cast<std::size_t>(nlay), 0);
  f.LAYAVG.allocate(static_cast<std::size_t>(nlay), 0);
  f.LAYWET.allocate(static_cast<std::size_t>(nlay), 0);
  f.FINITE_ELEMENT_LAYER.allocate(static_cast<std::size_t>(nlay), 0);
  f.CHANI.allocate(static_cast<std::size_t>(nlay), 1.0f);
  f.LAYVKA.allocate(static_cast<std::size_t>(nlay), 0);
  f.THICKSTRT_LAYER.allocate(static_cast<std::size_t>(nlay), 0);
}

}  // namespace flow_grid
