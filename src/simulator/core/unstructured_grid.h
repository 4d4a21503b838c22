#pragma once

// Input of an unstructured grid's discretization file: the eight header
// integers, the per-layer node counts, tops, bottoms and areas, and the
// connectivity in compressed rows (per-node counts and the JA list), and the
// vertical-connection codes read per connection.
//
// The input is checked before any JA value serves as an index: the header
// sizes, the node counts of the layers, the row counts, every JA value and the
// diagonal that must begin each row. A failure stops naming the file and the
// node or layer.

#include <string>

namespace sim {

// The header values after the first word column of `line`: NODES, NLAY, NJAG,
// IVSD, NPER, TIME_UNIT, LENGTH_UNIT, IDSYMRD (a missing word is 0), with
// their echo. Sets NJA = NJAG.
void DISU_READ_HEADER_VALUES(std::string& line, int input_unit, int list_unit);

// The grid arrays: LAST_NODE_IN_LAYER, MAX_NODES_PER_LAYER, TOP, BOT, AREA,
// IA (rows 1 to NODES + 1) and JA. TOP, BOT, AREA and IA must exist.
void DISU_READ_GRID(int list_unit, int input_unit);

// The "VERT CONNECT INDEX ARRAY" record (IVSD of 1 or more) into
// VERT_CONNECT_INDEX over GRID_IA and GRID_NJA.
void DISU_READ_VERTICAL_CONNECTIONS(int input_unit, int list_unit);

}  // namespace sim
