/*
 * Turns one species' concentrations at the end of a time step into budget rows: mass per time
 * released from storage, lost or made by decay, and carried by the flow solution's imbalance. Each
 * term hands a function for one node's rate to a shared node pass, which sums positive rates as
 * inflow and negative ones as outflow, and leaves the rounded values in WORK_BUFFER. That buffer
 * is shared by the terms, so a term's records must be saved before the next pass clears it.
 * BCT_SPECIES_BUDGETS fixes the sequence of the terms and ends with the boundary rows.
 */
#include "simulator/transport/bct_mass_budgets.h"

#include <cmath>
#include <cstddef>
#include <string_view>
#include <vector>

#include "simulator/boundaries/boundary_common.h"
#include "simulator/boundaries/wells.h"
#include "simulator/core/array_writers.h"
#include "simulator/cln/cln_network.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/core/package_table.h"
#include "simulator/transport/bct_state.h"
#include "simulator/transport/bct_terms.h"
#include "simulator/transport/boundary_mass_budget.h"
#include "simulator/transport/dpt_immobile_state.h"
#include "simulator/transport/dpt_package.h"
#include "simulator/transport/pcb_package.h"
#include "simulator/transport/transport_budget_row.h"
#include "simulator/transport/transport_labels.h"
#include "simulator/utilities/array_savers.h"
#include "simulator/utilities/budget_writers.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

