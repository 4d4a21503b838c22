/*
 * Multiplies the boundary flows of the last flow solution by concentrations to get the mass rates
 * of one species, and books them as budget rows. A term builds a mass_flux_frame, which picks the
 * output mode and clears the shared WORK_BUFFER. The term's loop then adds its masses to that
 * buffer and to the rates in and out, and finish() writes the array record and books the row. WEL,
 * GHB, RIV and DRN share one loop and EVT, ETS and RCH another, while CHD, DRT and QRT have their
 * own. Two frames must never be in use together, because they would mix their sums in the buffer.
 */
#include "simulator/transport/bct_mass_budgets.h"
#include "simulator/transport/boundary_mass_budget.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/boundaries/boundary_common.h"
#include "simulator/boundaries/ets_package.h"
#include "simulator/boundaries/evt_package.h"
#include "simulator/boundaries/list_package.h"
#include "simulator/boundaries/recharge.h"
#include "simulator/boundaries/return_flow_lists.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/flow/flow_budget.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/transport/bct_state.h"
#include "simulator/transport/boundary_mass.h"
#include "simulator/transport/transport_budget_row.h"
#include "simulator/transport/transport_labels.h"
#include "simulator/utilities/budget_writers.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

namespace {

// What distinguishes one mass-flux term from another besides its entries.
struct mass_flux_member {
  // Names the term in the listing heading, in the budget records and in the budget row, so all
  // three agree.
  std::string_view label;
  std::string_view print_text;  // first word of each listed entry
  // A function rather than a number, because these constants are set up at program start; the unit
  // is read only when a frame is built.
  int (*unit)();                // the package's budget unit
};

// Constant-head mass goes to the flow package's own budget unit, since the term also covers heads
// fixed through IBOUND with no CHD package in use.
const mass_flux_member CHD_MASS = {transport_mass_labels::CHD, "PHB  ",
                                   [] { return bcf_flow_properties.BCF_CBC_UNIT; }};
const mass_flux_member WEL_MASS = {transport_mass_labels::WEL, "WEL  ", [] { return wel_state.budget_unit; }};
const mass_flux_member GHB_MASS = {transport_mass_labels::GHB, "GHB  ", [] { return ghb_state.budget_unit; }};
const mass_flux_member DRN_MASS = {transport_mass_labels::DRN, "DRN  ", [] { return drn_state.budget_unit; }};
const mass_flux_member DRT_MASS = {transport_mass_labels::DRT, "DRT  ", [] { return drt_state.budget_unit; }};
const mass_flux_member QRT_MASS = {transport_mass_labels::QRT, "QRT  ", [] { return qrt_state.budget_unit; }};
const mass_flux_member RIV_MASS = {transport_mass_labels::RIV, "RIV  ", [] { return riv_state.budget_unit; }};
const mass_flux_member EVT_MASS = {transport_mass_labels::EVT, "EVT  ", [] { return evt_state.EVT_BUDGET_UNIT; }};
const mass_flux_member ETS_MASS = {transport_mass_labels::ETS, "ETS  ", [] { return ets_state.ETS_BUDGET_UNIT; }};
const mass_flux_member RCH_MASS = {transport_mass_labels::RCH, "RCH  ", [] { return rch_state.RCH_BUDGET_UNIT; }};

// The frame of one term's budget step: output mode, budget buffer, rates,
// listing, list records, array record and the budget row.
class mass_flux_frame {
 public:
  // Clears the buffer over all NEQS nodes, so the frame has to exist before the first add and the
  // previous term's finish() must already have run.
  mass_flux_frame(const mass_flux_member& member, int time_step, int period, int species)
      : m_(member), unit_(member.unit()), kstp_(time_step), kper_(period), species_(species) {
    // The mode decides the output: negative prints the entries, 1 saves the summed array, 2 saves
    // a list. The mass is summed and the row booked in any mode.
    ibd_ = transport_budget_output_mode(unit_);
    clear_budget_buffer(global_dimensions.NEQS);
  }

  bool printing() const { return ibd_ < 0; }
  bool array_save() const { return ibd_ == 1; }
  bool list_save() const { return ibd_ == 2; }

