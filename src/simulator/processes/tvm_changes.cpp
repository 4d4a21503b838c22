// Time-variant materials: the changes at the start of each stress period and
// in each time step, and the rebuild of the stored conductances.

#include <cmath>
#include <string>

#include "simulator/cln/cln_flow.h"
#include "simulator/core/model_state.h"
#include "simulator/flow/conductance.h"
#include "simulator/flow/flow_barriers.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/processes/dpf_package.h"
#include "simulator/processes/tvm_package.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

namespace {

// One property's records and the array they change.
struct change_list {
  const char* name;   // in the header lines
  const char* label;  // in the cell lines
  int count;
  const model_array<int>* cells;
  const model_array<float>* start;
  const model_array<float>* end;
  float mode;
  float log_factor;
  model_array<float>* target;
};

// HK, VKA, SS (primary capacity), SY (secondary capacity) and the dual-
// domain transfer rate (records only with the dual-porosity package).
int change_lists(change_list (&lists)[5]) {
  tvm_state_record& t = tvm_state;
  bcf_flow_properties_record& f = bcf_flow_properties;
  lists[0] = {"HK", "  HK", t.HK_CHANGE_COUNT, &t.HK_CHANGE_CELLS, &t.HK_START_VALUES,
              &t.HK_END_VALUES, t.TVMLOGBASEHK, t.LOG_FACTOR_HK, &f.HK};
  lists[1] = {"VKA", "  VKA", t.VKA_CHANGE_COUNT, &t.VKA_CHANGE_CELLS, &t.VKA_START_VALUES,
              &t.VKA_END_VALUES, t.TVMLOGBASEVKA, t.LOG_FACTOR_VKA, &f.VKA};
  lists[2] = {"SC1", "  SC1", t.SS_CHANGE_COUNT, &t.SS_CHANGE_CELLS, &t.SS_START_VALUES,
              &t.SS_END_VALUES, t.TVMLOGBASESS, t.LOG_FACTOR_SS, &f.PRIMARY_STORAGE};
  lists[3] = {"SC2", "  SC2", t.SY_CHANGE_COUNT, &t.SY_CHANGE_CELLS, &t.SY_START_VALUES,
              &t.SY_END_VALUES, t.TVMLOGBASESY, t.LOG_FACTOR_SY, &f.SECONDARY_STORAGE};
  lists[4] = {"DDFTR", "  DDFTR", t.DDFTR_CHANGE_COUNT, &t.DDFTR_CHANGE_CELLS, &t.DDFTR_START_VALUES,
              &t.DDFTR_END_VALUES, t.TVMDDFTR, t.LOG_FACTOR_DDFTR, &dpf_immobile_state.TRANSFER_RATE};
  return 5;
}

bool conductances_change() {
  return tvm_state.HK_CHANGE_COUNT >= 1 || tvm_state.VKA_CHANGE_COUNT >= 1;
}

// Arrays with a value per node (a steady model keeps one-entry capacities).
bool per_node(const model_array<float>& a) {
  return a.allocated() && static_cast<int>(a.size()) >= global_dimensions.NODES;
}

void copy_nodes(const model_array<float>& from, model_array<float>& to) {
  const int nodes = global_dimensions.NODES;
  if (!per_node(from) || !per_node(to)) return;
  for (int n = 1; n <= nodes; ++n) to(n) = from(n);
}

}  // namespace

float TVM_INTERPOLATE(float start, float end, int period, float mode, float log_factor) {
  const time_discretization_record& time = time_discretization;
  const float length = time.PERLEN(period);
  if (length <= 0.0f) return end;
  const float f = to_single(time.PERTIM / widen(length));
  float s = start, e = end;
  if (mode > 0.0f) {
    if (mode == 10.0f) {
      s = std::log10(start);
      e = std::log10(end);
    } else {
      s = std::log(start) * log_factor;
      e = std::log(end) * log_factor;
    }
  }
  const float v = s + f * (e - s);
  return mode > 0.0f ? std::pow(mode, v) : v;
}

void TVM_REBUILD_CONDUCTANCES(int cln_unit) {
  const tvm_state_record& t = tvm_state;
  global_connectivity_record& g = global_connectivity;
  const int njas = global_dimensions.NJAS;
  for (int p = 1; p <= njas; ++p) g.GEOMETRIC_FACTOR(p) = t.INITIAL_CONDUCTANCE_FACTOR(p);
  LPF_ELIMINATE_ZERO_K_CELLS();
  if (global_dimensions.NLAY > 1) LPF_VERTICAL_CONDUCTANCE();
  BCF_FIXED_CONDUCTANCES();
  // Restoring the factors dropped the barriers of fixed-transmissivity layers.
  if (hfb_barriers.allocated) HFB_APPLY_FIXED_BARRIERS();
  if (cln_unit > 0) CLN_CONNECTION_GEOMETRY();
}

