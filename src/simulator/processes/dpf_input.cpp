// Input of the dual-porosity flow package (dpf_package.h).

#include <algorithm>
#include <string>
#include <vector>

#include "simulator/core/layer_nodes.h"
#include "simulator/core/model_state.h"
#include "simulator/flow/conductance.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/flow/saturation.h"
#include "simulator/processes/dpf_package.h"
#include "simulator/processes/node_use.h"
#include "simulator/processes/scaled_values.h"
#include "simulator/solvers/sms_hooks.h"
#include "simulator/transport/dpt_immobile_state.h"
#include "simulator/utilities/array_control.h"
#include "simulator/utilities/array_readers.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/units.h"
#include "simulator/utilities/words.h"

namespace sim {

namespace {

constexpr std::size_t DPF_LINE_LENGTH = 400;

// The 24-character array labels, as stored.
constexpr std::string_view LABEL_BOUNDARY = "      DPF BOUNDARY ARRAY";
constexpr std::string_view LABEL_HEAD = "        DPF INITIAL HEAD";
constexpr std::string_view LABEL_FRACTURE = "       FRACTURE POROSITY";
constexpr std::string_view LABEL_TRANSFER = "DUALDOMAIN TRANSFER RATE";
constexpr std::string_view LABEL_PRIMARY = " DD PRIMARY STORAGE COEF";
constexpr std::string_view LABEL_SECONDARY = "DD SECONDARY STORGE COEF";
constexpr std::string_view LABEL_ALPHA = "               DPF alpha";
constexpr std::string_view LABEL_BETA = "                DPF beta";
constexpr std::string_view LABEL_SR = "                  DPF sr";
constexpr std::string_view LABEL_BROOK = "               DPF brook";
constexpr std::string_view LABEL_BUBBLE = " DPF BUBBLING POINT HEAD";

void read_real_layer(std::span<float> whole, std::string_view label, int k, int in) {
  std::span<float> part = layer_nodes(whole, k);
  READ_ARRAY_REAL_1D(part, label, static_cast<int>(part.size()), k, in, global_dimensions.LIST_UNIT);
}

// A flow-property capacity held per node (a steady model keeps one entry).
bool per_node(const model_array<float>& a) {
  return a.allocated() && static_cast<int>(a.size()) >= global_dimensions.NODES;
}

// Record 1: the three units and the optional FRAHK keyword.
int read_record_1(int in) {
  dpf_immobile_state_record& s = dpf_immobile_state;
  const int iout = global_dimensions.LIST_UNIT;
  std::string line(DPF_LINE_LENGTH, ' ');
  READ_LINE_SKIP_COMMENTS(in, iout, line);
  word_reader w{line, in, iout};
  if (global_options.FREE_FORMAT_FLAG != 0) {
    s.IDPNCB = w.next_integer();
    s.IDPNHD = w.next_integer();
    s.IDPNDD = w.next_integer();
  } else {
    text_records record({line});
    const input_target targets[] = {s.IDPNCB, s.IDPNHD, s.IDPNDD};
    read_formatted(record, cached_format("(3I10)"), targets);
    w.column = 31;
  }
  const std::string keyword = w.next(1);
  return keyword == "FRAHK" ? 1 : 0;
}

void echo_record_1(int frahk) {
  const dpf_immobile_state_record& s = dpf_immobile_state;
  const int iout = global_dimensions.LIST_UNIT;
  if (s.IDPNCB > 0)
    write_formatted(iout, "(1X,'DUAL POROSITY CELL-BY-CELL FLOWS WILL BE SAVED ON',1X,'UNIT (IDPNCB) =',I4)",
                    {s.IDPNCB});
  if (s.IDPNHD > 0)
    write_formatted(iout, "(1X,'IMMOBILE DOMAIN HEAD WILL BE SAVED ON UNIT (IDPNHD)',12X,' =',I4)", {s.IDPNHD});
  if (s.IDPNDD > 0)
    write_formatted(iout, "(1X,'IMMOBILE DOMAIN DRAWDOWN WILL BE SAVED ON UNIT',1X,'(IDPNDD)         =',I4)",
                    {s.IDPNDD});
  if (frahk == 1)
    write_formatted(iout, "(1X,'CONDUCTANCE ARE FOR FRACTURE VOLUME; (IFRAHK)',12X,'=',I4)", {1});
  else
    write_formatted(iout, "(1X,'CONDUCTANCE ARE FOR TOTAL (FRACTURE + MATRIX)',1X,'DOMAIN; (IFRAHK)  =',I4)",
                    {0});
}

bool formed_from_hk(int type) { return type == 1 || type == 3; }

// FRAHK: every grid connection carries the mean fracture share of its two
// nodes once. A connection whose conductance the input fixed in the factor
// takes it there; one that the formulate step forms from the conductivities
// in every iteration (horizontal pairs of layers of type 1 and 3, vertical
// pairs next to such a layer in the layer-property input) takes it through
// HK (and VKA where VKA is a conductivity), which are scaled below for every
// node. Scaling both the factor and HK would give f squared.
void release_iteration_arrays() {}

}  // namespace

void DPF_SCALE_TO_FRACTURE_VOLUME(const model_array<float>& frac) {
  const auto& d = global_dimensions;
  auto& c = global_connectivity;
  auto& f = bcf_flow_properties;
  const bool lpf_vertical = f.LAYVKA.allocated();
  for (int k = 1; k <= d.NLAY; ++k) {
    const int type = f.LAYCON(k);
    for (int n = first_layer_node(k); n <= last_layer_node(k); ++n) {
      for (int j = c.IA(n) + 1; j < c.IA(n + 1); ++j) {
        const int m = c.JA(j);
        if (m <= n || m > d.NODES) continue;
        const int s = c.SYMMETRIC_INDEX(j);
        if (c.VERT_CONNECT_INDEX(s) == 1) {
          if (lpf_vertical && (formed_from_hk(type) || formed_from_hk(f.LAYCON(layer_of_node(m, k))))) continue;
        } else if (formed_from_hk(type)) {
          continue;
        }
        const float sum = frac(n) + frac(m);
        c.GEOMETRIC_FACTOR(s) = 0.5 * widen(sum) * c.GEOMETRIC_FACTOR(s);
      }
    }
  }
  for (int n = 1; n <= d.NODES; ++n) f.HK(n) = f.HK(n) * frac(n);
  if (lpf_vertical && per_node(f.VKA))
    for (int k = 1; k <= d.NLAY; ++k) {
      if (f.LAYVKA(k) != 0) continue;  // a ratio to HK, which carries f already
      for (int n = first_layer_node(k); n <= last_layer_node(k); ++n) f.VKA(n) = f.VKA(n) * frac(n);
    }
}

void DPF_ALLOCATE_READ(int in) {
  dpf_immobile_state_record& s = dpf_immobile_state;
  dpt_immobile_transport_record& t = dpt_immobile_transport;
  const auto& d = global_dimensions;
  auto& cells = global_cell_arrays;
  auto& f = bcf_flow_properties;
  const int iout = d.LIST_UNIT;
  s = dpf_immobile_state_record{};
  s.INPUT_UNIT = in;

  // 1.
  global_options.DPF_FLAG = 1;
  write_formatted(iout, "(1X,/1X,'DPF -- DUAL POROSITY FLOW PACKAGE, VERSION 1',',12/26/2012',"
                        "/9X,'INPUT READ FROM UNIT',I3)",
                  {in});

  // 2.
  const auto nodes = static_cast<std::size_t>(d.NODES > 0 ? d.NODES : 0);
  s.IMMOBILE_IBOUND.allocate(nodes, 0);
  for (model_array<float>* a : {&s.FRACTURE_POROSITY, &s.TRANSFER_RATE, &s.PRIMARY_STORAGE,
                                &s.SECONDARY_STORAGE, &s.ALPHA, &s.BETA, &s.SR, &s.BROOK})
    a->allocate(nodes, 0.0f);
  if (f.BUBBLEPT > 0) s.BUBBLING_POINT_HEAD.allocate(nodes, 0.0f);
  for (model_array<double>* a : {&s.IMMOBILE_HEAD, &s.IMMOBILE_HEAD_OLD, &s.IMMOBILE_DIAGONAL,
                                 &s.IMMOBILE_RHS, &s.MOBILE_COUPLING, &s.IMMOBILE_COUPLING,
                                 &s.IMMOBILE_STORAGE_RATE, &t.IMMOBILE_SATURATION,
                                 &t.IMMOBILE_SATURATION_OLD})
    a->allocate(nodes, 0.0);

  // 3, 4.
  const int frahk = read_record_1(in);
  echo_record_1(frahk);

  // 5. Boundary arrays of all layers.
  for (int k = 1; k <= d.NLAY; ++k) {
    std::span<int> part = layer_nodes(s.IMMOBILE_IBOUND.span(), k);
    READ_ARRAY_INTEGER_1D(part, LABEL_BOUNDARY, static_cast<int>(part.size()), k, in, iout);
  }
  for (int n = 1; n <= d.NODES; ++n)
    if (cells.IBOUND(n) == 0) s.IMMOBILE_IBOUND(n) = 0;

  // 6. Initial heads of all layers; not kept beyond the immobile heads.
  {
    std::vector<float> start(nodes, 0.0f);
    for (int k = 1; k <= d.NLAY; ++k) read_real_layer(start, LABEL_HEAD, k, in);
    const double no_flow = widen(global_options.NO_FLOW_HEAD);
    for (int n = 1; n <= d.NODES; ++n) {
      s.IMMOBILE_HEAD(n) = s.IMMOBILE_IBOUND(n) == 0 ? no_flow : widen(start[static_cast<std::size_t>(n - 1)]);
      s.IMMOBILE_HEAD_OLD(n) = s.IMMOBILE_HEAD(n);
    }
  }

  // 7. Properties, layer by layer, each checked as soon as its layer is read
  // and only where an equation uses it. The immobile domain adds terms only
  // in transient periods: its transfer rate where it exists, its storage
  // only where it stores water (a code of -1 transfers without). The
  // fracture porosity splits the flow's storage, used in transient periods,
  // and with FRAHK scales the conductances and HK of every node, used in
  // any run: in the nodes that take part in the flow.
  const bool transient = run_has_transient_period();
  const std::span<const int> immobile_codes = s.IMMOBILE_IBOUND.span();
  const auto code = [immobile_codes](int n) { return immobile_codes[static_cast<std::size_t>(n - 1)]; };
  const auto fracture_used = [transient, frahk](int n) { return (transient || frahk == 1) && node_takes_part(n); };
  const auto transfers = [transient, code](int n) { return transient && code(n) != 0; };
  const auto stores = [transient, code](int n) { return transient && code(n) > 0; };
  // Where each layer of the three arrays the input scales by the cell's size
  // was read (entries 0 to 2 of layer k at 3 (k - 1)).
  std::vector<read_position> scaled_read_at(3 * static_cast<std::size_t>(std::max(d.NLAY, 0)));
  // A cell that a transient boundary array turns on uses its fracture
  // porosity from then on (with FRAHK also as a prescribed head, through its
  // conductances); the immobile domain's codes were set by the cells on at
  // the start, so its other values never come into use that way.
  const later_use fracture_later{transient || frahk == 1, frahk != 1};
  const auto read_checked = [&](model_array<float>& whole, std::string_view label, const value_rule& rule, int k,
                                auto&& used, int scaled = -1, later_use later = {}) {
    read_real_layer(whole.span(), label, k, in);
    if (scaled >= 0)
      scaled_read_at[3 * static_cast<std::size_t>(k - 1) + static_cast<std::size_t>(scaled)] =
          last_array_control_position();
    const std::span<const float> part = layer_nodes(std::span<const float>(whole.span()), k);
    check_node_values_where("DPF", rule, part, first_layer_node(k), used, nullptr, later);
  };
  bool convertible = false;
  for (int k = 1; k <= d.NLAY; ++k) {
    const int type = f.LAYCON(k);
    read_checked(s.FRACTURE_POROSITY, LABEL_FRACTURE, DPF_FRACTURE_POROSITY, k, fracture_used, -1, fracture_later);
    // The array's control record: a later check finds each value's own line
    // from it.
    s.FRACTURE_POROSITY_READ_AT.push_back(last_array_control_position());
    read_checked(s.TRANSFER_RATE, LABEL_TRANSFER, DPF_TRANSFER_RATE, k, transfers, 0);
    read_checked(s.PRIMARY_STORAGE, LABEL_PRIMARY, DPF_PRIMARY_STORAGE, k, stores, 1);
    if (type != 0) {
      convertible = true;
      read_checked(s.SECONDARY_STORAGE, LABEL_SECONDARY, DPF_SECONDARY_STORAGE, k, stores, 2);
    }
    if (type == 5) {
      read_real_layer(s.ALPHA.span(), LABEL_ALPHA, k, in);
      read_real_layer(s.BETA.span(), LABEL_BETA, k, in);
      read_real_layer(s.SR.span(), LABEL_SR, k, in);
      read_real_layer(s.BROOK.span(), LABEL_BROOK, k, in);
      if (f.BUBBLEPT > 0) read_real_layer(s.BUBBLING_POINT_HEAD.span(), LABEL_BUBBLE, k, in);
    }
  }

  // 8. Capacities and conductances from the coefficients.
  BCF_SCALE_BY_CELL_SIZE(s.PRIMARY_STORAGE, f.STORAGECOEFFICIENT != 0 ? 0 : 1);
  if (convertible) BCF_SCALE_BY_CELL_SIZE(s.SECONDARY_STORAGE, 0);
  BCF_SCALE_BY_CELL_SIZE(s.TRANSFER_RATE, 1);
  for (int k = 1; k <= d.NLAY; ++k) {
    const std::size_t at = 3 * static_cast<std::size_t>(k - 1);
    const auto layer = [&](const model_array<float>& a) { return layer_nodes(std::span<const float>(a.span()), k); };
    require_finite_scaled("DPF", DPF_TRANSFER_RATE, layer(s.TRANSFER_RATE), first_layer_node(k), transfers,
                          scaled_read_at[at]);
    require_finite_scaled("DPF", DPF_PRIMARY_STORAGE, layer(s.PRIMARY_STORAGE), first_layer_node(k), stores,
                          scaled_read_at[at + 1]);
    if (f.LAYCON(k) != 0)
      require_finite_scaled("DPF", DPF_SECONDARY_STORAGE, layer(s.SECONDARY_STORAGE), first_layer_node(k),
                            stores, scaled_read_at[at + 2]);
  }

  // 9. The split by f, in single precision.
  const bool mobile_primary = per_node(f.PRIMARY_STORAGE);
  const bool mobile_secondary = convertible && per_node(f.SECONDARY_STORAGE);
  for (int n = 1; n <= d.NODES; ++n) {
    const float share = s.FRACTURE_POROSITY(n);
    const float rest = 1.0f - share;
    s.PRIMARY_STORAGE(n) = rest * s.PRIMARY_STORAGE(n);
    if (mobile_primary) f.PRIMARY_STORAGE(n) = share * f.PRIMARY_STORAGE(n);
    if (convertible) s.SECONDARY_STORAGE(n) = rest * s.SECONDARY_STORAGE(n);
    if (mobile_secondary) f.SECONDARY_STORAGE(n) = share * f.SECONDARY_STORAGE(n);
  }

  // 10. Initial immobile saturation.
  for (int k = 1; k <= d.NLAY; ++k)
    for (int n = first_layer_node(k); n <= last_layer_node(k); ++n) {
      if (s.IMMOBILE_IBOUND(n) == 0) continue;
      double S = 0.0;
      BCF_SATURATED_FRACTION(n, s.IMMOBILE_HEAD(n), cells.TOP(n) - cells.BOT(n), cells.BOT(n), S, k);
      t.IMMOBILE_SATURATION(n) = S;
      t.IMMOBILE_SATURATION_OLD(n) = S;
    }

  // 11.
  if (frahk == 1) DPF_SCALE_TO_FRACTURE_VOLUME(s.FRACTURE_POROSITY);

  sms_package_hooks_record& h = sms_package_hooks;
  h.dpf_condense = &DPF_CONDENSE;
  h.dpf_update_immobile_head = &DPF_UPDATE_IMMOBILE_HEAD;
  h.dpf_newton_terms = &DPF_NEWTON_TERMS;
  h.dpf_residual_norm = &DPF_RESIDUAL_NORM;
  h.dpf_release_iteration_arrays = &release_iteration_arrays;
}

void DPF_DEALLOCATE() {
  dpf_immobile_state = dpf_immobile_state_record{};
  // The immobile saturations were made by the input above for the transport.
  dpt_immobile_transport.IMMOBILE_SATURATION.release();
  dpt_immobile_transport.IMMOBILE_SATURATION_OLD.release();
  global_options.DPF_FLAG = 0;
  sms_package_hooks_record& h = sms_package_hooks;
  if (h.dpf_condense == &DPF_CONDENSE) {
    h.dpf_condense = nullptr;
    h.dpf_update_immobile_head = nullptr;
    h.dpf_newton_terms = nullptr;
    h.dpf_residual_norm = nullptr;
    h.dpf_release_iteration_arrays = nullptr;
  }
}

}  // namespace sim
