#pragma once

// The flow-property package's budget section of an accepted time step:
// storage, the flow of every connection, the net flow of every node, the
// constant-head term, the cell-by-cell face flows and the grid side of the
// network exchange. The driver creates CONNECTION_FLOW (NJA zeros) and sets
// BUDGET_TERM_COUNT to 1 first, and calls, in this order:
//   BCF_BUDGET_STORAGE, BCF_CELL_TO_CELL_FLOWS, BCF_NODE_NET_FLOWS,
//   BCF_BUDGET_CONSTANT_HEAD, BCF_BUDGET_FACE_FLOWS (GWF2BCFU1BDCLNWR with a
//   network), then releases CONNECTION_FLOW.
// CONNECTION_FLOW(p) of position p in row n is the flow from n toward JA(p);
// the diagonal position holds minus the node's storage rate.

#include <string_view>

#include "simulator/core/model_array.h"

namespace sim {

// Cell-by-cell record labels (the first two are also budget row labels).
inline constexpr std::string_view LABEL_STORAGE = "         STORAGE";
inline constexpr std::string_view LABEL_CONSTANT_HEAD = "   CONSTANT HEAD";
inline constexpr std::string_view LABEL_FLOW_RIGHT_FACE = "FLOW RIGHT FACE ";
inline constexpr std::string_view LABEL_FLOW_FRONT_FACE = "FLOW FRONT FACE ";
inline constexpr std::string_view LABEL_FLOW_LOWER_FACE = "FLOW LOWER FACE ";
inline constexpr std::string_view LABEL_FLOW_JA_FACE = "   FLOW JA FACE ";
inline constexpr std::string_view LABEL_CLN = "             CLN";

// What the transport solution takes from the flow budget: the net constant-
// head flow of every node and the flow of every distinct connection from its
// lower- to its higher-numbered node. Filled when TRANSPORT_FLAG > 0 (created
// on first use), the grid's entries by the flow-property budget, the
// network's (equations above NODES) by the network's budget steps.
struct transport_flow_exchange_record {
  model_array<float> TRANSPORT_CONSTANT_HEAD_FLOWS;  // NEQS
  model_array<double> TRANSPORT_CONNECTION_FLOWS;    // NJAS
};
inline transport_flow_exchange_record transport_flow_exchange;

// Storage correction of the time-variant-materials package: corrects the
// rates, WORK_BUFFER and the diagonal CONNECTION_FLOW of the nodes whose
// storage it changed. Set by that package; empty without it.
using tvm_storage_budget_hook = void (*)(int time_step, int period, double& rate_in,
                                         double& rate_out);
inline tvm_storage_budget_hook TVM_STORAGE_BUDGET = nullptr;

void BCF_BUDGET_STORAGE(int& time_step, int& period, int& tvm_unit);
void BCF_CELL_TO_CELL_FLOWS();
void BCF_NODE_NET_FLOWS();
void BCF_BUDGET_CONSTANT_HEAD(int& time_step, int& period);
void BCF_BUDGET_FACE_FLOWS(int& time_step, int& period);
void GWF2BCFU1BDCLNWR(int& time_step, int& period);
// The net flow of every constant-head node straight from the heads, into
// WORK_BUFFER (and the transport array); not part of the budget section.
void BCF_CONSTANT_HEAD_NODE_FLOWS();

}  // namespace sim
