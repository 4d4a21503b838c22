/*
 * Judges physical input values against their allowed ranges and either stops the run, naming the
 * line a value came from, or sets the value aside. A bad value at a node that takes part stops at
 * once; at an idle node it is kept, but only in a model with a transient boundary array. When that
 * array later turns a node on, the stop functions search what was kept for the node and for its
 * connections. The kept values and the rewetting flags are state of this file and last until the
 * forget functions clear them.
 */
#include "simulator/core/value_ranges.h"

#include <cstddef>
#include <utility>

#include "simulator/core/grid_ranges.h"
#include "simulator/core/model_state.h"
#include "simulator/core/package_table.h"
#include "simulator/utilities/array_control.h"
#include "simulator/utilities/units.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/words.h"

namespace sim {

std::string_view range_text(value_range range) {
  switch (range) {
    case value_range::zero_or_more:
      return "0 OR MORE";
    case value_range::above_zero:
      return "ABOVE 0";
    case value_range::zero_to_one:
      return "FROM 0 TO 1";
    case value_range::above_zero_to_one:
      return "ABOVE 0 AND AT MOST 1";
  }
  return "";
}

namespace {

// "<PACKAGE> INPUT: <VARIABLE> OF <place> IS <value>; IT MUST BE <range>".
std::string out_of_range_text(std::string_view package, const value_rule& rule, double value,
                              std::string_view place) {
  return std::string(package) + " INPUT: " + std::string(rule.variable) + " OF " + std::string(place) + " IS " +
         value_text(value) + "; IT MUST BE " + std::string(range_text(rule.range));
}

}  // namespace

// Looks the value up by its address in the array read last, and only if that fails works out the
// line from the array's origin and the index. The result may point into held_at, so the caller
// must keep held_at alive as long as it uses the result.
const read_position* value_read_at(const read_position* origin, const void* value, std::size_t index,
                                   read_position& held_at) {
  // The array read last holds the value: its index there is exact.
  if (array_value_position_of(value, held_at, origin)) {
    // On the line read last, the stop names that line as it names any.
    const read_position last = last_read_position();
    const bool read_last = last.file == held_at.file && last.unit == held_at.unit && last.line == held_at.line;
    // Null leaves the naming of the line to the plain stop, which names the line read last, here
    // the same one. With a usable origin the position is passed on explicitly.
    return read_last && (origin == nullptr || origin->file.empty()) ? nullptr : &held_at;
  }
  // An origin without a file name cannot be located any further. It goes back as it is, and
  // stop_value_out_of_range treats it like null.
  if (origin == nullptr || origin->file.empty()) return origin;
  held_at = array_value_position(*origin, index);
  return &held_at;
}

// The text starts with a blank because it is joined directly to the node's place when the stop
// message is built.
std::string product_too_large_text(double value, std::string_view factor, double product, std::string_view gives) {
  return " IS " + value_text(value) + "; TIMES " + std::string(factor) + " IT GIVES " + std::string(gives) +
         value_text(product) + ", TOO LARGE TO BE HELD";
}

void stop_value_out_of_range(std::string_view package, const value_rule& rule, double value,
                             std::string_view place, const read_position* origin) {
  const std::string text = out_of_range_text(package, rule, value, place);
  // A position without a file name says nothing useful, so the stop then falls back to the line
  // read last.
  if (origin != nullptr && !origin->file.empty()) STOP_WITH_MESSAGE_AT(text, *origin);
  STOP_WITH_MESSAGE(text);
}

namespace {

// One flag per node (empty when no node can wet); the simulator runs on one
// thread.
std::vector<unsigned char> rewettable;

// Here the caller's codes alone decide which nodes count; neither IBOUND nor the rewetting flags
// are asked. The range is tested first, so nodes are looked up only for bad values.
template <class T>
void check_values(std::string_view package, const value_rule& rule, std::span<const T> values, int first_node,
                  std::span<const int> codes, const read_position* origin) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (value_in_range(rule.range, values[i])) continue;
    const int node = first_node + static_cast<int>(i);
    const std::size_t at = static_cast<std::size_t>(node - 1);
    // A node beyond the end of the codes has nothing to excuse it and is still judged: with 3
    // codes, a bad value at node 4 stops the run.
    if (at < codes.size() && codes[at] == 0) continue;
    read_position held_at;
    stop_value_out_of_range(package, rule, values[i], node_description(node),
                            value_read_at(origin, &values[i], i, held_at));
  }
}

