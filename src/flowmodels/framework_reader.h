#pragma once

// The NARG FRAMEWORK reader: the binary grid file (GRB, for DIS, DISV and
// DISU grids), the time-discretization file (TDIS) and the PATH package file
// of a FRAMEWORK model, echoed to the list file "KVTXI_NARG-VEVA.lst".
//
// It belongs to the simulator side and keeps its conventions: procedural
// operations, module-level state that lives between the calls, files on
// numbered units and an integer status instead of exceptions. From the GRB
// and TDIS files it sets the simulator's grid sizes, connectivity and period
// arrays (simulator/core/model_state.h), so that the PATH package reader,
// which takes its sizes from that state, runs unchanged on a FRAMEWORK grid.
// The flow model receives the results through the copy operations.
//
// Order of use, on the main thread: FRAMEWORK_READ_FILES; on status 0
// FRAMEWORK_COPY_ARRAYS (and, for a grid built from the GRB file,
// FRAMEWORK_GRID_TYPE, FRAMEWORK_COPY_DELR_DELC, FRAMEWORK_COPY_VERTICES);
// FRAMEWORK_DEALLOCATE at the end, also after a failure.
//
// GRB layout: four header lines of 50 bytes (HDR1 the grid type, "GRID
// DIS", "GRID DISV" or "GRID DISU"; HDR2 free text; HDR3 a five-character tag
// and the number of definition records; HDR4 a seven-character tag and the
// definition length), definition records of 100 bytes from offset 200 ("#"
// records are comments and not counted), then the data of the grid type, all
// little-endian int32 and float64, without gaps.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

inline constexpr int FRAMEWORK_LIST_UNIT = 121;
inline constexpr int FRAMEWORK_GRB_UNIT = 11;
inline constexpr int FRAMEWORK_TDIS_UNIT = 12;
inline constexpr int FRAMEWORK_PATH_UNIT = 13;
inline constexpr const char* FRAMEWORK_LIST_FILE = "KVTXI_NARG-VEVA.lst";

// The reader's own state, from FRAMEWORK_READ_FILES to FRAMEWORK_DEALLOCATE.
// An array that does not exist is empty.
struct framework_grid_record {
  // HDR1: decides what FRAMEWORK_GRID_TYPE reports and what
  // FRAMEWORK_DEALLOCATE frees.
  std::string header_line;
  std::int32_t NCPL = 0;     // cells per layer (DISU: every cell)
  std::int32_t NVERT = 0;    // DISV, DISU
  std::int32_t NJAVERT = 0;  // DISV, DISU
  std::vector<double> DELR;  // NCOL, DIS only
  std::vector<double> DELC;  // NROW, DIS only
  std::vector<double> TOP;   // NODES
  std::vector<double> BOT;   // NODES
  std::vector<std::int32_t> IDOMAIN;  // NODES; 1 everywhere for DISU
  std::vector<double> VERTICES;       // x and y of each vertex
  std::vector<double> CENTRE_X;       // NCPL
  std::vector<double> CENTRE_Y;       // NCPL
  std::vector<std::int32_t> IAVERT;   // NCPL + 1
  std::vector<std::int32_t> JAVERT;   // NJAVERT
  std::vector<double> PERLEN;         // NPER
  std::vector<double> TSMULT;         // NPER
  // The layer type of each layer, which the flow-property input would set
  // for a simulator model; created by FRAMEWORK_COPY_ARRAYS.
  std::vector<std::int32_t> LAYTYP;
  // Why the last FRAMEWORK_READ_FILES failed (the text it printed), and
  // the file it was reading then, as named (the GRB, TDIS or PATH file, or
  // the list file); both empty after a success.
  std::string failure_message;
  std::string failure_file;
};

inline framework_grid_record framework_grid;

