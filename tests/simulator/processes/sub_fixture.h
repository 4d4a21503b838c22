#pragma once

// Fixture of the subsidence tests: the list file on unit 6, the package file
// on unit 11 (array_reader_test), and a small layered grid set up directly in
// the shared model state. The matrix holds only diagonals (IA(n) = n): the
// package touches nothing else.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/processes/sub_package.h"
#include "simulator/utilities/stop.h"
#include "simulator/utilities/array_test_fixture.h"

class sub_test : public array_reader_test {
 protected:
  void SetUp() override {
    array_reader_test::SetUp();
    sim::SUB_DEALLOCATE();
    sim::global_dimensions.LIST_UNIT = list;
    // The stops of the shared checks write to the list file the stop knows.
    sim::set_list_unit(list);
    sim::global_options.FREE_FORMAT_FLAG = 1;
    sim::ats_controls.ATS_FLAG = 0;
  }
  void TearDown() override {
    sim::set_list_unit(0);
    sim::SUB_DEALLOCATE();
    sim::ats_controls.ATS_FLAG = 0;
    array_reader_test::TearDown();
  }

  // nlay x nrow x ncol cells of area `area`, all active, heads `head`; one
  // stress period per entry of `steady` (1 steady, 0 transient) with
  // `steps` time steps each; DELT 1.
  void grid(int nlay, int nrow, int ncol, double area = 1.0, double head = 10.0,
            std::vector<int> steady = {0}, int steps = 1) {
    auto& d = sim::global_dimensions;
    auto& c = sim::global_connectivity;
    auto& cells = sim::global_cell_arrays;
    d.NLAY = nlay;
    d.NROW = nrow;
    d.NCOL = ncol;
    d.NODES = d.NEQS = d.NJA = nlay * nrow * ncol;
    d.IVSD = -1;
    d.NPER = static_cast<int>(steady.size());
    const auto nodes = static_cast<std::size_t>(d.NODES);
    c.IA.allocate(nodes + 1);
    for (int n = 1; n <= d.NODES + 1; ++n) c.IA(n) = n;
    c.LAST_NODE_IN_LAYER.allocate(static_cast<std::size_t>(nlay + 1), 0, 0);
    for (int k = 1; k <= nlay; ++k) c.LAST_NODE_IN_LAYER(k) = k * nrow * ncol;
    cells.IBOUND.allocate(nodes, 1);
    cells.HNEW.allocate(nodes, head);
    cells.HEAD_OLD.allocate(nodes, head);
    cells.AREA.allocate(nodes, area);
    cells.RIGHT_HAND_SIDE.allocate(nodes, 0.0);
    cells.MATRIX_COEFFICIENTS.allocate(nodes, 0.0);
    cells.WORK_BUFFER.allocate(nodes, 0.0f);
    auto& t = sim::time_discretization;
    const auto nper = steady.size();
    t.PERLEN.allocate(nper, 1.0f);
    t.NSTP.allocate(nper, steps);
    t.TSMULT.allocate(nper, 1.0f);
    t.STEADY_STATE_FLAGS.allocate(nper, 0);
    for (std::size_t p = 0; p < nper; ++p) t.STEADY_STATE_FLAGS[p] = steady[p];
    t.DELT = 1.0;
    t.PERTIM = t.TOTIM = 1.0;
    sim::budget_accumulators.zero_rows();
    sim::budget_accumulators.BUDGET_TERM_COUNT = 1;
    sim::output_control.ICBCFL = 0;
  }

  // Budget row r (1-based): cumulative in, out, rate in, out.
  static const double* budget_row(int r) { return sim::budget_accumulators.BUDGET_TERMS[r - 1]; }
  static std::string budget_label(int r) { return sim::budget_accumulators.BUDGET_LABELS[r - 1]; }

  void read(const std::string& text) {
    package(text);
    sim::SUB_ALLOCATE_READ(in);
  }

  static double diagonal(int n) { return sim::global_cell_arrays.MATRIX_COEFFICIENTS(n); }
  static double rhs(int n) { return sim::global_cell_arrays.RIGHT_HAND_SIDE(n); }
  static void clear_equations() {
    sim::global_cell_arrays.MATRIX_COEFFICIENTS.fill(0.0);
    sim::global_cell_arrays.RIGHT_HAND_SIDE.fill(0.0);
  }

  // The list file's lines, trailing blanks dropped.
  std::vector<std::string> lines() {
    std::vector<std::string> out = listing();
    for (auto& s : out) {
      while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
    }
    return out;
  }
  bool listed(const std::string& line) {
    for (const auto& l : lines()) {
      if (l == line) return true;
    }
    return false;
  }
};
