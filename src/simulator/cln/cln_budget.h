#pragma once

// The network's budget steps after each converged time step and its
// end-of-step output writers.

#include <string_view>

namespace sim {

// Budget labels of the network (16 characters; the first two are also budget
// row labels).
inline constexpr std::string_view LABEL_CLN_STORAGE = "     CLN STORAGE";
inline constexpr std::string_view LABEL_CLN_CONSTANT_HEAD = "  CLN CONST HEAD";
inline constexpr std::string_view LABEL_CLN_FACE_FLOW = "   FLOW CLN FACE";
inline constexpr std::string_view LABEL_CLN_GWF = "             GWF";

// Labels of the network's saved arrays.
inline constexpr std::string_view LABEL_CLN_HEADS = "       CLN HEADS";
inline constexpr std::string_view LABEL_CLN_DRAWDOWN = "    CLN DRAWDOWN";
inline constexpr std::string_view LABEL_CLN_BALANCE_ERROR = " CLN FLX BAL ERR";
inline constexpr std::string_view LABEL_CLN_IBOUND = "          IBOUND";

void CLN_BUDGET_STORAGE(int& time_step, int& period);
void CLN_GWF_FLOWS();
void CLN_BUDGET_CONSTANT_HEAD(int& time_step, int& period);
void CLN_BUDGET_FACE_FLOWS(int& time_step, int& period);
void CLN1BDGWFWR(int& time_step, int& period);

void CLN_SAVE_HEADS(int time_step, int period, int& printed, int solution_active);
void CLN_SAVE_DRAWDOWN(int time_step, int period, int& printed, int solution_active);
void CLN_SAVE_BALANCE_ERROR(int time_step, int period, int& printed, int solution_active);
void CLN_SAVE_IBOUND(int time_step, int period);

// CELL_SATURATION of every active network node that may run partly full
// (IFLIN below 1), at its current head: the fast-forward start calls it
// (through cln_state_hooks) once it has loaded the target step's heads.
void CLN_SATURATION_FROM_HEADS();

// Frees the work storage the budget steps keep between time steps (the
// face-flow array and the index of the exchange connections).
void release_cln_budget_work();

}  // namespace sim