namespace {

// The list-file layout of one term's node values.
struct node_line_layout {
  std::string_view label;      // budget row and grid record
  std::string_view cln_label;  // network record (empty: none)
  std::string_view cell_line;  // layer, row, column, value
  std::string_view node_line;  // node, value
  // Must agree with the two formats: those with an integer field after 'CBC' need the extra 0, or
  // the layer or node number would land in that field and shift the rest.
  bool leading_zero;           // decay lines start with a 0 field
};

const node_line_layout STORAGE_LAYOUT = {
    transport_mass_labels::STORAGE, transport_mass_labels::CLN_STORAGE,
    "(1X,'   LAYER ',I5,'   ROW ',I6,'   COL ',I6,'   FLUX ',1PG15.6)",
    "(1X,'    NODE ',I8,'   FLUX ',1PG15.6)", false};
const node_line_layout DECAY_LAYOUT = {
    transport_mass_labels::DECAY, transport_mass_labels::CLN_DECAY,
    "(1X,'CBC  ',I6,'   LAYER ',I3,'   ROW ',I5,'   COL ',I5,'  DECAY ',1PG15.6)",
    "(1X,'CBC  ',I6,'    NODE ',I8,'  DECAY ',1PG15.6)", true};
// The immobile domain's rows: grid nodes only, every line after a 0 field.
const node_line_layout IMMOBILE_STORAGE_LAYOUT = {
    transport_mass_labels::IMMOBILE_STORAGE, "",
    "(1X,'CBC  ',I6,'   LAYER ',I3,'   ROW ',I5,'   COL ',I5,'   FLUX ',1PG15.6)",
    "(1X,'CBC  ',I6,'    NODE ',I8,'   FLUX ',1PG15.6)", true};
// Copies both line formats from DECAY_LAYOUT, which therefore has to stay defined above this
// object.
const node_line_layout IMMOBILE_DECAY_LAYOUT = {
    transport_mass_labels::IMMOBILE_DECAY, "", DECAY_LAYOUT.cell_line, DECAY_LAYOUT.node_line, true};
// The network label is empty because the errors are not saved through save_node_records;
// save_error_arrays writes them under its own two labels.
const node_line_layout ERROR_LAYOUT = {
    "   TRNSP FMB ERR", "",
    "(1X,'   LAYER ',I5,'   ROW ',I6,'   COL ',I6,'  ERROR ',1PG15.6)",
    "(1X,'    NODE ',I8,'ERROR ',1PG15.6)", false};

// Both labels are padded to 16 characters, the same width as the ERROR_LAYOUT label; keep that
// width when changing the text.
const std::string_view ERROR_ARRAY_LABEL = "    TRNS BAL ERR";
const std::string_view CLN_ERROR_ARRAY_LABEL = "CLN TRNS BAL ERR";

// One node's line under the term's heading (written before the first line).
void print_node_value(const node_line_layout& layout, int n, float value, bool& headed, int time_step,
                      int period) {
  const global_dimensions_record& d = global_dimensions;
  const int iout = d.LIST_UNIT;
  // The flag belongs to the calling pass, so the heading appears once per term and not at all when
  // no node is active.
  if (!headed) {
    write_formatted(iout, "(1X,/1X,A,'   PERIOD ',I4,'   STEP ',I3)", {layout.label, period, time_step});
    headed = true;
  }
  // A network node has no layer, row or column, so even a structured model lists it by number:
  // with 100 grid nodes, node 103 takes the node line.
  if (d.UNSTRUCTURED_FLAG == 0 && n <= d.NODES) {
    const grid_cell a = cell_of_node(n);
    if (layout.leading_zero)
      write_formatted(iout, layout.cell_line, {0, a.layer, a.row, a.column, value});
    else
      write_formatted(iout, layout.cell_line, {a.layer, a.row, a.column, value});
  } else if (layout.leading_zero) {
    write_formatted(iout, layout.node_line, {0, n, value});
  } else {
    write_formatted(iout, layout.node_line, {n, value});
  }
}

// Both sums are kept as positive magnitudes: node values 3, -2 and 0 give in 3 and out 2.
struct term_rates {
  double in = 0.0, out = 0.0;
};

// The node pass shared by the terms: WORK_BUFFER cleared over nodes
// 1..last, then each active node's term (double) added to the rates, stored
// rounded and printed when ibd is -1. `visit` sees every active node's term.
template <class Active, class Term, class Visit>
term_rates node_pass(const node_line_layout& layout, int ibd, int time_step, int period, int last,
                     Active active, Term term, Visit visit) {
  // Nodes skipped as inactive keep the 0 set here, so saved records hold 0 for them. Entries
  // beyond `last` are not part of this pass and may still hold another term's values.
  clear_budget_buffer(last);
  model_array<float>& buff = global_cell_arrays.WORK_BUFFER;
  term_rates r;
  bool headed = false;
  for (int n = 1; n <= last; ++n) {
    if (!active(n)) continue;
    const double value = term(n);
    if (value >= 0.0)
      r.in += value;
    else
      r.out -= value;
    // The sums above use the double value, while the buffer and listing get the rounded one, so a
    // booked total can differ slightly from the sum of a saved record. The check looks at the
    // rounded figure because a finite double such as 1e39 lies beyond the single-precision range.
    const float single = to_single(value);
    require_finite_node_figure(layout.label, n, single, period, time_step);
    buff(n) += single;
    visit(n, single);
    if (ibd == -1) print_node_value(layout, n, single, headed, time_step, period);
  }
  return r;
}

// The mobile terms: every node of the transport, the network's included.
template <class Term, class Visit>
term_rates node_pass(const node_line_layout& layout, int ibd, int time_step, int period, Term term,
                     Visit visit) {
  // NEQS counts the grid nodes first and then the network's, which is the order save_node_records
  // relies on when it splits the buffer.
  return node_pass(layout, ibd, time_step, period, global_dimensions.NEQS,
                   [](int n) { return bct_transport.ICBUND(n) != 0; }, term, visit);
}

// Full records of the buffer on `unit`: the grid's, then the network's
// (unless `grid_only`).
void save_node_records(const node_line_layout& layout, int unit, int time_step, int period,
                       bool grid_only = false) {
  const global_dimensions_record& d = global_dimensions;
  const std::span<const float> buff = global_cell_arrays.WORK_BUFFER.span();
  if (d.UNSTRUCTURED_FLAG != 0)
    UBUDSVU(time_step, period, layout.label, unit, buff.first(static_cast<std::size_t>(d.NODES)), d.NODES,
            d.LIST_UNIT);
  else
    UBUDSV(time_step, period, layout.label, unit, buff.first(static_cast<std::size_t>(d.NODES)), d.NCOL,
           d.NROW, d.NLAY, d.LIST_UNIT);
  // The network's values start right after the grid's: with 100 grid nodes and 5 network nodes
  // they are entries 101 to 105, the span at offset 100.
  if (global_options.CLN_UNIT > 0 && !grid_only) {
    const int cln = cln_network.NCLNNDS;
    UBUDSVU(time_step, period, layout.cln_label, unit,
            buff.subspan(static_cast<std::size_t>(d.NODES), static_cast<std::size_t>(cln)), cln,
            d.LIST_UNIT);
  }
}

// This is the bulk volume; neither porosity nor saturation is in it, so callers apply saturation
// themselves.
double node_volume(int n) { return transport_node_thickness(n) * global_cell_arrays.AREA(n); }

// Species lie one after another in blocks of `extent` values, with n and k counted from 1: with
// extent 100, node 7 of species 2 is entry 107. The extent must be the one the array was laid out
// with, or another node's value is read without any sign of it.
double species_entry(const model_array<float>& values, int extent, int n, int k) {
  return widen(values(static_cast<std::ptrdiff_t>(k - 1) * extent + n));
}

// The error arrays of the step: the grid's on MBEGWUNT (per flagged layer,
// or one section in cross-section mode), the network's on MBECLNUNT.
void save_error_arrays(int time_step, int period) {
  const bct_transport_record& t = bct_transport;
  const global_dimensions_record& d = global_dimensions;
  const output_control_record& oc = output_control;
  const time_discretization_record& td = time_discretization;
  const model_array<float>& buff = global_cell_arrays.WORK_BUFFER;
  // A head-save format of blanks only selects the binary writer; other text is used as the format
  // of a text record.
  const bool binary = oc.HEAD_SAVE_FORMAT.find_first_not_of(' ') == std::string::npos;
  // The grid's record: the layers that save heads (a cross-section as one
  // record of every grid node), in the head-save format.
  if (t.MBEGWUNT > 0)
    save_node_values(buff.span().first(static_cast<std::size_t>(d.NODES)), ERROR_ARRAY_LABEL, t.MBEGWUNT,
                     time_step, period);
  // The network has no layers of its own, so the head-save flag of layer 1 decides for all of it.
  if (global_options.CLN_UNIT > 0 && t.MBECLNUNT > 0 && output_control.LAYER_OUTPUT_FLAGS(1, OC_HEAD_SAVE) != 0) {
    const int cln = cln_network.NCLNNDS;
    const std::span<const float> values =
        buff.span().subspan(static_cast<std::size_t>(d.NODES), static_cast<std::size_t>(cln));
    write_formatted(d.LIST_UNIT,
                    "(1X,/1X,'CLN FMBE WILL BE SAVED ON UNIT ',I4,' AT END OF TIME STEP ',I3,"
                    "', STRESS PERIOD ',I4)",
                    {t.MBECLNUNT, time_step, period});
    if (binary)
      SAVE_ARRAY_REAL_LAYER_BINARY(values, CLN_ERROR_ARRAY_LABEL, time_step, period, td.PERTIM, td.TOTIM,
                                   cln, 1, 1, t.MBECLNUNT);
    else
      SAVE_ARRAY_REAL_LAYER_FORMATTED(values, CLN_ERROR_ARRAY_LABEL, time_step, period, td.PERTIM,
                                      td.TOTIM, cln, 1, 1, t.MBECLNUNT, oc.HEAD_SAVE_FORMAT,
                                      oc.DRAWDOWN_SAVE_LABEL_FLAG);
  }
}

}  // namespace

