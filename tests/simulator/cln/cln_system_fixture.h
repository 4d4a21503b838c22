/*
 * Turns a system_layout into live global model state and evaluates the network's equations on it.
 * install derives the connection arrays from the pair and link lists, then fills the tables;
 * set_heads and formulate assemble a matrix and right-hand side at chosen heads. residual,
 * finite_difference_jacobian and newton_matrix build on these, so that Newton terms can be
 * compared with numeric derivatives. Everything works on the same globals, so one layout exists at
 * a time: install comes first, release last, and a direct formulate is paired with end_iteration.
 * Node numbers count from 1, while the vectors passed in and returned count from 0.
 */
#pragma once

// A small grid with a network joined to it, built by hand in the shared
// model state as the discretization input and the network reader would
// leave it: global rows (grid partners, then the network nodes joined in
// record order; a network row holds its own node, its network partners, then
// its grid nodes), the connection maps, CLN_GLOBAL_POSITION, the section and
// node tables, and the per-node and per-connection arrays the flow package
// reads. The formulate and Newton helpers run the network's steps alone, with
// the flow factors at 1.0 as the grid's formulate step leaves them.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "simulator/cln/cln_flow.h"
#include "simulator/cln/cln_network.h"
#include "simulator/cln/cln_sections.h"
#include "simulator/core/model_state.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/solvers/sms.h"
#include "simulator/solvers/sms_hooks.h"
#include "simulator/solvers/sms_newton.h"

