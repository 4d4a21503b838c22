// Input of dual-porosity transport (dpt_package.h): the DPT file, read once,
// and the one-time rescaling of the mobile properties to the fracture
// continuum.

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "simulator/boundaries/boundary_common.h"
#include "simulator/core/layer_nodes.h"
#include "simulator/core/model_state.h"
#include "simulator/core/value_ranges.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/processes/dpf_package.h"
#include "simulator/processes/node_use.h"
#include "simulator/processes/scaled_values.h"
#include "simulator/transport/bct_state.h"
#include "simulator/transport/dpt_immobile_state.h"
#include "simulator/transport/dpt_package.h"
#include "simulator/utilities/array_control.h"
#include "simulator/utilities/array_readers.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/units.h"
#include "simulator/utilities/words.h"

namespace sim {

namespace {

constexpr std::size_t DPT_LINE_LENGTH = 200;

// The 24-character array labels.
constexpr std::string_view LABEL_BOUNDARY = "      DPT BOUNDARY ARRAY";
constexpr std::string_view LABEL_FRACTURE = "       FRACTURE POROSITY";
constexpr std::string_view LABEL_POROSITY = "IMMOBILE DOMAIN POROSITY";
constexpr std::string_view LABEL_BULK_DENSITY = "         DD BULK DENSITY";
constexpr std::string_view LABEL_DISPERSION = "    DD DISPERSION COEFF.";
constexpr std::string_view LABEL_TRANSFER = "   DD MASS TRANSFER RATE";
constexpr std::string_view LABEL_SATURATION = "     IMMOBILE DOMAIN SAT";
constexpr std::string_view LABEL_ADSORPTION = "      DD ADSORPTION COEF";
constexpr std::string_view LABEL_FREUNDLICH = "  DD FREUNDLICH EXPONENT";
constexpr std::string_view LABEL_ZERO_WATER = "DD ZERO-ORDER DECAY WAT.";
constexpr std::string_view LABEL_ZERO_SOIL = "DD ZERO-ORDER DECAY SOIL";
constexpr std::string_view LABEL_FIRST_WATER = "DD 1-ST ORDER DECAY WAT.";
constexpr std::string_view LABEL_FIRST_SOIL = "DD 1-ST ORDER DECAY SOIL";
constexpr std::string_view LABEL_CONC = "        DPT INITIAL CONC";

// An array of every grid node, read layer by layer. With a rule, each
// layer's values are checked as soon as it is read, in the nodes whose
// equations use them (`used(node)`). With `read_at`, where each layer was
// read is kept in it (entry k - 1).
void read_real_layers(std::span<float> whole, std::string_view label, int in) {
  for (int k = 1; k <= global_dimensions.NLAY; ++k) {
    std::span<float> part = layer_nodes(whole, k);
    READ_ARRAY_REAL_1D(part, label, static_cast<int>(part.size()), k, in, global_dimensions.LIST_UNIT);
  }
}
template <class Used>
void read_real_layers(std::span<float> whole, std::string_view label, int in, const value_rule& rule, Used&& used,
                      std::vector<read_position>* read_at = nullptr, later_use later = {}) {
  for (int k = 1; k <= global_dimensions.NLAY; ++k) {
    std::span<float> part = layer_nodes(whole, k);
    READ_ARRAY_REAL_1D(part, label, static_cast<int>(part.size()), k, in, global_dimensions.LIST_UNIT);
    check_node_values_where("DPT", rule, std::span<const float>(part), first_layer_node(k), used, nullptr, later);
    if (read_at != nullptr) read_at->push_back(last_array_control_position());
  }
}

struct dpt_options {
  int IC_BNDIM_FLG = 0;
  int IFRAHK = 0;
  int IMSAT = 1;
};

// The option record: seven integers, then option words (only without
// dual-porosity flow, which owns the conductances and saturations then).
dpt_options read_option_record(int in) {
  dpt_immobile_transport_record& t = dpt_immobile_transport;
  const int iout = global_dimensions.LIST_UNIT;
  dpt_options o;
  std::string line(DPT_LINE_LENGTH, ' ');
  word_reader w{line, in, iout};
  if (global_options.FREE_FORMAT_FLAG != 0) {
    READ_LINE_SKIP_COMMENTS(in, iout, line);
    int* targets[] = {&t.IDPTCB, &t.IDPTCON, &o.IC_BNDIM_FLG, &t.IADSORBIM, &t.IDISPIM, &t.IZODIM, &t.IFODIM};
    for (int* value : targets) *value = w.next_integer();
  } else {
    if (!read_fixed_record(in, line, iout))
      stop_boundary_input("DPT: THE OPTION RECORD IS MISSING (" + describe_unit(in) + ")");
    text_records record({line});
    const input_target targets[] = {t.IDPTCB, t.IDPTCON, o.IC_BNDIM_FLG, t.IADSORBIM, t.IDISPIM, t.IZODIM,
                                    t.IFODIM};
    read_formatted(record, cached_format("(7I10)"), targets);
    w.column = 71;
  }
  if (global_options.DPF_FLAG != 0) return o;
  while (w.column < static_cast<int>(DPT_LINE_LENGTH)) {
    const std::string word = w.next(1);
    if (word.find_first_not_of(' ') == std::string::npos) break;
    if (word == "FRAHK") o.IFRAHK = 1;
    if (word == "MOBILESAT") o.IMSAT = 2;
    if (word == "INPUTSAT") o.IMSAT = 3;
  }
  return o;
}

void echo_options(const dpt_options& o) {
  const dpt_immobile_transport_record& t = dpt_immobile_transport;
  const int iout = global_dimensions.LIST_UNIT;
  const auto value_line = [&](std::string_view text, int value) {
    std::string line(67, ' ');
    line.replace(1, text.size(), text);
    write_record(iout, line + " =" + edit_integer(value, 3));
  };
  value_line("C-B-C FLUX FLAG OR UNIT NUMBER (IDPTCB)", t.IDPTCB);
  value_line("IMMOBILE DOMAIN CONC SAVE FLAG OR UNIT NUMBER (IDPTCON)", t.IDPTCON);
  write_record(iout, " ACTIVE IMMOBILE DOMAIN SAME AS FRACTURE DOMAIN FLAG (IC_BNDIM_FLG) =" +
                         edit_integer(o.IC_BNDIM_FLG, 3));
  value_line("IMMOBILE DOMAIN ADSORPTION FLAG (IADSORBIM)", t.IADSORBIM);
  value_line("IMMOBILE DOMAIN DISPERSION FLAG (IDISPIM)", t.IDISPIM);
  value_line("IMMOBILE DOMAIN ZERO-ORDER DECAY FLAG (IZODIM)", t.IZODIM);
  value_line("IMMOBILE DOMAIN FIRST-ORDER DECAY FLAG (IFODIM)", t.IFODIM);
  if (t.IDPTCB > 0)
    write_formatted(iout, "(1X,'DUAL POROSITY CELL-BY-CELL MASS FLUX WILL BE SAVED ON',1X,'UNIT IDPTCB  =',I3)",
                    {t.IDPTCB});
  if (t.IDPTCON > 0)
    write_formatted(iout, "(1X,'IMMOBILE DOMAIN CONC WILL BE SAVED ON UNIT IDPTCON',14X,'=',I3)", {t.IDPTCON});
  if (global_options.DPF_FLAG != 0) return;
  if (o.IFRAHK == 1)
    write_formatted(iout, "(1X,'CONDUCTANCE ARE FOR FRACTURE VOLUME; (IFRAHK)',12X,'=',I4)", {1});
  else
    write_formatted(iout, "(1X,'CONDUCTANCE ARE FOR TOTAL (FRACTURE + MATRIX)',1X,'DOMAIN; (IFRAHK)  =',I4)",
                    {0});
  if (o.IMSAT == 1)
    write_formatted(iout, "(1X,'IMMOBILE DOMAIN SATURATIONS SET TO UNITY)',12X,'(IMSAT)  =',I4)", {1});
  else if (o.IMSAT == 2)
    write_formatted(iout, "(1X,'IMMOBILE DOMAIN SATURATIONS SET SAME AS FOR MOBILE',1X,'DOMAIN (IMSAT)  =',I4)",
                    {2});
  else
    write_formatted(iout, "(1X,'IMMOBILE DOMAIN SATURATIONS ARE INPUT)',12X,'(IMSAT)  =',I4)", {3});
}

// Which decay arrays exist: the dissolved phase under its own code (1, or
// 3 with sorption), the sorbed phase only with sorption.
bool zero_order_water(const dpt_immobile_transport_record& t) {
  return t.IZODIM == 1 || (t.IZODIM == 3 && t.IADSORBIM > 0);
}
bool zero_order_soil(const dpt_immobile_transport_record& t) {
  return (t.IZODIM == 2 || t.IZODIM == 3) && t.IADSORBIM > 0;
}
bool first_order_water(const dpt_immobile_transport_record& t) {
  return t.IFODIM == 1 || (t.IFODIM == 3 && t.IADSORBIM > 0);
}
bool first_order_soil(const dpt_immobile_transport_record& t) {
  return (t.IFODIM == 2 || t.IFODIM == 3) && t.IADSORBIM > 0;
}

const model_array<float>& fracture_porosity() {
  return global_options.DPF_FLAG != 0 ? dpf_immobile_state.FRACTURE_POROSITY
                                      : dpt_immobile_transport.FRACTURE_POROSITY;
}

// Mobile and immobile transport properties per bulk volume of their
// continua. Each array is rescaled under the flag that created it: a mobile
// array under the transport package's, an immobile one whenever it exists,
// so that an immobile rate never stays per pore volume because the mobile
// domain has no such term.
void rescale_transport_properties(const std::vector<float>& porosity_as_read) {
  dpt_immobile_transport_record& t = dpt_immobile_transport;
  bct_transport_record& m = bct_transport;
  const model_array<float>& fp = fracture_porosity();
  const int nodes = global_dimensions.NODES;
  const auto phi = [&](int n) { return porosity_as_read[static_cast<std::size_t>(n - 1)]; };
  const auto mobile = [&](model_array<float>& a, int extent, int n, int k) -> float& {
    return a(static_cast<std::ptrdiff_t>(k - 1) * extent + n);
  };
  for (int k = 1; k <= m.MCOMP; ++k)
    for (int n = 1; n <= nodes; ++n) {
      const float f = fp(n), rest = 1.0f - f;
      if ((m.IZOD == 1 || m.IZOD == 3) && m.ZERO_ORDER_DECAY_WATER.allocated())
        mobile(m.ZERO_ORDER_DECAY_WATER, m.neqs, n, k) *= f;
      if (t.IMMOBILE_ZERO_ORDER_DECAY_WATER.allocated()) {
        float& v = t.IMMOBILE_ZERO_ORDER_DECAY_WATER(t.at(n, k));
        v = v * phi(n) * rest;
      }
      if ((m.IZOD == 2 || m.IZOD == 3) && m.IADSORB != 0 && m.ZERO_ORDER_DECAY_SOIL.allocated())
        mobile(m.ZERO_ORDER_DECAY_SOIL, m.neqs, n, k) *= f;
      if (t.IMMOBILE_ZERO_ORDER_DECAY_SOIL.allocated()) {
        float& v = t.IMMOBILE_ZERO_ORDER_DECAY_SOIL(t.at(n, k));
        v = (1.0f - phi(n)) * v * rest;
      }
      if ((m.IFOD == 1 || m.IFOD == 3) && m.FIRST_ORDER_DECAY_WATER.allocated())
        mobile(m.FIRST_ORDER_DECAY_WATER, m.neqs, n, k) *= f;
      if (t.IMMOBILE_FIRST_ORDER_DECAY_WATER.allocated()) {
        float& v = t.IMMOBILE_FIRST_ORDER_DECAY_WATER(t.at(n, k));
        v = v * phi(n) * rest;
      }
    }
  for (int n = 1; n <= nodes; ++n) {
    m.POROSITY(n) = m.POROSITY(n) * fp(n);
    t.IMMOBILE_POROSITY(n) = (1.0f - fp(n)) * phi(n);
  }
  for (int k = 1; k <= m.MCOMP; ++k)
    for (int n = 1; n <= nodes; ++n) {
      if (m.IADSORB != 0 && m.ADSORPTION_COEFFICIENT.allocated())
        mobile(m.ADSORPTION_COEFFICIENT, m.nodes, n, k) *= fp(n);
      if (t.IMMOBILE_ADSORPTION_COEFFICIENT.allocated()) {
        float& v = t.IMMOBILE_ADSORPTION_COEFFICIENT(t.at(n, k));
        v = (1.0f - fp(n)) * v;
      }
    }
}

}  // namespace

void DPT_ALLOCATE_READ(int in) {
  dpt_immobile_transport_record& t = dpt_immobile_transport;
  const global_dimensions_record& d = global_dimensions;
  global_cell_arrays_record& cells = global_cell_arrays;
  bct_transport_record& m = bct_transport;
  const int iout = d.LIST_UNIT;

  // 1, 2.
  global_options.DPT_FLAG = 1;
  write_formatted(iout, "(1X,/1X,'DPT -- DUAL POROSITY TRANSPORT PACKAGE, VERSION 1',',12/26/2012',"
                        "/9X,'INPUT READ FROM UNIT',I3)",
                  {in});
  t.input_unit = in;

  // 3 to 6.
  const dpt_options o = read_option_record(in);
  echo_options(o);
  // The immobile domain lives in the transport package's nodes and species.
  if (!m.ICBUND.allocated())
    stop_boundary_input("DPT: DUAL-POROSITY TRANSPORT NEEDS THE TRANSPORT PACKAGE (BCT) (" + describe_unit(in) + ")");
  // A sorption code other than 1 (linear) and 2 (Freundlich) reads the
  // sorption arrays and counts sorbed mass in the initial mass, yet the
  // immobile storage holds none, and sorbed-phase first-order decay would
  // take the Freundlich branch without exponents to read.
  if (t.IADSORBIM < 0 || t.IADSORBIM > 2)
    stop_boundary_input("DPT: IADSORBIM = " + std::to_string(t.IADSORBIM) +
                        " IS NOT A SORPTION CODE; IT MUST BE 0, 1 OR 2 (" + describe_unit(in) + ")");
  // A decay code selects the terms of codes 1 to 3; another, taken as read,
  // selects none, except with sorption: the sorbed-phase terms take every
  // code of 2 or more, and would read an array only codes 2 and 3 create.
  for (const auto& [name, code] : {std::pair<const char*, int>{"IZODIM", t.IZODIM}, {"IFODIM", t.IFODIM}})
    if (code > 3 && t.IADSORBIM > 0)
      stop_boundary_input(std::string("DPT: ") + name + " = " + std::to_string(code) +
                          " IS NOT A DECAY CODE; IT MUST BE 0, 1, 2 OR 3 WITH IMMOBILE SORPTION (" +
                          describe_unit(in) + ")");
  // Code 3 reads the sorbed-phase rates only with sorption, yet would apply
  // the dissolved-phase decay: refused rather than read as code 1.
  if (t.IZODIM == 3 && t.IADSORBIM <= 0)
    stop_boundary_input("DPT: ZERO-ORDER DECAY OF BOTH PHASES (IZODIM 3) NEEDS IMMOBILE SORPTION, IADSORBIM > 0 (" +
             describe_unit(in) + ")");
  if (t.IFODIM == 3 && t.IADSORBIM <= 0)
    stop_boundary_input("DPT: FIRST-ORDER DECAY OF BOTH PHASES (IFODIM 3) NEEDS IMMOBILE SORPTION, IADSORBIM > 0 (" +
             describe_unit(in) + ")");

  // 7.
  const int nodes = std::max(d.NODES, 0);
  const int species = std::max(m.MCOMP, 0);
  const auto count = static_cast<std::size_t>(nodes);
  const auto per_species = count * static_cast<std::size_t>(species);
  t.nodes = nodes;
  t.MASS_TRANSFER_RATE.allocate(count, 0.0f);
  t.IMMOBILE_CONC.allocate(per_species, 0.0);
  t.IMMOBILE_CONC_OLD.allocate(per_species, 0.0);
  t.IMMOBILE_ICBUND.allocate(count, 0);
  t.IMMOBILE_POROSITY.allocate(count, 0.0f);
  std::vector<float> bulk_density(t.IADSORBIM != 0 ? count : 0, 0.0f);
  t.IMMOBILE_INITIAL_MASS.allocate(static_cast<std::size_t>(species), 0.0);
  for (model_array<double>* a : {&t.IMMOBILE_DIAGONAL, &t.IMMOBILE_RIGHT_HAND_SIDE,
                                 &t.IMMOBILE_ROW_MOBILE_COEFFICIENT, &t.MOBILE_ROW_IMMOBILE_COEFFICIENT})
    a->allocate(count, 0.0);
  if (t.IADSORBIM != 0) t.IMMOBILE_ADSORPTION_COEFFICIENT.allocate(per_species, 0.0f);
  if (t.IADSORBIM == 2) t.IMMOBILE_FREUNDLICH_EXPONENT.allocate(per_species, 0.0f);
  if (t.IDISPIM > 0) t.IMMOBILE_DISPERSION_COEFFICIENT.allocate(count, 0.0f);
  if (zero_order_water(t)) t.IMMOBILE_ZERO_ORDER_DECAY_WATER.allocate(per_species, 0.0f);
  if (zero_order_soil(t)) t.IMMOBILE_ZERO_ORDER_DECAY_SOIL.allocate(per_species, 0.0f);
  if (first_order_water(t)) t.IMMOBILE_FIRST_ORDER_DECAY_WATER.allocate(per_species, 0.0f);
  if (first_order_soil(t)) t.IMMOBILE_FIRST_ORDER_DECAY_SOIL.allocate(per_species, 0.0f);

  // 8.
  if (o.IC_BNDIM_FLG != 0) {
    for (int n = 1; n <= nodes; ++n) t.IMMOBILE_ICBUND(n) = m.ICBUND(n);
  } else {
    for (int k = 1; k <= d.NLAY; ++k) {
      std::span<int> part = layer_nodes(t.IMMOBILE_ICBUND.span(), k);
      READ_ARRAY_INTEGER_1D(part, LABEL_BOUNDARY, static_cast<int>(part.size()), k, in, iout);
    }
    for (int n = 1; n <= nodes; ++n)
      if (m.ICBUND(n) == 0) t.IMMOBILE_ICBUND(n) = 0;
  }

  // Where the values enter an equation. The immobile domain's only in a run
  // that solves transport, at the nodes where it is active; first-order
  // decay not with total concentrations (ICT), whose terms have none. The
  // fracture porosity scales the mobile transport properties at the nodes
  // active for transport and, without dual-porosity flow, the flow's
  // storage (a transient first period) and with FRAHK its conductances and
  // HK, at the nodes that take part in the flow.
  const bool transport = run_solves_transport();
  const std::span<const int> immobile_codes = t.IMMOBILE_ICBUND.span();
  const auto immobile = [transport, immobile_codes](int n) {
    return transport && immobile_codes[static_cast<std::size_t>(n - 1)] != 0;
  };
  const auto decays = [&immobile](int n) { return bct_transport.ICT == 0 && immobile(n); };
  const auto transported = [transport](int n) { return transport && bct_transport.ICBUND(n) != 0; };
  const bcf_flow_properties_record& flow = bcf_flow_properties;
  const bool storage_scaled = time_discretization.STEADY_STATE_FLAGS(1) != 1 && flow.PRIMARY_STORAGE.allocated() &&
                              static_cast<int>(flow.PRIMARY_STORAGE.size()) >= nodes;
  const bool flow_scaled = global_options.DPF_FLAG == 0 && (o.IFRAHK == 1 || storage_scaled);
  const auto fracture_used = [&transported, flow_scaled](int n) {
    return transported(n) || (flow_scaled && node_takes_part(n));
  };

  // 9.
  if (global_options.DPF_FLAG == 0) {
    t.FRACTURE_POROSITY.allocate(count, 0.0f);
    // A cell that a transient boundary array turns on takes part in the flow
    // from then on: the porosity scales its storage (when active) and with
    // FRAHK its conductances (also as a prescribed head). The transport's
    // codes were set at the start, so its own use does not change.
    read_real_layers(t.FRACTURE_POROSITY.span(), LABEL_FRACTURE, in, DPT_FRACTURE_POROSITY, fracture_used, nullptr,
                     later_use{flow_scaled, o.IFRAHK != 1});
  } else {
    // The flow package's, read and checked there for the flow's use.
    const dpf_immobile_state_record& f = dpf_immobile_state;
    for (int k = 1; k <= d.NLAY; ++k) {
      const auto at = static_cast<std::size_t>(k - 1);
      const read_position* read_at =
          at < f.FRACTURE_POROSITY_READ_AT.size() ? &f.FRACTURE_POROSITY_READ_AT[at] : nullptr;
      check_node_values_where("DPT", DPT_FRACTURE_POROSITY,
                              layer_nodes(std::span<const float>(f.FRACTURE_POROSITY.span()), k), first_layer_node(k),
                              transported, read_at);
    }
  }

  // 10.
  read_real_layers(t.IMMOBILE_POROSITY.span(), LABEL_POROSITY, in, DPT_IMMOBILE_POROSITY, immobile);
  const std::vector<float> porosity_as_read(t.IMMOBILE_POROSITY.span().begin(), t.IMMOBILE_POROSITY.span().end());
  if (t.IADSORBIM != 0) read_real_layers(bulk_density, LABEL_BULK_DENSITY, in, DPT_BULK_DENSITY, immobile);
  if (t.IDISPIM > 0) read_real_layers(t.IMMOBILE_DISPERSION_COEFFICIENT.span(), LABEL_DISPERSION, in);
  std::vector<read_position> transfer_read_at;
  read_real_layers(t.MASS_TRANSFER_RATE.span(), LABEL_TRANSFER, in, DPT_TRANSFER_RATE, immobile, &transfer_read_at);

  // 11.
  std::vector<float> work(count, 0.0f);
  if (global_options.DPF_FLAG == 0) {
    t.IMMOBILE_SATURATION.allocate(count, 1.0);
    t.IMMOBILE_SATURATION_OLD.refer_to(t.IMMOBILE_SATURATION);
    if (o.IMSAT == 2) {
      for (int n = 1; n <= nodes; ++n) t.IMMOBILE_SATURATION(n) = cells.CELL_SATURATION(n);
    } else if (o.IMSAT == 3) {
      read_real_layers(work, LABEL_SATURATION, in, DPT_SATURATION, immobile);
      for (int n = 1; n <= nodes; ++n) t.IMMOBILE_SATURATION(n) = widen(work[static_cast<std::size_t>(n - 1)]);
    }
  }

  // 12.
  for (int k = 1; k <= species; ++k) {
    write_record(iout, std::string(80, '-'));
    write_formatted(iout, "(1X,'THE FOLLOWING ARRAYS ARE READ FOR SPECIES ',1X,'NUMBER ',I3)", {k});
    write_record(iout, std::string(80, '-'));
    const auto value = [&](int n) { return work[static_cast<std::size_t>(n - 1)]; };
    const auto copy_into = [&](model_array<float>& a) {
      for (int n = 1; n <= nodes; ++n) a(t.at(n, k)) = value(n);
    };
    if (t.IADSORBIM != 0) {
      read_real_layers(work, LABEL_ADSORPTION, in, DPT_ADSORPTION, immobile);
      for (int n = 1; n <= nodes; ++n)
        t.IMMOBILE_ADSORPTION_COEFFICIENT(t.at(n, k)) = value(n) * bulk_density[static_cast<std::size_t>(n - 1)];
    }
    if (t.IADSORBIM == 2) {
      read_real_layers(work, LABEL_FREUNDLICH, in, DPT_FREUNDLICH, immobile);
      copy_into(t.IMMOBILE_FREUNDLICH_EXPONENT);
    }
    if (zero_order_water(t)) {
      read_real_layers(work, LABEL_ZERO_WATER, in);
      copy_into(t.IMMOBILE_ZERO_ORDER_DECAY_WATER);
    }
    if (zero_order_soil(t)) {
      read_real_layers(work, LABEL_ZERO_SOIL, in);
      copy_into(t.IMMOBILE_ZERO_ORDER_DECAY_SOIL);
    }
    if (first_order_water(t)) {
      read_real_layers(work, LABEL_FIRST_WATER, in, DPT_FIRST_ORDER_WATER, decays);
      copy_into(t.IMMOBILE_FIRST_ORDER_DECAY_WATER);
    }
    if (first_order_soil(t)) {
      read_real_layers(work, LABEL_FIRST_SOIL, in, DPT_FIRST_ORDER_SOIL, decays);
      copy_into(t.IMMOBILE_FIRST_ORDER_DECAY_SOIL);
    }
    read_real_layers(work, LABEL_CONC, in);
    for (int n = 1; n <= nodes; ++n) {
      const double c = t.IMMOBILE_ICBUND(n) != 0 ? widen(value(n)) : widen(m.CINACT);
      t.IMMOBILE_CONC(t.at(n, k)) = c;
      t.IMMOBILE_CONC_OLD(t.at(n, k)) = c;
    }
  }

  // 14.
  BCF_SCALE_BY_CELL_SIZE(t.MASS_TRANSFER_RATE, 1);
  for (int k = 1; k <= d.NLAY && static_cast<std::size_t>(k) <= transfer_read_at.size(); ++k)
    require_finite_scaled("DPT", DPT_TRANSFER_RATE,
                          layer_nodes(std::span<const float>(t.MASS_TRANSFER_RATE.span()), k), first_layer_node(k),
                          immobile, transfer_read_at[static_cast<std::size_t>(k - 1)]);

  // 15. Without dual-porosity flow the flow properties are still those of
  // the whole node; that package's input splits them itself.
  if (global_options.DPF_FLAG == 0) {
    bcf_flow_properties_record& f = bcf_flow_properties;
    if (storage_scaled)
      for (int n = 1; n <= nodes; ++n) f.PRIMARY_STORAGE(n) = f.PRIMARY_STORAGE(n) * t.FRACTURE_POROSITY(n);
    if (o.IFRAHK == 1) DPF_SCALE_TO_FRACTURE_VOLUME(t.FRACTURE_POROSITY);
  }

  // 16.
  rescale_transport_properties(porosity_as_read);
}

}  // namespace sim
