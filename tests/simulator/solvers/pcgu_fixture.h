#pragma once
// Units for the PCGU set-up (a settings file and a list file), a connectivity
// installed in the shared model state, and the state released after each test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
