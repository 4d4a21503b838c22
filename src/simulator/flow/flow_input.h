#pragma once

// The two flow-property inputs behind BCF_ALLOCATE_READ (flow_properties.h):
// the block-centred (BCF) and the layer-property (LPF) files, with their
// array readers. Each expects the entry to have allocated the scalars and the
// four per-layer arrays LAYCON, LAYAVG, LAYWET and FINITE_ELEMENT_LAYER;
// every input error writes its text to the list file and stops.

#include <string>
#include <string_view>
#include <vector>

#include "simulator/core/model_array.h"
#include "simulator/core/value_ranges.h"

namespace sim {

class layer_array_reader;

// ---- BCF ----
void BCF_READ_PACKAGE(int& bcf_unit, int& lak_unit, int& tvm_unit);
void BCF_READ_LAYER_ARRAYS(int bcf_unit);
void BCF_READ_NODE_ARRAYS(int bcf_unit);

// ---- LPF ----
void GWF2LPFU1AR(int input_unit, int lak_unit);
// Stops when a cluster of the VK (type "VK  ") or VANI ("VANI") parameter
// `parameter` lies on a layer whose LAYVKA does not suit the type.
void SGWF2LPFU1CK(int list_unit, int parameter, std::string_view type);

// Which array kinds named parameters define (1 when at least one parameter
// of the type exists), as the LPF input passes them to its array readers.
struct lpf_parameter_flags {
  int hk = 0, hani = 0, vk = 0, vani = 0, ss = 0, sy = 0, vkcb = 0;
};
void LPF_READ_LAYER_ARRAYS(int input_unit, const lpf_parameter_flags& flags,
                           std::string_view primary_storage_label, int no_check);
void LPF_READ_NODE_ARRAYS(int input_unit, const lpf_parameter_flags& flags,
                          std::string_view primary_storage_label, int no_check);

// Stops when an active cell of a layer of type 5 has a residual saturation
// of 1 or more (its relative permeability would divide 0 by 0).
void check_richards_residual_saturation();

// Estimates HK of every grid node from the connection conductances of an
// input that gives them per connection: the mean over the node's
// connections to grid nodes of conductance / thickness x distance to the
// face. `higher_only`: only connections to higher-numbered nodes count (a
// node without one then falls back to all its connections); otherwise all
// count. A node with no grid connection keeps its HK.
void derive_conductivity_from_conductances(bool higher_only);

// ---- shared by both inputs ----
// Checks per-connection input (one value per distinct connection) against
// `rule` where both cells of a grid connection take part; the stop names
// the two nodes and `origin`.
void check_connection_values(std::string_view package, const value_rule& rule, std::span<const float> values,
                             const read_position& origin);
// The budget-unit line (`saved_format` for a unit above 0) and the dry-cell
// head line (`dry_format`) of the echo.
void echo_budget_unit_and_dry_head(std::string_view saved_format, std::string_view dry_format);
// The IKCFLAG line of an unstructured model's echo (`one_format` for 1).
void echo_connection_input_flag(std::string_view one_format);
// Labels of the Richards-layer arrays and of the bubbling-point heads.
inline constexpr std::string_view RICHARDS_LABELS[4] = {
    "                   alpha", "                    beta", "                      sr",
    "                   brook"};
inline constexpr std::string_view LABEL_BUBBLING_POINT = "     BUBBLING POINT HEAD";
// The Richards arrays of layer k in their order (layers of type 5).
void read_richards_layer(layer_array_reader& reader, int k);

// FACE_ANGLE of a layered grid by direction: 0 along a row, pi/2 (single)
// along a column or between layers; with PRINTFV also listed per JA position.
void set_layered_face_angles();
// CELL_SATURATION and CELL_SATURATION_OLD of the active cells of layers of
// type 4 and 5 from the starting heads.
void set_starting_saturation();
// alpha, beta, sr and brook with NODES entries of their initial values.
void allocate_richards_arrays();

// Reads per-node arrays layer by layer: a layered grid through a work layer
// of NROW x NCOL values (READ_ARRAY_REAL_LAYER), an unstructured grid
// straight into the layer's node range (READ_ARRAY_REAL_1D).
//
// With a `rule` (flow_ranges.h) the layer's values are checked against it in
// the cells that use them (`use`). Which inactive cells can wet, and so use
// their values, is known only once WETDRY is read, after the other arrays of
// its layer: the checks wait for finish(), which records those cells
// (record_rewettable_nodes) and then checks every array in the order read. A
// value out of range stops naming `package`, the variable, the cell and the
// line of the array's control record (or of the print-flag record of a
// parameter-built array).
// Where a cell's value is used.
enum class value_use {
  active_cell,       // the cell's own equation: the cell takes part
  connection_below,  // the connection to a cell below (VCONT): both cells
                     // take part
};
// A storage array becomes a storage capacity once read: times the cell's
// area, and for a specific storage also its thickness (BCF_SCALE_BY_CELL_SIZE).
// A value within its range can still give a capacity that single precision
// cannot hold; it is refused at its own line rather than surfacing as a
// non-finite equation during the solution.
enum class capacity_scale { none, area, thickness_area };
struct value_check {
  const value_rule* rule = nullptr;
  value_use use = value_use::active_cell;
  capacity_scale capacity = capacity_scale::none;
  value_check() = default;
  value_check(const value_rule* checked, value_use where = value_use::active_cell) : rule(checked), use(where) {}
  value_check(const value_rule* checked, capacity_scale scale) : rule(checked), capacity(scale) {}
};
class layer_array_reader {
 public:
  layer_array_reader(int input_unit, std::string_view package);
  // The layer's values of `array` from one array control record and its data.
  void read(model_array<float>& array, std::string_view label, int k, value_check check = {});
  // The layer's values built from the named parameters of `type`: a print
  // flag record (kept in LAYER_PARAMETER_FLAGS `slot`), the notice, the
  // substitution and, unless `no_check`, the check that the parameters of
  // `check_type` cover every active cell of the layer.
  void read_by_parameters(model_array<float>& array, std::string_view label, int k,
                          std::string_view type, std::string_view check_type, int slot,
                          int no_check, value_check check = {});
  // After the last layer: records the cells that can wet, then makes the
  // range checks of every array read, in the order read.
  void finish();
  // Where the array read last came from: its control record, or the print
  // flag record of an array built from parameters.
  const read_position& last_origin() const { return last_origin_; }

 private:
  struct pending_check {
    model_array<float>* array;
    int layer;
    value_check check;
    read_position origin;
  };
  std::span<float> layer_values(model_array<float>& array, int k);
  void check(model_array<float>& array, int k, const value_check& check, const read_position& origin);
  void check_capacity(model_array<float>& array, int k, const value_check& check, const read_position& origin);
  std::vector<pending_check> pending_;
  std::vector<int> codes_;  // the use codes of a layer's nodes
  read_position last_origin_;
  int input_unit_;
  std::string_view package_;
  bool layered_;
  std::vector<float> work_;
  std::vector<float> check_;
};

// The inactive grid cells that can become active during the run (IBOUND 0,
// WETDRY not 0, in a layer of type 1 or 3 that wets), for the range checks of
// every package (set_rewettable_nodes); made again whenever IBOUND or WETDRY
// change at input (the elimination of cells without conductivity).
void record_rewettable_nodes();

}  // namespace sim
