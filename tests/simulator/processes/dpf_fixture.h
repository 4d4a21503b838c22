#pragma once

// A small layered grid with the flow-property arrays the dual-porosity flow
// package splits and scales, a list file, and a DPF file written from text
// and read on unit 32.

#include <string>
#include <vector>

#include "simulator/core/model_state.h"
#include "simulator/flow/flow_list_fixture.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/processes/dpf_package.h"
#include "simulator/solvers/sms_controls.h"
#include "simulator/transport/dpt_immobile_state.h"

class dpf_test : public flow_list_test {
 protected:
  static constexpr int dpf_unit = 32;

  // `ncol` cells of 10 x 10 x 10 per layer, one layer per entry of `laycon`;
  // HK and VKA 1, capacities 0.01 and 10 per cell; a transient period, then
  // a steady one.
  void model(const std::vector<int>& laycon, int ncol = 2) {
    flow_grid::layout g;
    g.nlay = static_cast<int>(laycon.size());
    g.ncol = ncol;
    flow_grid::install(g);
    open_list();
    flow_grid::allocate_layer_codes(g.nlay);
    sim::bcf_flow_properties_record& f = sim::bcf_flow_properties;
    for (int k = 1; k <= g.nlay; ++k) f.LAYCON(k) = laycon[static_cast<std::size_t>(k - 1)];
    const auto nodes = static_cast<std::size_t>(sim::global_dimensions.NODES);
    f.HK.allocate(nodes, 1.0f);
    f.VKA.allocate(nodes, 1.0f);
    f.PRIMARY_STORAGE.allocate(nodes, 0.01f);
    f.SECONDARY_STORAGE.allocate(nodes, 10.0f);
    sim::global_options.FREE_FORMAT_FLAG = 1;
    sim::global_options.NO_FLOW_HEAD = -999.0f;
    sim::time_discretization_record& t = sim::time_discretization;
    t.PERLEN.allocate(2, 10.0f);
    t.STEADY_STATE_FLAGS.allocate(2, 0);
    t.STEADY_STATE_FLAGS(2) = 1;
    sim::global_dimensions.NPER = 2;
    t.DELT = 1.0;
    sim::global_cell_arrays_record& c = sim::global_cell_arrays;
    c.RIGHT_HAND_SIDE.allocate(nodes, 0.0);
    c.MATRIX_COEFFICIENTS.allocate(static_cast<std::size_t>(sim::global_dimensions.NJA), 0.0);
    c.WORK_BUFFER.allocate(nodes, 0.0f);
    c.CONNECTION_FLOW.allocate(static_cast<std::size_t>(sim::global_dimensions.NJA), 0.0);
    sim::sms_controls.NONLINMETH = 0;
  }

  void read_dpf(const std::string& text) {
    write_file("model.dpf", text);
    sim::close_unit(dpf_unit);
    sim::open_unit(dpf_unit, path("model.dpf"), sim::unit_form::formatted, sim::unit_status::old_file,
                   sim::unit_action::read);
    sim::DPF_ALLOCATE_READ(dpf_unit);
  }

  void TearDown() override {
    sim::DPF_DEALLOCATE();
    sim::sms_controls = sim::sms_controls_record{};
    flow_list_test::TearDown();
  }
};