  // The counting test of every entry.
  static bool counts(int n) {
    const bct_transport_record& t = bct_transport;
    // The n < 1 test must come first, because it keeps a row without a valid node from indexing
    // ICBUND. A negative ICBUND still counts here; only 0 excludes the node.
    if (n < 1 || t.ICBUND(n) == 0) return false;
    // A node flagged 1 in PCB_NODE_FLAG is left out of the boundary terms. Without the table, or
    // with a node beyond its range, the node counts as unflagged, so the two guards must precede
    // the lookup.
    return !(t.PCB_NODE_FLAG.allocated() && t.PCB_NODE_FLAG.in_range(n) && t.PCB_NODE_FLAG(n) == 1);
  }

  // Mass m at node n, into the buffer and, by its sign, the rate in or out.
  void add(int n, double m) {
    // Both rates are kept as positive sums: a mass of -3 raises rate_out_ by 3, while the buffer
    // keeps the sign. A mass of 0 falls to the inflow side and changes nothing.
    add_to_buffer(n, m);
    if (m >= 0.0) rate_in_ += m;
    else rate_out_ -= m;
  }
  // Mass booked as out (or in) whatever its sign: the return-flow terms.
  void add_out(int n, double m) {
    // A positive mass here lowers rate_out_ instead of moving to the inflow side, so a drain's
    // total stays in one column of the budget.
    add_to_buffer(n, m);
    rate_out_ -= m;
  }
  void add_in(int n, double m) {
    add_to_buffer(n, m);
    rate_in_ += m;
  }

  // One listed entry: the cell of a layered grid's node, else the node.
  void print_entry(std::string_view text, int entry, int node, double m) {
    // The check comes before the heading, so a bad figure is reported before anything of its entry
    // reaches the listing.
    require_finite(node, m);
    heading();
    const auto& d = global_dimensions;
    // Nodes above NODES lie outside the layered grid and have no layer, row and column, so they
    // are listed by node number even in a structured model.
    if (d.UNSTRUCTURED_FLAG != 0 || node > d.NODES) {
      print_node(text, entry, node, m);
      return;
    }
    const grid_cell c = cell_of_node(node);
    write_formatted(d.LIST_UNIT, "(1X,A,I6,'   LAYER ',I3,'   ROW ',I5,'   COL ',I5,'   FLUX ',1PG15.6)",
                    {text, entry, c.layer, c.row, c.column, to_single(m)});
  }
  void print_node(std::string_view text, int entry, int node, double m) {
    require_finite(node, m);
    heading();
    write_formatted(global_dimensions.LIST_UNIT, "(1X,A,I6,'    NODE ',I8,'   FLUX ',1PG15.6)",
                    {text, entry, node, to_single(m)});
  }
  void print_sink_return(int entry, int node, float m) {
    require_finite(node, m);
    heading();
    write_formatted(global_dimensions.LIST_UNIT, "(1X,'SINK ',I6,' RETURN:  NODE ',I10,'   FLUX ',1PG15.6)",
                    {entry, node, m});
  }