// Callers save on 1 and print on -1. With ISPCFL 1, unit 50 gives 1 and unit -1 gives -1; unit 0
// gives 0 whatever the flag. A positive unit passes the flag through unchanged, so ISPCFL -1
// prints there too, and a value such as 2 does neither.
int transport_budget_output_mode(int unit) {
  const int flag = output_control.ISPCFL;
  if (unit < 0) return flag != 0 ? -1 : 0;
  if (unit > 0) return flag;
  return 0;
}

void BCT_MASS_STORAGE_BUDGET(int time_step, int period, int species, int steady) {
  const bct_transport_record& t = bct_transport;
  const int k = species;
  const int ibd = transport_budget_output_mode(t.IBCTCB);
  const double delt = time_discretization.DELT;
  const auto term = [&](int n) {
    const double th = transport_node_thickness(n);
    const double V = th * global_cell_arrays.AREA(n);
    const double V1 = V / delt;
    const double C = t.conc(n, k), Co = t.conc_old(n, k);
    double rate = 0.0;
    if (t.ICT != 0) {
      // With total concentrations the whole change in mass is the change in C times the bulk
      // volume, without separate sorbed and water parts. For C 3, Co 1, volume 10 and step 2 the
      // rate is 10, returned as -10, an outflow into storage.
      rate = (C - Co) * V1;
    } else {
      double E = 0.0;
      // The adsorption arrays hold grid nodes only, so a network node's index would run into the
      // next species' block or past the end.
      if (n <= global_dimensions.NODES && (t.IADSORB == 1 || t.IADSORB == 2)) {
        const double Kd = species_entry(t.ADSORPTION_COEFFICIENT, t.nodes, n, k);
        if (t.IADSORB == 1) {
          E = Kd * (C - Co) * V1;
        } else {
          const double N = species_entry(t.FREUNDLICH_EXPONENT, t.nodes, n, k);
          // Negative concentrations are cut to 0 because a negative base with a fractional
          // exponent gives NaN. With C 4, Co 1 and N 0.5 the bracket is 2 - 1 = 1.
          E = Kd * V1 * (std::pow(std::fmax(C, 0.0), N) - std::pow(std::fmax(Co, 0.0), N));
        }
      }
      double A = 0.0, B = 0.0;
      // The call fills A and B by reference: A multiplies the new concentration and B is the part
      // free of it, so B - A * C is the gain of mass in the water.
      BCT_WATER_STORAGE_TERM(n, k, A, B, V1, V, th, steady);
      rate = E + B - A * C;
    }
    // Mass released from storage enters the model.
    return -rate;
  };
  const term_rates r = node_pass(STORAGE_LAYOUT, ibd, time_step, period, term, [](int, float) {});
  book_transport_budget_row(k, STORAGE_LAYOUT.label, r.in, r.out);
  if (ibd == 1) save_node_records(STORAGE_LAYOUT, t.IBCTCB, time_step, period);
}

