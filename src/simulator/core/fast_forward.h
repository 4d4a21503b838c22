#pragma once

// Fast-forward start: the steps before a target (stress period, time step)
// are not solved; their heads come from a binary head file of an earlier run
// (the head savers' records), and the run resumes after the target from the
// target's heads and times. Asked for by the word FASTFORWARD of the output
// control (fst_controls in output_control.h).
//
// The driver calls FST_CHECK_TARGET at the start of every stress period (and
// with NPER + 1 at the end of the run), and FST_FASTFORWARD in place of each
// time step while FST_FLAG is not 0; afterwards FST_FLAG 1 skips the step,
// 2 the rest of the period, 3 the step, after which the driver clears it.

namespace sim {

void FST_FASTFORWARD(int& stress_period, int& time_step);

// Stops, naming the target and the head file, when the target lies outside
// the periods and their steps, or fast-forwarding still runs when period
// `stress_period` starts (the target was not met).
void FST_CHECK_TARGET(int stress_period);

// Releases the routine's buffer and state (a new model read starts afresh).
void release_fast_forward();

}  // namespace sim