  // The compact list of a list member: header, then one entry per call.
  void list_header(int entries, int naux, std::span<const std::string> names) const {
    // The header states the number of entries before any is written, so the caller must know the
    // count in advance and then call list_entry exactly that many times.
    const auto& d = global_dimensions;
    const auto& t = time_discretization;
    if (d.UNSTRUCTURED_FLAG != 0)
      UBDSV4U(kstp_, kper_, m_.label, naux, names, unit_, d.NEQS, entries, d.LIST_UNIT, t.DELT, t.PERTIM, t.TOTIM);
    else
      UBDSV4(kstp_, kper_, m_.label, naux, names, unit_, d.NCOL, d.NROW, d.NLAY, entries, d.LIST_UNIT, t.DELT,
             t.PERTIM, t.TOTIM);
  }
  // The value is the mass, while the auxiliary values come from the package row itself, starting
  // at the 1-based column first_aux. The naux given here must equal the one given to the header.
  void list_entry(int node, float value, std::span<const float> row, int naux, int first_aux) const {
    require_finite(node, value);
    const auto& d = global_dimensions;
    const int width = static_cast<int>(row.size());
    if (d.UNSTRUCTURED_FLAG != 0) {
      WRITE_BUDGET_LIST_ENTRY_NODE_AUX(unit_, d.NEQS, node, value, row, width, naux, first_aux);
    } else {
      const grid_cell c = cell_of_node(node);
      WRITE_BUDGET_LIST_ENTRY_CELL_AUX(unit_, d.NCOL, d.NROW, c.column, c.row, c.layer, value, row, width, naux,
                                       first_aux);
    }
  }
  // A list of plain entries (no auxiliary values), as the flow's constant-
  // head list.
  void plain_list_header(int entries) const {
    // Sized by NODES, not NEQS as in list_header, so the caller must leave nodes above NODES out
    // of both the count and the entries.
    const auto& d = global_dimensions;
    const auto& t = time_discretization;
    if (d.UNSTRUCTURED_FLAG != 0)
      UBDSV2U(kstp_, kper_, m_.label, unit_, d.NODES, entries, d.LIST_UNIT, t.DELT, t.PERTIM, t.TOTIM);
    else
      UBDSV2(kstp_, kper_, m_.label, unit_, d.NCOL, d.NROW, d.NLAY, entries, d.LIST_UNIT, t.DELT, t.PERTIM,
             t.TOTIM);
  }
  void plain_list_entry(int node, float value) const {
    require_finite(node, value);
    const auto& d = global_dimensions;
    if (d.UNSTRUCTURED_FLAG != 0) {
      WRITE_BUDGET_LIST_ENTRY_NODE(unit_, d.NODES, node, value);
    } else {
      const grid_cell c = cell_of_node(node);
      WRITE_BUDGET_LIST_ENTRY(unit_, d.NCOL, d.NROW, c.column, c.row, c.layer, value);
    }
  }

  // The array record (when asked and `save` holds) and the budget row.
  void finish(bool save) const {
    // The budget row is booked even when no array is saved or the term had no entries; it then
    // holds zero rates. In an unstructured model only the first NODES values of the buffer are
    // written, although sums may stand in nodes above that.
    const auto& d = global_dimensions;
    if (array_save() && save) {
      const std::span<const float> buffer = global_cell_arrays.WORK_BUFFER.span();
      if (d.UNSTRUCTURED_FLAG != 0)
        UBUDSVU(kstp_, kper_, m_.label, unit_, buffer.first(static_cast<std::size_t>(d.NODES)), d.NODES, d.LIST_UNIT);
      else
        UBUDSV(kstp_, kper_, m_.label, unit_, buffer, d.NCOL, d.NROW, d.NLAY, d.LIST_UNIT);
    }
    book_transport_budget_row(species_, m_.label, rate_in_, rate_out_);
  }

 private:
  void heading() {
    // Printed with the first listed entry, so a term that lists nothing leaves no heading behind.
    if (heading_printed_) return;
    write_formatted(global_dimensions.LIST_UNIT, "(1X,/1X,A,'   PERIOD ',I4,'   STEP ',I3)", {m_.label, kper_, kstp_});
    heading_printed_ = true;
  }
  // No entry's mass that is not finite is printed, listed or saved.
  void require_finite(int n, double m) const { require_finite_node_figure(m_.label, n, to_single(m), kper_, kstp_); }
  // Several entries at one node add up here. The sum is formed in double but stored in single,
  // whereas the rates take the unrounded mass, so the saved array and the budget row can differ in
  // the last digits.
  void add_to_buffer(int n, double m) const {
    float& b = global_cell_arrays.WORK_BUFFER(n);
    b = to_single(widen(b) + m);
    // The node's sum is not finite when the entry's mass is not.
    if (!std::isfinite(b)) require_finite(n, m);
  }

