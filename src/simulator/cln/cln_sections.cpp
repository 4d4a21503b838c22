// Section geometry and flow laws of network nodes.
//
// Evaluated per node and per connection in every outer iteration, so
// nothing here allocates: each function looks up its type's table row and
// computes. The constants are the single-precision values the laws were
// calibrated with, widened to double.

#include "simulator/cln/cln_sections.h"

#include <algorithm>
#include <cmath>

#include "simulator/cln/cln_network.h"
#include "simulator/flow/saturation.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

namespace {

// Supplies the geometry and flow-law factors of network nodes. A type number leads to a row of the
// circular or the rectangular table, and from there to area, perimeter and coefficient; head above
// a node's bottom gives the wetted parts, and those give saturation and hydraulic radius. A
// connection's law is split into a constant part from CLN_FLOW_LAW_CONDUCTANCE, a head-dependent
// part from CLN_HYDRAULIC_RADIUS_FACTOR and a part that depends on the head difference from
// CLN_FLOW_LAW_GRADIENT_FACTOR. Results return through reference arguments, and many functions
// leave them untouched for a type or code they do not know, so callers should set them first.
constexpr double TINY_PERIMETER = widen(1.0e-10f);     // 1.000000013351432e-10
// Floor of the hydraulic radius, which keeps it above zero for a dry section.
constexpr double SMALLEST_RADIUS = widen(1.0e-15f);    // 1.0000000036274937e-15
// Below this hydraulic radius the factor is faded towards zero.
constexpr double SMALL_RADIUS = widen(0.01f);          // 0.009999999776482582
constexpr double SMALL_HEAD_DIFFERENCE = widen(0.01f); // d0 of the gradient factors
constexpr double ROOF_BAND = widen(0.01f);             // closing band of a rectangular roof
// Four times the roof band. With the two divisors below, the band squared and minus three times
// that square, it solves the roof cubic's end conditions.
constexpr double ROOF_SLOPE_TERM = widen(0.04f);       // 0.03999999910593033
constexpr double ROOF_DIVISOR = widen(1.0e-4f);        // 9.999999747378752e-05
constexpr double ROOF_CUBIC_DIVISOR = widen(-3.0e-4f); // -0.00029999998514540493
// Kept in single precision because the depth is rounded to single before it is compared with it.
constexpr float EMPTYING_BAND = 0.01f;
constexpr float LAMINAR_FLOOR = 1.0e-10f;
constexpr double HAZEN_COEFFICIENT = widen(0.849f);    // 0.8489999771118164
constexpr double HAZEN_EXPONENT = widen(0.54f);        // 0.5400000214576721
constexpr double HAZEN_RADIUS_EXPONENT = widen(0.63f); // 0.6299999952316284
constexpr double MANNING_RADIUS_EXPONENT = widen(0.6667f);  // 0.666700005531311
constexpr double COLEBROOK_DIVISOR = widen(14.84f);    // 14.84000015258789
constexpr float COLEBROOK_VISCOSITY_FACTOR = 0.222f;
// The turbulent law's quadratic below d0 meets the upper branch there in
// value and slope; these are its constants (sqrt(d0), d0^2 and its divisor).
constexpr double COLEBROOK_ROOT_D0 = 0.0999999988824129;
constexpr double COLEBROOK_D0_SQUARED = 9.999999552965169e-5;
constexpr double COLEBROOK_QUADRATIC_DIVISOR = 9.210339031535794e-5;

const cln_network_record& net() { return cln_network; }

// Types are numbered from 1, circular first and rectangular after them. With 3 circular and 2
// rectangular types, 4 and 5 are rectangular and type 5 is row 2 of that table.
bool is_circular(int type) { return type >= 1 && type <= net().CONDUIT_TYPE_COUNT; }
bool is_rectangular(int type) {
  const auto& c = net();
  return type > c.CONDUIT_TYPE_COUNT && type <= c.CONDUIT_TYPE_COUNT + c.RECTANGULAR_TYPE_COUNT;
}
int rectangular_row(int type) { return type - net().CONDUIT_TYPE_COUNT; }

// Area, perimeter and coefficient of a type from its own table.
struct section_values {
  // All three stay 0 for a type in neither table, and a caller that divides by them relies on a
  // valid type.
  double area = 0.0, perimeter = 0.0, coefficient = 0.0;
};
// The two tables order their columns differently and the rectangular one is single precision,
// hence the separate lookups and the widening.
section_values values_of(int type) {
  section_values v;
  if (is_circular(type)) {
    v.area = net().circular(type, 4);
    v.perimeter = net().circular(type, 5);
    v.coefficient = net().circular(type, 3);
  } else if (is_rectangular(type)) {
    const int r = rectangular_row(type);
    v.area = widen(net().rectangular(r, 5));
    v.perimeter = widen(net().rectangular(r, 6));
    v.coefficient = widen(net().rectangular(r, 4));
  }
  return v;
}

// Vertical extent factor of an angled node: the sine of its single-precision
// angle, in single precision.
double angled_sine(int n) { return widen(std::sin(to_single(net().FANGLE(n)))); }

}  // namespace

