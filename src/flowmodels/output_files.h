#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "flowmodels/time_step.h"
#include "shell/log_section.h"

// Width in bytes of the reals of a file written with the given precision
// text (OUTPUT_PRECISION, in any case): 4 when it contains "single", 8 for
// any other text ("double", "float", ""). The readers and the loader
// threads take the width from this one rule, so they always agree.
int precision_width(const std::string& precision_text);

// A binary output file of the flow simulator (head-save or cell-by-cell
// budget), indexed once by time step. The stream stays open for the loader
// threads, which seek to the indexed positions and read a step's values.
class quarlen_binary_file {
 public:
  virtual ~quarlen_binary_file();
  quarlen_binary_file(const quarlen_binary_file&) = delete;
  quarlen_binary_file& operator=(const quarlen_binary_file&) = delete;

  // Indexes a cell-by-cell budget file; empty for a head-save file.
  // unstructured: 0 for a layered grid, 1 for an unstructured one; nper only
  // steers which headers are logged; cells_per_layer sizes the layer records
  // (IMETH 3 and 4) of a layered grid.
  virtual void index_budget(std::int32_t unstructured, std::int32_t nper, std::int32_t cells_per_layer);
  // Indexes a head-save file; empty for a budget file.
  virtual void index_heads(std::int32_t unstructured, std::int32_t nper);
  // Clears the stream state and returns to the first byte.
  virtual void rewind();

  std::ifstream stream;
  // The same file opened for positioned reads by the loader threads (see
  // binary_record_item::descriptor); -1 when it could not be opened.
  int descriptor = -1;
  // Reals (times and values) are 4 bytes wide when set, else 8.
  bool single_precision = true;
  // "File name", "Note(s)", "Error(s)", "Headers", "Warnings(s)".
  log_section log;
  // Set when the file cannot be opened, a record cannot be indexed or the
  // file holds no record.
  bool error_flag = false;
  // One record per distinct (TSTP, SPER), in order of first occurrence.
  std::vector<std::unique_ptr<time_step_record>> index;
  // The name after its last backslash: the file's key in the timing table.
  std::string base_name;
  // Every trimmed record text met while indexing.
  std::set<std::string> item_texts;
  // The name as given, quoted in every message about the file.
  std::string file_name;
  // Lists of network nodes that index_budget passed over (see
  // quarlen_cbb_file::set_network_lists).
  std::int64_t network_lists_passed = 0;

 protected:
  // Opens the file and notes the precision (see precision_width).
  quarlen_binary_file(const std::string& name, const std::string& precision_text);
  // Appends a header row to "Headers" unless the period is one of those
  // skipped in a non-verbose log (then one marker is written instead).
  void log_header(Json::Value row, std::int32_t sper, std::int32_t nper);
  // Records a read error naming the file; stops the scan.
  void set_read_error(const std::string& message, const std::string& action);
  // Whether the index holds the record (TSTP, SPER).
  bool has_step(std::int32_t tstp, std::int32_t sper) const;
  // The record (TSTP, SPER) of the index, created with the given times when
  // it is new.
  time_step_record* step_record(std::int32_t tstp, std::int32_t sper, double totim, double delt);
  // Ends a scan and leaves the stream usable. A file without a record
  // (unless the scan stopped at a record it could not index) is an error
  // naming the file as a file_kind file ("head-save", "cell-by-cell flow").
  void finish_scan(const char* file_kind, const char* empty_action);
  // The one pass over a budget file shared by both budget readers. In a
  // FRAMEWORK file every header carries the method and the times, and the
  // base count depends on the method.
  void scan_budget(std::int32_t unstructured, std::int32_t nper, std::int32_t cells_per_layer, bool framework);

  // Byte size of the file, taken when it was opened.
  std::int64_t file_size = 0;

  // The network's lists this file holds beside the grid's (see
  // quarlen_cbb_file::set_network_lists); no network nodes: none.
  std::int32_t network_nodes = 0;
  std::int32_t grid_list_header[3] = {0, 0, 0};

 private:
  bool skipped_marker_written = false;
  // The scan stopped at a record it could not index.
  bool scan_stopped = false;
  std::map<std::pair<std::int32_t, std::int32_t>, time_step_record*> steps_by_number;
};

// Whether an indexed budget file holds a record of the flows between cells.
bool holds_face_flows(const quarlen_binary_file& file);

// Head-save file: one record per layer (or node range) and saved step.
class quarlen_hds_file : public quarlen_binary_file {
 public:
  // precision_text: the flow model's OUTPUT_PRECISION in lower case.
  quarlen_hds_file(const std::string& name, const std::string& precision_text);
  void index_heads(std::int32_t unstructured, std::int32_t nper) override;
};

// Cell-by-cell budget file of a QUARLEN model, full or compact records.
class quarlen_cbb_file : public quarlen_binary_file {
 public:
  quarlen_cbb_file(const std::string& name, const std::string& precision_text);
  void index_budget(std::int32_t unstructured, std::int32_t nper, std::int32_t cells_per_layer) override;

  // Called before index_budget on the file that the connected linear
  // network's budget unit (ICLNCB) writes too. There the packages' network
  // parts ("WELLS", "SPECIFIED FLOWS", ...) and the network's own lists
  // ("  CLN CONST HEAD", "             GWF") are lists in node form (NCOL
  // network_nodes, NROW 1, NLAY -1) numbering network nodes from 1: booked,
  // they would land on grid cells 1 to network_nodes. Such a list (IMETH 2
  // or 5) is passed over; its step, text and header are kept. The grid's own
  // compact lists have the header (nodes, 1, -1) on an unstructured grid,
  // (ncol, nrow, -nlay) on a layered one; when that is the network's too,
  // the two cannot be told apart and the first such list is an error naming
  // the file.
  void set_network_lists(std::int32_t network_node_count, bool unstructured, std::int32_t nodes, std::int32_t ncol,
                         std::int32_t nrow, std::int32_t nlay);
};

// Cell-by-cell budget file of a NARG FRAMEWORK model: double precision,
// every header carries the method and the times.
class veva_cbb_file : public quarlen_binary_file {
 public:
  explicit veva_cbb_file(const std::string& name);
  void index_budget(std::int32_t unstructured, std::int32_t nper, std::int32_t cells_per_layer) override;
};