// Reads the three files (names used whole, whatever their length). Writes
// the seven counts and status 0 on success; status 1, the counts untouched,
// after any failure, whose message has been printed on the console and kept
// in framework_grid.failure_message. Every unit the reader opened is closed
// when it returns. The list-file echo of the grid's arrays is formatted on
// `threads` threads; the list file is the same for any count.
void FRAMEWORK_READ_FILES(const std::string& grb_file, const std::string& tdis_file, const std::string& path_file,
                          std::int32_t& nlay, std::int32_t& nodes, std::int32_t& nja, std::int32_t& nper,
                          std::int32_t& nvert, std::int32_t& njavert, std::int32_t& ncpl, std::int32_t& status,
                          std::size_t threads = 1);

// What FRAMEWORK_COPY_ARRAYS hands to the flow model, in the order of the
// copy. Each vector is sized by the copy.
struct framework_arrays {
  std::int32_t unstructured_flag = 0;
  std::int32_t adaptive_time_stepping = 0;     // always 0: FRAMEWORK models have none
  std::vector<std::int32_t> layer_types;       // NLAY (LAYTYP, 4 in every layer)
  std::vector<std::int32_t> boundary_codes;    // NODES (IDOMAIN)
  std::vector<std::int32_t> velocity_codes;    // NODES (IVELOCITY)
  std::vector<double> tops;                    // NODES
  std::vector<double> bottoms;                 // NODES
  std::vector<double> porosity;                // NODES
  std::vector<double> retardation;             // NODES
  std::vector<std::int32_t> row_starts;        // NODES + 1 (IA)
  std::vector<std::int32_t> connections;       // NJA (JA)
  std::vector<std::int32_t> last_node_in_layer;  // NLAY + 1
  std::vector<std::int32_t> steps_per_period;  // NPER (NSTP)
  std::vector<double> step_multipliers;        // NPER (TSMULT)
  std::vector<double> period_lengths;          // NPER (PERLEN)
  std::vector<double> dl;                      // NODES
  std::vector<double> dth;                     // NODES
  std::vector<double> dtv;                     // NODES
  std::vector<std::int32_t> connection_codes;  // NJA (ICXNS)
  std::int32_t ncol = 0;
  std::int32_t nrow = 0;
};

// Copies the grid, connectivity, periods and PATH arrays; status always 0.
void FRAMEWORK_COPY_ARRAYS(framework_arrays& arrays, std::int32_t& status);

// Frees what FRAMEWORK_COPY_ARRAYS has copied and no later step reads: the
// elevations and IDOMAIN, the PATH arrays and the connectivity (IA, JA) of
// the simulator state. Called right after the copy, so that a large model's
// build does not hold them twice; the grid arrays stay for the outlines.
void FRAMEWORK_RELEASE_COPIED();

// Frees the reader's arrays (the vertex arrays of a DISV or DISU grid, the
// widths of a DIS grid, and in every case the elevations, IDOMAIN and the
// period arrays). The simulator state and the PATH arrays stay (see
// FRAMEWORK_RELEASE_COPIED).
void FRAMEWORK_DEALLOCATE();

// 1 when the header line holds "GRID DISV", else 2 for "GRID DISU", else 0.
void FRAMEWORK_GRID_TYPE(std::int32_t& grid_type);

// The column and row counts and widths of a DIS grid.
void FRAMEWORK_COPY_DELR_DELC(std::int32_t& ncol, std::int32_t& nrow, std::vector<double>& delr,
                              std::vector<double>& delc);

// The cell centres, the vertices split into x and y, IAVERT and JAVERT of a
// DISV or DISU grid; status always 0.
void FRAMEWORK_COPY_VERTICES(std::vector<double>& centre_x, std::vector<double>& centre_y,
                             std::vector<double>& vertex_x, std::vector<double>& vertex_y,
                             std::vector<std::int32_t>& iavert, std::vector<std::int32_t>& javert,
                             std::int32_t& status);

// The first `length` characters of the text, cut or blank-padded to 200,
// with A to Z turned into a to z and every other byte unchanged.
void LOWERCASE_LINE(std::string& result, const std::string& text, int length);

}  // namespace sim