// Goes through the whole span: bad values at idle nodes are handed over to be kept, and the first
// one at a node that takes part stops the run.
template <class T>
void check_taking_part(std::string_view package, const value_rule& rule, std::span<const T> values,
                       int first_node, const read_position* origin) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (value_in_range(rule.range, values[i])) continue;
    const int node = first_node + static_cast<int>(i);
    read_position held_at;
    // The position is found now, while the array may still be the one read last; by the time a
    // kept value stops the run, other arrays will have been read.
    const read_position* where = value_read_at(origin, &values[i], i, held_at);
    if (!node_takes_part(node)) {
      keep_value_until_node_is_used(package, rule, values[i], node, where);
      continue;
    }
    stop_value_out_of_range(package, rule, values[i], node_description(node), where);
  }
}

// Values out of range at nodes no equation used when they were read, in a
// model whose transient boundary array may turn those nodes on. Which
// package, rule and line a value came from is held once per distinct source
// (few: one per array read); per value only the source, the value and the
// next value kept for the same node, in the order they were read.
struct kept_source {
  std::string package;
  // Held by address and also compared by address, so a rule must outlive the kept values. The
  // packages' constant tables do; a temporary rule would not.
  const value_rule* rule;
  read_position origin;
  // True when only an active cell (IBOUND above 0) uses the value, so that turning the cell into a
  // prescribed head does not stop on it.
  bool needs_active;
  std::string detail;  // "": the range's text; else the text after the node's place
};

// Source and next are indices, not pointers, so they stay valid when the vectors grow and move
// their elements.
struct kept_value {
  int source;
  int next;  // the node's next kept value, -1 for none
  double value;
};

struct kept_values_record {
  std::vector<kept_source> sources;
  std::vector<kept_value> values;
  std::vector<int> first_of_node;  // -1: nothing kept; empty until a first value is kept
};

kept_values_record kept;

// Shared by both public keep functions: adds one value to the end of the node's chain, with a new
// source only when it differs from the latest one.
void keep_for_node(std::string_view package, const value_rule& rule, double value, std::string detail, int node,
                   const read_position* origin, bool needs_active) {
  // Network nodes (above NODES) can be turned on too.
  const int nodes = global_dimensions.NEQS;
  // Without a transient boundary array no idle node is turned on by one, so nothing is stored and
  // no memory is spent.
  if (PACKAGE_UNITS(TIB_ROW) <= 0 || node < 1 || node > nodes) return;
  if (kept.first_of_node.empty()) kept.first_of_node.assign(static_cast<std::size_t>(nodes), -1);
  // The position is copied, since the caller's origin may be gone and the last line will have
  // moved on when the stop comes.
  const read_position where = origin != nullptr ? *origin : last_read_position();
  // Only the latest source is compared, which is enough because values of one line arrive one
  // after another: 500 bad values on one line share a single source. A source that comes back
  // later is simply stored again.
  if (kept.sources.empty() || kept.sources.back().rule != &rule || kept.sources.back().package != package ||
      kept.sources.back().origin.file != where.file || kept.sources.back().origin.line != where.line ||
      kept.sources.back().needs_active != needs_active || kept.sources.back().detail != detail)
    kept.sources.push_back({std::string(package), &rule, where, needs_active, std::move(detail)});
  const int entry = static_cast<int>(kept.values.size());
  kept.values.push_back({static_cast<int>(kept.sources.size() - 1), -1, value});
  // Taken after the push, because growing the vector would leave a pointer into it dangling. The
  // walk ends at the link holding -1: if the node already has entry 5 and the new one is 9, entry
  // 5's next becomes 9, which keeps the order of input.
  int* link = &kept.first_of_node[static_cast<std::size_t>(node - 1)];
  while (*link >= 0) link = &kept.values[static_cast<std::size_t>(*link)].next;
  *link = entry;
}

