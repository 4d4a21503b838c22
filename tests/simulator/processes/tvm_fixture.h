#pragma once

// A one-layer (or layered) grid from the flow tests with the flow-property
// arrays the time-variant materials package changes, a list file, and a TVM
// file written from text and read on unit 31.

#include <string>
#include <vector>

#include "simulator/core/model_state.h"
#include "simulator/flow/flow_barriers.h"
#include "simulator/flow/flow_budget.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/flow/flow_list_fixture.h"
#include "simulator/processes/tvm_package.h"

class tvm_test : public flow_list_test {
 protected:
  static constexpr int tvm_unit = 31;

  // `ncol` cells of 10 x 10 x 10 in `nlay` layers of type `laycon`, HK and
  // VKA 1, capacities 0.01 and 10 per cell, two transient periods of 10.
  void model(int ncol = 2, int laycon = 0, int nlay = 1) {
    flow_grid::layout g;
    g.nlay = nlay;
    g.ncol = ncol;
    flow_grid::install(g);
    sim::HFB_DEALLOCATE();
    open_list();
    flow_grid::allocate_layer_codes(nlay);
    sim::bcf_flow_properties_record& f = sim::bcf_flow_properties;
    for (int k = 1; k <= nlay; ++k) f.LAYCON(k) = laycon;
    f.LAYTYP.allocate(static_cast<std::size_t>(nlay), 0);
    const auto nodes = static_cast<std::size_t>(sim::global_dimensions.NODES);
    f.HK.allocate(nodes, 1.0f);
    f.VKA.allocate(nodes, 1.0f);
    f.VKCB.allocate(nodes, 0.0f);
    f.PRIMARY_STORAGE.allocate(nodes, 0.01f);
    f.SECONDARY_STORAGE.allocate(nodes, 10.0f);
    sim::global_dimensions.SIMULATION_KIND = 1;
    sim::global_dimensions.UNSTRUCTURED_FLAG = 1;
    sim::global_options.FREE_FORMAT_FLAG = 1;
    sim::time_discretization_record& t = sim::time_discretization;
    t.PERLEN.allocate(2, 10.0f);
    t.STEADY_STATE_FLAGS.allocate(2, 0);
    sim::global_dimensions.NPER = 2;
    t.DELT = 1.0;
    t.PERTIM = 0.0;
    t.TOTIM = 0.0;
    sim::global_cell_arrays_record& c = sim::global_cell_arrays;
    c.HEAD_OLD.allocate(nodes, 0.0);
    c.RIGHT_HAND_SIDE.allocate(nodes, 0.0);
    c.MATRIX_COEFFICIENTS.allocate(static_cast<std::size_t>(sim::global_dimensions.NJA), 0.0);
    c.WORK_BUFFER.allocate(nodes, 0.0f);
    c.CONNECTION_FLOW.allocate(static_cast<std::size_t>(sim::global_dimensions.NJA), 0.0);
  }

  // TVM_ALLOCATE, then TVM_ALLOCATE_READ of `text`.
  void read_tvm(const std::string& text, int lpf_unit = 11, int dpf_unit = 0, int sfr_unit = 0) {
    write_file("model.tvm", text);
    sim::close_unit(tvm_unit);
    sim::open_unit(tvm_unit, path("model.tvm"), sim::unit_form::formatted,
                   sim::unit_status::old_file, sim::unit_action::read);
    sim::TVM_ALLOCATE();
    sim::TVM_ALLOCATE_READ(tvm_unit, lpf_unit, sfr_unit, dpf_unit);
  }

  void TearDown() override {
    sim::TVM_DEALLOCATE();
    sim::HFB_DEALLOCATE();
    flow_list_test::TearDown();
  }
};
