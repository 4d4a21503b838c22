// Input and release of the time-variant materials package.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "simulator/boundaries/boundary_common.h"
#include "simulator/core/model_state.h"
#include "simulator/flow/flow_budget.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/processes/dpf_package.h"
#include "simulator/processes/node_use.h"
#include "simulator/processes/record_shape.h"
#include "simulator/processes/tvm_package.h"
#include "simulator/streams/sfr_state.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/stop_report.h"
#include "simulator/utilities/units.h"
#include "simulator/utilities/words.h"

namespace sim {

namespace {

constexpr int TVM_LINE_LENGTH = 200;

std::string block_text(int block) {
  return "BLOCK " + std::to_string(block) + " OF " + describe_unit(tvm_state.INPUT_UNIT);
}

// Mode line and log factor of one property. Step mode for SS and SY stops
// with a blank text, after the line.
void set_mode(const char* name, const char* key, float value, float& factor, bool step_allowed) {
  const int iout = global_dimensions.LIST_UNIT;
  const std::string n(name), k(key);
  if (value < 0.0f) {
    if (!step_allowed) {
      const std::string text = "TVM DOES NOT SUPPORT STEP FUNCTION FOR " + n + " (" + k + " = ";
      const format_item items[] = {text, value, ")"};
      const std::string records[] = {list_record(items)};
      STOP_WITH_REPORT(iout, records);
    }
    write_list(iout, {"STEP FUNCTION FOR " + n + " IS USED, " + k + " = ", value});
  } else if (value > 0.0f) {
    // A base of 1 has no logarithm to interpolate in.
    if (value == 1.0f) stop_boundary_input("TVM: LOGARITHMIC BASE 1 FOR " + n + " (" + k + ") IS NOT ALLOWED");
    write_list(iout, {"TVM INTERPOLATES " + n + " VALUES LOGARITHMICALLY, " + k + " = ", value});
    factor = 1.0f / std::log(value);
  } else {
    write_list(iout, {"TVM INTERPOLATES " + n + " VALUES LINEARLY (" + k + " = 0)"});
    factor = 1.0f;
  }
}

bool dual_porosity() {
  return global_options.DPF_FLAG == 1 && dpf_immobile_state.TRANSFER_RATE.allocated();
}

// The mobile share of node n's storage: with dual porosity the input split
// the capacities by the fracture porosity, so a new coefficient takes the
// same share (else the mobile domain would hold the whole capacity).
float fracture_share(int node) { return dual_porosity() ? dpf_immobile_state.FRACTURE_POROSITY(node) : 1.0f; }

// Reads one change record: node and value.
void read_change(int unit, int& node, float& value) {
  if (global_options.FREE_FORMAT_FLAG != 0) {
    read_list(unit, {node, value});
  } else {
    read_formatted(unit, "(I10,F10.0)", {node, value});
  }
}

const char* const PROPERTY_LABEL[] = {"  HK", " VKA", " SC1", " SC2", " DDFTR"};

// Record echo by the period and the property's mode.
void echo_record(int property, int period, float mode, int node, float start, float end) {
  if (tvm_state.TVM_PRINT_LEVEL < 2) return;
  const int iout = global_dimensions.LIST_UNIT;
  const std::string label = std::string(PROPERTY_LABEL[property]) + " FOR CELL ";
  if (period < 1) {
    write_formatted(iout, "(A,I8,' WILL BE CHANGED TO ',G15.6)", {label, node, end});
  } else if (mode < 0.0f) {
    write_formatted(iout, "(A,I8,' WILL BE SET TO ',G15.6)", {label, node, end});
  } else {
    write_formatted(iout, "(A,I8,' WILL BE INTERPOLATED',1X,'FROM',G15.6,' TO ',G15.6)",
                    {label, node, start, end});
  }
}

// A change record's node must be a grid node.
void check_node(int node, int record, const char* name) {
  const int nodes = global_dimensions.NODES;
  if (node < 1 || node > nodes)
    stop_boundary_input("TVM " + std::string(name) + " RECORD " + std::to_string(record) + " OF " +
             block_text(tvm_state.BLOCK_NUMBER) + ": NODE " + std::to_string(node) +
             " IS OUTSIDE 1.." + std::to_string(nodes));
}

// Where a record's value enters an equation (tvm_package.h): only there is
// it checked, by its range and, in a logarithmic mode, for a logarithm.
// HK in every node that takes part in the flow (a constant-head node's
// conductances too); VKA only across a vertical connection, so not in a
// model of one layer; SS and SY where the node's head is solved (a
// constant-head node stores nothing), SY only in the layer types whose
// storage holds it (2 to 5, and type 1 for the transport's water); DDFTR
// only where an immobile domain exchanges water, in a transient period.
bool hk_used(int node) { return node_takes_part(node); }
bool vka_used(int node) { return global_dimensions.NLAY > 1 && node_takes_part(node); }
bool ss_used(int node) { return node_solves_head(node); }
bool sy_layer_holds(int node);
bool sy_used(int node) { return node_solves_head(node) && sy_layer_holds(node); }
// Set at the start of each block's reading.
bool transient_run = false;
bool ddftr_used(int node) {
  const model_array<int>& immobile = dpf_immobile_state.IMMOBILE_IBOUND;
  return transient_run && (!immobile.in_range(node) || immobile(node) != 0);
}

// A record's value in its range where it is used (`rule` null: no range).
void check_record_value(const value_rule* rule, float value, int node, int record) {
  if (rule == nullptr) return;
  check_value("TVM", *rule, widen(value), [&] {
    return "RECORD " + std::to_string(record) + " OF " + block_text(tvm_state.BLOCK_NUMBER) + ", " +
           node_description(node);
  });
}

// A logarithmic mode needs positive values at both ends.
void check_log_value(float mode, float value, int node, const char* name) {
  if (mode > 0.0f && !(value > 0.0f))
    stop_boundary_input("TVM " + std::string(name) + " VALUE " + edit_general(value, 15, 6) +
             " FOR NODE " + std::to_string(node) + " IN " + block_text(tvm_state.BLOCK_NUMBER) +
             " IS NOT POSITIVE IN LOGARITHMIC MODE");
}

// A record's value replaces the node's before a transient boundary array
// can turn the node on (the array's block of a period comes before the
// period's block here, and the record's value is reached by the period's
// end): a value kept for the node's property until then is never used.
// Its own value, out of range at a node no equation uses now, is kept in
// its place, as `later` says.
// HK enters the conductances of a cell made active or prescribed-head, SS
// and SY only the storage of an active one, SY only in the layer types
// that hold it.
constexpr later_use hk_later{true, false};
constexpr later_use ss_later{true, true};
bool sy_layer_holds(int node) {
  const model_array<int>& layers = global_connectivity.NODE_LAYER;
  const model_array<int>& types = bcf_flow_properties.LAYCON;
  const int layer = layers.in_range(node) ? layers(node) : 0;
  if (!types.in_range(layer)) return true;
  const int type = types(layer);
  return (type >= 2 && type <= 5) || (type == 1 && run_solves_transport());
}
later_use sy_later(int node) { return {sy_layer_holds(node), true}; }
// A storage capacity that is no number spoils the budget of a prescribed-head
// cell as well (its storage term is the capacity times a head change of 0):
// it is refused wherever the node takes part, as the flow package's is.
bool capacity_held(int node) { return node_takes_part(node); }
bool sy_capacity_held(int node) { return node_takes_part(node) && sy_layer_holds(node); }
constexpr later_use capacity_later{true, false};
later_use sy_capacity_later(int node) { return {sy_layer_holds(node), false}; }

// The checks of one record: its value, and in a logarithmic mode its value
// and the start value it moves from, all where the node uses them. A value
// kept for the node until the transient boundary array turns it on is set
// anew by the record, and so never used, where the node is off while the
// record's change runs its course, or where the change is made at once
// (block 0, or a property in step mode). A change interpolated through the
// very period that turns the node on starts from the kept value: that value
// is used, and its stop comes once the period's input is read.
template <class Used>
void check_record(Used&& used, later_use later, const value_rule* rule, float mode, float value, float start,
                  int node, int record, const char* name) {
  const bool set_at_once = tvm_state.BLOCK_NUMBER < 1 || mode < 0.0f;
  if (rule != nullptr && (set_at_once || !used(node))) forget_values_kept_for_node(node, rule->variable);
  if (!used(node)) {
    if (later.run_uses && rule != nullptr && !value_in_range(rule->range, widen(value)))
      keep_value_until_node_is_used("TVM", *rule, widen(value), node, nullptr, later.needs_active);
    return;
  }
  check_record_value(rule, value, node, record);
  check_log_value(mode, value, node, name);
  check_log_value(mode, start, node, name);
}

// A record's value times the cell's size (`scaled`, as the input holds it)
// must be a number, as the flow package's own storage must: "SS ... IS
// 1.0E+38; TIMES THE CELL'S THICKNESS AND AREA IT GIVES A STORAGE CAPACITY
// OF Infinity, TOO LARGE TO BE HELD", at the record's line.
template <class Used>
void check_scaled_record(Used&& used, later_use later, const value_rule& rule, float value, float scaled, int node,
                         int record, const char* size, const char* what) {
  if (std::isfinite(scaled)) return;
  const std::string detail = product_too_large_text(widen(value), std::string("THE CELL'S ") + size, widen(scaled),
                                                    std::string("A ") + what + " OF ");
  if (!used(node)) {
    if (later.run_uses)
      keep_stop_until_node_is_used("TVM", rule, ", RECORD " + std::to_string(record) + " OF " +
                                                    block_text(tvm_state.BLOCK_NUMBER) + detail,
                                   node, nullptr, later.needs_active);
    return;
  }
  STOP_WITH_MESSAGE("TVM INPUT: " + std::string(rule.variable) + " OF RECORD " + std::to_string(record) + " OF " +
                    block_text(tvm_state.BLOCK_NUMBER) + ", " + node_description(node) + detail);
}

// The five counts of a block, list-directed from one line. Blocks follow one
// another without separators, so a change record more than a block
// declares is read as the next block's counts (and one fewer takes that
// line as a record): "121 2.5" would be read on into the lines after it.
// A count record on one line is the block's own shape; a line holding
// fewer than five numbers stops the run, naming that line.
void read_block_counts(int unit, int block) {
  tvm_state_record& t = tvm_state;
  watched_records source(unit, [unit, block](const std::string& first) {
    std::string text = "TVM: THE COUNT RECORD OF BLOCK " + std::to_string(block) + " OF " + describe_unit(unit) +
                       " HOLDS " + std::to_string(leading_numbers_in_record(first)) +
                       " NUMBERS ON ITS LINE; A BLOCK BEGINS WITH ONE LINE OF FIVE COUNTS (HK, VKA, SS, SY AND "
                       "DDFTR CHANGE RECORDS)";
    if (block > 0)
      text += ". THE BLOCK BEFORE IT MAY HOLD MORE OR FEWER CHANGE RECORDS THAN ITS COUNTS DECLARE";
    return text;
  });
  // Read as reals, so that a record's value ("2.5") is counted rather than
  // refused as no integer, then each taken as the whole number it must be.
  double values[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
  const input_target targets[] = {values[0], values[1], values[2], values[3], values[4]};
  read_list(source, targets);
  int* const counts[] = {&t.HK_CHANGE_COUNT, &t.VKA_CHANGE_COUNT, &t.SS_CHANGE_COUNT, &t.SY_CHANGE_COUNT,
                         &t.DDFTR_CHANGE_COUNT};
  static constexpr const char* names[] = {"HK", "VKA", "SS", "SY", "DDFTR"};
  for (int i = 0; i < 5; ++i) {
    const double v = values[i];
    if (!(v == std::trunc(v) && v >= std::numeric_limits<std::int32_t>::min() &&
          v <= std::numeric_limits<std::int32_t>::max()))
      STOP_WITH_MESSAGE_AT("TVM: THE " + std::string(names[i]) + " COUNT OF BLOCK " + std::to_string(block) + " OF " +
                               describe_unit(unit) + " IS " + value_text(v) + ", NOT A WHOLE NUMBER OF RECORDS",
                           source.first_position());
    *counts[i] = static_cast<int>(v);
  }
}

// Per-node storage capacity an SS or SY record can change: a transient
// period somewhere and, for SY, a layer type that uses it.
bool per_node(const model_array<float>& a) {
  return a.allocated() && static_cast<int>(a.size()) >= global_dimensions.NODES;
}

void allocate_lists(int count, model_array<int>& cells, model_array<float>& start,
                    model_array<float>& end) {
  if (count <= 0) return;
  cells.allocate(static_cast<std::size_t>(count));
  start.allocate(static_cast<std::size_t>(count));
  end.allocate(static_cast<std::size_t>(count));
}

void release_lists(int& count, model_array<int>& cells, model_array<float>& start,
                   model_array<float>& end) {
  if (count > 0) {
    cells.release();
    start.release();
    end.release();
  }
  count = 0;
}

// HK or VKA records (property 0 or 1): the new value is the record's own.
// VKA has no range: as a conductivity a value not above 0, as the ratio of
// HK to it a value not above 1.0E-20, closes the vertical connection.
void read_conductivity_records(int unit, int period, int property, int count, float mode,
                               const model_array<float>& values, model_array<int>& cells,
                               model_array<float>& start, model_array<float>& end) {
  const char* name = property == 0 ? "HK" : "VKA";
  int node = 0;
  float value = 0.0f;
  for (int i = 1; i <= count; ++i) {
    read_change(unit, node, value);
    check_node(node, i, name);
    cells(i) = node;
    end(i) = value;
    start(i) = values(node);
    if (property == 0)
      check_record(hk_used, hk_later, &TVM_HK, mode, value, start(i), node, i, name);
    else
      check_record(vka_used, later_use{}, nullptr, mode, value, start(i), node, i, name);
    echo_record(property, period, mode, node, start(i), value);
  }
}

}  // namespace

void TVM_ALLOCATE() {
  tvm_state_record& t = tvm_state;
  const int njas = global_dimensions.NJAS;
  t.INITIAL_CONDUCTANCE_FACTOR.allocate(static_cast<std::size_t>(njas > 0 ? njas : 0));
  for (int p = 1; p <= njas; ++p)
    t.INITIAL_CONDUCTANCE_FACTOR(p) = global_connectivity.GEOMETRIC_FACTOR(p);
}

void TVM_ALLOCATE_READ(int tvm_unit, int lpf_unit, int sfr_unit, int dpf_unit) {
  tvm_state_record& t = tvm_state;
  const global_dimensions_record& d = global_dimensions;
  const bcf_flow_properties_record& f = bcf_flow_properties;
  const int iout = d.LIST_UNIT;
  t.INPUT_UNIT = tvm_unit;
  t.LPF_UNIT = lpf_unit;

  write_formatted(iout, "(/1X,'TVM -- TIME-VARIANT MATERIALS VERSION 2,',' 1/13/2016',"
                        "/1X,'INPUT READ FROM UNIT ',I4)",
                  {tvm_unit});
  if (lpf_unit == 0)
    write_formatted(iout, "(1X,'LPF PACKAGE MUST BE ACTIVE TO CHANGE MATERIAL',1X,"
                          "'PROPERTIES OF THE POROUS MEDIUM.')",
                    {});
  if (f.IKCFLAG != 0) {
    const format_item items[] = {"TVM MAY ONLY BE USED WITH NODAL CONDUCTIVITIES (IKCFLAG = 0 IN LPF PACKAGE)."};
    const std::string records[] = {list_record(items)};
    STOP_WITH_REPORT(iout, records);
  }
  if (d.SIMULATION_KIND != 1)
    write_list(iout, {"WARNING: TVM PACKAGE IS ACTIVE BUT STEADY-STATE STRESS PERIODS ARE IN USE!"});
  if (d.UNSTRUCTURED_FLAG == 0)
    write_list(iout, {"WARNING: TVM PACKAGE EXPECTS UNSTRUCTURED CELL NUMBERS, BUT STRUCTURED GRID "
                      "INPUT IS BEING USED."});
  // Streams with unsaturated flow beneath them keep their own conductivities
  // and water contents, which the changes here do not reach.
  if (sfr_unit > 0 && sfr_state.ISFROPT > 1)
    write_list(iout, {"WARNING: SFR PACKAGE IS ACTIVE WITH ISFROPT GREATER THAN 1. THIS IS "
                      "UNSUPPORTED BY THE TVM PACKAGE. UNSATURATED ZONE HYDRAULIC CONDUCTIVITIES AND "
                      "RESIDUAL WATER CONTENT VALUES WILL NOT BE UPDATED WITH TVM MATERIAL PROPERTY "
                      "CHANGES!"});

  t.HAS_SECONDARY_STORAGE = 0;
  if (f.LAYCON.allocated())
    for (int k = 1; k <= d.NLAY; ++k) {
      const int type = f.LAYCON(k);
      if (type >= 2 && type <= 5) t.HAS_SECONDARY_STORAGE = 1;
    }

  std::string line(TVM_LINE_LENGTH, ' ');
  READ_LINE_SKIP_COMMENTS(tvm_unit, iout, line);
  {
    text_records record({line});
    const input_target targets[] = {t.TVM_PRINT_LEVEL, t.TVMLOGBASEHK, t.TVMLOGBASEVKA,
                                    t.TVMLOGBASESS,    t.TVMLOGBASESY, t.TVMDDFTR};
    if (global_options.FREE_FORMAT_FLAG != 0)
      read_list(record, targets);
    else
      read_formatted(record, cached_format("(I10,5F10.0)"), targets);
  }
  set_mode("HK", "TVMLOGBASEHK", t.TVMLOGBASEHK, t.LOG_FACTOR_HK, true);
  set_mode("VKA", "TVMLOGBASEVKA", t.TVMLOGBASEVKA, t.LOG_FACTOR_VKA, true);
  set_mode("SS", "TVMLOGBASESS", t.TVMLOGBASESS, t.LOG_FACTOR_SS, false);
  set_mode("SY", "TVMLOGBASESY", t.TVMLOGBASESY, t.LOG_FACTOR_SY, false);
  if (dpf_unit != 0) set_mode("DDFTR", "TVMDDFTR", t.TVMDDFTR, t.LOG_FACTOR_DDFTR, true);

  t.HK_CHANGE_COUNT = t.VKA_CHANGE_COUNT = t.SS_CHANGE_COUNT = t.SY_CHANGE_COUNT =
      t.DDFTR_CHANGE_COUNT = 0;
  t.PRIMARY_STORAGE_OLD.allocate(static_cast<std::size_t>(d.NODES));
  t.SECONDARY_STORAGE_OLD.allocate(static_cast<std::size_t>(d.NODES));
  TVM_STORAGE_BUDGET = &TVM_STORAGE_BUDGET_CORRECTION;
  TVM_READ_PERIOD_DATA(tvm_unit, 0);
}

void TVM_READ_PERIOD_DATA(int tvm_unit, int period) {
  tvm_state_record& t = tvm_state;
  const global_dimensions_record& d = global_dimensions;
  const global_cell_arrays_record& cells = global_cell_arrays;
  bcf_flow_properties_record& f = bcf_flow_properties;
  const int iout = d.LIST_UNIT;
  TVM_RELEASE_PERIOD_LISTS();
  t.BLOCK_NUMBER = period;
  transient_run = run_has_transient_period();
  write_list(iout, {"TVM READING FROM UNIT ", tvm_unit});
  if (global_options.FREE_FORMAT_FLAG != 0)
    read_block_counts(tvm_unit, period);
  else
    read_formatted(tvm_unit, "(5I10)", {t.HK_CHANGE_COUNT, t.VKA_CHANGE_COUNT, t.SS_CHANGE_COUNT,
                                        t.SY_CHANGE_COUNT, t.DDFTR_CHANGE_COUNT});
  if (t.TVM_PRINT_LEVEL >= 1)
    write_formatted(iout, "(1X,'READING',I8,' HK, ',I8,' VKA, ',I8,' SS, ',I8,' SY AND ',I8,"
                          "' DDFTR VALUES FOR STRESS PERIOD ',I8)",
                    {t.HK_CHANGE_COUNT, t.VKA_CHANGE_COUNT, t.SS_CHANGE_COUNT, t.SY_CHANGE_COUNT,
                     t.DDFTR_CHANGE_COUNT, period});

  // What each kind of record needs, checked before any record is read.
  const std::string where = " IN " + block_text(period);
  // Every record the counts declare is a line of the file (a node and a
  // value: more than one byte each), so no count can exceed the file's
  // size: the lists are sized by the counts.
  const std::int64_t records = std::int64_t{std::max(t.HK_CHANGE_COUNT, 0)} + std::max(t.VKA_CHANGE_COUNT, 0) +
                               std::max(t.SS_CHANGE_COUNT, 0) + std::max(t.SY_CHANGE_COUNT, 0) +
                               std::max(t.DDFTR_CHANGE_COUNT, 0);
  if (const std::int64_t bytes = unit_file_size(tvm_unit); bytes >= 0 && records > bytes)
    stop_boundary_input("TVM: THE COUNTS" + where + " DECLARE " + std::to_string(records) +
                        " CHANGE RECORDS, MORE THAN THE FILE (" + std::to_string(bytes) + " BYTES) CAN HOLD");
  if (t.LPF_UNIT == 0 && (t.HK_CHANGE_COUNT > 0 || t.VKA_CHANGE_COUNT > 0 || t.SS_CHANGE_COUNT > 0))
    stop_boundary_input("TVM: HK, VKA AND SS RECORDS NEED THE LPF PACKAGE" + where);
  if (t.SS_CHANGE_COUNT > 0 && (d.SIMULATION_KIND == 0 || !per_node(f.PRIMARY_STORAGE)))
    stop_boundary_input("TVM: SS RECORDS NEED A TRANSIENT STRESS PERIOD" + where);
  if (t.SY_CHANGE_COUNT > 0 &&
      (d.SIMULATION_KIND == 0 || t.HAS_SECONDARY_STORAGE == 0 ||
       !per_node(f.SECONDARY_STORAGE)))
    stop_boundary_input("TVM: SY RECORDS NEED A TRANSIENT STRESS PERIOD AND A CONVERTIBLE LAYER" + where);
  if (t.DDFTR_CHANGE_COUNT > 0 && !dual_porosity())
    stop_boundary_input("TVM: DDFTR RECORDS NEED THE DUAL-POROSITY FLOW PACKAGE" + where);

  allocate_lists(t.HK_CHANGE_COUNT, t.HK_CHANGE_CELLS, t.HK_START_VALUES, t.HK_END_VALUES);
  allocate_lists(t.VKA_CHANGE_COUNT, t.VKA_CHANGE_CELLS, t.VKA_START_VALUES, t.VKA_END_VALUES);
  allocate_lists(t.SS_CHANGE_COUNT, t.SS_CHANGE_CELLS, t.SS_START_VALUES, t.SS_END_VALUES);
  allocate_lists(t.SY_CHANGE_COUNT, t.SY_CHANGE_CELLS, t.SY_START_VALUES, t.SY_END_VALUES);
  allocate_lists(t.DDFTR_CHANGE_COUNT, t.DDFTR_CHANGE_CELLS, t.DDFTR_START_VALUES, t.DDFTR_END_VALUES);
  // Two counts of 32 bits each: their sum is formed in 64 and must fit 32.
  const std::int64_t positions = std::int64_t{t.SS_CHANGE_COUNT > 0 ? t.SS_CHANGE_COUNT : 0} +
                                 (t.SY_CHANGE_COUNT > 0 ? t.SY_CHANGE_COUNT : 0);
  if (positions > std::numeric_limits<std::int32_t>::max())
    stop_boundary_input("TVM: " + std::to_string(t.SS_CHANGE_COUNT) + " SS AND " + std::to_string(t.SY_CHANGE_COUNT) +
                        " SY RECORDS MAKE " + std::to_string(positions) + " STORAGE-CHANGE POSITIONS; AT MOST " +
                        std::to_string(std::numeric_limits<std::int32_t>::max()) + " CAN BE HELD" + where);
  if (positions > 0) {
    t.STORAGE_CHANGE_SS_INDEX.allocate(static_cast<std::size_t>(positions), 0);
    t.STORAGE_CHANGE_SY_INDEX.allocate(static_cast<std::size_t>(positions), 0);
  }

  read_conductivity_records(tvm_unit, period, 0, t.HK_CHANGE_COUNT, t.TVMLOGBASEHK, f.HK,
                            t.HK_CHANGE_CELLS, t.HK_START_VALUES, t.HK_END_VALUES);
  read_conductivity_records(tvm_unit, period, 1, t.VKA_CHANGE_COUNT, t.TVMLOGBASEVKA, f.VKA,
                            t.VKA_CHANGE_CELLS, t.VKA_START_VALUES, t.VKA_END_VALUES);
  int node = 0;
  float value = 0.0f;
  t.STORAGE_CHANGE_COUNT = 0;
  // Each node has at most one position (a later SS record takes over the
  // earlier one's, an SY record joins the node's SS or SY position), so a
  // table from node to position finds it without searching the positions:
  // a block that changes every node of a large model stays linear.
  std::vector<int> position_of;
  if (positions > 0) position_of.assign(static_cast<std::size_t>(d.NODES) + 1, 0);
  for (int i = 1; i <= t.SS_CHANGE_COUNT; ++i) {
    read_change(tvm_unit, node, value);
    check_node(node, i, "SS");
    check_record(ss_used, ss_later, &TVM_SS, t.TVMLOGBASESS, value, f.PRIMARY_STORAGE(node), node, i, "SS");
    t.SS_CHANGE_CELLS(i) = node;
    const float area = to_single(cells.AREA(node));
    if (f.STORAGECOEFFICIENT != 0)
      t.SS_END_VALUES(i) = value * area;
    else
      t.SS_END_VALUES(i) = value * area * to_single(cells.TOP(node) - cells.BOT(node));
    check_scaled_record(capacity_held, capacity_later, TVM_SS, value, t.SS_END_VALUES(i), node, i,
                        f.STORAGECOEFFICIENT != 0 ? "AREA" : "THICKNESS AND AREA", "STORAGE CAPACITY");
    t.SS_END_VALUES(i) = t.SS_END_VALUES(i) * fracture_share(node);
    t.SS_START_VALUES(i) = f.PRIMARY_STORAGE(node);
    // A node given twice keeps one position, the later record's: two
    // positions would correct its storage twice.
    int& p = position_of[static_cast<std::size_t>(node)];
    if (p == 0) p = ++t.STORAGE_CHANGE_COUNT;
    t.STORAGE_CHANGE_SS_INDEX(p) = i;
    t.STORAGE_CHANGE_SY_INDEX(p) = 0;
    echo_record(2, period, t.TVMLOGBASESS, node, t.SS_START_VALUES(i), t.SS_END_VALUES(i));
  }
  for (int i = 1; i <= t.SY_CHANGE_COUNT; ++i) {
    read_change(tvm_unit, node, value);
    check_node(node, i, "SY");
    check_record(sy_used, sy_later(node), &TVM_SY, t.TVMLOGBASESY, value, f.SECONDARY_STORAGE(node), node, i, "SY");
    t.SY_CHANGE_CELLS(i) = node;
    t.SY_END_VALUES(i) = value * to_single(cells.AREA(node));
    check_scaled_record(sy_capacity_held, sy_capacity_later(node), TVM_SY, value, t.SY_END_VALUES(i), node, i, "AREA",
                        "STORAGE CAPACITY");
    t.SY_END_VALUES(i) = t.SY_END_VALUES(i) * fracture_share(node);
    t.SY_START_VALUES(i) = f.SECONDARY_STORAGE(node);
    // The position of the node's SS record, or of its earlier SY record
    // (the later record wins), else a new one.
    int& p = position_of[static_cast<std::size_t>(node)];
    if (p == 0) {
      p = ++t.STORAGE_CHANGE_COUNT;
      t.STORAGE_CHANGE_SS_INDEX(p) = 0;
    }
    t.STORAGE_CHANGE_SY_INDEX(p) = i;
    echo_record(3, period, t.TVMLOGBASESY, node, t.SY_START_VALUES(i), t.SY_END_VALUES(i));
  }
  // Transfer rates, held as conductances like the array they replace.
  for (int i = 1; i <= t.DDFTR_CHANGE_COUNT; ++i) {
    read_change(tvm_unit, node, value);
    check_node(node, i, "DDFTR");
    // The immobile domain's codes were set by the cells on at the start: a
    // cell turned on later never transfers, so nothing is kept for it.
    check_record(ddftr_used, later_use{}, &TVM_DDFTR, t.TVMDDFTR, value, dpf_immobile_state.TRANSFER_RATE(node), node,
                 i, "DDFTR");
    t.DDFTR_CHANGE_CELLS(i) = node;
    t.DDFTR_END_VALUES(i) = value * to_single(cells.TOP(node) - cells.BOT(node)) * to_single(cells.AREA(node));
    check_scaled_record(ddftr_used, later_use{}, TVM_DDFTR, value, t.DDFTR_END_VALUES(i), node, i,
                        "THICKNESS AND AREA", "TRANSFER RATE");
    t.DDFTR_START_VALUES(i) = dpf_immobile_state.TRANSFER_RATE(node);
    echo_record(4, period, t.TVMDDFTR, node, t.DDFTR_START_VALUES(i), t.DDFTR_END_VALUES(i));
  }
}

void TVM_RELEASE_PERIOD_LISTS() {
  tvm_state_record& t = tvm_state;
  if (t.SS_CHANGE_COUNT > 0 || t.SY_CHANGE_COUNT > 0) {
    t.STORAGE_CHANGE_SS_INDEX.release();
    t.STORAGE_CHANGE_SY_INDEX.release();
  }
  t.STORAGE_CHANGE_COUNT = 0;
  release_lists(t.HK_CHANGE_COUNT, t.HK_CHANGE_CELLS, t.HK_START_VALUES, t.HK_END_VALUES);
  release_lists(t.VKA_CHANGE_COUNT, t.VKA_CHANGE_CELLS, t.VKA_START_VALUES, t.VKA_END_VALUES);
  release_lists(t.SS_CHANGE_COUNT, t.SS_CHANGE_CELLS, t.SS_START_VALUES, t.SS_END_VALUES);
  release_lists(t.SY_CHANGE_COUNT, t.SY_CHANGE_CELLS, t.SY_START_VALUES, t.SY_END_VALUES);
  release_lists(t.DDFTR_CHANGE_COUNT, t.DDFTR_CHANGE_CELLS, t.DDFTR_START_VALUES,
                t.DDFTR_END_VALUES);
}

void TVM_DEALLOCATE() {
  TVM_RELEASE_PERIOD_LISTS();
  tvm_state = tvm_state_record{};
  // The flow budget stops calling back into a package that is gone.
  if (TVM_STORAGE_BUDGET == &TVM_STORAGE_BUDGET_CORRECTION) TVM_STORAGE_BUDGET = nullptr;
}

}  // namespace sim