void BCT_MASS_DECAY_BUDGET(int time_step, int period, int species) {
  const bct_transport_record& t = bct_transport;
  // Leaves before anything is booked, so a run without decay has no decay row. With total
  // concentrations the row is still booked, from zero node values.
  if (t.IZOD == 0 && t.IFOD == 0) return;
  const int k = species;
  const int ibd = transport_budget_output_mode(t.IBCTCB);
  const auto term = [&](int n) {
    if (t.ICT != 0) return 0.0;
    const double C = t.conc(n, k);
    const double V = node_volume(n);
    const double S = global_cell_arrays.CELL_SATURATION(n);
    // Scales the zero-order terms only; the first-order terms already carry C themselves.
    const double f = decay_smoothing_fraction(C);
    const bool grid = n <= global_dimensions.NODES;
    double value = 0.0;
    // Decay option 1 acts in the water, 2 on the soil and 3 on both. A negative zero-order rate
    // comes out positive here: rate -2, volume 10 and fraction 1 give +20, an inflow.
    if (grid && t.IZOD >= 2 && t.IADSORB > 0)
      value = -V * species_entry(t.ZERO_ORDER_DECAY_SOIL, t.neqs, n, k) * f;
    if (grid && t.IFOD >= 2 && t.IADSORB > 0) {
      // Two extents meet here: the adsorption coefficient is laid out by grid nodes, the decay
      // rate by all nodes. With 100 and 105 of them, node 7 of species 2 is entry 107 in the first
      // and 112 in the second.
      const double R = -(species_entry(t.ADSORPTION_COEFFICIENT, t.nodes, n, k) * V *
                         species_entry(t.FIRST_ORDER_DECAY_SOIL, t.neqs, n, k));
      if (t.IADSORB == 1) {
        value += R * C;
      } else {
        // As in the matrix term: a non-positive concentration has no sorbed
        // mass to decay.
        const double N = species_entry(t.FREUNDLICH_EXPONENT, t.nodes, n, k);
        value += C > 0.0 ? R * std::pow(C, N) : 0.0;
      }
    }
    // The water terms scale with saturation while the soil terms above do not: a half-saturated
    // cell loses half the water's decay but keeps the full decay on the soil.
    if (t.IZOD == 1 || t.IZOD == 3)
      value += -S * V * species_entry(t.ZERO_ORDER_DECAY_WATER, t.neqs, n, k) * f;
    if (t.IFOD == 1 || t.IFOD == 3)
      value += -S * V * species_entry(t.FIRST_ORDER_DECAY_WATER, t.neqs, n, k) * C;
    return value;
  };
  const term_rates r = node_pass(DECAY_LAYOUT, ibd, time_step, period, term, [](int, float) {});
  book_transport_budget_row(k, DECAY_LAYOUT.label, r.in, r.out);
  if (ibd == 1) save_node_records(DECAY_LAYOUT, t.IBCTCB, time_step, period);
}

