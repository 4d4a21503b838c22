#pragma once

#include <vector>

#include "simulator/utilities/stop.h"

// The aquifer flow-property record: what the BCF or LPF input leaves for
// every later flow routine (conductances, wetting, budgets, barriers, the
// solver) and for the tracker's model loader.
//
// One process-wide record, like the shared model state (model_state.h). It is
// filled by one call of BCF_ALLOCATE_READ and emptied by BCF_DEALLOCATE. Per-
// layer arrays hold NLAY entries, per-node arrays NODES entries (grid nodes
// only; network nodes have none), all indexed from 1. An array a model does
// not need has one element or is not allocated at all; a reader tests the
// governing flag (SIMULATION_KIND, LAYCON, BUBBLEPT, ANISOTROPY_FLAG,
// LAYTYP.allocated() for "LPF input"), never an array's size.
//
// Layer types (LAYCON):
//   0 confined: transmissivity fixed, conductances formed once at input
//   1 convertible transmissivity, fixed storage (BCF: top layer only)
//   2 fixed transmissivity, convertible storage
//   3 convertible transmissivity and storage
//   4 Richards layer: fixed conductances scaled by a relative permeability
//     equal to the saturation
//   5 Richards layer with the van Genuchten saturation and
//     kr = ((S - sr)/(1 - sr))^brook
// Interblock codes (LAYAVG): 0 harmonic, 1 logarithmic, 2 logarithmic mean of
// the conductivities times the mean thickness, 3 arithmetic, 4 distance
// weighted (finite element).

#include "simulator/core/model_array.h"

namespace sim {

struct bcf_flow_properties_record {
  // ---- scalars ----
  // > 0 save cell-by-cell flows on this unit; < 0 print the constant-head
  // flows when the step's ICBCFL is not 0; 0 neither.
  int BCF_CBC_UNIT = 0;
  float DRY_CELL_HEAD = 0.0f;     // head of a cell that goes dry
  int WETTING_FLAG = 0;           // not 0: dry cells may be rewetted
  float WETTING_FACTOR = 0.0f;
  int WETTING_INTERVAL = 0;       // outer iterations between wetting attempts
  int IHDWET = 0;                 // head equation of a rewetted cell
  int IKVFLAG = 0;                // BCF: 0 vertical leakance, 1 vertical conductivity
  int IKCFLAG = 0;                // unstructured: 0 nodal, 1 K per connection, -1 conductance
  int BUBBLEPT = 0;               // 1: BUBBLING_POINT_HEAD enters the suction head
  int STORAGECOEFFICIENT = 0;     // 1: PRIMARY_STORAGE read as a coefficient
  int THICKSTRT = 0;              // LPF option THICKSTRT
  int ANISOTROPY_FLAG = 0;        // 1: FACE_ANGLE exists, conductivities blend directions

  // ---- per layer (NLAY) ----
  model_array<int> LAYCON;
  model_array<int> LAYAVG;
  model_array<int> LAYWET;        // LPF: ordinal among the wettable layers
  model_array<int> FINITE_ELEMENT_LAYER;
  model_array<float> CHANI;       // LPF: <= 0 read become -1, -2, ... (HANI applies)
  model_array<int> LAYTYP;        // LPF only: 0 confined, else ordinal of the convertible layer
  model_array<int> LAYVKA;        // LPF only
  model_array<int> THICKSTRT_LAYER;  // LPF only
  // LPF only: 6 print flags per layer for the parameter-defined arrays, in
  // the slots below.
  model_array<int> LAYER_PARAMETER_FLAGS;

  // ---- per node (NODES unless one element) ----
  model_array<float> HK;          // hydraulic conductivity along rows
  model_array<float> HANI;        // LPF: anisotropy where CHANI <= 0
  model_array<float> VKA;         // LPF: vertical conductivity or anisotropy by LAYVKA
  model_array<float> VKCB;        // LPF: conductivity of the confining bed below
  model_array<float> VERTICAL_LEAKANCE;  // BCF: the vertical array as read
  model_array<float> PRIMARY_STORAGE;    // storage capacity after input
  model_array<float> SECONDARY_STORAGE;  // storage capacity after input
  model_array<float> WETDRY;
  model_array<float> alpha;       // Richards-layer parameters
  model_array<float> beta;
  model_array<float> sr;
  model_array<float> brook;
  model_array<float> BUBBLING_POINT_HEAD;
  model_array<double> VFC_HEAD;   // per outer iteration (formulate step)
  // LPF: where each layer's HK and VKA were read (entry k - 1; empty
  // positions where the layer reads them per connection), for a package that
  // takes these values over later and checks them where it uses them.
  std::vector<read_position> HK_READ_AT;
  std::vector<read_position> VKA_READ_AT;

  // Angle in radians between each distinct connection (NJAS, by
  // SYMMETRIC_INDEX) and the grid's row direction; only when
  // ANISOTROPY_FLAG is 1. Read by the transport input as well.
  model_array<float> FACE_ANGLE;

  // Print flag of the parameter-defined array in `slot` (1..6) of layer k.
  int& parameter_flag(int slot, int k) { return LAYER_PARAMETER_FLAGS(6 * static_cast<std::ptrdiff_t>(k - 1) + slot); }
  int parameter_flag(int slot, int k) const { return LAYER_PARAMETER_FLAGS(6 * static_cast<std::ptrdiff_t>(k - 1) + slot); }
};

// Slots of LAYER_PARAMETER_FLAGS.
inline constexpr int FLAG_SLOT_HK = 1;
inline constexpr int FLAG_SLOT_VKA = 2;
inline constexpr int FLAG_SLOT_PRIMARY = 3;
inline constexpr int FLAG_SLOT_SECONDARY = 4;
inline constexpr int FLAG_SLOT_VKCB = 5;
inline constexpr int FLAG_SLOT_HANI = 6;

inline bcf_flow_properties_record bcf_flow_properties;

// Initial Richards-layer values: alpha, beta, sr (0.999 in single
// precision) and brook.
inline constexpr float INITIAL_ALPHA = 0.0f;
inline constexpr float INITIAL_BETA = 1.0f;
inline constexpr float INITIAL_SR = 0.999f;
inline constexpr float INITIAL_BROOK = 1.0f;

// The flow-property entry. The four units are those the name file gave the
// rows BCF6, LAK, LPF and TVM (0 when absent). Starts from a fresh record,
// then reads the BCF file when `bcf` is not 0, else the LPF file, after which
// the LPF unit is stored into `bcf` (callers pass PACKAGE_UNITS(1), so every
// later caller finds the flow package under the BCF row). Neither unit stops.
void BCF_ALLOCATE_READ(int& bcf, int& lak, int& lpf, int& tvm);

// Releases the whole record. Safe after an input that stopped midway and
// when called twice. `lpf_unit` is the LPF row of the unit table.
void BCF_DEALLOCATE(int lpf_unit);

// A storage value as node n's capacity, in single precision: times the
// node's area, and first its thickness when `with_thickness`.
float storage_capacity(float value, int n, bool with_thickness);

// values(n) *= (TOP(n) - BOT(n)) * AREA(n) when `thickness_flag` is not 0,
// else values(n) *= AREA(n), for n = 1..NODES (single-precision results).
void BCF_SCALE_BY_CELL_SIZE(model_array<float>& values, int thickness_flag);

}  // namespace sim