namespace cln_test {

using namespace sim;

struct circle {
  double radius, coefficient;
};
struct rectangle {
  float width, height, coefficient;
};
// type counts the circles first and then the rectangles, from 1, so with two circles type 3 is the
// first rectangle. ibound and head go into the model-wide cell arrays at the node's global row;
// the other values go into the network's own arrays.
struct cln_node_row {
  int type = 1, orientation = 0;
  double length = 10.0, bottom = 0.0, angle = 0.0;
  int iflin = 1, iccwadi = 0;
  int ibound = 1;
  double head = 0.0;
};
// w is a network node in the network's own numbering and g a grid node, both from 1. The remaining
// values, apart from icgwadi, fill columns 3 to 6 of the link's row in CLN_GWF_TABLE.
struct cln_link_row {
  int w = 1, g = 1, type = 0;
  float skin = 0.0f, aniso = 1.0f, length = 10.0f;
  int icgwadi = 0;
};
// The single length cl1 is used for both sides of the connection, so the pair is symmetric about
// its shared face.
struct grid_pair {
  int a, b;
  float cl1 = 5.0f;
  int vertical = 0;
};
// The grid is one layer whose cells share the same top, bottom and hk. Pairs and links may be
// listed in whatever order a test needs, but that order fixes the order of entries within the
// rows.
struct system_layout {
  int grid_nodes = 1;
  std::vector<grid_pair> grid_pairs;
  double top = 10.0, bottom = 0.0;  // of every grid cell
  float hk = 1.0f;
  std::vector<circle> circles;
  std::vector<rectangle> rectangles;
  std::vector<cln_node_row> nodes;
  std::vector<std::pair<int, int>> cln_pairs;  // network nodes
  std::vector<cln_link_row> links;
  float gravity = 0.0f, viscosity = 0.0f;
  bool steady = true;
  double delt = 1.0;
};

// Converts an int count or index for use with the standard containers. A negative value becomes 0
// instead of wrapping to a huge unsigned number.
inline std::size_t size_of(int n) { return static_cast<std::size_t>(std::max(n, 0)); }

// Writes just the section counts and tables, so install must have cleared the record beforehand.
inline void install_sections(const system_layout& layout) {
  cln_network_record& net = cln_network;
  net.CONDUIT_TYPE_COUNT = static_cast<int>(layout.circles.size());
  net.RECTANGULAR_TYPE_COUNT = static_cast<int>(layout.rectangles.size());
  net.CIRCULAR_SECTION_TABLE.allocate(layout.circles.size() * 5 + 1, 0.0);
  for (std::size_t i = 0; i < layout.circles.size(); ++i) {
    const double r = layout.circles[i].radius;
    double* row = &net.CIRCULAR_SECTION_TABLE(static_cast<std::ptrdiff_t>(i) * 5 + 1);
    row[0] = static_cast<double>(i + 1);
    row[1] = r;
    row[2] = layout.circles[i].coefficient;
    row[3] = CLN_PI * r * r;
    row[4] = CLN_TWO_PI * r;
  }
  net.RECTANGULAR_SECTION_TABLE.allocate(layout.rectangles.size() * 6 + 1, 0.0f);
  for (std::size_t i = 0; i < layout.rectangles.size(); ++i) {
    const rectangle& q = layout.rectangles[i];
    float* row = &net.RECTANGULAR_SECTION_TABLE(static_cast<std::ptrdiff_t>(i) * 6 + 1);
    row[0] = static_cast<float>(net.CONDUIT_TYPE_COUNT + static_cast<int>(i) + 1);
    row[1] = q.width;
    row[2] = q.height;
    row[3] = q.coefficient;
    row[4] = q.width * q.height;
    row[5] = 2.0f * (q.width + q.height);
  }
}

// A failed ASSERT_TRUE returns from this function alone, leaving the caller running with a partly
// built state.
inline void install(const system_layout& layout) {
  // Clearing everything first keeps results independent of whatever layout was installed before.
  reset_model_state();
  cln_network = cln_network_record{};
  bcf_flow_properties = bcf_flow_properties_record{};
  release_newton_arrays();
  auto& d = global_dimensions;
  auto& c = global_connectivity;
  auto& cells = global_cell_arrays;
  cln_network_record& net = cln_network;
  const int nodes = layout.grid_nodes;
  const int ncln = static_cast<int>(layout.nodes.size());
  d.NLAY = 1;
  d.NODES = nodes;
  d.NEQS = nodes + ncln;
  d.NPER = 1;

  // Network-only connectivity: own node first, partners in pair order.
  std::vector<std::vector<int>> cln_rows(size_of(ncln + 1));
  for (int n = 1; n <= ncln; ++n) cln_rows[size_of(n)].push_back(n);
  for (const auto& [a, b] : layout.cln_pairs) {
    cln_rows[size_of(a)].push_back(b);
    cln_rows[size_of(b)].push_back(a);
  }
  // Global rows.
  std::vector<std::vector<int>> rows(size_of(d.NEQS + 1));
  for (int n = 1; n <= d.NEQS; ++n) rows[size_of(n)].push_back(n);
  for (const grid_pair& p : layout.grid_pairs) {
    rows[size_of(p.a)].push_back(p.b);
    rows[size_of(p.b)].push_back(p.a);
  }
  // k starts at 1 because slot 0 holds the node itself, which the global row already has. Partner
  // numbers are shifted past the grid nodes.
  for (int n = 1; n <= ncln; ++n)
    for (std::size_t k = 1; k < cln_rows[size_of(n)].size(); ++k)
      rows[size_of(nodes + n)].push_back(nodes + cln_rows[size_of(n)][k]);
  for (const cln_link_row& L : layout.links) {
    rows[size_of(L.g)].push_back(nodes + L.w);
    rows[size_of(nodes + L.w)].push_back(L.g);
  }
  // IA(n) is where row n starts, and one final entry marks the end. With one grid node, network
  // nodes 1 and 2 joined, and a link from network node 1 to the grid, the rows are {1,2}, {2,3,1},
  // {3,2}, so ia becomes 1, 3, 6, 8 and NJA is 7.
  std::vector<int> ia{1}, ja;
  for (int n = 1; n <= d.NEQS; ++n) {
    ja.insert(ja.end(), rows[size_of(n)].begin(), rows[size_of(n)].end());
    ia.push_back(static_cast<int>(ja.size()) + 1);
  }
  d.NJA = static_cast<int>(ja.size());
  c.IA.allocate(ia.size());
  std::copy(ia.begin(), ia.end(), c.IA.begin());
  c.JA.allocate(ja.size());
  std::copy(ja.begin(), ja.end(), c.JA.begin());
  // Needs NEQS, NJA, IA and JA in place, and supplies NJAS and SYMMETRIC_INDEX, which the
  // allocations and the loop below depend on.
  const connection_map_result maps = build_connection_maps();
  ASSERT_TRUE(maps.ok()) << maps.structure_error;
  c.LAST_NODE_IN_LAYER.allocate(2, 0, 0);
  c.LAST_NODE_IN_LAYER(1) = nodes;
  c.GEOMETRIC_FACTOR.allocate(size_of(d.NJAS), 0.0);
  c.FAHL.allocate(size_of(d.NJAS), 0.0f);
  c.CL1.allocate(size_of(d.NJAS), 0.0f);
  c.CL2.allocate(size_of(d.NJAS), 0.0f);
  c.VERT_CONNECT_INDEX.allocate(size_of(d.NJAS), 0);
  // Scanning row a is enough, because both directions of a connection share one symmetric entry.
  // The scan starts after the diagonal.
  for (const grid_pair& p : layout.grid_pairs)
    for (int j = c.IA(p.a) + 1; j < c.IA(p.a + 1); ++j)
      if (c.JA(j) == p.b) {
        c.CL1(c.SYMMETRIC_INDEX(j)) = p.cl1;
        c.CL2(c.SYMMETRIC_INDEX(j)) = p.cl1;
        c.VERT_CONNECT_INDEX(c.SYMMETRIC_INDEX(j)) = p.vertical;
      }

  cells.IBOUND.allocate(size_of(d.NEQS), 1);
  cells.HNEW.allocate(size_of(d.NEQS), 0.0);
  cells.HEAD_OLD.allocate(size_of(d.NEQS), 0.0);
  cells.STRT.allocate(size_of(d.NEQS), 0.0f);
  // TOP and BOT cover the grid cells alone, unlike the surrounding arrays, which also hold a value
  // for each network node.
  cells.TOP.allocate(size_of(nodes), layout.top);
  cells.BOT.allocate(size_of(nodes), layout.bottom);
  cells.AREA.allocate(size_of(d.NEQS), 100.0);
  cells.CELL_SATURATION.allocate(size_of(d.NEQS), 1.0);
  cells.CELL_SATURATION_OLD.allocate(size_of(d.NEQS), 1.0);
  cells.RIGHT_HAND_SIDE.allocate(size_of(d.NEQS), 0.0);
  cells.MATRIX_COEFFICIENTS.allocate(size_of(d.NJA), 0.0);
  bcf_flow_properties.LAYCON.allocate(1, 0);
  bcf_flow_properties.HK.allocate(size_of(nodes), layout.hk);
  time_discretization.STEADY_STATE_FLAGS.allocate(1, layout.steady ? 1 : 0);
  time_discretization.DELT = layout.delt;
  global_options.CLN_UNIT = 30;

  install_sections(layout);
  net.GRAVITY = layout.gravity;
  net.VISCOSITY = layout.viscosity;
  net.NCLNNDS = ncln;
  net.IA_CLN.allocate(size_of(ncln + 1));
  net.IA_CLN(1) = 1;
  std::vector<int> ja_cln;
  for (int n = 1; n <= ncln; ++n) {
    ja_cln.insert(ja_cln.end(), cln_rows[size_of(n)].begin(), cln_rows[size_of(n)].end());
    net.IA_CLN(n + 1) = static_cast<int>(ja_cln.size()) + 1;
  }
  net.NJA_CLN = static_cast<int>(ja_cln.size());
  net.JA_CLN.allocate(ja_cln.size());
  std::copy(ja_cln.begin(), ja_cln.end(), net.JA_CLN.begin());
  // The k-th network entry of the global rows is JA_CLN(k).
  net.CLN_GLOBAL_POSITION.allocate(ja_cln.size());
  // k runs across the network rows and picks out their network columns, skipping grid partners. In
  // the example with rows {1,2}, {2,3,1}, {3,2}, the positions are 3, 4, 6, 7, matching JA_CLN =
  // 1, 2, 2, 1. This works because both row sets were built from the same pair order.
  int k = 1;
  for (int n = 1; n <= ncln; ++n)
    for (int j = c.IA(nodes + n); j < c.IA(nodes + n + 1); ++j)
      if (c.JA(j) > nodes) net.CLN_GLOBAL_POSITION(k++) = j;

  net.CLN_NODE_TABLE.allocate(size_of(ncln) * 6, 0.0);
  net.IFLIN.allocate(size_of(ncln), 0);
  net.ICCWADI.allocate(size_of(ncln), 0);
  // The loops below can only raise this flag, so it has to start at zero.
  CLN_WADI_FLAG = 0;
  for (int n = 1; n <= ncln; ++n) {
    const cln_node_row& s = layout.nodes[size_of(n - 1)];
    net.node(n, 1) = nodes + n;
    net.node(n, 2) = s.type;
    net.node(n, 3) = s.orientation;
    net.node(n, 4) = s.length;
    net.node(n, 5) = s.bottom;
    net.node(n, 6) = s.angle;
    net.IFLIN(n) = s.iflin;
    net.ICCWADI(n) = s.iccwadi;
    if (s.iccwadi != 0) CLN_WADI_FLAG = 1;
    // Replaces the active default given to all rows above, so a layout can make a single network
    // node inactive.
    cells.IBOUND(nodes + n) = s.ibound;
    cells.HNEW(nodes + n) = s.head;
  }
  net.NCLNGWC = static_cast<int>(layout.links.size());
  net.CLN_GWF_TABLE.allocate(layout.links.size() * 6, 0.0f);
  net.ICGWADI.allocate(layout.links.size(), 0);
  for (int q = 1; q <= net.NCLNGWC; ++q) {
    const cln_link_row& L = layout.links[size_of(q - 1)];
    net.gwf(q, 1) = static_cast<float>(L.w);
    net.gwf(q, 2) = static_cast<float>(L.g);
    net.gwf(q, 3) = static_cast<float>(L.type);
    net.gwf(q, 4) = L.skin;
    net.gwf(q, 5) = L.aniso;
    net.gwf(q, 6) = L.length;
    net.ICGWADI(q) = L.icgwadi;
    if (L.icgwadi != 0) CLN_WADI_FLAG = 1;
  }

  // Installed once the network's tables are filled; release removes the hooks by resetting their
  // record.
  install_cln_solver_hooks();
}

inline void release() {
  // The hooks go first, so that none is left pointing at network state that is about to be
  // cleared.
  sms_package_hooks = sms_package_hooks_record{};
  cln_release_iteration_arrays();
  release_newton_arrays();
  cln_network = cln_network_record{};
  bcf_flow_properties = bcf_flow_properties_record{};
  reset_model_state();
}

// Global position of (row a, column b); 0 when absent.
inline int position(int a, int b) {
  const auto& c = global_connectivity;
  for (int j = c.IA(a); j < c.IA(a + 1); ++j)
    if (c.JA(j) == b) return j;
  return 0;
}
// The two nodes must be joined: position returns 0 for an absent pair, and 0 is not an entry of
// the map.
inline int connection(int a, int b) { return global_connectivity.SYMMETRIC_INDEX(position(a, b)); }

inline void set_heads(const std::vector<double>& heads) {
  // heads needs NEQS values, grid nodes first and then network nodes.
  for (int n = 1; n <= global_dimensions.NEQS; ++n) global_cell_arrays.HNEW(n) = heads[size_of(n - 1)];
}

// One network formulate pass at the current heads, from a cleared system.
inline void formulate(int period = 1) {
  auto& cells = global_cell_arrays;
  cells.MATRIX_COEFFICIENTS.fill(0.0);
  cells.RIGHT_HAND_SIDE.fill(0.0);
  // These three arrays last for one iteration and are dropped by end_iteration. A factor of 1.0
  // leaves the products it enters unchanged.
  cells.NODE_RELATIVE_PERMEABILITY.allocate(size_of(global_dimensions.NEQS), 1.0);
  cells.CONNECTION_RELATIVE_PERMEABILITY.allocate(size_of(global_dimensions.NJAS), 1.0);
  cells.CONNECTION_FACTORS.allocate(size_of(global_dimensions.NJAS), 1.0);
  CLN_FORMULATE(period);
}

// The matrix and right-hand side are kept, so they can still be read afterwards; the next
// formulate clears them.
inline void end_iteration() {
  cln_release_iteration_arrays();
  global_cell_arrays.NODE_RELATIVE_PERMEABILITY.release();
  global_cell_arrays.CONNECTION_RELATIVE_PERMEABILITY.release();
  global_cell_arrays.CONNECTION_FACTORS.release();
}

// F(h) = A(h) h - b(h) of one formulate pass at the given heads.
inline std::vector<double> residual(const std::vector<double>& heads) {
  const auto& c = global_connectivity;
  const auto& cells = global_cell_arrays;
  set_heads(heads);
  formulate();
  std::vector<double> f;
  for (int n = 1; n <= global_dimensions.NEQS; ++n) {
    // The row sum starts from -b and gains one product per stored entry. HNEW keeps the given
    // heads after the call.
    double row = -cells.RIGHT_HAND_SIDE(n);
    for (int p = c.IA(n); p < c.IA(n + 1); ++p) row += cells.MATRIX_COEFFICIENTS(p) * cells.HNEW(c.JA(p));
    f.push_back(row);
  }
  end_iteration();
  return f;
}

// Central-difference Jacobian of F, one entry per JA position.
inline std::vector<double> finite_difference_jacobian(const std::vector<double>& heads, double e = 1.0e-6) {
  const auto& c = global_connectivity;
  std::vector<double> out(size_of(global_dimensions.NJA), 0.0);
  for (int j = 1; j <= global_dimensions.NEQS; ++j) {
    // Copies are shifted so that one head differs from the base point at a time. A full Jacobian
    // therefore costs two formulate passes per node.
    std::vector<double> up = heads, down = heads;
    up[size_of(j - 1)] += e;
    down[size_of(j - 1)] -= e;
    const std::vector<double> fu = residual(up), fd = residual(down);
    // Only rows that store a column j receive a value; other positions wait for their own column.
    // For a residual of h * h at h = 3, the quotient is (9.000006 - 8.999994) / 0.000002 = 6.
    for (int n = 1; n <= global_dimensions.NEQS; ++n)
      for (int p = c.IA(n); p < c.IA(n + 1); ++p)
        if (c.JA(p) == j) out[size_of(p - 1)] = (fu[size_of(n - 1)] - fd[size_of(n - 1)]) / (2.0 * e);
  }
  return out;
}

// The matrix after the solver's Newton terms at the given heads.
inline std::vector<double> newton_matrix(const std::vector<double>& heads) {
  set_heads(heads);
  formulate();
  // Works on the matrix just assembled, so it has to follow formulate and precede end_iteration.
  SMS_NEWTON_TERMS(1);
  const auto& A = global_cell_arrays.MATRIX_COEFFICIENTS;
  // A copy is returned because the shared matrix is overwritten by the next pass.
  std::vector<double> out(A.begin(), A.end());
  end_iteration();
  return out;
}

}  // namespace cln_test