void TVM_READ_PERIOD(int tvm_unit, int cln_unit, int /*sfr_unit*/, int /*dpf_unit*/, int period) {
  tvm_state_record& t = tvm_state;
  const int iout = global_dimensions.LIST_UNIT;
  t.CURRENT_PERIOD = period;
  change_list lists[5];
  change_lists(lists);
  for (const change_list& c : lists) {
    if (c.count <= 0) continue;
    if (t.TVM_PRINT_LEVEL >= 1) {
      if (period < 2)
        write_formatted(iout, "(' TVM CHANGING ',I8,1X,A,' VALUES AT START OF STRESS PERIOD  1')",
                        {c.count, c.name});
      else
        write_formatted(iout, "(' TVM CHANGING ',I8,1X,A,' VALUES AT END OF STRESS PERIOD ',I8)",
                        {c.count, c.name, period - 1});
    }
    for (int i = 1; i <= c.count; ++i) {
      const int n = (*c.cells)(i);
      const float v = (*c.end)(i);
      (*c.target)(n) = v;
      if (t.TVM_PRINT_LEVEL < 2) continue;
      if (period < 2)
        write_formatted(iout, "(A,' FOR CELL ',I8,' CHANGED TO ',G15.6,' AT START OF STRESS PERIOD 1')",
                        {c.label, n, v});
      else
        write_formatted(iout, "(A,' FOR CELL ',I8,' CHANGED TO ',G15.6,' AT END OF STRESS PERIOD ',I8)",
                        {c.label, n, v, period - 1});
    }
  }
  if (conductances_change()) TVM_REBUILD_CONDUCTANCES(cln_unit);
  TVM_READ_PERIOD_DATA(tvm_unit, period);
}

void TVM_ADVANCE(int /*tvm_unit*/, int cln_unit, int /*sfr_unit*/, int /*dpf_unit*/, int period) {
  tvm_state_record& t = tvm_state;
  const bcf_flow_properties_record& f = bcf_flow_properties;
  const int iout = global_dimensions.LIST_UNIT;
  const double totim = time_discretization.TOTIM;
  t.CURRENT_PERIOD = period;
  // Only capacities held per node can change, so only those are saved.
  copy_nodes(f.PRIMARY_STORAGE, t.PRIMARY_STORAGE_OLD);
  if (t.HAS_SECONDARY_STORAGE == 1) copy_nodes(f.SECONDARY_STORAGE, t.SECONDARY_STORAGE_OLD);

  if (t.HK_CHANGE_COUNT == 0 && t.VKA_CHANGE_COUNT == 0 && t.SS_CHANGE_COUNT == 0 &&
      t.SY_CHANGE_COUNT == 0 && t.DDFTR_CHANGE_COUNT == 0) {
    if (t.TVM_PRINT_LEVEL >= 1)
      write_list(iout, {"TVM LEAVING ALL MATERIAL VALUES UNCHANGED AT TIME ", totim,
                        " AS ALL COUNTS ARE ZERO"});
    return;
  }
  change_list lists[5];
  change_lists(lists);
  for (const change_list& c : lists) {
    // Step-mode properties hold through the period.
    if (c.count <= 0 || c.mode < 0.0f) continue;
    if (t.TVM_PRINT_LEVEL >= 1)
      write_formatted(iout, "(' TVM CHANGING ',I8,1X,A,' VALUES AT TIME ',G15.6)",
                      {c.count, c.name, totim});
    for (int i = 1; i <= c.count; ++i) {
      const int n = (*c.cells)(i);
      const float v = TVM_INTERPOLATE((*c.start)(i), (*c.end)(i), period, c.mode, c.log_factor);
      (*c.target)(n) = v;
      if (t.TVM_PRINT_LEVEL >= 2)
        write_formatted(iout, "(A,' FOR CELL ',I8,' CHANGED TO ',G15.6,' AT TIME ',G15.6)",
                        {c.label, n, v, totim});
    }
  }
  if (conductances_change()) TVM_REBUILD_CONDUCTANCES(cln_unit);
}

void TVM_RESTORE_STEP() {
  tvm_state_record& t = tvm_state;
  bcf_flow_properties_record& f = bcf_flow_properties;
  if (!t.PRIMARY_STORAGE_OLD.allocated()) return;
  copy_nodes(t.PRIMARY_STORAGE_OLD, f.PRIMARY_STORAGE);
  if (t.HAS_SECONDARY_STORAGE == 1) copy_nodes(t.SECONDARY_STORAGE_OLD, f.SECONDARY_STORAGE);
}

}  // namespace sim