// Reads the stored area column, so the section table must already be filled. An unknown type
// leaves area unchanged.
void CLN_SECTION_AREA(int type, double& area) {
  if (is_circular(type)) area = net().circular(type, 4);
  else if (is_rectangular(type)) area = widen(net().rectangular(rectangular_row(type), 5));
}

void CLN_SECTION_PERIMETER(int type, double& perimeter) {
  if (is_circular(type)) perimeter = net().circular(type, 5);
  else if (is_rectangular(type)) perimeter = widen(net().rectangular(rectangular_row(type), 6));
}

// Computes from the dimension columns instead of the stored area; the section input uses it to
// fill that column, so the dimensions must be in the table first.
void CLN_SECTION_AREA_OF_DIMENSIONS(int type, double& area) {
  if (is_circular(type)) {
    const double r = net().circular(type, 2);
    area = CLN_PI * r * r;
  } else if (is_rectangular(type)) {
    const int row = rectangular_row(type);
    // Multiplied in single precision and then widened, so that rounding it back for the table
    // loses nothing.
    area = widen(net().rectangular(row, 2) * net().rectangular(row, 3));
  }
}

void CLN_SECTION_PERIMETER_OF_DIMENSIONS(int type, double& perimeter) {
  if (is_circular(type)) {
    perimeter = CLN_TWO_PI * net().circular(type, 2);
  } else if (is_rectangular(type)) {
    const int row = rectangular_row(type);
    perimeter = widen(2.0f * (net().rectangular(row, 2) + net().rectangular(row, 3)));
  }
}

void CLN_SECTION_RADIUS(int type, double& radius) {
  // A rectangle reports half its height, so that twice the radius is the full height in
  // CLN_CELL_HEIGHT.
  if (is_circular(type)) radius = net().circular(type, 2);
  else if (is_rectangular(type)) radius = 0.5 * widen(net().rectangular(rectangular_row(type), 3));
}

void CLN_PAIR_SECTION_VALUES(int type1, int type2, double& a1, double& a2, double& p1, double& p2,
                             double& k1, double& k2) {
  const section_values v1 = values_of(type1), v2 = values_of(type2);
  a1 = v1.area;
  a2 = v2.area;
  p1 = v1.perimeter;
  p2 = v2.perimeter;
  k1 = v1.coefficient;
  k2 = v2.coefficient;
}

// Area of the section below head. For a circle it is the sector minus a triangle: with r = 1 and a
// depth of 0.5, acos(0.5) - 0.433 gives 0.614.
void CLN_WETTED_AREA(int node, double head, double& area) {
  const int type = net().CLNTYP(node);
  const double e = head - net().BOT_ELEVATION(node);
  if (is_circular(type)) {
    const double r = net().circular(type, 2);
    if (e <= 0.0) {
      area = 0.0;
    } else if (e > 2.0 * r) {
      area = CLN_PI * r * r;
    } else {
      // o is negative above the centre line, so s is too and subtracting it adds the triangle: at
      // r = 1 and depth 1.5 the area is 2.094 + 0.433 = 2.527.
      const double o = r - e;
      const double s = o * std::sqrt(r * r - o * o);
      if (e <= r) area = r * r * std::acos(o / r) - s;
      else area = (CLN_PI - std::acos((e - r) / r)) * r * r - s;
    }
  } else if (is_rectangular(type)) {
    const int row = rectangular_row(type);
    const float W = net().rectangular(row, 2), H = net().rectangular(row, 3);
    if (e <= 0.0) area = 0.0;
    else if (e < widen(H)) area = widen(W) * e;
    else area = widen(W * H);
  }
}

