#pragma once

// Single-precision rounding points of the simulator's arithmetic.
//
// Per-node aquifer properties, widths, lengths and face areas are single
// precision; heads, elevations and conductances are double. Where a result
// is "rounded to single precision" it goes through to_single(), so that every
// rounding point is visible in the code and none is lost to an optimisation
// (the build never uses -ffast-math). Constants given as single-precision
// values are written as float literals widened with widen().

#include <limits>

namespace sim {

// Rounds a double to the nearest single-precision value.
constexpr float to_single(double value) { return static_cast<float>(value); }

// The exact double value of a single-precision number.
constexpr double widen(float value) { return static_cast<double>(value); }

// One digit of a single-precision value relative to the value (2^-23): what
// single precision resolves of a figure.
inline constexpr double SINGLE_PRECISION_DIGIT = widen(std::numeric_limits<float>::epsilon());

// The most a value moves when it is rounded to single precision, relative
// to the value (2^-24, half a digit: rounding goes to the nearest).
inline constexpr double SINGLE_PRECISION_ROUNDING = SINGLE_PRECISION_DIGIT / 2.0;

// One digit of a double-precision value (2^-52): what a head, a
// concentration or a product formed in double precision resolves.
inline constexpr double DOUBLE_PRECISION_DIGIT = std::numeric_limits<double>::epsilon();

}  // namespace sim
