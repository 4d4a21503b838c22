#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/flow_files.h"

// Writers of NARG FRAMEWORK model files, for tests and for the example
// model: binary grid files (GRB) of DIS, DISV and DISU grids, the time-
// discretization file (TDIS), the PATH file and the GSF grid file, and a
// whole small model of uniform flow with its head and budget files.
namespace framework_files {

// The four header lines and the definition records of a GRB file; the data
// follow as the caller appends them. Definitions starting with "#" are
// comments, which the reader passes over.
class grb_writer {
 public:
  // grid_type: "GRID DIS", "GRID DISV" or "GRID DISU" (or any HDR1 text).
  grb_writer(const std::string& grid_type, const std::vector<std::string>& definitions);
  // The same with the counts of HDR3 and HDR4 given as texts.
  grb_writer(const std::string& grid_type, const std::vector<std::string>& definitions,
             const std::string& count_text, const std::string& length_text);

  void put_i32(std::int32_t value);
  void put_f64(double value);
  void put_i32s(const std::vector<std::int32_t>& values);
  void put_f64s(const std::vector<double>& values);
  const std::string& bytes() const { return bytes_; }
  // Writes the bytes, the first `length` only when it is not negative.
  void save(const std::string& path, std::int64_t length = -1) const;

 private:
  std::string bytes_;
};

// Compressed-row connectivity (IA, JA, 1-based, each row its own node first
// and then its neighbours in ascending order) of a layered rectangular grid.
void layered_connectivity(std::int32_t nlay, std::int32_t nrow, std::int32_t ncol, std::vector<std::int32_t>& ia,
                          std::vector<std::int32_t>& ja);

// A DIS grid; empty arrays take defaults: widths 1, layer-1 tops 10,
// bottoms 10 - 10k for layer k, connectivity of the layered grid, IDOMAIN 1.
struct dis_grid {
  std::int32_t nlay = 1, nrow = 1, ncol = 1;
  std::int32_t ncells = -1;  // NCELLS as written; -1: the product
  double xorigin = 0.0, yorigin = 0.0, angrot = 0.0;
  std::vector<double> delr, delc, top, bot;
  std::vector<std::int32_t> ia, ja, idomain;
  std::int32_t comment_definitions = 0;  // "#" records among the definitions
};
grb_writer dis_grb(dis_grid grid);

// A DISV grid: cells of NCPL per layer over shared vertices.
struct disv_grid {
  std::int32_t nlay = 1, ncpl = 1;
  std::int32_t ncells = -1;  // -1: NLAY x NCPL
  std::vector<double> top;   // NCPL
  std::vector<double> bot;   // NLAY x NCPL
  std::vector<double> vertices;  // x, y of each vertex
  std::vector<double> centre_x, centre_y;  // NCPL
  std::vector<std::int32_t> iavert, javert;
  std::vector<std::int32_t> ia, ja, idomain;
};
grb_writer disv_grb(const disv_grid& grid);

// A DISU grid; NVERT and NJAVERT are given only by the definition records.
struct disu_grid {
  std::int32_t ncells = 1;
  std::vector<double> top, bot;
  std::vector<std::int32_t> ia, ja;
  std::vector<double> vertices;
  std::vector<double> centre_x, centre_y;
  std::vector<std::int32_t> iavert, javert;
  bool vertices_definition = true;  // false: no VERTICES record
};
grb_writer disu_grb(const disu_grid& grid);

struct period {
  double perlen;
  std::int32_t nstp;
  double tsmult;
};
// A TDIS file in the usual block form.
std::string tdis_text(const std::vector<period>& periods);

// A PATH file of CONSTANT arrays: one value of each array for every layer.
struct path_constants {
  std::int32_t ivelocity = 0;
  double porosity = 0.3;
  double retardation = 1.0;
  double dl = 0.0, dth = 0.0, dtv = 0.0;
};
std::string path_text(std::int32_t nlay, const path_constants& values);

// A GSF version 1.1.0 file of a layered rectangular grid (row 1 at the top,
// the lower-left corner at the origin), every layer over the same vertices.
std::string gsf_rect_text(std::int32_t nlay, const std::vector<double>& delr, const std::vector<double>& delc);

void write_text(const std::string& path, const std::string& text);

// The records of one period whose heads and flows are the same in every
// step, written step by step into a head file and a budget file: one head
// record, the "FLOW-JA-FACE" array, then each boundary term as a list of
// entries that carry the flow and an IFACE value.
struct boundary_term {
  std::string name;  // the budget text, e.g. "CHD"
  std::vector<flow_files::id_entry> entries;
};
struct steady_period {
  period timing;
  std::string model_name = "MODEL";  // the list records' model and package names
  // NCOL and NROW of the head record: the grid's columns and rows (one
  // layer), or the first and last node of an unstructured record.
  std::int32_t head_ncol = 1, head_nrow = 1;
  std::int32_t cells = 1;  // NCOL of the list records
  std::vector<double> heads, face;
  std::vector<boundary_term> boundaries;
};
void write_steady_period(const steady_period& p, flow_files::writer& heads, flow_files::writer& budget);

// The head file (model.hds) and budget file (model.cbb, "FLOW-JA-FACE"
// only) of a model, one record set per time step of the periods. Step k
// (from 1) carries the face flow k through every connection, positive into
// the higher-numbered cell; the heads are the same in every step. Returns
// the flow of each step.
struct flow_outputs {
  std::vector<std::int32_t> ia, ja;
  bool unstructured = false;  // one head record of every node
  std::int32_t ncol = 1, nrow = 1, nlay = 1;
  std::vector<double> heads;  // one per node
  std::vector<period> periods;
  double flow = 0.0;         // above 0: the same flow in every step
  bool x_flow_only = false;  // only the faces between columns carry flow
};
std::vector<double> write_flow_outputs(const std::string& dir, const flow_outputs& outputs);

// A one-layer, one-row model of `ncol` cells with uniform flow in +x: each
// step's heads fall by `gradient` per column from 100, and every interior
// face carries flow_per_step[k] in step k (positive into the downstream
// cell). Writes model.grb, model.tdis, model.path, model.gsf, model.hds and
// model.cbb into `dir`.
struct uniform_model {
  std::int32_t ncol = 10;
  double delr = 10.0, delc = 10.0;
  double top = 10.0, bottom = 0.0;
  double gradient = 0.1;
  std::vector<period> periods = {{19.0, 3, 1.5}};
  path_constants properties;
};
// Returns the flow through the faces of each step, in step order.
std::vector<double> write_uniform_model(const std::string& dir, const uniform_model& model);

// The example model of the program's example input: one layer of 7 rows and
// 20 columns of 10 x 10 x 10 cells whose first and last rows are an inactive
// border, porosity 0.25, uniform flow in +x of 1 per day through every face
// between columns of the five active rows over one period of 5000 days in 10
// steps. Constant-head terms ("CHD", IFACE 2) bring the flow in across the
// west edge of column 1 and take it out across the east edge of column 20.
// A POINT shapefile holds five starting locations, one at the centre of the
// first cell of each active row. Returns the names of the files written
// into `dir`.
//
// The same model may be written on another grid kind or at another size:
// its 140 cells as a DISV grid of one layer (the border rows inactive by
// IDOMAIN) or as a DISU grid (which has no IDOMAIN: the border rows are
// active cells that no flow reaches), each with the GSF file's vertices and
// rings and the DIS grid's connections, so that the same heads and budget
// serve all three (the heads in one record of every node on the grids of
// vertices); and with cells of another side, the face flows
// scaled by the square of the side's ratio to 10, so that the pore velocity
// scales with the side and the particles cross each cell in the same time.
enum class example_grid { dis, disv, disu };
struct example_options {
  example_grid grid = example_grid::dis;
  double width = 10.0;  // each cell's side
};
constexpr std::int32_t example_rows = 7, example_columns = 20;
constexpr double example_days = 5000.0;
// "DIS", "DISV" or "DISU".
std::string example_grid_name(example_grid grid);
// The grid file's name: example.dis.grb, example.disv.grb or example.disu.grb.
std::string example_grb_name(example_grid grid);
std::vector<std::string> write_example_model(const std::string& dir, const example_options& options = {});

}  // namespace framework_files
