#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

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
