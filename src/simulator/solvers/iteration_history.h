#pragma once

// The change histories that the iteration tables print: one entry per outer
// iteration of a flow step, or per pass of a transport species, each a
// change with its place (one or three values). A history is made for at
// most ITERATION_HISTORY_FIRST_LENGTH iterations, however large the limit
// that the input gives, and grows, doubling, with the iterations a step
// really takes: a limit read from a file never sizes an array by itself.

#include <algorithm>
#include <cstddef>

#include "simulator/core/model_array.h"

namespace sim {

inline constexpr std::size_t ITERATION_HISTORY_FIRST_LENGTH = 1000;

// The length a history starts with for an iteration limit.
inline std::size_t first_history_length(int limit) {
  return limit > 0 ? std::min(static_cast<std::size_t>(limit), ITERATION_HISTORY_FIRST_LENGTH) : 0;
}

// The length that holds iteration `iteration` when `held` are held: `held`
// when it is enough, else at least twice as many.
inline std::size_t grown_history_length(std::size_t held, int iteration) {
  const std::size_t wanted = iteration > 0 ? static_cast<std::size_t>(iteration) : 0;
  return wanted <= held ? held : std::max(wanted, 2 * held);
}

// Makes `array` hold `length` iterations of `width` values each: the old
// content first, zeros after it.
template <class T>
void grow_history(model_array<T>& array, std::size_t width, std::size_t length) {
  if (array.size() >= width * length) return;
  model_array<T> bigger;
  bigger.allocate(width * length, T{});
  std::copy(array.begin(), array.end(), bigger.begin());
  array = bigger;
}

}  // namespace sim
