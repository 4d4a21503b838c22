#pragma once

// The return-flow, evapotranspiration and specified-flow package tests: the
// boundary fixture's grid with old heads, the budget table's rows, and the
// budget file loaded by the tracker's test model.

#include <memory>
#include <string>
#include <vector>

#include "cells/cell.h"
#include "support/flow_files.h"
#include "support/rect_grid_model.h"

#include "boundary_fixture.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/utilities/budget_writers.h"

// One time step of a budget file the simulator wrote, loaded by the tracker's
// test model of the same layered grid (single precision).
struct tracked_budget {
  std::unique_ptr<cls_rect_grid_model> model;
  time_step_record* step = nullptr;
  std::string error;
  // Full records carry no times: a head file of zero heads at `heads_time`
  // gives the step its time when `heads_time` > 0.
  tracked_budget(const std::string& file, int ncol, int nrow, int nlay, double heads_time = 0.0) {
    std::string heads;
    if (heads_time > 0.0) {
      flow_files::writer h(4);
      for (int k = 1; k <= nlay; ++k) {
        flow_files::head_header header;
        header.text = "HEAD";
        header.ncol = ncol;
        header.nrow = nrow;
        header.ilay = k;
        header.pertim = heads_time;
        header.totim = heads_time;
        h.head_record(header, std::vector<double>(static_cast<std::size_t>(ncol * nrow), 0.0));
      }
      heads = file + ".hds";
      h.save(heads);
    }
    Json::Value section(Json::objectValue);
    section["THREAD_COUNT"] = 1;
    section["OUTPUT_PRECISION"] = "single";
    rect_grid_layout layout;
    layout.ncol = ncol;
    layout.nrow = nrow;
    layout.nlay = nlay;
    model = std::make_unique<cls_rect_grid_model>(section, layout);
    if (!model->error_flag && model->open_output_files(heads, {file})) {
      model->set_master_timing();
      if (!model->error_flag) {
        model->set_tracking_time_steps("forward", nullptr, 0.0, 0.0);
        step = model->reset_and_advance();
      }
    }
    error = model->log["Error(s)"]["Message"].asString();
  }
  const cls_cell& cell(int node) const { return *model->cells[static_cast<std::size_t>(node - 1)]; }
  // The flow a cell books under a (trimmed) budget text; 0 when none.
  double named(int node, const std::string& text) const {
    const auto& flows = cell(node).named_flows;
    const auto found = flows.find(text);
    return found == flows.end() ? 0.0 : found->second;
  }
  std::vector<std::string> tags(int node, const std::string& tag) const {
    const auto& t = cell(node).face_tags;
    const auto found = t.find(tag);
    return found == t.end() ? std::vector<std::string>{} : found->second;
  }
};

class boundary_grid_test : public boundary_test {
 protected:
  // The shared fixture's grid (all cells active, area 1, layer 1 from 10 down
  // to 0), with old heads, a transient model and no cell-by-cell output.
  void make_grid(int nlay, int nrow, int ncol, int unstructured = 0) {
    grid(nlay, nrow, ncol);
    auto& d = sim::global_dimensions;
    d.UNSTRUCTURED_FLAG = unstructured;
    d.SIMULATION_KIND = 1;
    sim::global_cell_arrays.HEAD_OLD.allocate(static_cast<std::size_t>(d.NEQS), 0.0);
    sim::output_control.ICBCFL = 0;
    sim::output_control.AUX_SAVE_FLAG = 0;
  }
  // A binary budget file on `unit` for the budget routines.
  static constexpr int budget_unit = 40;
  void open_budget_file() {
    sim::open_unit(budget_unit, path("model.cbb"), sim::unit_form::binary, sim::unit_status::replace,
                   sim::unit_action::write);
  }
  // Closes it and loads it into the tracker's model of the grid.
  // Full records need `full` (their step time comes from a head file).
  tracked_budget track_budget_file(bool full = false) {
    sim::check_budget_lists_complete();
    sim::close_unit(budget_unit);
    const auto& d = sim::global_dimensions;
    return tracked_budget(path("model.cbb"), d.NCOL, d.NROW, d.NLAY, full ? sim::time_discretization.TOTIM : 0.0);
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
