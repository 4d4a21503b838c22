#pragma once

// Fixture of the lake tests: the boundary tests' grid in the shared model
// state, the lake file on unit 11, flow properties for the interface
// conductances, and the lake record and stream view reset after each test.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "simulator/boundaries/boundary_fixture.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/lakes/lak_grid.h"
#include "simulator/lakes/lak_state.h"
#include "simulator/lakes/lak_streams.h"

// The text of the stop that `f` ends with, or "no stop".
inline std::string stop_message(const std::function<void()>& f) {
  try {
    f();
  } catch (const sim::simulator_stop& stop) {
    return stop.what();
  }
  return "no stop";
}

class lake_test : public boundary_test {
 protected:
  void SetUp() override {
    boundary_test::SetUp();
    sim::reset_lak_state();
    sim::set_lak_stream_view(nullptr);
    sim::bcf_flow_properties = {};
  }
  void TearDown() override {
    sim::reset_lak_state();
    sim::set_lak_stream_view(nullptr);
    sim::bcf_flow_properties = {};
    boundary_test::TearDown();
  }

  // grid() and then the per-connection arrays the conductances read: every
  // connection of conductance `cell`, width `width` and half-lengths `half`;
  // HK `hk` everywhere, CHANI 1, every layer's transmissivity varying with
  // head when `head_dependent`.
  void flow_grid(int nlay, int nrow, int ncol, std::vector<double> elevations = {}, double cell = 50.0,
                 float width = 10.0f, float half = 5.0f, float hk = 2.0f, bool head_dependent = true) {
    grid(nlay, nrow, ncol, std::move(elevations));
    auto& c = sim::global_connectivity;
    const auto njas = static_cast<std::size_t>(sim::global_dimensions.NJAS);
    c.GEOMETRIC_FACTOR.allocate(njas, cell);
    c.FAHL.allocate(njas, width);
    c.CL1.allocate(njas, half);
    c.CL2.allocate(njas, half);
    auto& cells = sim::global_cell_arrays;
    cells.DELR.allocate(static_cast<std::size_t>(ncol), 1.0f);
    cells.DELC.allocate(static_cast<std::size_t>(nrow), 1.0f);
    cells.LAYER_TRANSMISSIVITY_VARIES.allocate(static_cast<std::size_t>(nlay), head_dependent ? 1 : 0);
    auto& f = sim::bcf_flow_properties;
    f.HK.allocate(static_cast<std::size_t>(sim::global_dimensions.NODES), hk);
    f.CHANI.allocate(static_cast<std::size_t>(nlay), 1.0f);
  }

  // The lake file's header read with free format (the grid must exist).
  int lake_unit = in;
  void header(const std::string& text, int simulation_kind = 1) {
    sim::global_dimensions.SIMULATION_KIND = simulation_kind;
    sim::close_unit(in);
    package(text);
    lake_unit = in;
    sim::GWF2LAK7U1AR(lake_unit, 0, 0, 0, 1);
  }
  // An active record of `lakes` lakes on the grid in place.
  void lakes(int count) { header(std::to_string(count) + " 0\n0.7\n"); }

  // LKARR from a list of (node, lake); every other node 0.
  static void lake_cells(std::initializer_list<std::pair<int, int>> cells) {
    auto& s = sim::lak_state;
    s.LKARR.fill(0);
    for (auto [n, lake] : cells) s.LKARR(n) = lake;
  }

  // Interface i as {node, layer, column, lake, type, lake node}.
  static std::vector<int> interface_row(int i) {
    std::vector<int> r;
    for (int k = 1; k <= 6; ++k) r.push_back(sim::lak_state.interface(k, i));
    return r;
  }

  // Every line of the list file that contains `text`.
  bool listed(const std::string& text) {
    for (const std::string& l : listing())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

// A small stream network for the lake-stream links: per segment its
// outflow and upstream segment, ICALC, specified inflow, outlet elevation and
// the first stage of its lake-outflow table.
struct fake_segment {
  int outflow = 0, upstream = 0, icalc = 1;
  float flow = 0.0f;
  double first_table_stage = 0.0;
};

class fake_streams : public sim::lak_stream_view {
 public:
  std::vector<fake_segment> segments;
  int segment_count() const override { return static_cast<int>(segments.size()); }
  int outflow_segment(int s) const override { return at(s).outflow; }
  int upstream_segment(int s) const override { return at(s).upstream; }
  int icalc(int s) const override { return at(s).icalc; }
  float segment_value(int s, int which) const override { return which == 2 ? at(s).flow : 0.0f; }
  float flow_to_lake(int) const override { return 0.0f; }
  double outflow_table(int s, int column, int) const override { return column == 1 ? at(s).first_table_stage : 0.0; }
  void set_lake_outflow(int, float, float) override {}

 private:
  const fake_segment& at(int s) const { return segments.at(static_cast<std::size_t>(s - 1)); }
};