// Values kept per connection: each names its source (few) and its ends; an
// index by node, built when first asked for, finds a node's connections.
struct kept_connection_source {
  std::string package;
  // Compared by address like the rule of a kept node value, and so it must live as long.
  const value_rule* rule;
  read_position origin;
  kept_place place;
  std::string number_text;
};

// The ends keep the order the caller gave, because the texts for the first and second side depend
// on which node is n and which is m.
struct kept_connection {
  int n, m, number, source;
  double value;
};

struct kept_connections_record {
  std::vector<kept_connection_source> sources;
  std::vector<kept_connection> entries;
  std::vector<int> first_of_node;  // entries of node v: at[first_of_node[v - 1]] .. at[first_of_node[v] - 1]
  std::vector<int> at;
  // Cleared whenever a connection is added, so the index is rebuilt at the next search and not
  // once for each added value.
  bool index_current = false;
};

kept_connections_record kept_links;

// Builds compressed lists by counting, summing and filling. With 3 nodes and the connections (1,2)
// and (2,3), the counts 0, 1, 2, 1 sum to 0, 1, 3, 4, and the entry list becomes 0, 0, 1, 1: node
// 2 owns positions 1 and 2, that is, both connections.
void index_kept_connections() {
  kept_connections_record& k = kept_links;
  const int nodes = global_dimensions.NEQS;
  k.first_of_node.assign(static_cast<std::size_t>(nodes) + 1, 0);
  for (const kept_connection& e : k.entries) {
    // Node n is counted in slot n, one past its own place, so that after the summing slot n - 1
    // holds where its list starts.
    ++k.first_of_node[static_cast<std::size_t>(e.n)];
    // A connection whose ends are the same node is listed once. The filling loop must apply the
    // same test, or the positions would no longer match the counts.
    if (e.m != e.n) ++k.first_of_node[static_cast<std::size_t>(e.m)];
  }
  for (std::size_t v = 1; v < k.first_of_node.size(); ++v) k.first_of_node[v] += k.first_of_node[v - 1];
  k.at.assign(static_cast<std::size_t>(k.first_of_node.back()), 0);
  // A working copy of the starts: each entry written moves its node's position on by one, while
  // first_of_node stays as it is for the searches.
  std::vector<int> next(k.first_of_node.begin(), k.first_of_node.end() - 1);
  for (std::size_t i = 0; i < k.entries.size(); ++i) {
    const kept_connection& e = k.entries[i];
    k.at[static_cast<std::size_t>(next[static_cast<std::size_t>(e.n - 1)]++)] = static_cast<int>(i);
    if (e.m != e.n) k.at[static_cast<std::size_t>(next[static_cast<std::size_t>(e.m - 1)]++)] = static_cast<int>(i);
  }
  k.index_current = true;
}

// A numbered row is named by its own text and number, such as BARRIER 3, which only the source and
// the entry know; the other places can be named from the two nodes.
std::string kept_place_text(const kept_connection_source& source, const kept_connection& e) {
  if (source.place == kept_place::numbered) return source.number_text + " " + std::to_string(e.number);
  return connection_place_text(source.place, e.n, e.m);
}

}  // namespace

std::string connection_place_text(kept_place place, int n, int m) {
  if (place == kept_place::node) return node_description(n);
  std::string text = connection_description(n, m);
  if (place == kept_place::connection_side_first) text += " (ON THE SIDE OF NODE " + std::to_string(n) + ")";
  if (place == kept_place::connection_side_second) text += " (ON THE SIDE OF NODE " + std::to_string(m) + ")";
  return text;
}

void set_rewettable_nodes(std::vector<unsigned char> flags) { rewettable = std::move(flags); }

// Swapping with an empty vector gives the memory back, which clearing alone need not do.
void forget_rewettable_nodes() { std::vector<unsigned char>().swap(rewettable); }

// For node 0 the index wraps round to a huge number, so the tests on the node and on the size must
// both come before the flag is read.
bool node_can_become_active(int node) {
  const std::size_t at = static_cast<std::size_t>(node - 1);
  return node >= 1 && at < rewettable.size() && rewettable[at] != 0;
}

// Asks only whether flags were recorded, not whether one is set, so the caller must pass an empty
// vector when no node can wet.
bool some_node_can_become_active() { return !rewettable.empty(); }

