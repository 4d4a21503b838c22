#pragma once
// Units for the PCGU set-up (a settings file and a list file), a connectivity
// installed in the shared model state, and the state released after each test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "simulator/core/five_node_grid.h"
#include "simulator/core/model_state.h"
#include "simulator/solvers/pcgu.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/unit_fixture.h"

namespace pcgu_test {

inline constexpr int input_unit = 21;
inline constexpr int list_file_unit = 22;

// A compressed-row system with 1-based IA/JA.
struct sparse_system {
  std::vector<int> ia, ja;
  std::vector<double> values;
  int n() const { return static_cast<int>(ia.size()) - 1; }
  int nja() const { return static_cast<int>(ja.size()); }
};

// Rows given as (column, value) lists, the diagonal first.
inline sparse_system from_rows(const std::vector<std::vector<std::pair<int, double>>>& rows) {
  sparse_system s;
  s.ia.push_back(1);
  for (const auto& row : rows) {
    for (const auto& [c, v] : row) {
      s.ja.push_back(c);
      s.values.push_back(v);
    }
    s.ia.push_back(static_cast<int>(s.ja.size()) + 1);
  }
  return s;
}

// A chain of n equations: diagonal, left and right neighbour coefficients.
inline sparse_system chain(int n, double diag, double left, double right) {
  std::vector<std::vector<std::pair<int, double>>> rows(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) {
    auto& row = rows[static_cast<std::size_t>(i - 1)];
    row.push_back({i, diag});
    if (i > 1) row.push_back({i - 1, left});
    if (i < n) row.push_back({i + 1, right});
  }
  return from_rows(rows);
}

// Reference systems shared by the solvers' tests.

// Gaussian elimination with partial pivoting on the dense copy of s.
inline std::vector<double> dense_solve(const sparse_system& s, std::vector<double> b) {
  int n = s.n();
  std::vector<std::vector<double>> a(n, std::vector<double>(n, 0.0));
  for (int i = 0; i < n; ++i)
    for (int k = s.ia[i] - 1; k < s.ia[i + 1] - 1; ++k) a[i][s.ja[k] - 1] += s.values[k];
  for (int c = 0; c < n; ++c) {
    int pivot = c;
    for (int i = c + 1; i < n; ++i)
      if (std::abs(a[i][c]) > std::abs(a[pivot][c])) pivot = i;
    std::swap(a[c], a[pivot]);
    std::swap(b[c], b[pivot]);
    for (int i = c + 1; i < n; ++i) {
      double f = a[i][c] / a[c][c];
      for (int j = c; j < n; ++j) a[i][j] -= f * a[c][j];
      b[i] -= f * b[c];
    }
  }
  std::vector<double> x(n);
  for (int i = n - 1; i >= 0; --i) {
    double t = b[i];
    for (int j = i + 1; j < n; ++j) t -= a[i][j] * x[j];
    x[i] = t / a[i][i];
  }
  return x;
}

// An nx x ny five-point grid; convection > 0 makes it nonsymmetric (upwinded).
inline sparse_system grid(int nx, int ny, double convection) {
  std::vector<std::vector<std::pair<int, double>>> rows(nx * ny);
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      int v = y * nx + x + 1;
      auto& row = rows[v - 1];
      row.push_back({v, 4.0 + convection});
      if (x > 0) row.push_back({v - 1, -1.0 - convection});  // upwind side
      if (y > 0) row.push_back({v - nx, -1.0});
      if (x + 1 < nx) row.push_back({v + 1, -1.0});
      if (y + 1 < ny) row.push_back({v + nx, -1.0});
    }
  return from_rows(rows);
}

// The five-node unstructured grid with Laplacian-like coefficients.
inline sparse_system five_node_system() {
  sparse_system s;
  s.ia = five_node_grid::ia;
  s.ja = five_node_grid::ja;
  for (int i = 0; i < 5; ++i) {
    int degree = s.ia[i + 1] - s.ia[i] - 1;
    for (int k = s.ia[i] - 1; k < s.ia[i + 1] - 1; ++k)
      s.values.push_back(s.ja[k] == i + 1 ? degree + 1.0 : -1.0);
  }
  return s;
}