  // Held by reference, so the member must outlive the frame; the constants above do.
  const mass_flux_member& m_;
  int unit_, kstp_, kper_, species_;
  int ibd_ = 0;
  double rate_in_ = 0.0, rate_out_ = 0.0;
  bool heading_printed_ = false;
};

// With the flag off, lists are written with no auxiliary values. The header and the entries of a
// list must both use this one result.
int saved_aux_count(int auxiliary_count) { return output_control.AUX_SAVE_FLAG != 0 ? auxiliary_count : 0; }

// How a list member's inflow gets its mass.
enum class inflow_product {
  double_precision,  // WEL: flow x the row's concentration in double
  single_precision,  // GHB, RIV: the product formed in single precision
  none,              // DRN: every row at the cell's concentration, whatever its sign
};

// WEL, GHB, RIV and DRN: inflow at the row's concentration of the species
// (0 without its column), outflow at the node's.
void list_mass_budget(const mass_flux_member& member, const list_package_state& s, int fixed, inflow_product inflow,
                      int time_step, int period, int species) {
  // The flow of a row stands in its last column, positive into the model. With q = 5 and a row
  // concentration of 3 the mass is 15 and goes in; with q = -5 and a node concentration of 2 it is
  // -10 and adds 10 to the rate out.
  mass_flux_frame f(member, time_step, period, species);
  // An unallocated list counts as empty: the loop is skipped, but a list header with 0 entries and
  // a zero budget row are still produced.
  const int rows = s.list.allocated() ? s.count : 0;
  const int column = species_concentration_column(s, fixed, species);
  const int naux = saved_aux_count(s.auxiliary_count);
  if (f.list_save()) f.list_header(rows, naux, s.aux_names);
  const int width = s.row_width;
  for (int i = 1; i <= rows; ++i) {
    const int n = s.list.node(i);
    double m = 0.0;
    // Tested before the concentration is looked up, since the node of an uncounted row may not be
    // a valid index.
    const bool counted = mass_flux_frame::counts(n);
    if (counted) {
      const float q = s.list(i, width);
      if (q > 0.0f && inflow != inflow_product::none) {
        const float c = column > 0 ? s.list(i, column) : 0.0f;
        // Widening after or before the product is not the same: the single-precision product is
        // rounded first, so the two forms can differ in the last digits. Merging them would change
        // budget figures.
        m = inflow == inflow_product::single_precision ? widen(c * q) : widen(q) * widen(c);
      } else {
        m = widen(q) * bct_transport.conc(n, species);
      }
      if (f.printing()) f.print_entry(member.print_text, i, n, m);
      f.add(n, m);
    }
    // Stands outside the counted test on purpose: the header announced all rows, so an uncounted
    // row is written too, with mass 0. The auxiliary values follow the fixed columns, so for WEL,
    // with 4 of them, they start at column 5.
    if (f.list_save()) f.list_entry(n, to_single(m), s.list.row(i), naux, fixed + 1);
  }
  f.finish(rows > 0);
}

// EVT, ETS and RCH: one entry per column, at the node its flow went to.
template <class MassOf>
void column_mass_budget(const mass_flux_member& member, const std::vector<int>& nodes, const std::vector<float>& flows,
                        int count, int time_step, int period, int species, MassOf mass_of) {
  // The caller supplies only mass_of, which gets the 0-based column index, the flow and the node's
  // concentration, and returns a signed mass.
  mass_flux_frame f(member, time_step, period, species);
  // Bounded by the shorter of the two vectors as well as by the count, so vectors that are still
  // empty give no entries and a zero budget row.
  const int columns = std::min<int>(count, static_cast<int>(std::min(nodes.size(), flows.size())));
  for (int k = 1; k <= columns; ++k) {
    // The vectors are 0-based, but the listing shows the 1-based column number k.
    const std::size_t i = static_cast<std::size_t>(k - 1);
    const int n = nodes[i];
    if (!mass_flux_frame::counts(n)) continue;
    const double m = mass_of(i, widen(flows[i]), bct_transport.conc(n, species));
    if (f.printing()) f.print_entry(member.print_text, k, n, m);
    f.add(n, m);
  }
  f.finish(columns > 0);
}

float fraction_of(const std::vector<float>& fractions, int species) {
  // Species 1 reads element 0. A species outside the vector gets fraction 0, so its water leaves
  // without mass.
  return species >= 1 && static_cast<std::size_t>(species) <= fractions.size()
             ? fractions[static_cast<std::size_t>(species - 1)]
             : 0.0f;
}

}  // namespace

