#pragma once

// The unsaturated zone beneath a reach, one column at a time: the wave
// state of a column (sharp wetting and drying fronts moving down under
// gravity, Brooks-Corey flux), the one-step update UZFLOW with its
// trailing-wave step TRAILWAVE, and the kernel that moves the fronts from
// event to event through a time step.

namespace sim {

// The wave arrays of one column, from its first slot (wave k at [k - 1]).
struct wave_column {
  double* depth;
  double* theta;
  double* flux;
  double* speed;
  int* fan;
  int* trailing;
};

// Moves the waves of a column through one time step of length dt: n waves
// (in/out), elapsed time t and recharge R per unit area (in/out), done set
// to 1 when one wave is left.
void SFR_UNSAT_WAVES(int& n, double& t, double& recharge, int& done, const wave_column& w, float ks,
                     double epsilon, double theta_s, double theta_r, double infiltration, double top_flux,
                     double tolerance, int trailing_added, double dt);

// Adds the trailing waves of a fall of the infiltration to `infiltration`;
// `first_slot` and `reach` serve the capacity checks and their messages.
void TRAILWAVE(int& n, int reach, const wave_column& w, float ks, double epsilon, double theta_s, double theta_r,
               double& infiltration, int first_slot);

// One column, one time step: the water table's move from d_old to d_new,
// the change of infiltration, the kernel; R the volume per unit area that
// reached the water table; top_flux the shallowest wave's flux at entry.
void UZFLOW(int reach, double& infiltration, double& d_new, double d_old, const wave_column& w, double& recharge,
            int& n, double theta_r, double theta_s, float ks, double epsilon, double& top_flux, int first_slot,
            double dt);

// Water above theta_r per unit area held by a column's n waves.
double sfr_column_storage(const wave_column& w, int n, double theta_r);

}  // namespace sim
