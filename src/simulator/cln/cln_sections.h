#pragma once

// Conduit sections and flow laws of the network: the section-type readers
// at the end of the network file and the geometric and hydraulic functions
// evaluated per node and per connection in every outer iteration (pure,
// allocation-free). Nodes are network node numbers (1 to NCLNNDS), types
// section type numbers (circular first, then rectangular). A function given
// a type outside both ranges leaves its result unwritten.

namespace sim {

// pi and 2 pi as the single-precision values the formulas use.
inline constexpr double CLN_PI = 3.141592502593994;
inline constexpr double CLN_TWO_PI = 6.283185005187988;

void CLN_READ_CIRCULAR_CONDUITS();
void CLN_READ_RECTANGULAR_SECTIONS();

void CLN_SECTION_AREA(int type, double& area);
void CLN_SECTION_PERIMETER(int type, double& perimeter);
void CLN_SECTION_AREA_OF_DIMENSIONS(int type, double& area);
void CLN_SECTION_PERIMETER_OF_DIMENSIONS(int type, double& perimeter);
// Circular: the radius; rectangular: half the height.
void CLN_SECTION_RADIUS(int type, double& radius);
void CLN_PAIR_SECTION_VALUES(int type1, int type2, double& a1, double& a2, double& p1, double& p2,
                             double& k1, double& k2);
void CLN_WETTED_AREA(int node, double head, double& area);
void CLN_WETTED_PERIMETER(int node, double head, int smoothing, double& perimeter);
void CLN_SATURATED_FRACTION(int node, double head, double& bottom, double& fraction);
void CLN_CELL_HEIGHT(int node, double& height);
void CLN_FLOW_LAW_CONDUCTANCE(int type1, int node1, int type2, int node2, double& factor);
void CLN_HYDRAULIC_RADIUS_FACTOR(int node, double head, double& value);
void CLN_FLOW_LAW_GRADIENT_FACTOR(int node1, int node2, int law, double head_difference, double& factor);

}  // namespace sim
