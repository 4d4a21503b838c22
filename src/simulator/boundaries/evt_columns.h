#pragma once

#include <cmath>

// What the two evapotranspiration packages (EVT and the segmented ETS)
// share: one entry per vertical column, the arrays of a stress period read
// over the layer's cells (layered grids) or the entries in use (unstructured
// grids), the receiving node of option 2 read as layers or nodes, the column
// walk of option 3, and the budget with its records (recharge's budget too).

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/core/value_ranges.h"
#include "simulator/utilities/stop.h"

namespace sim {

// The columns of one package.
struct et_columns {
  int option = 0;        // NEVTOP, ETS_LAYER_OPTION
  int capacity = 0;      // EVT_COLUMN_CAPACITY, ETS_COLUMN_CAPACITY
  int count = 0;         // EVT_COLUMN_COUNT, ETS_COLUMN_COUNT
  std::vector<int>* nodes = nullptr;  // IEVT, IETS
};

// Entries of a column array: the layer's cells (layered) or the count in use.
// Reads one real array of a stress period into `target` (first `count`
// entries, or NROW x NCOL on a layered grid); returns its control record,
// from which the checks made later where its values are used find the line
// of entry k (value k - 1).
read_position read_column_array(std::vector<float>& target, int count, std::string_view label, int input_unit);

// A column's value checked where it is used (a formulate step, the column's
// node active): stops outside the rule's range, naming the package, the
// variable, the entry with its node (and the segment intersection, when not
// 0), and where the value was read.
[[noreturn]] void stop_column_value(std::string_view package, const value_rule& rule, double value, int entry,
                                    int node, const read_position& origin, int intersection = 0);
inline void check_column_value(std::string_view package, const value_rule& rule, float value, int entry, int node,
                               const read_position& origin, int intersection = 0) {
  if (!value_in_range(rule.range, value)) stop_column_value(package, rule, value, entry, node, origin, intersection);
}

// RCH, EVT and ETS keep a column's rate times the area of the cell it
// belongs to. `rate` (per unit area, as read) becomes that volume rate; a
// rate whose product single precision cannot hold stops here, naming the
// `variable`, the cell and the rate's line, instead of during the solution.
// A column no equation can use now may hold anything: its product is kept
// as it comes (column_takes_part), and checked where it is used.
void scale_rate_by_area(std::string_view package, std::string_view variable, float& rate, int entry, int cell,
                        int option, const read_position& origin);

// A column's volume rate where an equation uses it (its node `node`
// active): one that scale_rate_by_area could not hold, because no equation
// could use it when it was read and a transient boundary array has turned
// its cell on since, stops naming the entry, the node, the cell whose area
// multiplied it and the rate's line. A rate read anew before then is used
// as read.
[[noreturn, gnu::cold]] void stop_rate_beyond_single_precision(std::string_view package, std::string_view variable,
                                                               int entry, int node, int cell,
                                                               const read_position& origin);
inline void check_scaled_rate(std::string_view package, std::string_view variable, float scaled, int entry, int node,
                              int cell, const read_position& origin) {
  if (!std::isfinite(scaled)) stop_rate_beyond_single_precision(package, variable, entry, node, cell, origin);
}

// Whether the column of `cell` can deliver its stress to an equation during
// the run: its cell is active or inactive but able to wet, or, with option 3
// (the highest active node), a cell below it is, with no fixed head between
// (a fixed head takes no stress and ends the walk).
bool column_takes_part(int option, int cell);
// The rate per unit area of a column whose volume rate `scaled` (as
// scale_rate_by_area left it) is out of range: what the input gave.
double rate_as_read(float scaled, int cell);

// A period's flag (`flag_name`, its value `flag`) that reuses `array`
// (`reuses`) when the periods before gave it for `given` entries (0 when
// none has) and this period uses `needed`: entries no input gave would act
// on values nothing read. Stops then, naming the package's file and the
// stress period; the line read last, which the stop names too, is the
// period's line that holds the flag.
void check_reuse(bool reuses, std::string_view package, std::string_view flag_name, int flag, std::string_view array,
                 int given, int needed, int input_unit, int kper);
// The entries a column array of the period holds once read: the layer's
// cells on a layered grid, the period's count on an unstructured one.
int entries_read(int capacity, int count);
// The entries a reuse flag of the period must find given. An unstructured
// grid's option 2 takes its count from the period's node flag, and a
// negative flag keeps the count the last period gave; `count_given` says
// whether any period (this one included) has given one. Until then there is
// no count to keep and every array is unread, so a reuse asks for entries no
// period read, as on a layered grid, instead of acting on none.
int entries_to_reuse(int capacity, int count, bool count_given);

// The first record of a time-series file (RTS, EVS) holds the start and end
// times, the factor and one rate per zone, each a number of its own: a zone
// count the file cannot hold is refused before anything is sized by it.
// `package` and `input_unit` word the message.
void check_series_zones_fit(std::string_view package, int zones, int series_unit, int input_unit);

// Option 2: the receiving nodes, read as node numbers (unstructured) or as
// layers (layered, then count = NROW x NCOL). `name` ("IEVT", "IETS") words
// the messages. Stops on a node above NODES or below 1 and on a layer outside
// the grid.
void read_column_nodes(et_columns& c, std::string_view label, std::string_view name, int input_unit, int kper);

// The count of a period from its node flag (>= 0), checked against the
// capacity of an unstructured grid's option 2.
void set_column_count(et_columns& c, int flag, std::string_view package, int input_unit, int kper);

// The receiving node of column k: its node, walked down to the first node
// not inactive for option 3.
int et_receiving_node(const et_columns& c, int k);

// The budget of a column package (recharge and the evapotranspiration
// packages): flow(k, n, h, acts) is the flow into the aquifer of column k's
// node n at head h, not counted when it sets `acts` false. The flows go to
// the budget buffer and the node balance; array or compact records and the
// budget row of the rates in and out, rounded to single precision, under
// `label`. With `outflow_only` every flow counts as out, whatever its sign.
// `work_nodes` and `work_layers` hold `capacity` entries. With a transport
// package, `transport_flow` (capacity entries, or null) receives each
// column's flow in single precision, 0 where the column does not act.
void column_budget(const et_columns& c, int budget_unit, std::string_view label, int kstp, int kper,
                   const std::function<double(int, int, double, bool&)>& flow, bool outflow_only,
                   std::vector<int>& work_nodes, std::vector<int>& work_layers,
                   std::vector<float>* transport_flow = nullptr);

// The budget of an evapotranspiration package: rate(k, n, h, acts) is the
// rate removed from column k's node n at head h (>= 0, `acts` false when ET
// does not act); column_budget with every flow counted as out.
void et_budget(const et_columns& c, int budget_unit, std::string_view label, int kstp, int kper,
               const std::function<double(int, int, double, bool&)>& rate, std::vector<int>& work_nodes,
               std::vector<int>& work_layers, std::vector<float>* transport_flow = nullptr);

// Nodes of layer 1.
int nodes_of_layer_one();

// The per-species fractions of solute that leave with ET water: MCOMP values
// (bct_transport) from the next line(s) of `input_unit`, list-directed with
// free format, else 20 a line in fields of 10 characters. Each is a fraction
// (`rule`), checked as read, since every species uses its own.
void read_species_fractions(std::vector<float>& fractions, int input_unit, std::string_view package,
                            const value_rule& rule);

}  // namespace sim
