// The network's flow package input: boundary codes and starting heads of the
// network nodes, and the saturated conductance and geometry of every
// network-network and network-to-grid connection in the shared connection
// arrays, where the formulate, budget and solver steps find them.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "simulator/cln/cln_flow.h"
#include "simulator/cln/cln_network.h"
#include "simulator/cln/cln_pairs.h"
#include "simulator/cln/cln_ranges.h"
#include "simulator/cln/cln_sections.h"
#include "simulator/core/model_state.h"
#include "simulator/core/package_table.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/solvers/sms_hooks.h"
#include "simulator/utilities/array_readers.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/units.h"

namespace sim {

namespace {

// The effective-radius coefficient and 2 pi of the well equation, single-
// precision values.
constexpr float EFFECTIVE_RADIUS_COEFFICIENT = 0.28f;  // 0.2800000011920929
constexpr float TWO_PI_SINGLE = 6.2831850f;            // 6.283185005187988
// Below this (single precision) GRAVITY or VISCOSITY counts as not given.
constexpr float NOT_GIVEN = 1.0e-10f;

int output_unit() { return global_dimensions.LIST_UNIT; }

// A real in its list-directed form (a single-precision value at single
// precision), without the leading blank.
std::string item_text(const format_item& item) {
  const std::string text = list_record(std::span<const format_item>(&item, 1));
  return text.substr(text.find_first_not_of(' '));
}
std::string number_text(double value) { return item_text(format_item(value)); }
std::string number_text(float value) { return item_text(format_item(value)); }

// A fault of the network's flow input: the message, naming the network file
// its records came from and the line of the record at fault (`origin`, when
// known; the network's records were all read before), goes to the list file
// and the console, and the run stops.
[[noreturn]] void stop_network_input(const std::string& what, const read_position& origin = {}) {
  const int unit = global_options.CLN_UNIT;
  const std::string text = unit > 0 ? what + " (CLN INPUT " + describe_unit(unit) + ")" : what;
  const int iout = output_unit();
  if (iout > 0 && unit_is_open(iout)) write_record(iout, " " + text);
  if (!origin.file.empty()) STOP_WITH_MESSAGE_AT(text, origin);
  STOP_WITH_MESSAGE(text);
}

// ---- the network's physical values (cln_ranges.h) ----------------------------------

// Where record `index` (1-based) of `lines` was read; an empty position when
// the network was not read from a file.
read_position record_origin(const std::vector<long>& lines, int index) {
  const cln_record_lines& r = cln_network.record_lines;
  if (index < 1 || static_cast<std::size_t>(index) > lines.size()) return {};
  return r.at(lines[static_cast<std::size_t>(index - 1)]);
}

// "CIRCULAR SECTION TYPE 1", "RECTANGULAR SECTION TYPE 3 (RECORD 2)".
std::string section_name(int type) {
  const int circular = cln_network.CONDUIT_TYPE_COUNT;
  if (type <= circular) return "CIRCULAR SECTION TYPE " + std::to_string(type);
  return "RECTANGULAR SECTION TYPE " + std::to_string(type) + " (RECORD " + std::to_string(type - circular) + ")";
}

read_position section_origin(int type) {
  const cln_network_record& net = cln_network;
  if (type <= net.CONDUIT_TYPE_COUNT) return record_origin(net.record_lines.circular, type);
  return record_origin(net.record_lines.rectangular, type - net.CONDUIT_TYPE_COUNT);
}

// The nodes a value belongs to while no equation uses it: it is used once
// node n (m == 0), or both n and m, take part, which a transient boundary
// array can bring about in a later period. A connection to the grid is
// named by its record number.
struct later_use {
  int n = 0, m = 0;
  int record = 0;  // > 0: "CLN-GWF CONNECTION <record>"
};

// Checks `value` against `rule`; the place and the origin are made only when
// the run stops, so that a network of many nodes is checked without them.
// A value not in use yet (`later`) is kept until it is, instead of stopping.
template <class Place, class Origin>
void check_network_value(const value_rule& rule, double value, Place&& place, Origin&& origin,
                         const later_use* later = nullptr) {
  if (value_in_range(rule.range, value)) return;
  const read_position at = origin();
  const read_position* where = at.file.empty() ? nullptr : &at;
  if (later == nullptr) stop_value_out_of_range("CLN", rule, value, place(), where);
  if (later->m == 0) {
    keep_value_until_node_is_used("CLN", rule, value, later->n, where);
  } else if (later->record > 0) {
    keep_connection_value_until_used("CLN", rule, value, later->n, later->m, kept_place::numbered, where,
                                     later->record, "CLN-GWF CONNECTION");
  } else {
    keep_connection_value_until_used("CLN", rule, value, later->n, later->m, kept_place::connection, where);
  }
}

// The size of node n's section: radius, or width and height.
void check_section_size(int n, const later_use* later = nullptr) {
  const cln_network_record& net = cln_network;
  const int type = net.CLNTYP(n);
  const auto place = [&] { return section_name(type) + " OF CLN NODE " + std::to_string(n); };
  const auto origin = [&] { return section_origin(type); };
  if (type <= net.CONDUIT_TYPE_COUNT) {
    check_network_value(CLN_RADIUS_RULE, net.circular(type, 2), place, origin, later);
  } else {
    const int row = type - net.CONDUIT_TYPE_COUNT;
    check_network_value(CLN_WIDTH_RULE, widen(net.rectangular(row, 2)), place, origin, later);
    check_network_value(CLN_HEIGHT_RULE, widen(net.rectangular(row, 3)), place, origin, later);
  }
}

// The coefficient of node m's section, used by the law of the pair (n, m).
void check_section_coefficient(const value_rule& rule, int m, const cln_pair& q, int law,
                               const later_use* later) {
  const cln_network_record& net = cln_network;
  const int type = net.CLNTYP(m);
  const double value = type <= net.CONDUIT_TYPE_COUNT ? net.circular(type, 3)
                                                       : widen(net.rectangular(type - net.CONDUIT_TYPE_COUNT, 4));
  check_network_value(
      rule, value,
      [&] {
        return section_name(type) + " OF CLN NODE " + std::to_string(m) + " (FLOW LAW " + std::to_string(law) +
               " OF THE CONNECTION OF CLN NODES " + std::to_string(q.n) + " AND " + std::to_string(q.m) + ")";
      },
      [&] { return section_origin(type); }, later);
}

// The flow law of a pair is that of its higher-numbered node n. The laminar
// law uses its conductivity form when neither GRAVITY nor VISCOSITY is given
// and g/(2 nu) when both are; with only one it would divide by a zero
// viscosity or multiply by a zero gravity. The turbulent law divides by
// sqrt(GRAVITY) and by the viscosity's friction term.
void check_flow_law(const cln_pair& q, const later_use* later = nullptr) {
  const cln_network_record& net = cln_network;
  const int law = std::abs(net.IFLIN(q.n));
  const auto place = [&] {
    return "THE DIMENSION RECORD (FLOW LAW " + std::to_string(law) + " OF CLN NODE " + std::to_string(q.n) + ")";
  };
  const auto origin = [&] { return net.record_lines.at(net.record_lines.dimensions); };
  if (law == 1) {
    check_network_value(CLN_LAMINAR_GRAVITY_RULE, net.GRAVITY, place, origin, later);
    check_network_value(CLN_LAMINAR_VISCOSITY_RULE, net.VISCOSITY, place, origin, later);
    const bool gravity = !(net.GRAVITY < NOT_GIVEN), viscosity = !(net.VISCOSITY < NOT_GIVEN);
    if (gravity != viscosity && later == nullptr)
      stop_network_input("CLN NODE " + std::to_string(q.n) +
                         " USES THE LAMINAR FLOW LAW WITH ONLY ONE OF GRAVITY (" + number_text(net.GRAVITY) +
                         ") AND VISCOSITY (" + number_text(net.VISCOSITY) + "): GIVE BOTH OR NEITHER",
                         origin());
    if (gravity) return;  // g/(2 nu): the sections' coefficients are not used
  } else if (law == 2) {
    check_network_value(CLN_TURBULENT_GRAVITY_RULE, net.GRAVITY, place, origin, later);
    check_network_value(CLN_TURBULENT_VISCOSITY_RULE, net.VISCOSITY, place, origin, later);
  }
  const value_rule& coefficient = law == 2 ? CLN_ROUGHNESS_RULE : CLN_COEFFICIENT_RULE;
  check_section_coefficient(coefficient, q.n, q, law, later);
  check_section_coefficient(coefficient, q.m, q, law, later);
}

// "CLN-GWF CONNECTION k (CLN NODE w, GRID NODE g)": how the connection
// faults below name their connection.
std::string connection_name(int k, int w, int g) {
  return "CLN-GWF CONNECTION " + std::to_string(k) + " (CLN NODE " + std::to_string(w) + ", GRID NODE " +
         std::to_string(g) + ")";
}

// The values of connection k by its equation type (the type itself is
// checked as a code when read).
void check_connection(int k, const later_use* later = nullptr) {
  const cln_network_record& net = cln_network;
  const int type = static_cast<int>(net.gwf(k, 3));
  const auto place = [&] { return connection_name(k, net.gwf_cln_node(k), net.gwf_grid_node(k)); };
  const auto origin = [&] { return record_origin(net.record_lines.connections, k); };
  check_network_value(CLN_FLENG_RULE, net.gwf(k, 6), place, origin, later);
  if (type != 2) check_network_value(CLN_FANISO_RULE, net.gwf(k, 5), place, origin, later);
  if (type == 2 || type == 3)
    check_network_value(CLN_SKIN_CONDUCTANCE_RULE, net.gwf(k, 4), place, origin, later);
  if (type == 4) check_network_value(CLN_SKIN_FACTOR_RULE, net.gwf(k, 4), place, origin, later);
}

// Every physical value the geometry uses, for the active nodes and the
// connections both of whose ends take part (the grid end may be a node that
// wets later). A value of an inactive node or connection is kept until a
// transient boundary array brings it into use.
void check_network_values() {
  const cln_network_record& net = cln_network;
  const auto& ibound = global_cell_arrays.IBOUND;
  for (int n = 1; n <= net.NCLNNDS; ++n) {
    const int N = net.global_node(n);
    const later_use node{N, 0, 0};
    const later_use* later = ibound(N) == 0 ? &node : nullptr;
    check_network_value(
        CLN_LENGTH_RULE, net.CLN_LENGTH(n), [&] { return node_description(N); },
        [&] { return record_origin(net.record_lines.nodes, n); }, later);
    check_section_size(n, later);
  }
  for_each_cln_pair(false, [&](const cln_pair& q) {
    const later_use pair{q.N, q.M, 0};
    check_flow_law(q, ibound(q.N) != 0 && ibound(q.M) != 0 ? nullptr : &pair);
  });
  // A grid node that is inactive now but can wet joins the equations once it
  // does, and with it the connection's conductance.
  for (int k = 1; k <= net.NCLNGWC; ++k) {
    const int N = net.global_node(net.gwf_cln_node(k));
    const int g = net.gwf_grid_node(k);
    const later_use link{N, g, k};
    check_connection(k, ibound(N) != 0 && node_takes_part(g) ? nullptr : &link);
  }
}

double section_area(int type) {
  double area = 0.0;
  CLN_SECTION_AREA(type, area);
  return area;
}

// A conductance of a connection with an inactive end is never used; its
// inputs may be anything, and what they give is kept only when it is a
// conductance.
double unused_conductance(double C) { return C >= 0.0 && std::isfinite(C) ? C : 0.0; }

bool active_pair(const cln_pair& q) {
  const auto& ibound = global_cell_arrays.IBOUND;
  return ibound(q.N) != 0 && ibound(q.M) != 0;
}

// G1.
void pair_geometry() {
  const cln_network_record& net = cln_network;
  auto& c = global_connectivity;
  for_each_cln_pair(false, [&](const cln_pair& q) {
    const int ti = net.CLNTYP(q.n), tm = net.CLNTYP(q.m);
    double F = 0.0;
    CLN_FLOW_LAW_CONDUCTANCE(ti, q.n, tm, q.m, F);
    const double smaller = std::min(section_area(ti), section_area(tm));
    c.GEOMETRIC_FACTOR(q.s) = active_pair(q) ? F * smaller : unused_conductance(F * smaller);
    c.FAHL(q.s) = to_single(smaller);
    c.VERT_CONNECT_INDEX(q.s) = 3;
    c.CL1(q.s) = to_single(net.CLN_LENGTH(q.n));
    c.CL2(q.s) = to_single(net.CLN_LENGTH(q.m));
  });
}

std::string connection_name(const cln_grid_link& L) { return connection_name(L.k, L.w, L.g); }

// The horizontal grid neighbours of grid node g: their number and the sums
// of their distances CL1 and of the squares.
struct neighbour_sums {
  int count = 0;
  double sum = 0.0, sum_of_squares = 0.0;
};
neighbour_sums horizontal_neighbours(int g) {
  const auto& c = global_connectivity;
  neighbour_sums out;
  for (int q = c.IA(g) + 1; q < c.IA(g + 1); ++q) {
    if (c.JA(q) > global_dimensions.NODES) continue;
    const int s = c.SYMMETRIC_INDEX(q);
    if (c.VERT_CONNECT_INDEX(s) == 1) continue;
    const double d = widen(c.CL1(s));
    ++out.count;
    out.sum += d;
    out.sum_of_squares += d * d;
  }
  return out;
}

// Effective radius of the grid cell around the conduit: from the distances
// to the cell's horizontal neighbours, anisotropy-weighted for a conduit that
// is not vertical.
double effective_radius(const neighbour_sums& h, bool vertical, double a, double thickness) {
  const double coefficient = widen(EFFECTIVE_RADIUS_COEFFICIENT);
  if (vertical) return coefficient * std::sqrt(2.0 * h.sum_of_squares / h.count);
  const double D = 2.0 * h.sum / h.count;
  return coefficient * std::sqrt(std::sqrt(1.0 / a) * D * D + std::sqrt(a) * thickness * thickness) /
         (std::pow(1.0 / a, 0.25) + std::pow(a, 0.25));
}

// G2.
void grid_link_geometry() {
  const cln_network_record& net = cln_network;
  auto& c = global_connectivity;
  const auto& cells = global_cell_arrays;
  const auto& HK = bcf_flow_properties.HK;
  const auto& ibound = cells.IBOUND;
  for_each_cln_grid_link(false, [&](const cln_grid_link& L) {
    const float a = net.gwf(L.k, 5);
    const float skin = net.gwf(L.k, 4);
    const float length = net.gwf(L.k, 6);
    const int type = static_cast<int>(net.gwf(L.k, 3));
    const bool active = ibound(L.N) != 0 && node_takes_part(L.g);
    if (type < 0 || type > 4)
      stop_network_input(connection_name(L) + ": EQUATION TYPE " + std::to_string(type) + " IS NOT ONE OF 0 TO 4",
                         record_origin(net.record_lines.connections, L.k));
    // Types 0, 1 and 4 are the well equation, which needs the effective
    // radius; type 2 gives the conductance itself and type 3 divides by the
    // anisotropy (checked above 0 with the other values of an active
    // connection).
    const bool well_equation = type != 2 && type != 3;
    const neighbour_sums h = horizontal_neighbours(L.g);
    if (well_equation && h.count == 0 && active)
      stop_network_input(connection_name(L) +
                         ": THE GRID NODE HAS NO HORIZONTAL GRID NEIGHBOUR TO GIVE AN EFFECTIVE RADIUS",
                         record_origin(net.record_lines.connections, L.k));
    const bool vertical = net.ORIENTATION(L.w) == 0;
    // Kept in CL2 for the other types too, where it can be formed.
    const double re = h.count > 0 && (vertical || a > 0.0f)
                          ? effective_radius(h, vertical, widen(a), cells.TOP(L.g) - cells.BOT(L.g))
                          : 0.0;
    double perimeter = 0.0, rw = 0.0;
    CLN_SECTION_PERIMETER(net.CLNTYP(L.w), perimeter);
    CLN_SECTION_RADIUS(net.CLNTYP(L.w), rw);

    double C = 0.0;
    if (type == 2) {
      C = widen(skin);
    } else if (type == 3) {
      C = widen(skin) * perimeter * widen(length) / widen(a);
    } else {
      const double log_ratio = std::log(re / rw);
      const double effective_skin =
          type == 4 ? widen(to_single((1.0 - widen(skin)) * log_ratio / widen(skin))) : widen(skin);
      const double denominator = log_ratio + effective_skin;
      // A denominator at or below 0 (an effective radius under the conduit's
      // own radius) would make the conductance negative or infinite.
      if (!(denominator > 0.0) || !std::isfinite(denominator)) {
        const read_position at = record_origin(net.record_lines.connections, L.k);
        if (active)
          stop_network_input(connection_name(L) + ": LN(RE/RW) + SKIN = " + number_text(denominator) +
                                 " IS NOT POSITIVE (RE " + number_text(re) + ", RW " + number_text(rw) +
                                 ", EQUATION TYPE " + std::to_string(type) + ", FSKIN " + number_text(skin) + ")",
                             at);
        // Used once a transient boundary array turns both ends on.
        keep_connection_value_until_used("CLN", CLN_WELL_DENOMINATOR_RULE, denominator, L.N, L.g,
                                         kept_place::numbered, at.file.empty() ? nullptr : &at, L.k,
                                         "CLN-GWF CONNECTION");
      }
      if (!HK.allocated())
        stop_network_input(connection_name(L) + ": THE GRID'S HYDRAULIC CONDUCTIVITY IS NO LONGER HELD");
      const float K2pi = HK(L.g) * TWO_PI_SINGLE;
      C = widen(K2pi) * std::sqrt(1.0 / widen(a)) * widen(length) / denominator;
    }
    c.GEOMETRIC_FACTOR(L.s) = active ? C : unused_conductance(C);
    c.FAHL(L.s) = to_single(perimeter * widen(length));
    c.VERT_CONNECT_INDEX(L.s) = 4;
    c.CL1(L.s) = to_single(rw);
    c.CL2(L.s) = to_single(re);
  });
}

// Saturated fraction of network node n at head h (its own bottom).
double saturated_fraction(int n, double h) {
  double bottom = cln_network.BOT_ELEVATION(n), S = 0.0;
  CLN_SATURATED_FRACTION(n, h, bottom, S);
  return S;
}

}  // namespace

void install_cln_solver_hooks() {
  sms_package_hooks_record& h = sms_package_hooks;
  h.cln_newton_terms = &cln_newton_terms;
  h.cln_downstream_heads = &cln_downstream_heads;
  h.cln_flow_law_derivatives = &cln_flow_law_derivatives;
  h.cln_bottom_guard = &cln_bottom_guard;
  h.cln_release_iteration_arrays = &cln_release_iteration_arrays;
}

void CLN_CONNECTION_GEOMETRY() {
  const cln_network_record& net = cln_network;
  check_network_values();
  pair_geometry();       // G1
  grid_link_geometry();  // G2
  for (int n = 1; n <= net.NCLNNDS; ++n)  // G3
    global_cell_arrays.AREA(net.global_node(n)) = section_area(net.CLNTYP(n));
  // G4: the grid's conductivity was kept only for this computation.
  if (global_options.CONDUCTIVITY_RELEASE_MODE == 2) bcf_flow_properties.HK.release();
}

void CLN_ALLOCATE_READ() {
  cln_network_record& net = cln_network;
  auto& cells = global_cell_arrays;
  const int in = PACKAGE_UNITS(CLN_ROW);
  const int iout = output_unit();
  const int nodes = global_dimensions.NODES;
  const auto count = static_cast<std::size_t>(std::max(net.NCLNNDS, 0));
  install_cln_solver_hooks();

  write_formatted(iout,
                  "(1X,/1X,'CLN -- CONDUIT DOMAIN FLOW PACKAGE, VERSION 1,',' 5/17/2010 INPUT READ FROM UNIT ',I4)",
                  {in});
  READ_ARRAY_INTEGER_1D(std::span<std::int32_t>(cells.IBOUND.data() + nodes, count), " CONDUIT BOUNDARY ARRAY ",
                        net.NCLNNDS, 0, in, iout);
  std::vector<float> start(count, 0.0f);
  READ_ARRAY_REAL_1D(start, "   CONDUIT INITIAL HEAD ", net.NCLNNDS, 0, in, iout);
  for (int n = 1; n <= net.NCLNNDS; ++n) {
    const int N = net.global_node(n);
    const float value = start[static_cast<std::size_t>(n - 1)];
    cells.STRT(N) = value;
    cells.HNEW(N) = cells.IBOUND(N) != 0 ? widen(value) : widen(global_options.NO_FLOW_HEAD);
  }
  for (int n = 1; n <= net.NCLNNDS; ++n) {
    const int N = net.global_node(n);
    if (cells.IBOUND(N) == 0 || net.IFLIN(n) >= 1) continue;
    const double S = saturated_fraction(n, cells.HNEW(N));
    cells.CELL_SATURATION(N) = S;
    cells.CELL_SATURATION_OLD(N) = S;
  }
  CLN_CONNECTION_GEOMETRY();

  CLN_WADI_FLAG = 0;
  for (int n = 1; n <= net.NCLNNDS; ++n)
    if (net.ICCWADI(n) != 0) CLN_WADI_FLAG = 1;
  for (int k = 1; k <= net.NCLNGWC; ++k)
    if (net.ICGWADI(k) != 0) CLN_WADI_FLAG = 1;
  // The network's correction needs the grid's: a flagged node or connection
  // switches the vertical flow correction back on, NOVFC or not.
  if (CLN_WADI_FLAG == 1) global_options.NOVFC = 0;

  // Per-period boundary codes are offered by CLN_READ_TRANSIENT_IBOUND, but
  // no step of the stress-period loop reads them.
  if (net.CLN_TRANSIENT_IBOUND_FLAG == 1) {
    write_record(iout, "");
    write_record(iout, " WARNING: TRANSIENT IBOUND OPTION GIVEN, BUT PER-PERIOD CLN BOUNDARY CODES ARE NOT READ BY"
                       " THIS VERSION; THE CONDUIT BOUNDARY ARRAY ABOVE HOLDS FOR THE WHOLE RUN");
  }
}

}  // namespace sim