void CHD_MASS_FLUX_BUDGET(int time_step, int period, int species) {
  mass_flux_frame f(CHD_MASS, time_step, period, species);
  const auto& d = global_dimensions;
  const auto& cells = global_cell_arrays;
  const auto& flows = transport_flow_exchange.TRANSPORT_CONSTANT_HEAD_FLOWS;
  // Limited by both the node count and the size of the flow array; when the flows are not
  // allocated the loop does not run at all.
  const int last = flows.allocated() ? std::min<int>(d.NEQS, static_cast<int>(flows.size())) : 0;
  const list_package_state& s = chd_state;
  // Without auxiliary columns no row can give a concentration, so the node table is not built,
  // inflow brings 0 and the listing shows entry number 0.
  const bool chd = PACKAGE_UNITS(CHD_PACKAGE_ROW) > 0 && s.list.allocated() && s.auxiliary_count > 0;
  const int column = chd ? species_concentration_column(s, CHD_FIXED_COLUMNS, species) : 0;
  if (chd) chd_rows_by_node_begin();
  if (f.list_save()) {
    // The entries are counted in a pass of their own because the header needs the number first.
    // Its conditions must stay the same as those guarding plain_list_entry in the main loop, or
    // the header would announce a wrong count.
    int entries = 0;
    for (int n = 1; n <= std::min(last, d.NODES); ++n)
      if (cells.IBOUND(n) < 0 && mass_flux_frame::counts(n)) ++entries;
    f.plain_list_header(entries);
  }
  for (int n = 1; n <= last; ++n) {
    // Only constant-head nodes, those with a negative IBOUND, belong to this term.
    if (cells.IBOUND(n) >= 0 || !mass_flux_frame::counts(n)) continue;
    const double w = widen(flows(n));
    const int row = chd ? chd_row_of_node(n) : 0;
    double c = bct_transport.conc(n, species);
    // Water entering from the fixed head takes the concentration of the first CHD row naming the
    // node, or 0 without a row or column. Otherwise the node's own concentration stands: w = -4 at
    // 2.5 gives -10.
    if (w > 0.0) c = column > 0 && row > 0 ? widen(s.list(row, column)) : 0.0;
    const double m = w * c;
    if (f.printing()) f.print_entry(CHD_MASS.print_text, row, n, m);
    f.add(n, m);
    // A node above NODES still adds to the rates and the buffer; only the saved list leaves it
    // out.
    if (f.list_save() && n <= d.NODES) f.plain_list_entry(n, to_single(m));
  }
  // Returns the node table to zeros for the next user, so the loop above must not be left early.
  if (chd) chd_rows_by_node_end();
  // Passes true without looking at the entries, so in array mode a record is written even when no
  // node has a fixed head.
  f.finish(true);
}

void WEL_MASS_FLUX_BUDGET(int time_step, int period, int species) {
  list_mass_budget(WEL_MASS, wel_state, WEL_FIXED_COLUMNS, inflow_product::double_precision, time_step, period, species);
}
void GHB_MASS_FLUX_BUDGET(int time_step, int period, int species) {
  list_mass_budget(GHB_MASS, ghb_state, GHB_FIXED_COLUMNS, inflow_product::single_precision, time_step, period, species);
}
void RIV_MASS_FLUX_BUDGET(int time_step, int period, int species) {
  list_mass_budget(RIV_MASS, riv_state, RIV_FIXED_COLUMNS, inflow_product::single_precision, time_step, period, species);
}

void DRN_MASS_FLUX_BUDGET(int time_step, int period, int species) {
  list_mass_budget(DRN_MASS, drn_state, DRN_FIXED_COLUMNS, inflow_product::none, time_step, period, species);
}