// The empty detail marks a plain range failure, whose text is made from the rule and the value
// when the stop comes.
void keep_value_until_node_is_used(std::string_view package, const value_rule& rule, double value, int node,
                                   const read_position* origin, bool needs_active) {
  keep_for_node(package, rule, value, {}, node, origin, needs_active);
}

// The 0.0 is only a filler, as the message is made from the detail. The detail must not be empty,
// or the stop would report a range failure with the value 0.
void keep_stop_until_node_is_used(std::string_view package, const value_rule& rule, std::string detail, int node,
                                  const read_position* origin, bool needs_active) {
  keep_for_node(package, rule, 0.0, std::move(detail), node, origin, needs_active);
}

// Takes matching entries out of the node's chain by redirecting the link that leads to them; they
// stay in the vector but are no longer reached. Only the variable's name is compared, so values
// another package kept under the same name go too.
void forget_values_kept_for_node(int node, std::string_view variable) {
  const std::size_t at = static_cast<std::size_t>(node - 1);
  if (node < 1 || at >= kept.first_of_node.size()) return;
  // Points to the link and not to the entry, so removing the first entry of the chain needs no
  // separate case. After a removal it stays put, because the link already leads to the next
  // candidate.
  int* link = &kept.first_of_node[at];
  while (*link >= 0) {
    kept_value& v = kept.values[static_cast<std::size_t>(*link)];
    if (kept.sources[static_cast<std::size_t>(v.source)].rule->variable == variable)
      *link = v.next;
    else
      link = &v.next;
  }
}

// Walks the node's chain in the order the values were kept and stops on the first one this IBOUND
// uses. It returns when the cell is switched off, when nothing was kept or when no kept value
// applies.
void stop_on_value_of_node_turned_on(int node, int new_ibound, int stress_period,
                                     const read_position& turned_on_at) {
  const std::size_t at = static_cast<std::size_t>(node - 1);
  if (new_ibound == 0 || node < 1 || at >= kept.first_of_node.size()) return;
  // The first value kept for the node that this IBOUND uses.
  for (int e = kept.first_of_node[at]; e >= 0; e = kept.values[static_cast<std::size_t>(e)].next) {
    const kept_value& v = kept.values[static_cast<std::size_t>(e)];
    const kept_source& source = kept.sources[static_cast<std::size_t>(v.source)];
    // An IBOUND of -1 passes over a value that only active cells use, such as a storage, but still
    // stops on one that any cell taking part uses.
    if (source.needs_active && new_ibound < 0) continue;
    const std::string what = source.detail.empty()
                                 ? out_of_range_text(source.package, *source.rule, v.value, node_description(node))
                                 : source.package + " INPUT: " + std::string(source.rule->variable) + " OF " +
                                       node_description(node) + source.detail;
    const std::string text = what + ": THE TRANSIENT BOUNDARY ARRAY MAKES THE CELL " +
                             (new_ibound > 0 ? "ACTIVE" : "PRESCRIBED-HEAD") + " IN STRESS PERIOD " +
                             std::to_string(stress_period) + " AT " + read_position_text(turned_on_at);
    // The value's own line is preferred. Without a file for it, the stop names the line that
    // turned the cell on, which the text mentions in either case.
    if (!source.origin.file.empty()) STOP_WITH_MESSAGE_AT(text, source.origin);
    STOP_WITH_MESSAGE_AT(text, turned_on_at);
  }
}

void keep_connection_value_until_used(std::string_view package, const value_rule& rule, double value, int n, int m,
                                      kept_place place, const read_position* origin, int number,
                                      std::string_view number_text) {
  const int nodes = global_dimensions.NEQS;
  // Both ends must be valid nodes, since the index later uses them as subscripts without checking
  // again.
  if (PACKAGE_UNITS(TIB_ROW) <= 0 || n < 1 || m < 1 || n > nodes || m > nodes) return;
  kept_connections_record& k = kept_links;
  const read_position where = origin != nullptr ? *origin : last_read_position();
  // Place and number text belong to the source, so two sides of a connection read from one line
  // make two sources.
  if (k.sources.empty() || k.sources.back().rule != &rule || k.sources.back().package != package ||
      k.sources.back().origin.file != where.file || k.sources.back().origin.line != where.line ||
      k.sources.back().place != place || k.sources.back().number_text != number_text)
    k.sources.push_back({std::string(package), &rule, where, place, std::string(number_text)});
  k.entries.push_back({n, m, number, static_cast<int>(k.sources.size() - 1), value});
  k.index_current = false;
}

