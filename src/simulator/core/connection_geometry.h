#pragma once

// Geometry of the connections between grid nodes: distances from each node to
// the shared face (CL1 from the lower-numbered node, CL2 from the other), the
// face's width (horizontal) or area (vertical) in FAHL, and the geometric
// factor, face size over CL1 + CL2, that the flow-property input turns into a
// conductance. One entry per distinct connection, numbered by
// SYMMETRIC_INDEX.
//
// Rounding points are part of the result: half widths, mean widths and face
// areas of a layered grid are single precision and their quotients double;
// the vertical gap of a confining bed is rounded to single before it is
// halved; the vertical distances are formed in double precision, stored in
// single, and the geometric factor of a vertical connection is formed from
// the double distances. On an unstructured grid the factor area/(CL1 + CL2)
// is single precision and the face height double.

namespace sim {

// The small length added to a sum of distances or a face height so that a
// zero one does not divide by zero.
inline constexpr float DISTANCE_GUARD = 1.0E-20f;

// Layered grid: every connection from DELR, DELC, TOP and BOT; echoes the
// lengths and face areas when PRINTFV_FLAG is set. A width of 0 or less
// stops naming the array and its index.
void DIS_STRUCTURED_CONNECTIONS(int list_unit);

// Unstructured grid: reads the connection lengths (two records when IDSYMRD
// is 1, else one record of both directions) and the perpendicular areas,
// then turns the areas of horizontal connections into face widths and forms
// every geometric factor.
void DISU_READ_CONNECTIONS(int input_unit, int list_unit);

}  // namespace sim
