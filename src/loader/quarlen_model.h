#pragma once

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "flowmodels/flowmodel.h"
#include "flowmodels/output_files.h"

namespace sim {
struct loaded_model_arrays;
}

class gsf_grid;

// One row of the QUARLEN package table: the package's row in the loader's
// package-type list, its keyword (the IFACE key) and the text of its records
// in the budget file.
struct quarlen_package_row {
  int row;
  const char* keyword;
  const char* budget_text;
};

// The 18 packages whose flows the tracker books, in row order. STR and SFR
// write the same budget text, so an IFACE code of one applies to both.
const std::vector<quarlen_package_row>& quarlen_package_table();

// The flow model of a QUARLEN-ZEB model: the simulator's own input routines
// read the name file and packages, the GSF file gives the cell outlines,
// and the head-save and compact budget files written by the simulator give
// each step's heads and flows.
class cls_quarlen : public cls_flowmodel {
 public:
  // Reads the section's keys; the first input error is recorded in `log`
  // and ends the constructor. Without an error the loader threads start.
  explicit cls_quarlen(const Json::Value& section);
  ~cls_quarlen() override;

  void print_summary(std::ostream& os) override;
  // Loads the model through the simulator (whose state and units are all
  // released before it returns, on every path), builds the cells, their
  // connections and the layer R-trees, the master steps, and opens and
  // indexes the head-save and budget files. A stop of the simulator's input
  // (sim::simulator_stop) passes through, after the release.
  void read_model() override;
  void set_master_timing() override;

  // Value of model_type for this kind.
  static constexpr int quarlen_model_type = 2;

  // Fields, in this order.
  int adaptive_time_stepping = 0;
  std::unique_ptr<gsf_grid> grid;  // null until read_model
  std::string gsf_file_name;
  std::string gsf_type;
  std::string name_file;
  std::string head_file_name;
  std::unique_ptr<quarlen_hds_file> head_file;  // null until read_model
  // The budget files indexed without error, in ascending order of name.
  std::vector<quarlen_cbb_file*> budget_files;
  // Every budget file opened; owns the readers.
  std::map<std::string, std::unique_ptr<quarlen_cbb_file>> budget_file_by_name;
  bool provide_connection = false;
  std::map<int, std::string> package_names;
  std::map<int, std::string> iface_descriptions;
  std::map<std::string, std::string> package_budget_texts;

  // NAME_FILE up to its first ".".
  std::string model_base_name;
  int model_type = quarlen_model_type;
  // The largest end time of the last record over the budget files.
  double max_budget_time = 0.0;

 private:
  // The steps of read_model after the simulator has been released; false
  // after an error has been recorded.
  bool build_model(const struct quarlen_load& load);
  // The cells the GSF file gave their outlines must have the areas of the
  // discretization file (DELR x DELC of a layered grid, AREA of an
  // unstructured one) and meet the cells they are connected to: false
  // after the error naming both files. Run once the cells hold their
  // connections. Virtual for the tests that track a grid it refuses.
  virtual bool gsf_cells_match(const sim::loaded_model_arrays& arrays);
  // The error of a failed loader step: `message` with the loader's own
  // words as the "Reason" and the file they are about as the "File".
  void set_loader_error(const std::string& message);
  bool open_output_files(const struct quarlen_load& load);
};

// Makes create_flow_model build cls_quarlen for "QUARLEN". Called once by
// the program before a run (the flow-model library cannot name this one).
void register_quarlen_flow_model();
