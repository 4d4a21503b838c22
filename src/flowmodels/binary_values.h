#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// Decoding of the values of the flow simulator's binary files: 32-bit
// integers and 4- or 8-byte reals, little-endian as the simulator writes
// them on every platform it runs on, taken from a byte buffer by copying
// (the buffer need not be aligned).
static_assert(std::endian::native == std::endian::little, "the binary readers expect a little-endian host");

inline std::int32_t get_i32(const unsigned char* p) {
  std::int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline void put_i32(unsigned char* p, std::int32_t v) { std::memcpy(p, &v, 4); }

// A real of the width of Real (float or double), widened to double.
template <class Real>
double get_real(const unsigned char* p) {
  Real v;
  std::memcpy(&v, p, sizeof(Real));
  return static_cast<double>(v);
}

// A real of 4 or 8 bytes, widened to double.
inline double get_real(const unsigned char* p, int width) {
  return width == 4 ? get_real<float>(p) : get_real<double>(p);
}

// Whether a real of the width of Real (float or double), as stored, is
// finite: not a NaN and no infinity, the two whose exponent bits are all
// set. The dry and inactive markers of a head file (1e30, -1e30 and the
// like) are finite. A double's exponent lies wholly in its upper 32 bits
// (the second word, little-endian), so both widths test one 32-bit word:
// a loop of such tests runs on 32-bit vector lanes.
template <class Real>
bool finite_real(const unsigned char* p) {
  static_assert(sizeof(Real) == 4 || sizeof(Real) == 8);
  constexpr std::uint32_t exponent = sizeof(Real) == 4 ? 0x7f800000u : 0x7ff00000u;
  std::uint32_t word;
  std::memcpy(&word, p + (sizeof(Real) - 4), 4);
  return (word & exponent) != exponent;
}

// Whether every one of `count` reals lying one after another is finite.
// The tests of the bits are or-ed together, without a branch per value, so
// that the loop runs over a whole array at the speed of reading it.
template <class Real>
bool all_finite(const unsigned char* values, std::int64_t count) {
  unsigned not_finite = 0;
  for (std::int64_t i = 0; i < count; ++i)
    not_finite |= static_cast<unsigned>(!finite_real<Real>(values + static_cast<std::size_t>(i) * sizeof(Real)));
  return not_finite == 0;
}

// The same for reals `stride` bytes apart (a column of a list's entries).
template <class Real>
bool all_finite(const unsigned char* values, std::int64_t count, std::size_t stride) {
  unsigned not_finite = 0;
  for (std::int64_t i = 0; i < count; ++i)
    not_finite |= static_cast<unsigned>(!finite_real<Real>(values + static_cast<std::size_t>(i) * stride));
  return not_finite == 0;
}