// y = A x.
inline std::vector<double> product(const sparse_system& s, const std::vector<double>& x) {
  std::vector<double> y(s.n(), 0.0);
  for (int i = 0; i < s.n(); ++i)
    for (int k = s.ia[i] - 1; k < s.ia[i + 1] - 1; ++k) y[i] += s.values[k] * x[s.ja[k] - 1];
  return y;
}

// A triangle 1-2-3 with a tail 3-4 and a second triangle 4-5-6: no two
// colours suffice, so a red-black split leaves black nodes joined.
inline sparse_system non_bipartite() {
  return from_rows({{{1, 3.0}, {2, -1.0}, {3, -1.5}},
                    {{2, 3.5}, {1, -1.0}, {3, -2.0}},
                    {{3, 5.0}, {1, -1.5}, {2, -2.0}, {4, -1.0}},
                    {{4, 4.0}, {3, -1.0}, {5, -1.0}, {6, -1.5}},
                    {{5, 2.5}, {4, -1.0}, {6, -0.5}},
                    {{6, 3.0}, {4, -1.5}, {5, -0.5}}});
}

struct reference_system {
  const char* name;
  sparse_system system;
  bool symmetric;
};

// The systems every solver setting is checked on against a dense solution.
inline std::vector<reference_system> reference_systems() {
  return {{"5x5 Laplacian", grid(5, 5, 0.0), true},
          {"five-node grid", five_node_system(), true},
          {"upwinded chain", chain(10, 3.0, -2.0, -0.5), false},
          {"convection-diffusion grid", grid(4, 4, 1.5), false},
          {"two triangles", non_bipartite(), true}};
}

inline void install(const std::vector<int>& ia, const std::vector<int>& ja) {
  using namespace sim;
  reset_model_state();
  int n = static_cast<int>(ia.size()) - 1;
  global_dimensions.NODES = n;
  global_dimensions.NEQS = n;
  global_dimensions.NJA = static_cast<int>(ja.size());
  global_dimensions.LIST_UNIT = list_file_unit;
  global_connectivity.IA.allocate(ia.size());
  for (std::size_t i = 0; i < ia.size(); ++i) global_connectivity.IA[i] = ia[i];
  global_connectivity.JA.allocate(ja.size());
  for (std::size_t i = 0; i < ja.size(); ++i) global_connectivity.JA[i] = ja[i];
}

class pcgu_units : public unit_test_base {
 protected:
  void TearDown() override {
    sim::PCGU_DEALLOCATE();
    sim::reset_model_state();
    unit_test_base::TearDown();
  }
  // Writes the settings file (lines), opens it and a fresh list file, and
  // runs the set-up on the installed connectivity. Returns the accelerator.
  int set_up(const std::vector<std::string>& lines, int preset = 0, int iprsms = 0,
             double hiclose = 0.001, int mxiter = 50, int iter1 = 100) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    write_file("pcgu.in", text);
    sim::close_unit(input_unit);
    sim::close_unit(list_file_unit);
    sim::open_unit(input_unit, path("pcgu.in"), sim::unit_form::formatted,
                   sim::unit_status::old_file, sim::unit_action::read);
    sim::open_unit(list_file_unit, path("pcgu.lst"), sim::unit_form::formatted,
                   sim::unit_status::replace, sim::unit_action::write);
    int accelerator = -1;
    try {
      sim::PCGU7AR(input_unit, sim::global_dimensions.NJA, sim::global_dimensions.NEQS, mxiter,
                   hiclose, iter1, iprsms, preset, accelerator);
    } catch (...) {
      last_accelerator_ = accelerator;
      sim::flush_all_units();
      throw;
    }
    sim::flush_all_units();
    return accelerator;
  }
  std::vector<std::string> list_lines() {
    sim::flush_all_units();
    return read_lines("pcgu.lst");
  }
  sim::pcgu_state& state() { return *sim::pcgu_current_state(); }
  int last_accelerator_ = -1;
};

}  // namespace pcgu_test
