/*
 * Reads an unstructured grid's discretization input into the global dimension, connectivity and
 * cell records, and stops the run when its numbers disagree. The header comes first, because its
 * sizes bound what the grid reader takes in. Counts are read in place and then turned into running
 * positions: nodes per layer become last node numbers, which place each layer's tops, bottoms and
 * areas, and entries per row become row starts, which index JA. Each sum is compared with its
 * header value before it serves as an index.
 */
#include "simulator/core/unstructured_grid.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "simulator/core/model_state.h"
#include "simulator/utilities/array_control.h"
#include "simulator/utilities/array_readers.h"
#include "simulator/utilities/records.h"

namespace sim {

namespace {

// The same text goes to the listing and to the stop, with the input unit named at its end, so
// callers pass only what is wrong. It does not return, and the code after each check relies on
// that.
[[noreturn]] void grid_failure(int list_unit, int input_unit, const std::string& what) {
  const std::string message = what + " IN " + describe_unit(input_unit);
  write_record(list_unit, " " + message);
  STOP_WITH_MESSAGE(message);
}

}  // namespace

void DISU_READ_HEADER_VALUES(std::string& line, int input_unit, int list_unit) {
  global_dimensions_record& d = global_dimensions;
  int column = 1, start = 0, end = 0;
  float real = 0.0f;
  int values[8] = {};
  // The scan position in column carries over from one word to the next, so the order of the words
  // in the line alone decides which value each one becomes.
  for (int& v : values) PARSE_NEXT_WORD(line, column, start, end, 2, v, real, list_unit, input_unit);
  d.NODES = values[0];
  d.NLAY = values[1];
  d.NJAG = values[2];
  d.IVSD = values[3];
  d.NPER = values[4];
  d.TIME_UNIT = values[5];
  d.LENGTH_UNIT = values[6];
  d.IDSYMRD = values[7];
  d.NJA = d.NJAG;
  // The line just read: a package that cannot use these values (a lake needs
  // IVSD -1) names it.
  discretization_origins.HEADER = last_read_position();
  // The echo comes before the checks, so the listing shows the header values even when the run
  // stops on them.
  write_formatted(list_unit,
                  "(1X,I10,' NODES',I10,' NLAY',I10,' NJAG',2X,'VERT. SUBDISCRETIZATION INDEX, IVSD = ',I2)",
                  {d.NODES, d.NLAY, d.NJAG, d.IVSD});
  write_formatted(list_unit,
                  "(1X,'INDEX FOR INPUT OF UNSTRUCTURED, FINITE-VOLUME',1X,'CONNECTIVITY INFORMATION, IDSYMRD = ',I3)",
                  {d.IDSYMRD});
  // The sizes are checked before anything is allocated from them.
  if (d.NODES < 1 || d.NLAY < 1 || d.NJAG < d.NODES || d.NPER < 0) {
    // NJAG below NODES would leave some node without even the entry for itself: 3 nodes need at
    // least 3 entries.
    grid_failure(list_unit, input_unit,
                 "NODES AND NLAY MUST BE AT LEAST 1, NJAG AT LEAST NODES AND NPER AT LEAST 0: NODES = " +
                     std::to_string(d.NODES) + ", NLAY = " + std::to_string(d.NLAY) + ", NJAG = " +
                     std::to_string(d.NJAG) + ", NPER = " + std::to_string(d.NPER));
  }
  // A node's row lists the node itself and each other node at most once.
  const std::int64_t nodes = d.NODES;
  // The product is formed in 64 bits because it soon passes the range of int: 50,000 nodes give
  // 2,500,000,000. For 3 nodes the limit is 9.
  if (d.NJAG > nodes * nodes) {
    grid_failure(list_unit, input_unit,
                 "NJAG = " + std::to_string(d.NJAG) + " IS MORE CONNECTION ENTRIES THAN " + std::to_string(d.NODES) +
                     " NODES CAN HAVE (AT MOST NODES x NODES = " + std::to_string(nodes * nodes) + ")");
  }
}

// The reads follow the order of the records in the file: layer counts, all tops, all bottoms,
// areas, row counts, JA. Moving one would make every later read take the wrong record.
void DISU_READ_GRID(int list_unit, int input_unit) {
  global_dimensions_record& d = global_dimensions;
  global_connectivity_record& g = global_connectivity;
  global_cell_arrays_record& c = global_cell_arrays;
  const int nlay = d.NLAY, nodes = d.NODES;

  // One entry more than the layers: entry 0 stays 0 and stands before layer 1, so the differences
  // taken below need no special case for the first layer.
  g.LAST_NODE_IN_LAYER.allocate(static_cast<std::size_t>(nlay) + 1, 0, 0);
  READ_ARRAY_INTEGER_1D(g.LAST_NODE_IN_LAYER.span().subspan(1), "  NO. OF NODES PER LAYER", nlay, 0,
                        input_unit, list_unit);
  std::int64_t total = 0;
  d.MAX_NODES_PER_LAYER = 0;
  // Replaces each count by the last node number up to that layer: counts 4, 4, 2 become 4, 8, 10.
  // The largest layer must be taken from the count before it is overwritten.
  for (int k = 1; k <= nlay; ++k) {
    const int count = g.LAST_NODE_IN_LAYER(k);
    if (count < 0)
      grid_failure(list_unit, input_unit, "LAYER " + std::to_string(k) + " HAS " + std::to_string(count) + " NODES");
    d.MAX_NODES_PER_LAYER = std::max(d.MAX_NODES_PER_LAYER, count);
    total += count;
    // The cap only keeps the conversion to int in range. A total that reaches it by overflowing
    // cannot equal NODES, so the check after the loop stops before the capped value is used.
    g.LAST_NODE_IN_LAYER(k) = static_cast<int>(std::min<std::int64_t>(total, std::numeric_limits<int>::max()));
  }
  // Once this holds, each layer's part lies inside arrays of NODES values, which the reads below
  // depend on.
  if (total != nodes)
    grid_failure(list_unit, input_unit,
                 "THE LAYERS HOLD " + std::to_string(total) + " NODES, BUT NODES = " + std::to_string(nodes));

  // Zero-based offset of a layer's first value. With last nodes 4, 8, 10, layer 3 starts at offset
  // 8 and holds 10 - 8 = 2 nodes.
  auto first_of = [&](int k) { return static_cast<std::size_t>(g.LAST_NODE_IN_LAYER(k - 1)); };
  auto count_of = [&](int k) { return g.LAST_NODE_IN_LAYER(k) - g.LAST_NODE_IN_LAYER(k - 1); };
  discretization_origins_record& origins = discretization_origins;
  origins.TOP.assign(static_cast<std::size_t>(nlay), {});
  origins.BOT.assign(static_cast<std::size_t>(nlay), {});
  origins.AREA.assign(static_cast<std::size_t>(nlay), {});
  for (int k = 1; k <= nlay; ++k) {
    READ_ARRAY_DOUBLE_1D(c.TOP.span().subspan(first_of(k)), "                     TOP", count_of(k), k,
                         input_unit, list_unit);
    // Must be taken right after the read, since the next array read replaces the position.
    origins.TOP[static_cast<std::size_t>(k - 1)] = last_array_control_position();
  }
  for (int k = 1; k <= nlay; ++k) {
    READ_ARRAY_DOUBLE_1D(c.BOT.span().subspan(first_of(k)), "                     BOT", count_of(k), k,
                         input_unit, list_unit);
    origins.BOT[static_cast<std::size_t>(k - 1)] = last_array_control_position();
  }

  // Areas are read in single precision and widened to double only when they are stored in the cell
  // arrays below.
  std::vector<float> area(static_cast<std::size_t>(nodes), 0.0f);
  if (d.IVSD == -1) {
    // Every layer repeats layer 1's horizontal discretization.
    const int m = count_of(1);
    for (int k = 2; k <= nlay; ++k)
      if (count_of(k) != m)
        grid_failure(list_unit, input_unit,
                     "IVSD = -1 NEEDS EQUAL LAYERS, BUT LAYER " + std::to_string(k) + " HAS " +
                         std::to_string(count_of(k)) + " NODES AND LAYER 1 HAS " + std::to_string(m));
    READ_ARRAY_REAL_1D(area, "                    AREA", m, 1, input_unit, list_unit);
    // One record serves all layers, so each layer's origin is that same record.
    origins.AREA.assign(static_cast<std::size_t>(nlay), last_array_control_position());
    // With 4 nodes a layer, offset 9 (layer 3, second node) copies offset 1. Equal layers that add
    // up to NODES keep the offsets inside the array.
    for (int k = 2; k <= nlay; ++k)
      for (int i = 0; i < m; ++i)
        area[static_cast<std::size_t>((k - 1) * m + i)] = area[static_cast<std::size_t>(i)];
  } else {
    for (int k = 1; k <= nlay; ++k) {
      READ_ARRAY_REAL_1D(std::span<float>(area).subspan(first_of(k)), "                    AREA", count_of(k),
                         k, input_unit, list_unit);
      origins.AREA[static_cast<std::size_t>(k - 1)] = last_array_control_position();
    }
  }
  for (int n = 1; n <= nodes; ++n) c.AREA(n) = static_cast<double>(area[static_cast<std::size_t>(n - 1)]);

  READ_ARRAY_INTEGER_1D(g.IA.span(), "                      IA", nodes, 0, input_unit, list_unit);
  std::int64_t entries = 0;
  // For now IA holds the number of entries in each row. A count of at least 1 also ensures that
  // every row has a first entry for the diagonal test below.
  for (int n = 1; n <= nodes; ++n) {
    if (g.IA(n) < 1)
      grid_failure(list_unit, input_unit,
                   "NODE " + std::to_string(n) + " HAS " + std::to_string(g.IA(n)) +
                       " CONNECTION ENTRIES; EVERY NODE HAS AT LEAST ITS OWN");
    entries += g.IA(n);
  }
  // JA is allocated from the header's NJA, so rows adding up to any other number would run past it
  // or leave entries without a row.
  if (entries != d.NJAG)
    grid_failure(list_unit, input_unit,
                 "THE ROWS HOLD " + std::to_string(entries) + " CONNECTION ENTRIES, BUT NJAG = " +
                     std::to_string(d.NJAG));

  g.JA.allocate(static_cast<std::size_t>(d.NJA), 0);
  READ_ARRAY_INTEGER_1D(g.JA.span(), "                      JA", d.NJA, 0, input_unit, list_unit);

  // Counts into row starts.
  int start = 1;
  // Counts 3, 2, 2 become starts 1, 4, 6, and the closing entry becomes 8, one past the last JA
  // entry. Row n then runs from IA(n) up to but not including IA(n + 1), for the last node too.
  for (int n = 1; n <= nodes; ++n) {
    const int count = g.IA(n);
    g.IA(n) = start;
    start += count;
  }
  g.IA(nodes + 1) = start;

  for (int n = 1; n <= nodes; ++n) {
    for (int p = g.IA(n); p < g.IA(n + 1); ++p) {
      const std::int64_t value = g.JA(p);
      // A negative entry counts as the node of its absolute value, and JA keeps it without the
      // sign. Working in 64 bits lets even the lowest int be negated.
      const std::int64_t m = value < 0 ? -value : value;
      if (m < 1 || m > nodes)
        grid_failure(list_unit, input_unit,
                     "NODE " + std::to_string(n) + " LISTS NODE " + std::to_string(value) +
                         ", WHICH IS NOT A NODE OF THE GRID (1 TO " + std::to_string(nodes) + ")");
      g.JA(p) = static_cast<int>(m);
    }
    // This test comes after the row's signs are removed, so a row of node 5 that starts with -5
    // passes.
    if (g.JA(g.IA(n)) != n)
      grid_failure(list_unit, input_unit,
                   "THE ROW OF NODE " + std::to_string(n) + " BEGINS WITH NODE " + std::to_string(g.JA(g.IA(n))) +
                       " INSTEAD OF ITSELF");
  }
}

// GRID_IA and GRID_NJA must already describe the rows, and the header must have been read, since
// its IDSYMRD tells the reader how the connection values are laid out.
void DISU_READ_VERTICAL_CONNECTIONS(int input_unit, int list_unit) {
  global_connectivity_record& g = global_connectivity;
  READ_CONNECTION_ARRAY_INTEGER(g.VERT_CONNECT_INDEX.span(), g.GRID_IA.span(), "VERT CONNECT INDEX ARRAY",
                                g.GRID_NJA, input_unit, list_unit, global_dimensions.IDSYMRD);
}

}  // namespace sim
