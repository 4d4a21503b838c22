#pragma once

// Density-dependent flow: the fluid density of every node follows the
// concentration of the first transported species, linearly between fresh
// water and a standard solution. The flow equations stay in heads: per
// connection a buoyancy term on the right-hand side, every conductance
// weighted by the mean density ratio of its two nodes, and a storage term
// for the change of density over the step. The densities lag transport by
// one step: they change only after each transport solve.

#include "simulator/core/model_array.h"
#include "simulator/core/value_ranges.h"

namespace sim {

// The ranges of the input: two densities and the concentration of the
// standard solution, each above 0 (the densities divide every ratio, the
// concentration the slope).
inline constexpr value_rule DDF_RHOFRESH{"RHOFRESH", value_range::above_zero};
inline constexpr value_rule DDF_RHOSTD{"RHOSTD", value_range::above_zero};
inline constexpr value_rule DDF_CSTD{"CSTD", value_range::above_zero};

struct ddf_density_record {
  double RHOFRESH = 0.0;
  double RHOSTD = 0.0;
  double CSTD = 0.0;
  double DENSITY_SLOPE = 0.0;           // (RHOSTD - RHOFRESH) / CSTD
  model_array<double> DENSITY_RATIO;    // NEQS: density / RHOFRESH
  model_array<double> CELL_ELEVATION;   // NEQS: where head and density act
};

inline ddf_density_record ddf_density;

// Input (unit of the DDF row), after the transport input. Stops, naming the
// file, without transported species or with a value outside its range.
void DDF_ALLOCATE_READ(int input_unit);
// Buoyancy, density-weighted conductances and density storage.
void DDF_FORMULATE(int time_step, int period);
// Buoyancy flows into the connection flows; the " DENSITY STORAGE" row.
void DDF_BUDGET(int time_step, int period);
// Density ratios from the concentrations after a transport solve.
void DDF_UPDATE_DENSITY(int input_unit);
void DDF_DEALLOCATE();

// The density ratio of node n from its concentration of species 1 and its
// saturation, the concentration clipped to 0..CSTD.
double ddf_density_ratio(int n);

}  // namespace sim
