#pragma once

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "flowmodels/flowmodel.h"
#include "flowmodels/output_files.h"

class gsf_grid;

// Package keyword to budget text: the keys the IFACE option accepts.
const std::map<std::string, std::string>& veva_package_table();

// The flow model of a NARG FRAMEWORK model ("NARG_VEVA"): a binary grid file,
// a time-discretization file, a head file, a budget file and a PATH file,
// with a GSF grid specification file for the cell outlines. Its output is
// always read in double precision.
class cls_veva : public cls_flowmodel {
 public:
  // Reads the section's keys; the first input error is recorded in `log`
  // and ends the constructor. Without an error the loader threads start.
  explicit cls_veva(const Json::Value& section);
  ~cls_veva() override;

  void print_summary(std::ostream& os) override;
  // Reads the grid, time and PATH files, builds the cells, their
  // connections and the layer R-trees, makes the master time steps and
  // opens and indexes the head and budget files.
  void read_model() override;
  void set_master_timing() override;

  // Fields, in this order.
  std::unique_ptr<gsf_grid> grid;  // null until read_model
  std::string gsf_file_name;
  std::string gsf_type;
  std::string hds_file;
  std::string cbb_file;
  std::string tdis_file;
  std::string grb_file;
  std::string path_file;
  std::unique_ptr<quarlen_hds_file> head_reader;  // null until read_model
  // In the order they were indexed; the list the master timing walks.
  std::vector<veva_cbb_file*> budget_readers;
  // Owns the readers.
  std::map<std::string, std::unique_ptr<veva_cbb_file>> budget_readers_by_name;
  // OPTIONS entry provide_connection.
  bool provide_connection = false;

 private:
  // The steps of read_model after the FRAMEWORK files were read; false
  // after an error has been recorded.
  bool build_model(std::int32_t nlay, std::int32_t nodes, std::int32_t nja, std::int32_t nper,
                   std::int32_t nvert, std::int32_t njavert, std::int32_t ncpl);
  bool open_output_files(std::int32_t nper);
  // The cells the GSF file gave their outlines must have the areas of the
  // GRB file's grid (of type grid_type, as FRAMEWORK_GRID_TYPE gives it)
  // and meet the cells they are connected to: false after the error naming
  // both files. Run once the cells hold their connections.
  bool gsf_cells_match(std::int32_t grid_type);
};
