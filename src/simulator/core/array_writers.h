#pragma once

// Per-node results of a time step on the list file and the save units that
// output control chose: heads, drawdowns, flux-balance errors and the
// boundary array, each in a layered form (NCOL x NROW per layer) and a node
// form (node ranges per layer, unstructured grids). The saved records are the
// head-save records the tracker reads back, so their labels are file format.
//
// The six value writers take (time step, stress period, printed-anything flag
// (set to 1 when they print), solution-active flag); nothing is printed when
// the solution-active flag is 0, but saving goes on. The boundary-array
// writers take (time step, stress period) and save only.

#include <span>
#include <string_view>

namespace sim {

inline constexpr std::string_view LABEL_HEAD = "            HEAD";
inline constexpr std::string_view LABEL_HEAD_NODES = "           HEADU";
inline constexpr std::string_view LABEL_DRAWDOWN = "        DRAWDOWN";
inline constexpr std::string_view LABEL_DRAWDOWN_NODES = "       DRAWDOWNU";
inline constexpr std::string_view LABEL_FMBE = "FLX MASS BAL ERR";
inline constexpr std::string_view LABEL_IBOUND = "          IBOUND";
inline constexpr std::string_view LABEL_CONC = "            CONC";
inline constexpr std::string_view LABEL_ICBUND = "          ICBUND";

void BAS_WRITE_HEAD_LAYERED(int time_step, int period, int& printed, int solution_active);
void BAS_WRITE_DRAWDOWN_LAYERED(int time_step, int period, int& printed, int solution_active);
void BAS_WRITE_FMBE_LAYERED(int time_step, int period, int& printed, int solution_active);
void BAS_WRITE_IBOUND_LAYERED(int time_step, int period);
void BAS_WRITE_HEAD_NODES(int time_step, int period, int& printed, int solution_active);
void BAS_WRITE_DRAWDOWN_NODES(int time_step, int period, int& printed, int solution_active);
void BAS_WRITE_FMBE_NODES(int time_step, int period, int& printed, int solution_active);
void BAS_WRITE_IBOUND_NODES(int time_step, int period);

// The transport outputs through the same writers: one species' concentrations
// (`column` holds node n at n - 1; print_request 0 prints nothing) under
// "            CONC" on CONC_SAVE_UNIT, printed with CONC_PRINT_CODE, and the
// transport boundary array on IBOUUN ("          ICBUND" layered,
// "          IBOUND" in node form). The notices give the step and period in
// eight columns.
void write_concentration_layered(std::span<const double> column, int time_step, int period, int& printed,
                                 int print_request);
void write_concentration_nodes(std::span<const double> column, int time_step, int period, int& printed,
                               int print_request);
// The concentrations of another domain of the nodes (the immobile one of
// dual-porosity transport) through the same writers, layered or in node form
// as the grid is: printed under `label` with CONC_PRINT_CODE, saved on
// `save_unit` (when > 0) in CONC_SAVE_FORMAT after `notice`.
struct concentration_output {
  std::string_view label;
  int save_unit;
  std::string_view notice;
  int widths[3];  // of the unit, the time step and the stress period in the notice
};
void write_domain_concentration(std::span<const double> column, const concentration_output& out, int time_step,
                                int period, int& printed, int print_request);
void save_transport_boundary_layered(std::span<const int> icbund, int time_step, int period);
// Per-node values (node n at n - 1) saved like the flux-balance errors: on
// `unit`, in the head-save format, in the layers that save heads, under
// `label`, layered or in node form as the grid is.
void save_node_values(std::span<const float> values, std::string_view label, int unit, int time_step,
                      int period);
void save_transport_boundary_nodes(std::span<const int> icbund, int time_step, int period);

}  // namespace sim