// Multiplies each node's flow residual by its concentration, so NODE_FLOW_BALANCE must already
// hold this step's residuals. A residual of 0.5 at concentration 4 gives -2, booked as outflow 2.
void BCT_MASS_BALANCE_ERROR(int time_step, int period, int species) {
  const bct_transport_record& t = bct_transport;
  const int k = species;
  // Only the sign of FMBE_FLAG matters as a unit here; the arrays themselves go to MBEGWUNT and
  // MBECLNUNT.
  const int ibd = transport_budget_output_mode(global_options.FMBE_FLAG);
  const model_array<double>& balance = global_cell_arrays.NODE_FLOW_BALANCE;
  float largest = 0.0f;
  int where = 0;
  const auto term = [&](int n) { return -(balance(n) * t.conc(n, k)); };
  const auto track = [&](int n, float value) {
    // The strict comparison keeps the first of equal errors, and the node stays 0 when no error
    // differs from zero.
    if (std::fabs(value) > largest) {
      largest = std::fabs(value);
      where = n;
    }
  };
  const term_rates r = node_pass(ERROR_LAYOUT, ibd, time_step, period, term, track);
  book_transport_budget_row(k, ERROR_LAYOUT.label, r.in, r.out);
  write_list(global_dimensions.LIST_UNIT, {"max transport fmbe and n are", largest, where});
  if (ibd == 1) save_error_arrays(time_step, period);
}

namespace {

// The immobile terms: the grid nodes with an active immobile domain.
template <class Term>
term_rates immobile_node_pass(const node_line_layout& layout, int ibd, int time_step, int period, Term term) {
  // Uses the immobile domain's own activity array and node count, so a cell can be active in one
  // domain and not in the other.
  return node_pass(layout, ibd, time_step, period, dpt_immobile_transport.nodes,
                   [](int n) { return dpt_immobile_transport.IMMOBILE_ICBUND(n) != 0; }, term,
                   [](int, float) {});
}

double immobile_value(const model_array<float>& a, int n, int k) {
  return widen(a(dpt_immobile_transport.at(n, k)));
}

}  // namespace

void DPT_STORAGE_BUDGET(int time_step, int period, int species) {
  const dpt_immobile_transport_record& t = dpt_immobile_transport;
  const int k = species;
  const int ibd = transport_budget_output_mode(t.IDPTCB);
  // Here the steady flag comes from the stress period itself, unlike the mobile storage term,
  // which is given it by its caller.
  const int steady = time_discretization.STEADY_STATE_FLAGS(period) == 1 ? 1 : 0;
  const auto term = [&](int n) {
    // The immobile terms take the full cell height from top to bottom, not the transport thickness
    // of the mobile terms.
    const double b = global_cell_arrays.TOP(n) - global_cell_arrays.BOT(n);
    const double V = b * global_cell_arrays.AREA(n);
    const double r = V / time_discretization.DELT;
    const double C = t.conc(n, k), Co = t.conc_old(n, k);
    double stored = 0.0;
    if (bct_transport.ICT != 0) {
      stored = (C - Co) * r;
    } else {
      double E = 0.0;
      if (t.IADSORBIM == 1) {
        E = immobile_value(t.IMMOBILE_ADSORPTION_COEFFICIENT, n, k) * (C - Co) * r;
      } else if (t.IADSORBIM == 2) {
        const double N = immobile_value(t.IMMOBILE_FREUNDLICH_EXPONENT, n, k);
        E = immobile_value(t.IMMOBILE_ADSORPTION_COEFFICIENT, n, k) * r *
            (std::pow(std::fmax(C, 0.0), N) - std::pow(std::fmax(Co, 0.0), N));
      }
      double a = 0.0, c = 0.0;
      // As in the mobile term, `a` multiplies the new concentration and `c` is the part free of
      // it; both must start at 0 for the call.
      DPT_WATER_STORAGE_TERM(n, k, a, c, r, V, b, steady);
      stored = E - C * a + c;
    }
    // Mass released from immobile storage enters the model.
    return -stored;
  };
  const term_rates r = immobile_node_pass(IMMOBILE_STORAGE_LAYOUT, ibd, time_step, period, term);
  // Grid only, because the immobile pass leaves the network's part of the buffer uncleared and it
  // may still hold mobile values.
  if (ibd == 1) save_node_records(IMMOBILE_STORAGE_LAYOUT, t.IDPTCB, time_step, period, true);
  book_transport_budget_row(k, IMMOBILE_STORAGE_LAYOUT.label, r.in, r.out);
}

