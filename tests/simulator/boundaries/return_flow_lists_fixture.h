#pragma once

// A small grid in the shared model state for the return-flow, areal and
// specified-flow package tests: every node active, one matrix position per
// node (its diagonal), 100 of area, top 10 and bottom 0 unless a test sets
// otherwise; list file on unit 6, package files on unit 11, a temporary
// working folder.

#include <string>
#include <vector>

#include "simulator/core/model_state.h"
#include "simulator/utilities/array_test_fixture.h"
#include "simulator/utilities/budget_writers.h"
#include "simulator/utilities/parameters.h"

class boundary_grid_test : public array_reader_test {
 protected:
  void SetUp() override {
    array_reader_test::SetUp();
    sim::discard_budget_lists();
    sim::create_named_parameter_table();
  }
  void TearDown() override {
    sim::discard_budget_lists();
    sim::release_named_parameter_table();
    array_reader_test::TearDown();
  }

  void make_grid(int nlay, int nrow, int ncol, int unstructured = 0) {
    auto& d = sim::global_dimensions;
    d.NLAY = nlay;
    d.NROW = nrow;
    d.NCOL = ncol;
    d.NODES = nlay * nrow * ncol;
    d.NEQS = d.NODES;
    d.NJA = d.NEQS;
    d.LIST_UNIT = list;
    d.UNSTRUCTURED_FLAG = unstructured;
    d.SIMULATION_KIND = 1;
    const std::size_t n = static_cast<std::size_t>(d.NEQS);
    auto& c = sim::global_cell_arrays;
    auto& g = sim::global_connectivity;
    g.IA.allocate(n + 1);
    g.JA.allocate(n);
    for (int i = 1; i <= d.NEQS + 1; ++i) g.IA(i) = i;
    for (int i = 1; i <= d.NEQS; ++i) g.JA(i) = i;
    c.IBOUND.allocate(n, 1);
    c.HNEW.allocate(n, 0.0);
    c.HEAD_OLD.allocate(n, 0.0);
    c.TOP.allocate(n, 10.0);
    c.BOT.allocate(n, 0.0);
    c.AREA.allocate(n, 100.0);
    c.RIGHT_HAND_SIDE.allocate(n, 0.0);
    c.MATRIX_COEFFICIENTS.allocate(n, 0.0);
    c.WORK_BUFFER.allocate(n, 0.0f);
    c.NODE_FLOW_BALANCE.allocate(n, 0.0);
    sim::time_discretization.DELT = 1.0;
    sim::time_discretization.PERTIM = 1.0;
    sim::time_discretization.TOTIM = 1.0;
    sim::budget_accumulators.zero_rows();
    sim::budget_accumulators.BUDGET_TERM_COUNT = 1;
    sim::output_control.ICBCFL = 0;
    sim::output_control.AUX_SAVE_FLAG = 0;
  }
  // The diagonal coefficient and right-hand side of node n.
  double diagonal(int n) const { return sim::global_cell_arrays.MATRIX_COEFFICIENTS(n); }
  double rhs(int n) const { return sim::global_cell_arrays.RIGHT_HAND_SIDE(n); }
  void clear_equations() {
    sim::global_cell_arrays.MATRIX_COEFFICIENTS.fill(0.0);
    sim::global_cell_arrays.RIGHT_HAND_SIDE.fill(0.0);
  }
  // Row r (1-based) of the budget table: cumulative in, out, rate in, out.
  const double* budget_row(int r) const { return sim::budget_accumulators.BUDGET_TERMS[r - 1]; }
  std::string budget_label(int r) const { return sim::budget_accumulators.BUDGET_LABELS[r - 1]; }

  // Reads a package with the given routine; "" when it does not stop, else
  // "stopped" and the last list-file lines (for the error texts).
  template <class F>
  std::string stops(F&& read) {
    try {
      read();
    } catch (const sim::simulator_stop&) {
      return "stopped";
    }
    return "";
  }
  // True when the list file holds the line (trailing blanks ignored).
  bool listed(const std::string& line) {
    for (std::string l : listing()) {
      while (!l.empty() && l.back() == ' ') l.pop_back();
      if (l == line) return true;
    }
    return false;
  }
};
