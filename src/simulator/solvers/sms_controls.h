#pragma once

// Controls of the sparse-matrix solver that other simulator packages read or
// replace: output control's period words HCLOSE, BTOL and MXITER set them,
// and the adaptive time stepping judges a step's effort by MXITER.

namespace sim {

struct sms_controls_record {
  double HCLOSE = 0.0;  // head-change closure criterion
  double BTOL = 0.0;    // backtracking tolerance
  int MXITER = 0;       // outer-iteration limit
};

inline sms_controls_record sms_controls;

}  // namespace sim
