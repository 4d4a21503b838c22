// Budget and output of the dual-porosity flow package (dpf_package.h).

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "simulator/core/budget_table.h"
#include "simulator/core/layer_nodes.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/flow/saturation.h"
#include "simulator/processes/dpf_package.h"
#include "simulator/transport/dpt_immobile_state.h"
#include "simulator/utilities/array_printers.h"
#include "simulator/utilities/array_savers.h"
#include "simulator/utilities/budget_writers.h"
#include "simulator/utilities/figures.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/units.h"

namespace sim {

namespace {

// All five labels are 16 characters long, padded with blanks or run together to fit, and a changed
// label should keep that width. The two ending in U go with unstructured grids.
constexpr std::string_view LABEL_STORAGE = "IMMOBILE STORAGE";
constexpr std::string_view LABEL_HEAD = "   IMMOBILE HEAD";
constexpr std::string_view LABEL_HEAD_NODES = "  IMMOBILE HEADU";
constexpr std::string_view LABEL_DRAWDOWN = "IMMOBILEDRAWDOWN";
constexpr std::string_view LABEL_DRAWDOWN_NODES = "IMMOBILDRAWDOWNU";

// A view of the shared work buffer, not a copy: whatever it held before is still there, and the
// next user overwrites it. Callers therefore fill the entries they read.
std::span<float> node_buffer() {
  return global_cell_arrays.WORK_BUFFER.span().first(static_cast<std::size_t>(global_dimensions.NODES));
}

int layer_flag(int k, int column) { return output_control.LAYER_OUTPUT_FLAGS(k, column); }

// The drawdown value of node n of layer k: the mobile saturation in layers
// of type 5, else the fall of the immobile head below the mobile starting
// head (the immobile starting heads are not kept); the head itself where
// there is no immobile domain.
float drawdown_value(int n, int k) {
  const dpf_immobile_state_record& s = dpf_immobile_state;
  const auto& cells = global_cell_arrays;
  // The layer type is tested before the immobile domain, so a layer of type 5 reports saturation
  // even at nodes without one.
  if (bcf_flow_properties.LAYCON(k) == 5) return to_single(cells.CELL_SATURATION(n));
  const double hi = s.IMMOBILE_HEAD(n);
  if (s.IMMOBILE_IBOUND(n) == 0) return to_single(hi);
  // The starting head is widened first, so the subtraction runs in double precision and only the
  // result is rounded: 100 - 97.5 gives 2.5, and a risen head gives a negative value.
  return to_single(widen(cells.STRT(n)) - hi);
}

// One layered array (or the cross-section) of `columns` x `rows` values.
struct layered_output {
  std::string_view label;
  // The sign picks the layout: a negative code prints in strips, using its absolute value, and
  // zero or a positive code prints wrapped.
  int print_code;
  // Zero or a negative unit turns saving off and leaves printing as it is.
  int unit;
  // Held by reference, so the string must outlive this struct. A blank format selects a binary
  // save, and then label_flag is not used.
  const std::string& format;
  int label_flag;
};

void print_layered(const layered_output& o, std::span<const float> values, int kstp, int kper, int rows,
                   int layer) {
  // The values are checked before the first one is printed. save_layered repeats the check because
  // a layer can be saved without being printed.
  require_finite_figures("DPF", o.label, values, kper, kstp);
  const auto& d = global_dimensions;
  const std::string label(o.label);
  if (o.print_code < 0)
    PRINT_ARRAY_REAL_STRIP(values, label, kstp, kper, d.NCOL, rows, layer, -o.print_code, d.LIST_UNIT);
  else
    PRINT_ARRAY_REAL_WRAP(values, label, kstp, kper, d.NCOL, rows, layer, o.print_code, d.LIST_UNIT);
}

// An empty string counts as blank too, since no character other than a space is found.
bool blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

void save_layered(const layered_output& o, std::span<const float> values, int kstp, int kper, int rows,
                  int layer) {
  require_finite_figures("DPF", o.label, values, kper, kstp);
  const auto& d = global_dimensions;
  const auto& t = time_discretization;
  if (blank(o.format))
    SAVE_ARRAY_REAL_LAYER_BINARY(values, o.label, kstp, kper, t.PERTIM, t.TOTIM, d.NCOL, rows, layer, o.unit);
  else
    SAVE_ARRAY_REAL_LAYER_FORMATTED(values, o.label, kstp, kper, t.PERTIM, t.TOTIM, d.NCOL, rows, layer, o.unit,
                                    o.format, o.label_flag);
}

// Prints and saves a whole layered buffer by the layer flags `print_column`
// and `save_column`; `saving_line` is written before the first array saved.
void write_layered(const layered_output& o, std::span<const float> buffer, int kstp, int kper, int print,
                   int print_column, int save_column, const std::string& saving_line) {
  const auto& d = global_dimensions;
  const bool xsection = global_options.XSECTION_FLAG != 0;
  const auto per_layer = static_cast<std::size_t>(d.NCOL) * static_cast<std::size_t>(d.NROW);
  // Layers count from 1 and lie one after another: with 10 columns and 20 rows, layer 2 starts at
  // offset 200.
  const auto layer_values = [&](int k) { return buffer.subspan(static_cast<std::size_t>(k - 1) * per_layer, per_layer); };
  if (print != 0) {
    if (xsection) {
      // A cross-section is one picture of NCOL columns by NLAY rows, marked by layer number -1 and
      // governed by the flags of layer 1 alone. That shape matches the buffer's size when NROW is
      // 1.
      if (layer_flag(1, print_column) != 0) print_layered(o, buffer, kstp, kper, d.NLAY, -1);
    } else {
      for (int k = 1; k <= d.NLAY; ++k)
        if (layer_flag(k, print_column) != 0) print_layered(o, layer_values(k), kstp, kper, d.NROW, k);
    }
  }
  if (o.unit <= 0) return;
  bool announced = false;
  // Called before every save but writes only once, so the listing names the unit ahead of the
  // first array and says nothing when no layer is selected.
  const auto announce = [&] {
    if (announced) return;
    announced = true;
    write_record(d.LIST_UNIT, " ");
    write_record(d.LIST_UNIT, saving_line);
  };
  if (xsection) {
    if (layer_flag(1, save_column) != 0) {
      announce();
      save_layered(o, buffer, kstp, kper, d.NLAY, -1);
    }
    // The section is already saved as a whole; going on would save it again layer by layer.
    return;
  }
  for (int k = 1; k <= d.NLAY; ++k) {
    if (layer_flag(k, save_column) == 0) continue;
    announce();
    save_layered(o, layer_values(k), kstp, kper, d.NROW, k);
  }
}

// The caller chooses the number widths because the messages differ: the unstructured head line
// uses 8, 8 and 8, the others 4, 3 and 4.
std::string saving_line(std::string_view text, int unit, int kstp, int kper, int unit_width, int step_width,
                        int period_width) {
  std::string line(1, ' ');
  line.append(text);
  line.append(edit_integer(unit, unit_width));
  line.append(" AT END OF TIME STEP ");
  line.append(edit_integer(kstp, step_width));
  line.append(", STRESS PERIOD ");
  line.append(edit_integer(kper, period_width));
  return line;
}

// Gathers the immobile heads of the layers to be printed or saved in a buffer of its own, then
// leaves the choice of layers and the writing to write_layered.
void layered_heads(int kstp, int kper, int print) {
  const dpf_immobile_state_record& s = dpf_immobile_state;
  const auto& d = global_dimensions;
  const auto& oc = output_control;
  const int kl_fixed = global_options.XSECTION_FLAG != 0 ? 1 : 0;
  // The cast on the first factor makes the whole product std::size_t, so a large grid does not
  // overflow int. Layers that are skipped below stay 0.
  std::vector<float> buffer(static_cast<std::size_t>(d.NCOL) * d.NROW * d.NLAY, 0.0f);
  for (int k = 1; k <= d.NLAY; ++k) {
    // In a cross-section the flags of layer 1 decide for every layer, in step with write_layered,
    // which looks at no other flags in that case.
    const int kl = kl_fixed != 0 ? 1 : k;
    if (layer_flag(kl, OC_HEAD_PRINT) == 0 && layer_flag(kl, OC_HEAD_SAVE) == 0) continue;
    for (int n = first_layer_node(k); n <= last_layer_node(k); ++n)
      buffer[static_cast<std::size_t>(n - 1)] = to_single(s.IMMOBILE_HEAD(n));
  }
  const layered_output o{LABEL_HEAD, oc.HEAD_PRINT_CODE, s.IDPNHD, oc.HEAD_SAVE_FORMAT, oc.HEAD_SAVE_LABEL_FLAG};
  write_layered(o, buffer, kstp, kper, print, OC_HEAD_PRINT, OC_HEAD_SAVE,
                saving_line("IMMOBILE DOMAIN HEAD WILL BE SAVED ON UNIT ", s.IDPNHD, kstp, kper, 4, 3, 4));
}

// Unstructured grids: per layer, in BUFF.
void node_output(int kstp, int kper, int print, std::string_view label, int print_column, int save_column,
                 int print_code, int unit, const std::string& format, int label_flag, const std::string& line,
                 float (*value)(int, int)) {
  // Works in three sweeps over the layers: fill and check, print, save. `value` takes a node and
  // its layer, which lets heads and drawdowns share this code.
  const auto& d = global_dimensions;
  const auto& t = time_discretization;
  std::span<float> buff = node_buffer();
  for (int k = 1; k <= d.NLAY; ++k) {
    if (layer_flag(k, print_column) == 0 && layer_flag(k, save_column) == 0) continue;
    for (int n = first_layer_node(k); n <= last_layer_node(k); ++n) buff[static_cast<std::size_t>(n - 1)] = value(n, k);
    // Only the layer just filled is checked. Unselected layers still hold what the work buffer had
    // before, and the later sweeps skip them by the same flags.
    require_finite_figures("DPF", label, layer_nodes(std::span<const float>(buff), k), kper, kstp);
  }
  // Both signs of the print code give the same layout here, since only its absolute value is
  // passed on.
  if (print != 0)
    for (int k = 1; k <= d.NLAY; ++k)
      if (layer_flag(k, print_column) != 0)
        PRINT_ARRAY_REAL_NODES(buff, std::string(label), kstp, kper, first_layer_node(k), last_layer_node(k), k,
                               std::abs(print_code), d.LIST_UNIT, t.PERTIM, t.TOTIM, d.NODES);
  if (unit <= 0) return;
  bool announced = false;
  for (int k = 1; k <= d.NLAY; ++k) {
    if (layer_flag(k, save_column) == 0) continue;
    // The announcement waits for the first selected layer, so a step that saves nothing leaves no
    // message.
    if (!announced) {
      announced = true;
      write_record(d.LIST_UNIT, " ");
      write_record(d.LIST_UNIT, line);
    }
    if (blank(format))
      SAVE_ARRAY_REAL_NODES_BINARY(buff, label, kstp, kper, t.PERTIM, t.TOTIM, first_layer_node(k), last_layer_node(k), k,
                                   unit);
    else
      SAVE_ARRAY_REAL_NODES_FORMATTED(buff, label, kstp, kper, t.PERTIM, t.TOTIM, first_layer_node(k), last_layer_node(k), k,
                                      unit, format, label_flag);
  }
}

// The unnamed layer argument is there only to match the function pointer that node_output takes.
float head_value(int n, int) { return to_single(dpf_immobile_state.IMMOBILE_HEAD(n)); }

}  // namespace

// Computes the rate at which each node's immobile domain releases water, and books it in the
// storage record, the connection flows and the budget table. A positive rate is a release from
// immobile storage, a negative one an uptake. IMMOBILE_STORAGE_RATE keeps the rates for transport,
// so this has to run before transport reads them.
void DPF_BUDGET(int kstp, int kper) {
  dpf_immobile_state_record& s = dpf_immobile_state;
  const dpt_immobile_transport_record& t = dpt_immobile_transport;
  const auto& d = global_dimensions;
  const auto& c = global_connectivity;
  auto& cells = global_cell_arrays;
  const auto& f = bcf_flow_properties;
  const auto& time = time_discretization;
  double rate_in = 0.0, rate_out = 0.0;
  if (time.STEADY_STATE_FLAGS(kper) != 0) {
    // No exchange in a steady period: the transport must not see the last
    // transient step's rates again.
    std::fill(s.IMMOBILE_STORAGE_RATE.begin(), s.IMMOBILE_STORAGE_RATE.end(), 0.0);
    // The row is added with zeros, so a steady period still has its storage entry in the table.
    add_budget_row(LABEL_STORAGE, 0.0, 0.0);
    return;
  }
  // Without a unit for the cell-by-cell flows ibd is 0 and no record is written. Otherwise 1
  // selects the plain writers and 2 those that also take the time data.
  const int ibd = s.IDPNCB < 1 ? 0 : output_control.ICBCFL;
  std::span<float> buff = node_buffer();
  // Nodes without an active immobile domain are skipped below, yet the whole buffer is written, so
  // they must read 0 and not leftovers.
  std::fill(buff.begin(), buff.end(), 0.0f);
  const double rdt = 1.0 / time.DELT;
  for (int k = 1; k <= d.NLAY; ++k) {
    const int type = f.LAYCON(k);
    for (int n = first_layer_node(k); n <= last_layer_node(k); ++n) {
      if (s.IMMOBILE_IBOUND(n) <= 0) continue;
      const double hi = s.IMMOBILE_HEAD(n);
      const double hi0 = s.IMMOBILE_HEAD_OLD(n);
      const double Sp = widen(s.PRIMARY_STORAGE(n));
      double q = 0.0;
      if (type == 0) {
        // Layers of type 0 use the primary storage alone: a fall from 10 to 9.5 with Sp = 4 and a
        // step of 2 releases 0.5 * 4 / 2 = 1.
        q = (hi0 - hi) * Sp * rdt;
      } else {
        const double th = cells.TOP(n) - cells.BOT(n);
        double S = 0.0;
        BCF_SATURATED_FRACTION(n, hi, th, cells.BOT(n), S, k);
        // The first part is primary storage scaled by the new saturation, the second the water
        // drained as saturation falls. With Sp = 2, S going from 0.8 to 0.7, a head fall of 1,
        // thickness 10, secondary storage 3 and a step of 2, the rate is (1.4 + 3) / 2 = 2.2. The
        // old saturation comes from the transport record, which must hold the value from the start
        // of the step.
        q = (Sp * S * (hi0 - hi) + (t.IMMOBILE_SATURATION_OLD(n) - S) * th * widen(s.SECONDARY_STORAGE(n))) * rdt;
      }
      // The value the record holds, single precision, is a finite number.
      buff[static_cast<std::size_t>(n - 1)] = to_single(q);
      // The rounded value is tested, not q: 1.0E39 is finite in double precision but beyond the
      // range of a float.
      if (!std::isfinite(buff[static_cast<std::size_t>(n - 1)]))
        require_finite_figure("DPF", std::string(LABEL_STORAGE) + " OF " + node_description(n),
                              widen(buff[static_cast<std::size_t>(n - 1)]), kper, kstp);
      // The exchanged water enters the node's balance whether or not
      // transport runs: a constant-head node books it as its own flow.
      s.IMMOBILE_STORAGE_RATE(n) = q;
      // Entry IA(n) stands for the node itself, ahead of its neighbours, and a release is
      // subtracted there.
      cells.CONNECTION_FLOW(c.IA(n)) -= q;
      // Both totals grow as positive numbers: q = -3 adds 3 to rate_out. A zero rate changes
      // neither.
      if (q < 0.0)
        rate_out -= q;
      else
        rate_in += q;
    }
  }
  if (d.UNSTRUCTURED_FLAG == 0) {
    if (ibd == 1) UBUDSV(kstp, kper, LABEL_STORAGE, s.IDPNCB, buff, d.NCOL, d.NROW, d.NLAY, d.LIST_UNIT);
    if (ibd == 2)
      UBDSV1(kstp, kper, LABEL_STORAGE, s.IDPNCB, buff, d.NCOL, d.NROW, d.NLAY, d.LIST_UNIT, time.DELT,
             time.PERTIM, time.TOTIM);
  } else {
    if (ibd == 1) UBUDSVU(kstp, kper, LABEL_STORAGE, s.IDPNCB, buff, d.NODES, d.LIST_UNIT);
    if (ibd == 2)
      UBDSV1U(kstp, kper, LABEL_STORAGE, s.IDPNCB, buff, d.NODES, d.LIST_UNIT, time.DELT, time.PERTIM,
              time.TOTIM);
  }
  // The totals were summed from the double precision rates, so the rounding of the saved record
  // does not reach the budget table.
  add_budget_row(LABEL_STORAGE, rate_in, rate_out);
}

void DPF_OUTPUT(int kstp, int kper, int converged, int print) {
  const dpf_immobile_state_record& s = dpf_immobile_state;
  const auto& d = global_dimensions;
  const auto& oc = output_control;
  const auto& t = time_discretization;
  // A step that failed to converge gets a notice first, and its heads and drawdowns are still
  // written.
  if (converged == 0) {
    write_record(d.LIST_UNIT, " ");
    write_record(d.LIST_UNIT, failed_to_converge_line(kstp, kper));
  }
  // The flag covers heads and drawdowns only; the time summary below is written either way.
  if (oc.HEAD_OUTPUT_FLAG != 0) {
    if (d.UNSTRUCTURED_FLAG == 0) {
      layered_heads(kstp, kper, print);
      DPF_WRITE_DRAWDOWN_LAYERED(kstp, kper, print);
    } else {
      // A cross-section of an unstructured grid is written layer by layer.
      node_output(kstp, kper, print, LABEL_HEAD_NODES, OC_HEAD_PRINT, OC_HEAD_SAVE, oc.HEAD_PRINT_CODE, s.IDPNHD,
                  oc.HEAD_SAVE_FORMAT, oc.HEAD_SAVE_LABEL_FLAG,
                  saving_line("IMMOBILE HEAD WILL BE SAVED ON UNIT ", s.IDPNHD, kstp, kper, 8, 8, 8), &head_value);
      // This reuses the work buffer that the heads have just occupied, which works because the
      // call above has finished printing and saving them.
      node_output(kstp, kper, print, LABEL_DRAWDOWN_NODES, OC_DRAWDOWN_PRINT, OC_DRAWDOWN_SAVE,
                  oc.DRAWDOWN_PRINT_CODE, s.IDPNDD, oc.DRAWDOWN_SAVE_FORMAT, oc.DRAWDOWN_SAVE_LABEL_FLAG,
                  saving_line("IMMOBILE DRAWDOWN WILL BE SAVED ON UNIT ", s.IDPNDD, kstp, kper, 4, 3, 4),
                  &drawdown_value);
    }
  }
  BAS_WRITE_TIME_SUMMARY(kstp, kper, t.DELT, t.PERTIM, t.TOTIM, d.TIME_UNIT, d.LIST_UNIT);
  // In Fortran carriage control a 1 in the first column starts a new page.
  write_record(d.LIST_UNIT, "1");
}

// The counterpart of layered_heads for drawdown, with the same zero-filled buffer and the same use
// of layer 1 flags in a cross-section.
void DPF_WRITE_DRAWDOWN_LAYERED(int kstp, int kper, int print) {
  const dpf_immobile_state_record& s = dpf_immobile_state;
  const auto& d = global_dimensions;
  const auto& oc = output_control;
  const bool xsection = global_options.XSECTION_FLAG != 0;
  std::vector<float> buffer(static_cast<std::size_t>(d.NCOL) * d.NROW * d.NLAY, 0.0f);
  for (int k = 1; k <= d.NLAY; ++k) {
    const int kl = xsection ? 1 : k;
    if (layer_flag(kl, OC_DRAWDOWN_PRINT) == 0 && layer_flag(kl, OC_DRAWDOWN_SAVE) == 0) continue;
    // The real layer k is passed, not kl: drawdown_value looks up the layer type, which belongs to
    // the layer itself even when layer 1 supplies the flags.
    for (int n = first_layer_node(k); n <= last_layer_node(k); ++n) buffer[static_cast<std::size_t>(n - 1)] = drawdown_value(n, k);
  }
  // Drawdown has its own unit, format and print code, so it can be saved while heads are not, or
  // the other way round.
  const layered_output o{LABEL_DRAWDOWN, oc.DRAWDOWN_PRINT_CODE, s.IDPNDD, oc.DRAWDOWN_SAVE_FORMAT,
                         oc.DRAWDOWN_SAVE_LABEL_FLAG};
  write_layered(o, buffer, kstp, kper, print, OC_DRAWDOWN_PRINT, OC_DRAWDOWN_SAVE,
                saving_line("IMMOBILE DOMAIN DRAWDOWN WILL BE SAVED ON UNIT ", s.IDPNDD, kstp, kper, 4, 3, 4));
}

}  // namespace sim
