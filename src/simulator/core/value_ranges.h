#pragma once

// The ranges that physical input values may take.
//
// A conductivity, a conductance, a storage coefficient or a porosity outside
// the range its meaning allows makes no model: a negative conductivity turns
// the flow equations around, a porosity above 1 holds more water than the
// cell's volume. The simulator would run on and write results that look
// like results. Every package keeps one table of its physical inputs, each a
// `value_rule` (the variable as the input names it and its range), and
// checks each value where it is used: in the nodes an equation takes part in
// (IBOUND not 0, or inactive now but able to wet: node_takes_part(); other
// inactive cells may hold anything, real data sets put -999 there) and in the
// list rows it applies. A value whose sign carries a
// meaning (WETDRY, CHANI, recharge, pumping, ...) has no rule.
//
//   inline constexpr value_rule LPF_HK{"HK", value_range::zero_or_more};
//   check_node_values("LPF", LPF_HK, layer_values, first_node_of_layer);
//   check_value("RIV", RIV_COND, cond, "ROW 3 OF THE LIST");
//
// A check made right after the value is read names the line read last; a
// check made later passes the value's read_position (units.h,
// last_read_position(), kept when it was read) so that the stop names the
// value's own file and line.

#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "simulator/utilities/stop.h"

namespace sim {

enum class value_range {
  zero_or_more,       // conductivities, conductances, leakances, storage, lengths, dispersivities
  above_zero,         // widths, thicknesses, a porosity's lower side
  zero_to_one,        // specific yield, fractions of a volume
  above_zero_to_one,  // porosity: above 0 and at most 1
};

// One row of a package's table of physical inputs.
struct value_rule {
  std::string_view variable;  // as the input and the listing name it: "HK", "COND"
  value_range range;
};

// True when `value` lies in the range; a value that is not finite never
// does (a product of input values, a scale factor, may carry one past the
// range of numbers: x - x is 0 only for a finite x).
constexpr bool value_in_range(value_range range, double value) {
  if (!(value - value == 0.0)) return false;
  switch (range) {
    case value_range::zero_or_more:
      return value >= 0.0;
    case value_range::above_zero:
      return value > 0.0;
    case value_range::zero_to_one:
      return value >= 0.0 && value <= 1.0;
    case value_range::above_zero_to_one:
      return value > 0.0 && value <= 1.0;
  }
  return false;
}

// "0 OR MORE", "ABOVE 0", "FROM 0 TO 1", "ABOVE 0 AND AT MOST 1".
std::string_view range_text(value_range range);

// Stops: "<PACKAGE> INPUT: <VARIABLE> OF <place> IS <value>; IT MUST BE
// <range>", on the console and in the list file, naming `origin` (when
// given) in place of the line read last.
[[noreturn]] void stop_value_out_of_range(std::string_view package, const value_rule& rule, double value,
                                          std::string_view place, const read_position* origin = nullptr);

// One value: a scalar, a list row's column, a segment's value. `place` says
// which ("ROW 3 OF THE LIST", "SEGMENT 2", "LAKE 1").
inline void check_value(std::string_view package, const value_rule& rule, double value, std::string_view place,
                        const read_position* origin = nullptr) {
  if (!value_in_range(rule.range, value)) stop_value_out_of_range(package, rule, value, place, origin);
}

// The same with the place made only when the run stops (`place()` gives its
// text): for a check made on every row or reach of a large input.
template <class Place>
  requires std::is_invocable_r_v<std::string, Place&>
inline void check_value(std::string_view package, const value_rule& rule, double value, Place&& place,
                        const read_position* origin = nullptr) {
  if (!value_in_range(rule.range, value)) stop_value_out_of_range(package, rule, value, place(), origin);
}

// Nodes that are inactive (IBOUND 0) but may become active during the run:
// a convertible cell of a layer that wets, with WETDRY not 0. Once it wets,
// its properties enter the equations like those of any active cell, so they
// are checked like them. The flow package records them after it has read
// WETDRY (flags[n - 1] not 0 for node n); the release of the model state
// forgets them, so that a second model read starts with none.
void set_rewettable_nodes(std::vector<unsigned char> flags);
void forget_rewettable_nodes();
bool node_can_become_active(int node);
// True when some node can become active.
bool some_node_can_become_active();
// True for a node an equation may use: IBOUND not 0, or able to wet.
bool node_takes_part(int node);

// A value out of its rule's range at a node that no equation uses now
// (`needs_active`: one that takes part only with IBOUND above 0, such as a
// storage, against any IBOUND not 0). A transient boundary array can make
// such a node active or prescribed-head in a later period; in a model that
// has one, such values are kept (a few bytes each, only then), and the
// stop comes when the array turns the node on
// (stop_on_value_of_node_turned_on). Elsewhere it does nothing.
void keep_value_until_node_is_used(std::string_view package, const value_rule& rule, double value, int node,
                                   const read_position* origin, bool needs_active = false);
// The same for a stop whose text is not a range's: "<PACKAGE> INPUT:
// <VARIABLE> OF <node><detail>" (a value that times the cell's size is no
// number, a zone whose properties cannot go together).
void keep_stop_until_node_is_used(std::string_view package, const value_rule& rule, std::string detail, int node,
                                  const read_position* origin, bool needs_active = false);
// The detail of a stop on a value whose product with another figure single
// precision cannot hold: " IS <value>; TIMES <factor> IT GIVES <gives>
// <product>, TOO LARGE TO BE HELD", `factor` naming (and, where it helps,
// giving) what the value was multiplied by, `gives` naming the product
// ("A STORAGE CAPACITY OF ") or empty.
std::string product_too_large_text(double value, std::string_view factor, double product,
                                   std::string_view gives = {});
// A later input that sets node's `variable` anew (a time-variant record
// replacing HK before the cell is turned on) leaves the value kept for it
// unused: it is forgotten, so that its stop does not come. Values of other
// variables kept for the node stay.
void forget_values_kept_for_node(int node, std::string_view variable);
// Called when the transient boundary array sets node's IBOUND to
// `new_ibound`: stops on a value kept for the node that this IBOUND puts to
// use (the first kept of those), naming the value's line and `turned_on_at`.
void stop_on_value_of_node_turned_on(int node, int new_ibound, int stress_period,
                                     const read_position& turned_on_at);
// How a connection's kept value is named in its stop.
enum class kept_place {
  node,                    // the value belongs to node n: "NODE n (LAYER .., ROW .., COLUMN ..)"
  connection,              // "THE CONNECTION OF NODE n AND NODE m"
  connection_side_first,   // the same, "(ON THE SIDE OF NODE n)"
  connection_side_second,  // the same, "(ON THE SIDE OF NODE m)"
  numbered,                // the value's own row: "<number_text> <number>" ("BARRIER 3")
};

// How a value of nodes n and m at `place` is named in its stop (all places
// but kept_place::numbered, whose row the caller names).
std::string connection_place_text(kept_place place, int n, int m);

// A value out of its rule's range on a connection between nodes n and m
// that no equation uses now, because an end of it takes no part. A transient
// boundary array can bring both ends into use in a later period; in a model
// that has one the value is kept (a few bytes a connection, only then) and
// the stop comes when both ends take part (stop_on_connection_values_in_use).
// Elsewhere it does nothing. `number` and `number_text` name a numbered row
// (kept_place::numbered).
void keep_connection_value_until_used(std::string_view package, const value_rule& rule, double value, int n, int m,
                                      kept_place place, const read_position* origin, int number = 0,
                                      std::string_view number_text = {});
// Called when the transient boundary array has set node's IBOUND to
// `new_ibound` (after the change): stops on the first value kept for a
// connection of the node whose both ends now take part, naming the value's
// line and `turned_on_at`.
void stop_on_connection_values_in_use(int node, int new_ibound, int stress_period, const read_position& turned_on_at);
// Forgets the kept values (the release of the model state).
void forget_values_until_used();

// Where `value`, an element of an array the input gave, was read, for a stop
// on it: with `origin` the control record of that array (whose first value
// `value` is at `index` from), the line that holds the value; without, the
// line of the array read last that holds it, when it is one of its values.
// Null (the stop names the line read last) when neither is known.
// `held_at` receives the position.
const read_position* value_read_at(const read_position* origin, const void* value, std::size_t index,
                                   read_position& held_at);

// The values of consecutive nodes: values[i] belongs to node first_node + i
// (1-based), named as node_description() names it. A stop names the line
// that holds the value (value_read_at, with values[0] the array's first). Only the nodes an
// equation uses count (a value at another is kept as
// keep_value_until_node_is_used says): without `codes`, those that take part
// (node_takes_part); with them, those whose code is not 0 (codes[n - 1] for
// node n).
void check_node_values(std::string_view package, const value_rule& rule, std::span<const float> values,
                       int first_node, const read_position* origin = nullptr);
void check_node_values(std::string_view package, const value_rule& rule, std::span<const double> values,
                       int first_node, const read_position* origin = nullptr);
void check_node_values(std::string_view package, const value_rule& rule, std::span<const float> values,
                       int first_node, std::span<const int> codes, const read_position* origin = nullptr);
void check_node_values(std::string_view package, const value_rule& rule, std::span<const double> values,
                       int first_node, std::span<const int> codes, const read_position* origin = nullptr);

}  // namespace sim
