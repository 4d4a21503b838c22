#pragma once

#include <memory>
#include <string>
#include <vector>

#include "flowmodels/flowmodel.h"
#include "flowmodels/output_files.h"
#include "support/rect_grid.h"

// A flow-model kind for tests only: a rectangular layered grid built in code
// (cells, outlines, connections, R-trees) by build_rect_grid, whose heads
// and flows come from head-save and budget files that a test writes. It
// looks cells up with the real R-tree lookups of cls_flowmodel and loads its
// steps with the real loader workers of its precision, so the lookups, the
// loading and what builds on them can be exercised before the FRAMEWORK and
// VAVA kinds exist.
//
// Section keys: THREAD_COUNT (as every kind) and OUTPUT_PRECISION ("single"
// or "double", default "double").
class cls_rect_grid_model : public cls_flowmodel {
 public:
  cls_rect_grid_model(const Json::Value& section, const rect_grid_layout& layout);

  // Network nodes whose lists the budget files hold beside the grid's
  // (quarlen_cbb_file::set_network_lists); 0: none.
  int network_list_nodes = 0;

  // Opens and indexes the head-save file (an empty name: none) and the
  // budget files with the model's precision. False, with the reader's
  // messages in `log` and `error_flag` set, when one cannot be used.
  bool open_output_files(const std::string& head_file, const std::vector<std::string>& budget_files);

  // One master step per record of the head-save file (of the first budget
  // file when there is none), then the master timing of the files.
  void set_master_timing() override;

  // What a simulation does before each step: resets every cell, then loads
  // the next step of the tracking sequence.
  time_step_record* reset_and_advance();

  // The cell of 1-based layer, row and column.
  cls_cell* cell_at(int layer, int row, int column) const;

  using cls_flowmodel::find_wet_cell_from_layer_down;
  using cls_flowmodel::set_error;

  gsf_grid grid;
  std::unique_ptr<quarlen_hds_file> head_file;
  std::vector<std::unique_ptr<quarlen_cbb_file>> budget_files;
};