void DPT_DECAY_BUDGET(int time_step, int period, int species) {
  const dpt_immobile_transport_record& t = dpt_immobile_transport;
  if (t.IZODIM == 0 && t.IFODIM == 0) return;
  const int k = species;
  const int ibd = transport_budget_output_mode(t.IDPTCB);
  const auto term = [&](int n) {
    if (bct_transport.ICT != 0) return 0.0;
    const double V = (global_cell_arrays.TOP(n) - global_cell_arrays.BOT(n)) * global_cell_arrays.AREA(n);
    const double C = t.conc(n, k);
    // The saturation of the immobile domain is used, not CELL_SATURATION of the mobile cells; it
    // affects the water terms only.
    const double S = t.IMMOBILE_SATURATION(n);
    const double f = decay_smoothing_fraction(C);
    double value = 0.0;
    if (t.IZODIM >= 2 && t.IADSORBIM > 0)
      value += -V * immobile_value(t.IMMOBILE_ZERO_ORDER_DECAY_SOIL, n, k) * f;
    if (t.IFODIM >= 2 && t.IADSORBIM > 0) {
      // Negative for positive coefficients, so sorbed mass at C above 0 is booked as a loss; the
      // linear case multiplies it by C, the Freundlich case by C to the power N.
      const double beta = -immobile_value(t.IMMOBILE_ADSORPTION_COEFFICIENT, n, k) * V *
                          immobile_value(t.IMMOBILE_FIRST_ORDER_DECAY_SOIL, n, k);
      if (t.IADSORBIM == 1)
        value += beta * C;
      else if (C > 0.0)  // as in the equation: no sorbed mass at C <= 0
        value += beta * std::pow(C, immobile_value(t.IMMOBILE_FREUNDLICH_EXPONENT, n, k));
    }
    if (t.IZODIM == 1 || t.IZODIM == 3)
      value += -S * V * immobile_value(t.IMMOBILE_ZERO_ORDER_DECAY_WATER, n, k) * f;
    if (t.IFODIM == 1 || t.IFODIM == 3)
      value += -S * V * immobile_value(t.IMMOBILE_FIRST_ORDER_DECAY_WATER, n, k) * C;
    return value;
  };
  const term_rates r = immobile_node_pass(IMMOBILE_DECAY_LAYOUT, ibd, time_step, period, term);
  if (ibd == 1) save_node_records(IMMOBILE_DECAY_LAYOUT, t.IDPTCB, time_step, period, true);
  book_transport_budget_row(k, IMMOBILE_DECAY_LAYOUT.label, r.in, r.out);
}

void BCT_SPECIES_BUDGETS(int time_step, int period, int species, int steady) {
  // Starts the count again for this species, so it has to come before the first term books its
  // row.
  bct_transport.TRANSPORT_BUDGET_TERM_COUNT = 1;
  BCT_MASS_STORAGE_BUDGET(time_step, period, species, steady);
  BCT_MASS_DECAY_BUDGET(time_step, period, species);
  if (global_options.DPT_FLAG > 0) {
    DPT_STORAGE_BUDGET(time_step, period, species);
    DPT_DECAY_BUDGET(time_step, period, species);
  }
  // Runs after the storage and decay terms of both domains and before the PCB and boundary rows;
  // moving a call changes the order of booking.
  if (global_options.FMBE_FLAG != 0) BCT_MASS_BALANCE_ERROR(time_step, period, species);
  if (PACKAGE_UNITS(PCB_ROW) > 0) PCB_BUDGET(time_step, period, species);
  // The constant-head, WEL, GHB, DRN, DRT, QRT, RIV, EVT, ETS and RCH mass-
  // flux rows follow the prescribed concentrations, in that order.
  BCT_BOUNDARY_MASS_BUDGETS(time_step, period, species);
}

}  // namespace sim
