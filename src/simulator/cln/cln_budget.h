#pragma once

// The network's budget steps after each converged time step and its
// end-of-step output writers.

namespace sim {

void CLN_BUDGET_STORAGE(int& time_step, int& period);
void CLN_GWF_FLOWS();
void CLN_BUDGET_CONSTANT_HEAD(int& time_step, int& period);
void CLN_BUDGET_FACE_FLOWS(int& time_step, int& period);
void CLN1BDGWFWR(int& time_step, int& period);

void CLN_SAVE_HEADS(int time_step, int period, int& printed, int solution_active);
void CLN_SAVE_DRAWDOWN(int time_step, int period, int& printed, int solution_active);
void CLN_SAVE_BALANCE_ERROR(int time_step, int period, int& printed, int solution_active);
void CLN_SAVE_IBOUND(int time_step, int period);

}  // namespace sim