void DRT_MASS_FLUX_BUDGET(int time_step, int period, int species) {
  const return_flow_state& s = drt_state;
  const auto& icbund = bct_transport.ICBUND;
  mass_flux_frame f(DRT_MASS, time_step, period, species);
  const int rows = s.list.allocated() ? s.count : 0;
  const int naux = saved_aux_count(s.auxiliary_count);
  const bool returns = s.return_columns > 0;
  const int width = s.row_width;
  // The header announces one entry per row plus return_count, so return_count must equal the
  // number of rows whose recipient node in column 6 is above 0.
  if (f.list_save()) f.list_header(rows + s.return_count, naux, s.aux_names);
  for (int i = 1; i <= rows; ++i) {
    const int n = s.list.node(i);
    // The recipient node is stored as a float in column 6 and is read only when the list has
    // return columns; 0 means the row returns nothing.
    const int r = returns ? static_cast<int>(s.list(i, 6)) : 0;
    double m = 0.0, mr = 0.0;
    if (mass_flux_frame::counts(n)) {
      // Rounded once and then used for both products, so the drained and the returned mass rest on
      // the same concentration.
      const double c = rounded_to_single(bct_transport.conc(n, species));
      m = widen(s.list(i, width)) * c;
      f.add_out(n, m);
      // Stricter than counts(): a recipient needs a positive ICBUND to receive mass. With c = 2, a
      // drain flow of -10 and a return flow of 4, the row books 20 out and 8 in; with an ICBUND of
      // 0 or less at the recipient, only the 20 is booked.
      if (r > 0 && icbund(r) > 0) {
        mr = c * widen(s.list(i, width - 1));
        f.add_in(r, mr);
      }
      if (f.printing()) {
        f.print_entry(DRT_MASS.print_text, i, n, m);
        if (r > 0) {
          // A layered grid gets two lines for the recipient, one by cell and one by node number;
          // an unstructured one gets the node line only.
          if (global_dimensions.UNSTRUCTURED_FLAG == 0) f.print_entry("RETURN ", i, r, mr);
          f.print_node(DRT_MASS.print_text, i, r, mr);
        }
      }
    }
    if (f.list_save()) {
      const std::span<const float> row = s.list.row(i);
      f.list_entry(n, to_single(m), row, naux, 6 + s.return_columns);
      // Written even when the recipient got no mass, with value 0, to keep to the announced count.
      if (r > 0) f.list_entry(r, to_single(mr), row, naux, 6 + s.return_columns);
    }
  }
  f.finish(rows > 0);
}

void QRT_MASS_FLUX_BUDGET(int time_step, int period, int species) {
  const return_flow_state& s = qrt_state;
  const auto& icbund = bct_transport.ICBUND;
  mass_flux_frame f(QRT_MASS, time_step, period, species);
  const int rows = s.list.allocated() ? s.count : 0;
  const int naux = saved_aux_count(s.auxiliary_count);
  const bool returns = s.return_columns > 0;
  const int width = s.row_width;
  if (f.list_save()) f.list_header(rows + qrt_recipient_entries(s, rows), naux, s.aux_names);
  // Each row's recipients start where the flow side put them (see the
  // formulate term).
  int first = 0;
  for (int i = 1; i <= rows; ++i) {
    const int n = s.list.node(i);
    // Column 5 holds the number of recipients of this row. A negative number is taken as 0, so
    // that `first` can never move backwards.
    const int m_count = returns ? std::max(static_cast<int>(s.list(i, 5)), 0) : 0;
    const bool counted = mass_flux_frame::counts(n);
    const float c = counted ? to_single(bct_transport.conc(n, species)) : 0.0f;
    double m = 0.0;
    if (counted) {
      // The flow column has the opposite sign to that of DRT: a stored 10 at concentration 0.5
      // gives a mass of -5, which add_out books as 5 out.
      m = -widen(s.list(i, width)) * widen(c);
      f.add_out(n, m);
      // The row's recipients are the elements first to first + m_count - 1 of the two parallel
      // recipient arrays, nodes and flows. They carry the sink node's concentration, not their
      // own.
      for (int j = first; j < first + m_count; ++j) {
        const int rn = s.recipient_nodes[static_cast<std::size_t>(j)];
        if (icbund(rn) > 0) f.add_in(rn, widen(s.recipient_flows[static_cast<std::size_t>(j)]) * widen(c));
      }
      if (f.printing()) {
        f.print_entry(QRT_MASS.print_text, i, n, m);
        for (int j = first; j < first + m_count; ++j) {
          const int rn = s.recipient_nodes[static_cast<std::size_t>(j)];
          const float mj = s.recipient_flows[static_cast<std::size_t>(j)] * c;
          if (global_dimensions.UNSTRUCTURED_FLAG == 0) f.print_entry("RETURN ", i, rn, mj);
          f.print_sink_return(i, rn, mj);
        }
      }
    }
    if (f.list_save()) {
      const std::span<const float> row = s.list.row(i);
      f.list_entry(n, to_single(m), row, naux, 5 + s.return_columns);
      for (int j = first; j < first + m_count; ++j) {
        const int rn = s.recipient_nodes[static_cast<std::size_t>(j)];
        // Repeats the booking test, so a recipient that received nothing is saved as 0 but still
        // takes its place in the list.
        const double mj = counted && icbund(rn) > 0 ? widen(s.recipient_flows[static_cast<std::size_t>(j)]) * widen(c) : 0.0;
        f.list_entry(rn, to_single(mj), row, naux, 5 + s.return_columns);
      }
    }
    // Must run for uncounted rows too. With 2 recipients in row 1 and 3 in row 2, row 2 starts at
    // element 2 and row 3 at 5; skipping a step would give later rows the wrong recipients.
    first += m_count;
  }
  f.finish(rows > 0);
}

