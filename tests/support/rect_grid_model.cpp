/*
 * Builds a flow model on a coded grid and steps it through head-save and budget files. The
 * constructor fills the cells and starts the loader workers; open_output_files then indexes the
 * files into head_file and budget_files, from which set_master_timing makes the master steps that
 * reset_and_advance loads in turn. Set network_list_nodes before opening the files, since it is
 * read only there. A refused grid or an unusable file shows in the model's error state.
 */
#include "support/rect_grid_model.h"

#include <algorithm>
#include <cctype>

#include "cells/cell.h"
#include "flowmodels/flow_workers.h"

cls_rect_grid_model::cls_rect_grid_model(const Json::Value& section, const rect_grid_layout& layout)
    : cls_flowmodel(section) {
  if (error_flag) return;
  output_precision = section.isObject() ? section.get("OUTPUT_PRECISION", "double").asString() : "double";
  std::transform(output_precision.begin(), output_precision.end(), output_precision.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const flow_worker_procedure worker = flow_worker_for_precision(output_precision);
  const std::string refused = build_rect_grid(*this, layout, grid);
  // A refused grid ends construction before the workers start, so test error_flag before using the
  // model.
  if (!refused.empty()) {
    set_error(refused, "Correct the grid of the test.");
    return;
  }
  start_workers(worker);
}

bool cls_rect_grid_model::open_output_files(const std::string& head_name, const std::vector<std::string>& budget_names) {
  const std::int32_t unstructured_flag = unstructured ? 1 : 0;
  const std::int32_t nper = 1;
  // Nodes are numbered layer by layer, so the last node of layer 1 is also the number of cells per
  // layer: 20 for 4 rows of 5 columns.
  const std::int32_t per_layer = layer_last_node.size() > 1 ? layer_last_node[1] : cell_count;
  if (!head_name.empty()) {
    head_file = std::make_unique<quarlen_hds_file>(head_name, output_precision);
    if (!head_file->error_flag) head_file->index_heads(unstructured_flag, nper);
    // The log is copied before the error is tested, so a file that fails still leaves its
    // messages.
    log["Head-save file"] = head_file->log;
    if (head_file->error_flag) {
      error_flag = true;
      return false;
    }
  }
  for (const std::string& name : budget_names) {
    budget_files.push_back(std::make_unique<quarlen_cbb_file>(name, output_precision));
    quarlen_cbb_file& file = *budget_files.back();
    if (network_list_nodes > 0)
      file.set_network_lists(network_list_nodes, unstructured, cell_count, ncol, nrow, layer_count);
    if (!file.error_flag) file.index_budget(unstructured_flag, nper, per_layer);
    log["Cell-by-cell flow file"].append(file.log);
    if (file.error_flag) {
      error_flag = true;
      return false;
    }
  }
  return true;
}

void cls_rect_grid_model::set_master_timing() {
  std::vector<const quarlen_binary_file*> budgets;
  for (const auto& file : budget_files) budgets.push_back(file.get());
  if (!head_file) {
    set_master_timing_from_files(nullptr, budgets, true);
    return;
  }
  // The first step's length is the time its record gives within the period
  // (the head index keeps it as DELT); the master timing sets the others.
  master_time_steps.clear();
  for (const auto& record : head_file->index) {
    master_time_steps.push_back(std::make_unique<time_step_record>(record->SPER, record->TSTP, record->TOTIM));
    master_time_steps.back()->DELT = record->DELT;
  }
  set_master_timing_from_files(head_file.get(), budgets, false);
}

time_step_record* cls_rect_grid_model::reset_and_advance() {
  for (cls_cell* cell : cells)
    if (cell) cell->reset_flows();
  return advance_time_step();
}

cls_cell* cls_rect_grid_model::cell_at(int layer, int row, int column) const {
  // Only the combined index is checked, so row and column must lie within the grid. With 2 rows
  // and 3 columns, layer 2, row 1, column 2 gives 6 + 0 + 1 = 7, but column 4 of row 1 gives 3,
  // the first cell of row 2.
  const std::size_t index = static_cast<std::size_t>((layer - 1) * nrow * ncol + (row - 1) * ncol + (column - 1));
  return index < cells.size() ? cells[index] : nullptr;
}
