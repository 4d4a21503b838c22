#include "simulator/core/fast_forward.h"

#include <algorithm>
#include <string>
#include <vector>

#include "simulator/cln/cln_network.h"
#include "simulator/core/cln_hooks.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/flow/saturation.h"
#include "simulator/utilities/array_savers.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/units.h"

namespace sim {

namespace {

// State kept between calls.
struct fast_forward_state {
  int FST_NEXT_STEP = 0;
  int FST_RECORD_PERIOD = 0;
  int record_step = 0;
  double record_pertim = 0.0;
  double record_totim = 0.0;
  std::vector<float> heads;
  // The network nodes' heads of the same step (models with a network).
  std::vector<float> network_heads;
  // A record read for a step of this period that turned out to belong to a
  // later period: it is that period's, and is used there unread again.
  bool held_for_later_period = false;
};

fast_forward_state fst_state;

// Network nodes: the equations after the grid's.
int network_nodes() { return global_dimensions.NEQS - global_dimensions.NODES; }

// A unit shown in a message: unit 0 is no file here, whatever the record
// layer makes of it.
std::string head_unit_text(int unit) {
  return unit <= 0 ? "UNIT " + std::to_string(unit) : describe_unit(unit);
}

// `from_the_words`: the fault lies in the FASTFORWARD words of the output
// control (the target, a unit), so the stop names their line; otherwise it
// lies in the head file, which the record layer names as the file read last.
[[noreturn]] void fast_forward_failure(const std::string& what, bool from_the_words = false) {
  const fst_controls_record& f = fst_controls;
  const std::string text = "FASTFORWARD TO STRESS PERIOD " + std::to_string(f.FST_PERIOD) + ", TIME STEP " +
                           std::to_string(f.FST_STEP) + " (HEADS FROM " + head_unit_text(f.FST_HEAD_UNIT) +
                           "): " + what;
  write_record(global_dimensions.LIST_UNIT, blanks_then(1, text));
  const stop_origin_scope origin(from_the_words ? &f.FST_ORIGIN : nullptr);
  STOP_WITH_MESSAGE(text);
}

// Why the unit cannot give the heads of an earlier run ("" when it can):
// a binary file open on it, other than the one this run saves heads on.
std::string head_unit_refusal(int unit, const char* which) {
  const std::string named = std::string(which) + " UNIT " + std::to_string(unit);
  if (unit <= 0)
    return named + " NAMES NO FILE; GIVE THE UNIT OF A DATA(BINARY) ENTRY OF THE NAME FILE THAT HOLDS THE HEADS OF "
                   "AN EARLIER RUN";
  if (!unit_is_open(unit))
    return named + " IS NOT OPEN; NAME THE HEAD FILE OF AN EARLIER RUN FOR IT IN THE NAME FILE (DATA(BINARY) " +
           std::to_string(unit) + " file)";
  if (unit_file_form(unit) != unit_form::binary)
    return named + " (FILE " + unit_file_name(unit) + ") IS OPEN AS A TEXT FILE, BUT HEAD RECORDS ARE BINARY";
  const output_control_record& oc = output_control;
  if (unit == oc.IHEDUN || unit == oc.IDDNUN || (network_nodes() > 0 && unit == cln_network.ICLNHD))
    return named + " (FILE " + unit_file_name(unit) +
           ") IS A UNIT THIS RUN SAVES ITS OWN RESULTS ON; THE HEADS OF THE EARLIER RUN MUST COME FROM ANOTHER FILE";
  return {};
}

// One step of heads, layer by layer, checked against the grid.
void read_head_step() {
  fast_forward_state& st = fst_state;
  const global_dimensions_record& d = global_dimensions;
  const global_connectivity_record& g = global_connectivity;
  const int unit = fst_controls.FST_HEAD_UNIT;
  std::string text;
  int kstp = 0, kper = 0, ilay = 0;
  for (int k = 1; k <= d.NLAY; ++k) {
    if (d.UNSTRUCTURED_FLAG == 0) {
      const std::size_t per_layer = static_cast<std::size_t>(d.NROW) * static_cast<std::size_t>(d.NCOL);
      std::span<float> layer(st.heads.data() + per_layer * static_cast<std::size_t>(k - 1), per_layer);
      READ_ARRAY_REAL_LAYER_BINARY(layer, text, kstp, kper, st.record_pertim, st.record_totim, d.NCOL, d.NROW,
                                   ilay, unit);
      if (ilay != k)
        fast_forward_failure("HEAD RECORD OF LAYER " + std::to_string(ilay) + " WHERE LAYER " + std::to_string(k) +
                             " WAS EXPECTED");
    } else {
      int first = 0, last = 0;
      READ_ARRAY_REAL_NODES_BINARY(st.heads, text, kstp, kper, st.record_pertim, st.record_totim, first, last, ilay,
                                   unit);
      if (ilay != k || first != g.LAST_NODE_IN_LAYER(k - 1) + 1 || last != g.LAST_NODE_IN_LAYER(k))
        fast_forward_failure("HEAD RECORD OF LAYER " + std::to_string(ilay) + ", NODES " + std::to_string(first) +
                             " TO " + std::to_string(last) + ", DOES NOT FIT LAYER " + std::to_string(k));
    }
    st.record_step = kstp;
    st.FST_RECORD_PERIOD = kper;
  }
  write_record(d.LIST_UNIT, "          *** FASTFORWARD FILE READ FOR STRESS PERIOD = " +
                                edit_integer(st.FST_RECORD_PERIOD, 10) + ", AND TIME-STEP = " +
                                edit_integer(st.record_step, 10) + " ***");
}

// The network's heads of the step just read: one record of NCLNNDS x 1
// values from the network head unit. It must be the grid record's step and
// period, or the two files have drifted apart and every later step would
// mix heads of different times.
void read_network_head_step() {
  fast_forward_state& st = fst_state;
  const int unit = fst_controls.FST_CLN_HEAD_UNIT;
  const int nodes = network_nodes();
  const auto failure = [&](const std::string& what) {
    fast_forward_failure("NETWORK HEADS FROM " + head_unit_text(unit) + ": " + what);
  };
  const head_record_header h = read_head_record_header(unit);
  if (h.ncol != nodes || h.nrow != 1)
    failure("RECORD \"" + h.text + "\" HOLDS " + std::to_string(h.ncol) + " x " + std::to_string(h.nrow) +
            " VALUES WHERE " + std::to_string(nodes) + " x 1 ARE EXPECTED");
  if (h.kstp != st.record_step || h.kper != st.FST_RECORD_PERIOD)
    failure("RECORD OF STRESS PERIOD " + std::to_string(h.kper) + ", TIME STEP " + std::to_string(h.kstp) +
            " WHERE THE GRID'S RECORD IS OF STRESS PERIOD " + std::to_string(st.FST_RECORD_PERIOD) + ", TIME STEP " +
            std::to_string(st.record_step));
  read_float32(unit, st.network_heads);
  st.record_pertim = h.pertim;
  st.record_totim = h.totim;
}

}  // namespace

void release_fast_forward() { fst_state = fast_forward_state{}; }

void FST_CHECK_TARGET(int stress_period) {
  const fst_controls_record& f = fst_controls;
  if (f.FST_FLAG == 0) return;
  const time_discretization_record& t = time_discretization;
  if (f.FST_PERIOD < 1 || f.FST_PERIOD > global_dimensions.NPER)
    fast_forward_failure("THE TARGET LIES OUTSIDE THE " + std::to_string(global_dimensions.NPER) + " STRESS PERIODS",
                         true);
  if (f.FST_STEP < 1 || f.FST_STEP > t.NSTP(f.FST_PERIOD))
    fast_forward_failure("THE TARGET LIES OUTSIDE THE " + std::to_string(t.NSTP(f.FST_PERIOD)) +
                             " TIME STEPS OF ITS PERIOD",
                         true);
  if (const std::string why = head_unit_refusal(f.FST_HEAD_UNIT, "THE HEAD"); !why.empty())
    fast_forward_failure(why, true);
  if (network_nodes() > 0)
    if (const std::string why = head_unit_refusal(f.FST_CLN_HEAD_UNIT, "THE NETWORK HEAD"); !why.empty())
      fast_forward_failure(why, true);
  if (stress_period > f.FST_PERIOD) fast_forward_failure("THE HEAD FILE NEVER REACHED THE TARGET");
}

void FST_FASTFORWARD(int& stress_period, int& time_step) {
  fast_forward_state& st = fst_state;
  fst_controls_record& f = fst_controls;
  const global_dimensions_record& d = global_dimensions;
  const int p = stress_period, s = time_step;
  write_record(d.LIST_UNIT, " ");
  write_record(d.LIST_UNIT, " FST -- FASTFORWARDING SUBROUTINE, VERSION 1, 01/23/2017");
  write_record(d.LIST_UNIT, "         GROUNDWATER HEAD FILE UNIT IS" + edit_integer(f.FST_HEAD_UNIT, 3) +
                                ". ENTER SUBROUTINE FOR STRESS PERIOD" + edit_integer(p, 10) + " AND TIME STEP" +
                                edit_integer(s, 10));
  if (p == 1 && s == 1) {
    st = fast_forward_state{};
    st.FST_NEXT_STEP = 1;
    st.FST_RECORD_PERIOD = 1;
    const std::size_t values = d.UNSTRUCTURED_FLAG == 0 ? static_cast<std::size_t>(d.NCOL) * d.NROW * d.NLAY
                                                        : static_cast<std::size_t>(d.NODES);
    st.heads.assign(values, 0.0f);
    st.network_heads.assign(static_cast<std::size_t>(std::max(network_nodes(), 0)), 0.0f);
  }
  if (st.held_for_later_period) {
    if (st.FST_RECORD_PERIOD <= p) st.held_for_later_period = false;
  } else if (st.FST_NEXT_STEP >= s) {
    read_head_step();
    if (network_nodes() > 0) read_network_head_step();
    if (st.record_step > s) {
      st.FST_RECORD_PERIOD = p;
      st.record_step = s;
    }
    st.FST_NEXT_STEP = st.record_step + 1;
    st.held_for_later_period = st.FST_RECORD_PERIOD > p;
  }
  if (st.FST_RECORD_PERIOD > p) {
    f.FST_FLAG = 2;
  } else if (st.FST_RECORD_PERIOD == p) {
    f.FST_FLAG = 1;
  }
  // The target is met by a record of its own period only; a record that
  // turned out to be a later period's ends this period instead.
  if (p != f.FST_PERIOD || s != f.FST_STEP || st.FST_RECORD_PERIOD != p) return;

  f.FST_FLAG = 3;
  global_cell_arrays_record& c = global_cell_arrays;
  for (int n = 1; n <= d.NODES; ++n) c.HNEW(n) = widen(st.heads[static_cast<std::size_t>(n - 1)]);
  st.heads = {};
  for (int n = 1; n <= network_nodes(); ++n)
    c.HNEW(d.NODES + n) = widen(st.network_heads[static_cast<std::size_t>(n - 1)]);
  st.network_heads = {};
  const bcf_flow_properties_record& fp = bcf_flow_properties;
  if (fp.LAYCON.allocated()) {
    const global_connectivity_record& g = global_connectivity;
    for (int k = 1; k <= d.NLAY; ++k) {
      if (fp.LAYCON(k) <= 3) continue;
      for (int n = g.LAST_NODE_IN_LAYER(k - 1) + 1; n <= g.LAST_NODE_IN_LAYER(k); ++n) {
        if (c.IBOUND(n) == 0) continue;
        double saturation = 0.0;
        BCF_SATURATED_FRACTION(n, c.HNEW(n), c.TOP(n) - c.BOT(n), c.BOT(n), saturation, k);
        c.CELL_SATURATION(n) = saturation;
      }
    }
  }
  if (network_nodes() > 0 && cln_state_hooks.saturation_from_heads) cln_state_hooks.saturation_from_heads();
  // The target step's own length, as the full run had it: the period's first
  // length (no step of the period was advanced) grown once per later step.
  time_discretization_record& t = time_discretization;
  if (ats_controls.ATS_FLAG == 1) {
    t.DELT = ats_controls.DELTAT;
  } else {
    for (int step = 2; step <= s; ++step) t.DELT *= widen(t.TSMULT(p));
  }
  t.TOTIM = st.record_totim;
  t.PERTIM = st.record_pertim;
}

}  // namespace sim