// smoothing affects rectangular sections only; a circle's wetted perimeter already falls to 0 with
// depth. Without smoothing an empty rectangle still reports its floor width W.
void CLN_WETTED_PERIMETER(int node, double head, int smoothing, double& perimeter) {
  const int type = net().CLNTYP(node);
  const double e = head - net().BOT_ELEVATION(node);
  if (is_circular(type)) {
    const double r = net().circular(type, 2);
    if (e <= 0.0) perimeter = 0.0;
    else if (e <= r) perimeter = 2.0 * r * std::acos((r - e) / r);
    else if (e <= 2.0 * r) perimeter = 2.0 * r * (CLN_PI - std::acos((e - r) / r));
    else perimeter = CLN_TWO_PI * r;
  } else if (is_rectangular(type)) {
    const int row = rectangular_row(type);
    const double W = widen(net().rectangular(row, 2)), H = widen(net().rectangular(row, 3));
    const double depth = std::max(e, 0.0);
    double P = 0.0;
    if (depth < H) {
      P = 2.0 * depth + W;  // sides and floor
    } else if (depth < H + ROOF_BAND) {
      // A cubic closes the roof over the band: from 2H + W with slope 2 to
      // 2H + 2W with slope 0.
      const double x = depth - H;
      // u and c make the cubic gain W over the band and end with slope 0. For W = 1, u = 29600 and
      // c = -1980000, so at x = 0.01 the added length is 0.02 + 2.96 - 1.98 = 1.
      const double u = (3.0 * W - ROOF_SLOPE_TERM) / ROOF_DIVISOR;
      const double c = (2.0 * u * ROOF_BAND + 2.0) / ROOF_CUBIC_DIVISOR;
      P = 2.0 * H + W + x * (2.0 + x * (u + c * x));
    } else {
      P = 2.0 * W + 2.0 * H;
    }
    if (smoothing == 1 && to_single(depth) < EMPTYING_BAND) {
      // The perimeter vanishes smoothly as the section empties.
      const double v = widen(to_single(depth) / EMPTYING_BAND);
      // Rises from 0 to 1 with zero slope at both ends: a depth of 0.005 gives v = 0.5 and a
      // multiplier of 0.5.
      P *= 3.0 * v * v - 2.0 * v * v * v;
    }
    perimeter = P;
  }
}

// A vertical node fills linearly along its length, a horizontal one by wetted area over full area,
// and an angled one along its vertical extent. bottom is an in-out argument: a vertical node uses
// the caller's value and a horizontal one ignores it.
void CLN_SATURATED_FRACTION(int node, double head, double& bottom, double& fraction) {
  const auto& c = net();
  switch (c.ORIENTATION(node)) {
    case 0:
      fraction = smoothed_linear_saturation(head, c.CLN_LENGTH(node), bottom);
      break;
    case 1: {
      double wetted = 0.0, full = 0.0;
      CLN_WETTED_AREA(node, head, wetted);
      CLN_SECTION_AREA(c.CLNTYP(node), full);
      fraction = wetted / full;
      break;
    }
    case 2:
      // Overwrites the caller's bottom with the node's own, so a caller that still needs its value
      // must pass a copy.
      bottom = c.BOT_ELEVATION(node);
      fraction = smoothed_linear_saturation(head, angled_sine(node) * c.CLN_LENGTH(node), bottom);
      break;
    default:
      break;
  }
}

void CLN_CELL_HEIGHT(int node, double& height) {
  const auto& c = net();
  switch (c.ORIENTATION(node)) {
    case 0:
      height = c.CLN_LENGTH(node);
      break;
    case 1: {
      double r = 0.0;
      CLN_SECTION_RADIUS(c.CLNTYP(node), r);
      // The diameter of a circle or the height of a rectangle.
      height = 2.0 * r;
      break;
    }
    case 2:
      height = angled_sine(node) * c.CLN_LENGTH(node);
      break;
    default:
      break;
  }
}

void CLN_FLOW_LAW_CONDUCTANCE(int type1, int node1, int type2, int node2, double& factor) {
  const auto& c = net();
  // Connection length is the mean of the two node lengths, while the law comes from node1 alone,
  // so the order of the nodes matters.
  const double L = (c.CLN_LENGTH(node1) + c.CLN_LENGTH(node2)) / 2.0;
  const int law = std::abs(c.IFLIN(node1));
  const section_values v1 = values_of(type1), v2 = values_of(type2);
  switch (law) {
    case 1: {
      const double R1 = v1.area / v1.perimeter, R2 = v2.area / v2.perimeter;
      double D1 = 0.0, D2 = 0.0;
      // With neither gravity nor viscosity given, the section coefficient acts as a conductivity;
      // otherwise the coefficient is ignored and g / (2 nu) takes its place.
      if (c.VISCOSITY < LAMINAR_FLOOR && c.GRAVITY < LAMINAR_FLOOR) {
        // Area over perimeter of a full circle is r / 2, so 4 K R^2 equals K r^2: K = 2 and r = 1
        // give 2.
        D1 = 4.0 * v1.coefficient * R1 * R1;
        D2 = 4.0 * v2.coefficient * R2 * R2;
      } else {
        const double g = widen(0.5f * c.GRAVITY / c.VISCOSITY);
        D1 = g * R1 * R1;
        D2 = g * R2 * R2;
      }
      // Harmonic mean over length: D1 = D2 = 2 and L = 10 give 0.2.
      factor = 2.0 * D1 * D2 / (D1 + D2) / L;
      break;
    }
    case 2:
      // Roughness and viscosity do not appear here; they enter through the gradient factor.
      factor = std::sqrt(widen(32.0f * c.GRAVITY) / L);
      break;
    case 3: {
      // Harmonic mean, so the smaller coefficient dominates: 100 and 50 give 66.7.
      const double H = 2.0 * v1.coefficient * v2.coefficient / (v1.coefficient + v2.coefficient);
      factor = HAZEN_COEFFICIENT * H / std::pow(L, HAZEN_EXPONENT);
      break;
    }
    case 4: {
      const double H = 2.0 * v1.coefficient * v2.coefficient / (v1.coefficient + v2.coefficient);
      // The Manning coefficient divides, unlike the Hazen-Williams one above.
      factor = 1.0 / H / std::sqrt(L);
      break;
    }
    default:
      break;
  }
}