void EVT_MASS_FLUX_BUDGET(int time_step, int period, int species) {
  const evt_state_record& e = evt_state;
  const double fraction = widen(fraction_of(e.EVT_SOLUTE_FRACTION, species));
  column_mass_budget(EVT_MASS, e.budget_nodes, e.EVT_TRANSPORT_FLOW, e.EVT_COLUMN_COUNT, time_step, period, species,
                     [fraction](std::size_t, double q, double c) { return fraction * c * q; });
}

void ETS_MASS_FLUX_BUDGET(int time_step, int period, int species) {
  const ets_state_record& e = ets_state;
  const double fraction = widen(fraction_of(e.ESFRACTION, species));
  column_mass_budget(ETS_MASS, e.budget_nodes, e.ETS_TRANSPORT_FLOW, e.ETS_COLUMN_COUNT, time_step, period, species,
                     [fraction](std::size_t, double q, double c) { return fraction * c * q; });
}

void RCH_MASS_FLUX_BUDGET(int time_step, int period, int species) {
  const rch_state_record& r = rch_state;
  const int slot = recharge_concentration_slot(species);
  // Concentrations are stored species slot after species slot, RCH_COLUMN_CAPACITY values apart.
  // With a capacity of 100, slot 2 starts at 100, and its column index 3 is element 103. The step
  // is the capacity, not the count of columns in use. For slot 0 the offset is never used.
  const std::size_t offset = slot > 0 ? static_cast<std::size_t>(slot - 1) * static_cast<std::size_t>(r.RCH_COLUMN_CAPACITY) : 0;
  column_mass_budget(RCH_MASS, r.budget_nodes, r.RECH_TRANSPORT_FLOW, r.RCH_COLUMN_COUNT, time_step, period, species,
                     [slot, offset](std::size_t i, double q, double c) {
                       // Negative recharge takes water out of the node and so carries the node's
                       // concentration; only inflow uses the recharge concentration, or 0 when the
                       // species has no slot.
                       if (q < 0.0) return q * c;
                       return slot > 0 ? q * widen(rch_state.RECH_CONCENTRATION[offset + i]) : 0.0;
                     });
}

void BCT_BOUNDARY_MASS_BUDGETS(int time_step, int period, int species) {
  // Called without a unit test because heads fixed through IBOUND need no CHD package. The terms
  // run one after another, as they share the buffer.
  CHD_MASS_FLUX_BUDGET(time_step, period, species);
  if (PACKAGE_UNITS(WEL_PACKAGE_ROW) > 0) WEL_MASS_FLUX_BUDGET(time_step, period, species);
  if (PACKAGE_UNITS(GHB_PACKAGE_ROW) > 0) GHB_MASS_FLUX_BUDGET(time_step, period, species);
  if (PACKAGE_UNITS(DRN_PACKAGE_ROW) > 0) DRN_MASS_FLUX_BUDGET(time_step, period, species);
  if (PACKAGE_UNITS(DRT_PACKAGE_ROW) > 0) DRT_MASS_FLUX_BUDGET(time_step, period, species);
  if (PACKAGE_UNITS(QRT_PACKAGE_ROW) > 0) QRT_MASS_FLUX_BUDGET(time_step, period, species);
  if (PACKAGE_UNITS(RIV_PACKAGE_ROW) > 0) RIV_MASS_FLUX_BUDGET(time_step, period, species);
  if (PACKAGE_UNITS(EVT_PACKAGE_ROW) > 0) EVT_MASS_FLUX_BUDGET(time_step, period, species);
  if (PACKAGE_UNITS(ETS_PACKAGE_ROW) > 0) ETS_MASS_FLUX_BUDGET(time_step, period, species);
  if (PACKAGE_UNITS(RCH_PACKAGE_ROW) > 0) RCH_MASS_FLUX_BUDGET(time_step, period, species);
}

}  // namespace sim