// Depends on IBOUND already holding the new values, because it asks node_takes_part about both
// ends and not only about the node just changed.
void stop_on_connection_values_in_use(int node, int new_ibound, int stress_period, const read_position& turned_on_at) {
  kept_connections_record& k = kept_links;
  // These exits come before the index is built, so a model that kept no connection values pays
  // nothing for the call.
  if (k.entries.empty() || new_ibound == 0 || node < 1 || node > global_dimensions.NEQS) return;
  if (!k.index_current) index_kept_connections();
  const std::size_t v = static_cast<std::size_t>(node - 1);
  if (v + 1 >= k.first_of_node.size()) return;
  // The first value of the input among the connections now in use.
  int first = -1;
  for (int i = k.first_of_node[v]; i < k.first_of_node[v + 1]; ++i) {
    const int entry = k.at[static_cast<std::size_t>(i)];
    const kept_connection& e = k.entries[static_cast<std::size_t>(entry)];
    // One idle end keeps the connection out of use. With (1,2) and (2,3) kept, turning on node 2
    // while node 1 is idle and node 3 active picks the second.
    if (!node_takes_part(e.n) || !node_takes_part(e.m)) continue;
    if (first < 0 || entry < first) first = entry;
  }
  if (first < 0) return;
  const kept_connection& e = k.entries[static_cast<std::size_t>(first)];
  const kept_connection_source& source = k.sources[static_cast<std::size_t>(e.source)];
  const std::string text = out_of_range_text(source.package, *source.rule, e.value, kept_place_text(source, e)) +
                           ": THE TRANSIENT BOUNDARY ARRAY MAKES NODE " + std::to_string(node) + " " +
                           (new_ibound > 0 ? "ACTIVE" : "PRESCRIBED-HEAD") + " IN STRESS PERIOD " +
                           std::to_string(stress_period) + " AT " + read_position_text(turned_on_at);
  if (!source.origin.file.empty()) STOP_WITH_MESSAGE_AT(text, source.origin);
  STOP_WITH_MESSAGE_AT(text, turned_on_at);
}

// Besides the kept values this drops the stored array lines and, with the fresh records, the
// pointers to rules and the connection index. The rewetting flags are not touched;
// forget_rewettable_nodes clears those.
void forget_values_until_used() {
  forget_array_lines();
  kept = kept_values_record{};
  kept_links = kept_connections_record{};
}

// A node outside the boundary array counts as taking part, so a bad value there stops the run and
// is not set aside. An idle cell that can wet counts too, as its properties may enter the
// equations without any change from the boundary array.
bool node_takes_part(int node) {
  const model_array<int>& ibound = global_cell_arrays.IBOUND;
  const std::size_t at = static_cast<std::size_t>(node - 1);
  // Before the boundary array exists every node counts.
  if (!ibound.allocated() || node < 1 || at >= ibound.span().size()) return true;
  return ibound.span()[at] != 0 || node_can_become_active(node);
}

// The public overloads only choose the element type; the templates stay private to this file.
// Without codes, the test is whether the node takes part.
void check_node_values(std::string_view package, const value_rule& rule, std::span<const float> values,
                       int first_node, const read_position* origin) {
  check_taking_part(package, rule, values, first_node, origin);
}

void check_node_values(std::string_view package, const value_rule& rule, std::span<const double> values,
                       int first_node, const read_position* origin) {
  check_taking_part(package, rule, values, first_node, origin);
}

// With codes, IBOUND is not consulted, so this form suits a check where the caller's own array
// says which nodes use the value.
void check_node_values(std::string_view package, const value_rule& rule, std::span<const float> values,
                       int first_node, std::span<const int> codes, const read_position* origin) {
  check_values(package, rule, values, first_node, codes, origin);
}

void check_node_values(std::string_view package, const value_rule& rule, std::span<const double> values,
                       int first_node, std::span<const int> codes, const read_position* origin) {
  check_values(package, rule, values, first_node, codes, origin);
}

}  // namespace sim
