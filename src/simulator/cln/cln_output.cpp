// End-of-step arrays of the network: heads, drawdowns, flux-balance errors
// and the boundary array, one value per network node, printed and saved as
// output control asks for layer 1.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/cln/cln_budget.h"
#include "simulator/cln/cln_network.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/utilities/array_printers.h"
#include "simulator/utilities/array_savers.h"
#include "simulator/utilities/figures.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/units.h"

namespace sim {

namespace {

// Copies one value per network node out of the global arrays into a dense list, then prints it,
// saves it, or does neither, as the layer 1 flags and the unit numbers decide. The three
// real-valued entry points differ only in the network_writer settings they hand to
// write_network_array, which picks values through value_of and checks them before output. The
// boundary codes are integers and take a shorter path of their own that saves but does not print.
enum class quantity { head, drawdown, balance_error };

// One real-array writer's settings.
struct network_writer {
  quantity what;
  std::string_view label;
  std::string_view figure;  // how a value that is not finite is named
  // Column of the layer 1 row of output flags that turns printing on; save_column does the same
  // for saving.
  int print_column;
  int save_column;
  // The sign selects the layout: negative prints in strips, zero or positive wraps. The magnitude
  // is passed on as the format code.
  int print_code;
  // Zero or negative means that nothing is saved, whatever the flag says.
  int save_unit;
  // Points at output control's own string, so it must outlive the call. A blank string selects the
  // binary form.
  const std::string* save_format;
  int label_flag;
  // Ends with a space because the unit number is printed straight after it.
  std::string_view notice;
};

// A negative count becomes 0 before the cast, giving an empty list instead of a huge size.
std::size_t count(int n) { return static_cast<std::size_t>(n > 0 ? n : 0); }

int layer_one_flag(int column) { return output_control.LAYER_OUTPUT_FLAGS(1, column); }

// An empty string counts as blank too.
bool all_blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// "<notice><unit> AT END OF TIME STEP <step>, STRESS PERIOD <period>" after a
// blank line.
void save_notice(std::string_view notice, int unit, int time_step, int period) {
  write_formatted(global_dimensions.LIST_UNIT, "(1X,/1X,A,I4,' AT END OF TIME STEP ',I4,', STRESS PERIOD ',I4)",
                  {notice, unit, time_step, period});
}

// N is the global node number, not the network number.
float value_of(quantity what, int N) {
  const auto& cells = global_cell_arrays;
  switch (what) {
    case quantity::head:
      return to_single(cells.HNEW(N));
    case quantity::drawdown:
      // An inactive node shows its head (the no-flow value), not a difference.
      if (cells.IBOUND(N) == 0) return to_single(cells.HNEW(N));
      // The starting head is widened first, so that the subtraction is done in double and rounded
      // once: a start of 100 and a head of 97.5 give 2.5.
      return to_single(widen(cells.STRT(N)) - cells.HNEW(N));
    case quantity::balance_error:
      return to_single(cells.NODE_FLOW_BALANCE(N));
  }
  return 0.0f;
}

// Sets printed to 1 after printing and otherwise leaves it alone, so a flag raised by an earlier
// array survives. Saving comes after printing and can happen without it.
void write_network_array(const network_writer& w, int time_step, int period, int& printed, int solution_active) {
  const auto& d = global_dimensions;
  const auto& t = time_discretization;
  const int nodes = cln_network.NCLNNDS;
  std::vector<float> values(count(nodes));
  // Network nodes follow the grid nodes in global numbering: with NODES = 100, network node 1 is
  // global node 101 and goes into slot 0.
  for (int n = 1; n <= nodes; ++n) values[static_cast<std::size_t>(n - 1)] = value_of(w.what, d.NODES + n);
  // An inactive solution suppresses printing but not saving.
  const bool prints = solution_active != 0 && layer_one_flag(w.print_column) != 0;
  const bool saves = w.save_unit > 0 && layer_one_flag(w.save_column) != 0;
  // Checked before the first line is written, and only when the values will be used, so a figure
  // that is not finite in an array nobody asked for does not matter here.
  if (prints || saves) require_finite_figures("CLN", w.figure, values, period, time_step);
  if (prints) {
    const std::string label(w.label);
    // A code of -4 prints in strips with format code 4; a code of 4 wraps with the same format
    // code.
    if (w.print_code < 0)
      PRINT_ARRAY_REAL_STRIP(values, label, time_step, period, nodes, 1, 1, -w.print_code, d.LIST_UNIT);
    else
      PRINT_ARRAY_REAL_WRAP(values, label, time_step, period, nodes, 1, 1, w.print_code, d.LIST_UNIT);
    printed = 1;
  }
  if (!saves) return;
  save_notice(w.notice, w.save_unit, time_step, period);
  // The label flag matters only in the formatted form; the binary writer does not receive it.
  if (all_blank(*w.save_format))
    SAVE_ARRAY_REAL_LAYER_BINARY(values, w.label, time_step, period, t.PERTIM, t.TOTIM, nodes, 1, 1, w.save_unit);
  else
    SAVE_ARRAY_REAL_LAYER_FORMATTED(values, w.label, time_step, period, t.PERTIM, t.TOTIM, nodes, 1, 1, w.save_unit,
                                    *w.save_format, w.label_flag);
}

}  // namespace

void CLN_SAVE_HEADS(int time_step, int period, int& printed, int solution_active) {
  const auto& oc = output_control;
  write_network_array({quantity::head, LABEL_CLN_HEADS, "HEAD OF CLN NODE", OC_HEAD_PRINT, OC_HEAD_SAVE, oc.HEAD_PRINT_CODE,
                       cln_network.ICLNHD, &oc.HEAD_SAVE_FORMAT, oc.HEAD_SAVE_LABEL_FLAG,
                       "CLN HEAD WILL BE SAVED ON UNIT "},
                      time_step, period, printed, solution_active);
}

void CLN_SAVE_DRAWDOWN(int time_step, int period, int& printed, int solution_active) {
  const auto& oc = output_control;
  write_network_array({quantity::drawdown, LABEL_CLN_DRAWDOWN, "DRAWDOWN OF CLN NODE", OC_DRAWDOWN_PRINT, OC_DRAWDOWN_SAVE,
                       oc.DRAWDOWN_PRINT_CODE, cln_network.ICLNDD, &oc.DRAWDOWN_SAVE_FORMAT,
                       oc.DRAWDOWN_SAVE_LABEL_FLAG, "CLN DRAWDOWN WILL BE SAVED ON UNIT "},
                      time_step, period, printed, solution_active);
}

// The save unit of the network's balance errors comes from the transport
// input (MBECLNUNF), like the grid's; it is 0 while that input does not set
// it, and the array is then only printed.
void CLN_SAVE_BALANCE_ERROR(int time_step, int period, int& printed, int solution_active) {
  const auto& oc = output_control;
  // Balance errors borrow the print and save columns, print code and save format of the heads, so
  // they are written when the heads are; only the unit, label and notice differ.
  write_network_array({quantity::balance_error, LABEL_CLN_BALANCE_ERROR, "FLUX BALANCE ERROR OF CLN NODE", OC_HEAD_PRINT, OC_HEAD_SAVE,
                       oc.HEAD_PRINT_CODE, global_options.MBECLNUNF, &oc.HEAD_SAVE_FORMAT, oc.HEAD_SAVE_LABEL_FLAG,
                       "CLN FMBE WILL BE SAVED ON UNIT "},
                      time_step, period, printed, solution_active);
}

void CLN_SAVE_IBOUND(int time_step, int period) {
  const auto& net = cln_network;
  // Without a positive unit the routine leaves before it looks at the flags or builds the list.
  if (net.ICLNIB < 1) return;
  const auto& oc = output_control;
  if (layer_one_flag(OC_IBOUND_SAVE) == 0) return;
  const auto& d = global_dimensions;
  const auto& t = time_discretization;
  std::vector<int> codes(count(net.NCLNNDS));
  // Same offset as for the real arrays: global node NODES + n goes into slot n - 1.
  for (int n = 1; n <= net.NCLNNDS; ++n) codes[static_cast<std::size_t>(n - 1)] = global_cell_arrays.IBOUND(d.NODES + n);
  save_notice("CLN IBOUND WILL BE SAVED ON UNIT ", net.ICLNIB, time_step, period);
  SAVE_ARRAY_INTEGER_LAYER_FORMATTED(codes, LABEL_CLN_IBOUND, time_step, period, t.PERTIM, t.TOTIM, net.NCLNNDS, 1,
                                     1, net.ICLNIB, oc.IBOUND_SAVE_FORMAT, oc.IBOUND_SAVE_LABEL_FLAG);
}

}  // namespace sim
