#pragma once

// Reads a budget file that a package's budget step wrote back through the
// tracker's budget reader: a head file of the simulator grid's layers (every
// head 0.5) is written beside it, and step 1 is loaded into a rectangular
// test model of the same grid, whose cells then hold the booked flows.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cells/cell.h"
#include "simulator/core/model_state.h"
#include "support/flow_files.h"
#include "support/rect_grid_model.h"

namespace budget_round_trip {

// Null (with a test failure) when the files cannot be loaded. `iface`
// stands for the JSON option IFACE: face codes by budget text.
inline std::unique_ptr<cls_rect_grid_model> load_step(const std::string& head_path, const std::string& budget_path,
                                                      const std::map<std::string, std::int32_t>& iface = {}) {
  const auto& d = sim::global_dimensions;
  flow_files::writer heads(4);
  for (int k = 1; k <= d.NLAY; ++k) {
    flow_files::head_header h;
    h.ncol = d.NCOL;
    h.nrow = d.NROW;
    h.ilay = k;
    h.pertim = 1.0;
    h.totim = 1.0;
    heads.head_record(h, std::vector<double>(static_cast<std::size_t>(d.NCOL * d.NROW), 0.5));
  }
  if (!heads.save(head_path)) {
    ADD_FAILURE() << "cannot write " << head_path;
    return nullptr;
  }
  rect_grid_layout layout;
  layout.ncol = d.NCOL;
  layout.nrow = d.NROW;
  layout.nlay = d.NLAY;
  Json::Value section(Json::objectValue);
  section["THREAD_COUNT"] = 1;
  section["OUTPUT_PRECISION"] = "single";
  auto model = std::make_unique<cls_rect_grid_model>(section, layout);
  model->iface_by_budget_text = iface;
  if (model->error_flag || !model->open_output_files(head_path, {budget_path})) {
    ADD_FAILURE() << model->log.toStyledString();
    return nullptr;
  }
  model->set_master_timing();
  model->set_tracking_time_steps("forward", nullptr, 0.0, 0.0);
  if (model->error_flag || model->reset_and_advance() == nullptr) {
    ADD_FAILURE() << model->log.toStyledString();
    return nullptr;
  }
  return model;
}

// The flow a cell booked under a budget text (0 when none).
inline double named(const cls_cell& c, const std::string& text) {
  const auto found = c.named_flows.find(text);
  return found == c.named_flows.end() ? 0.0 : found->second;
}

// The budget texts a cell booked under a face tag.
inline std::vector<std::string> tags(const cls_cell& c, const std::string& tag) {
  const auto found = c.face_tags.find(tag);
  return found == c.face_tags.end() ? std::vector<std::string>{} : found->second;
}

}  // namespace budget_round_trip
