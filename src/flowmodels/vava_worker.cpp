// The loader threads of VAVA models: each step holds one item, the event's
// head grid, which one thread reads into every cell while the others pass
// straight to the done barrier.

#include <mutex>
#include <string>
#include <vector>

#include "cells/cell.h"
#include "cells/kriged_velocity.h"
#include "flowmodels/vava_grid_files.h"
#include "flowmodels/vava_model.h"

namespace {

// Reads the event's values in file order, from the start of the stream, and
// leaves the stream at its start again for a later load of the same step.
// Returns an empty text or what is wrong with the file.
std::string read_event_heads(std::istream& in, const head_grid_form& form, std::size_t count,
                             std::vector<double>& values) {
  in.clear();
  in.seekg(0);
  std::string problem;
  if (!in) {
    problem = "it cannot be read.";
  } else {
    problem = header_lines_problem(in, form.header_lines);
    if (problem.empty()) problem = read_grid_numbers(in, count, values);
  }
  in.clear();
  in.seekg(0);
  in.clear();
  return problem;
}

}  // namespace

void vava_worker(flow_worker_arg* arg) { run_flow_worker(arg, &load_vava_item); }

void load_vava_item(cls_flowmodel& model, const binary_record_item& item) {
  auto* vava = dynamic_cast<cls_vava*>(&model);
  const std::string file_name = item.file_name ? *item.file_name : std::string("(unnamed)");
  const char* const action = "Check the event's head grid file and NCOLS and NROWS of the grid, and try again.";
  if (!vava || !model.pool) {
    model.report_load_error("A VAVA event was given to a flow model that is not a VAVA model.",
                            "Report this fault; the input is not the cause.");
    return;
  }
  const std::size_t ncols = static_cast<std::size_t>(vava->ncols);
  const std::size_t nrows = static_cast<std::size_t>(vava->nrows);
  const std::size_t count = ncols * nrows;
  if (model.cells.size() != count) {
    model.report_load_error("The VAVA model's cells do not match its grid of " + std::to_string(ncols) + " x " +
                                std::to_string(nrows) + " cells.",
                            "Report this fault; the input is not the cause.");
    return;
  }
  auto* in_file = dynamic_cast<std::ifstream*>(item.stream);
  if (!item.stream || (in_file && !in_file->is_open())) {
    model.report_load_error("The head grid file (" + file_name + ") cannot be opened. It does not exist or cannot be read.",
                            action, file_name);
    return;
  }

  const head_grid_form form = head_grid_form_of(file_name);
  std::vector<double> values;
  std::string problem;
  {
    const std::lock_guard<std::mutex> lock(model.pool->flow_read_mutex);
    problem = read_event_heads(*item.stream, form, count, values);
  }
  if (!problem.empty()) {
    // No cell is changed: a grid read in part would mix two events' heads.
    model.report_load_error("The head grid file (" + file_name + ") of " + std::to_string(ncols) + " x " +
                                std::to_string(nrows) + " values cannot be read: " + problem,
                            action, file_name);
    return;
  }

  const ::drift_list* drifts = model.drift_list;
  const variogram* vgram = vava->kriging_variogram.get();
  for (std::size_t k = 0; k < count; ++k) {
    cls_cell& cell = *model.cells[grid_value_cell(k, ncols, nrows, form.order)];
    cell.head = values[k];
    cell.saturated_top = values[k];
    cell.setup_interpolation(drifts, vgram);
    cell.kriging_fallback_flag = false;
    select_vava_velocity(cell, model.krige_only);
  }
}
