#pragma once

#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "flowmodels/flowmodel.h"

class cls_uk_drift_file;
class gsf_grid;
class variogram;

// The VAVA flow model: one layer of NCOLS x NROWS cells whose outlines come
// from a GSF v.1.1.0 file, with conductivity and porosity given as constants
// or grids, and one time step per event whose heads come from a grid file.
// It keeps no flows: every cell differentiates heads interpolated from its
// search neighbours, by local universal kriging with drifts from wells, line
// sinks and no-flow boundaries, or by area-weighted averaging.
//
// Every input error is recorded in `log` with `error_flag` set; the
// constructor stops at the first and then starts no loader thread.
class cls_vava : public cls_flowmodel {
 public:
  explicit cls_vava(const Json::Value& section);
  ~cls_vava() override;

  // Prepares the next event's drift groups and marks its well cells, then
  // lets a loader thread read its heads. Null when the sequence is empty or
  // the step could not be loaded (the error recorded).
  time_step_record* advance_time_step() override;
  void print_summary(std::ostream& os) override;
  // Outlines, connections, the R-tree, the drift files, the variogram and
  // every cell's search neighbours. A GSF or drift-file failure is an error.
  void read_model() override;
  // Logs the timing table and opens every event's grid file for its step; a
  // grid file that cannot be opened is an error.
  void set_master_timing() override;
  void set_tracking_time_steps(std::string direction, double* end_time, double min_release,
                               double max_release) override;
  cls_cell* find_cell_from_layer_down(double x, double y, int start_layer) override;

  // Moves the kriging failures of the cells since the last call into the
  // log, as warnings naming the event. advance_time_step and
  // set_tracking_time_steps call it for the steps tracked before them; the
  // owner calls it once more after the last simulation.
  void log_kriging_failures();

  std::unique_ptr<gsf_grid> grid;
  std::string gsf_file_name;
  std::string gsf_type;
  // FILE_NAME of every accepted event, entry k for master step k.
  std::vector<std::string> event_grid_files;
  std::vector<std::unique_ptr<cls_uk_drift_file>> drift_files;
  int ncols = 0;
  int nrows = 0;
  std::unique_ptr<variogram> kriging_variogram;

 private:
  // The section's keys, in order; false after the first error.
  bool read_section(const Json::Value& section);
  // Records an error (with the manual as the usual action); returns false.
  bool fail(const std::string& message, const std::string& action = "See manual for details.");
  // The same for an error about a file, which it names in "File".
  bool fail_on_file(const std::string& message, const std::string& action, const std::string& file);
  void add_warning(const std::string& message);
  // Reads HHK or POROSITY into one value per cell; false after an error.
  // `file_name` gets the grid file the values came from ("" for a
  // CONSTANT).
  bool read_property(const Json::Value& section, const char* key, bool log_kind, bool grid_grd,
                     std::vector<double>& cell_values, std::string& file_name);
  bool read_events(const Json::Value& section);

  // The current step's drift groups; drift_list points to it.
  std::unique_ptr<::drift_list> current_drifts;
  // The open grid file of each master step; the steps' items point to them.
  std::vector<std::unique_ptr<std::ifstream>> event_streams;
  // The event whose step was loaded last, for the kriging-failure warnings.
  std::string loaded_event;
};

// The event variant of a time step: numbers, times, event name and grid
// file, DELT 0 and no items.
std::unique_ptr<time_step_record> init_event_step(std::int32_t sper, std::int32_t tstp, double start_time,
                                                  double totim, const std::string& event_name,
                                                  const std::string& grid_file_name);

// Appends the step's "VAVA_EVENT" item (kind 1, one count of -999, no
// positions) reading `stream`, which belongs to the caller and must outlive
// the step; `file_name` names it in messages.
void add_grid_item(time_step_record& step, std::istream* stream, const std::string* file_name);

// The loader thread procedure of VAVA models.
void vava_worker(flow_worker_arg* arg);

// Loads one "VAVA_EVENT" item into the cells of a VAVA model: reads the
// event's head grid, stores every cell's head and saturated top, sets up its
// interpolation for the step's drifts and chooses its velocity method. A
// file that cannot be read whole changes no cell and is reported through
// report_load_error.
void load_vava_item(cls_flowmodel& model, const binary_record_item& item);
