#pragma once

// Controls of the sparse-matrix solver that other simulator packages read or
// replace: output control's period words HCLOSE, BTOL and MXITER set them,
// and the adaptive time stepping judges a step's effort by MXITER.
//
// The rest is the solver's own settings and iteration state: the
// linearisation and under-relaxation choice, backtracking, the linear
// solver's number and the per-iteration history the iteration tables print.
// One process-wide record, filled by SMS_ALLOCATE_READ and emptied by
// SMS_DEALLOCATE (sms.h). Every real read from the SMS input, and every
// preset, is a single-precision value widened to double (0.8 is held as
// 0.800000011920929).

#include <string>

#include "simulator/core/model_array.h"
#include "simulator/utilities/stop.h"

namespace sim {

struct sms_controls_record {
  double HCLOSE = 0.0;  // head-change closure criterion
  double BTOL = 0.0;    // backtracking tolerance
  int MXITER = 0;       // outer-iteration limit

  // True from SMS_ALLOCATE_READ's creation of the settings until
  // SMS_DEALLOCATE: the settings below "exist".
  bool settings_created = false;

  double HICLOSE = 0.0;   // closure handed to the linear solver
  int ITER1 = 0;          // inner iterations of the linear solver
  int IPRSMS = 0;         // printout index; 2 adds the linear-solver timing lines
  int NONLINMETH = 0;     // > 0 Newton; 0 Picard; < 0 Picard with under-relaxation
  int LINMETH = 0;        // 1 XMD, 2 PCGU
  double THETA = 1.0;     // weight reduction factor of the per-node under-relaxation
  double KAPPA = 0.0;     // weight increase increment
  double GAMMA = 0.0;     // history factor
  double AMOMENTUM = 0.0; // momentum factor
  int NUMTRACK = 0;       // backtracks per outer iteration; < 1 switches them off
  double BREDUC = 0.0;    // backtracking reduction factor
  double RES_LIM = 0.0;   // residual below which no backtracking is done

  // Where the linear solver's settings came from, for a stop of the
  // solution: the solver's own line of the SMS file, or the line of the
  // preset word (SOLVER_PRESET: "SIMPLE", "MODERATE", "COMPLEX"; "" for
  // none) whose values replaced it.
  read_position SOLVER_SETTINGS_ORIGIN;
  std::string SOLVER_PRESET;

  double MAX_HEAD_CHANGE = 0.0;           // signed largest grid change of the last iteration
  double PREVIOUS_MAX_HEAD_CHANGE = 0.0;  // smoothed largest change of the global scheme
  double PREVIOUS_RELAXATION_FACTOR = 0.0;
  int BACKTRACK_FLAG = 0;                 // 1: formulate again with the same KITER

  // Backtracking state kept between outer iterations.
  double PREVIOUS_RESIDUAL = 0.0;  // residual of the last accepted iterate
  double INCOMING_RESIDUAL = 0.0;  // residual at the first evaluation of this iteration
  double CURRENT_RESIDUAL = 0.0;
  int BACKTRACK_COUNT = 0;         // damping steps taken in this outer iteration

  model_array<double> HEAD_PREVIOUS_ITERATE;        // NEQS: heads before the last solve
  model_array<double> ITERATION_MAX_CHANGE;         // MXITER
  model_array<int> ITERATION_MAX_CHANGE_LOCATION;   // 3 x MXITER: (layer, row, column) or (node, 0, 0)
  model_array<double> ITERATION_CLN_MAX_CHANGE;     // MXITER
  model_array<int> ITERATION_CLN_MAX_CHANGE_NODE;   // MXITER
  model_array<double> SAVED_MATRIX_COEFFICIENTS;    // NJA: the system before the Newton terms
  model_array<double> DBD_WEIGHT;                   // NEQS, per-node under-relaxation only
  model_array<double> DBD_CHANGE_HISTORY;
  model_array<double> DBD_LAST_CHANGE;
};

inline sms_controls_record sms_controls;

// The flow budgets and the density package know the saved coefficients by
// this name: the coefficient of each connection position as the packages
// formulated it, before any Newton term.
inline model_array<double>& FLOW_COEFFICIENTS = sms_controls.SAVED_MATRIX_COEFFICIENTS;

}  // namespace sim