// value is in-out: it enters as the saturated fraction and leaves as the flow factor. Law 1
// returns it unchanged.
void CLN_HYDRAULIC_RADIUS_FACTOR(int node, double head, double& value) {
  const auto& c = net();
  const int code = c.IFLIN(node);
  const int law = std::abs(code);
  if (law == 1) return;
  double A = 0.0, P = 0.0;
  // Only a horizontal node with a negative code uses its wetted section at this head; others use
  // the full section.
  if (code < 0 && c.ORIENTATION(node) == 1) {
    CLN_WETTED_AREA(node, head, A);
    CLN_WETTED_PERIMETER(node, head, 0, P);
  } else {
    const section_values v = values_of(c.CLNTYP(node));
    A = v.area;
    P = v.perimeter;
  }
  // Avoids dividing by a vanishing perimeter; the floor on the next line then applies.
  double R = P > TINY_PERIMETER ? A / P : 0.0;
  R = std::max(R, SMALLEST_RADIUS);
  double f = value;
  if (law == 2) f = std::sqrt(R);
  else if (law == 3) f = std::pow(R, HAZEN_RADIUS_EXPONENT);
  else if (law == 4) f = std::pow(R, MANNING_RADIUS_EXPONENT);
  // Negative codes keep the incoming saturation as a multiplier; for positive codes of laws 2 to 4
  // it has been replaced.
  if (code < 0) f *= value;
  // Fades the factor smoothly to zero for small radii and joins the plain law at 0.01 in value and
  // slope: R = 0.005 halves it.
  if (R < SMALL_RADIUS) {
    const double x = R / SMALL_RADIUS;
    f *= 3.0 * x * x - 2.0 * x * x * x;
  }
  value = f;
}

void CLN_FLOW_LAW_GRADIENT_FACTOR(int node1, int node2, int law, double head_difference,
                                  double& factor) {
  if (law == 1) return;
  const auto& c = net();
  const double d = head_difference;
  // At or below d0, zero and negative differences included, a quadratic replaces the law, whose
  // powers of d would otherwise blow up.
  const double d0 = SMALL_HEAD_DIFFERENCE;
  double f = factor;
  if (law == 2) {
    const section_values v1 = values_of(c.CLNTYP(node1)), v2 = values_of(c.CLNTYP(node2));
    const double A = (v1.area + v2.area) / 2.0;
    const double P = (v1.perimeter + v2.perimeter) / 2.0;
    const double K = (v1.coefficient + v2.coefficient) / 2.0;
    const double L = (c.CLN_LENGTH(node1) + c.CLN_LENGTH(node2)) / 2.0;
    const double R = A / P;
    // a is the roughness part of the logarithm's argument and b the viscous part, which is divided
    // by sqrt(d) when used.
    const double a = K * P / (COLEBROOK_DIVISOR * A);
    const double b = widen(COLEBROOK_VISCOSITY_FACTOR * c.VISCOSITY) / std::sqrt(R * R * R * widen(c.GRAVITY) / L);
    if (d > d0) {
      f = std::log10(a + b / std::sqrt(d)) / std::sqrt(d);
    } else {
      const double q0 = 1.0 / std::sqrt(d0);
      const double u0 = a + b * q0;
      const double w = COLEBROOK_ROOT_D0 * a + b;
      // The bracket with d squared is zero at d0, leaving the same value as the upper branch.
      f = q0 * std::log10(u0) +
          (d * d - COLEBROOK_D0_SQUARED) * (-b - std::log(u0) * w) / (COLEBROOK_QUADRATIC_DIVISOR * w);
    }
  } else if (law == 3 || law == 4) {
    const double s = law == 3 ? HAZEN_EXPONENT : 0.5;
    if (d > d0) f = std::pow(d, s - 1.0);
    else f = ((s - 1.0) * std::pow(d0, s - 3.0) * d * d - (s - 3.0) * std::pow(d0, s - 1.0)) / 2.0;
  }
  // The turbulent law's logarithm is negative when its argument is below 1, so the sign is dropped
  // to return a magnitude.
  factor = std::abs(f);
}

}  // namespace sim
