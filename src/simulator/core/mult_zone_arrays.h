#pragma once

// The multiplier and zone arrays of the basic package, named by the clusters
// of array parameters.
//
// Arrays are numbered from 1, each with a 10-character name and one value per
// cell position of a layer: NCOL x NROW positions, stored row after row (on
// unstructured grids the per-layer node count as NCOL and 1 as NROW).
// Multipliers are single precision, zones integers; array k occupies
// positions (k - 1) x cells_per_layer to k x cells_per_layer - 1 of its block.
// Either count may be 0 (no "MULT" or "ZONE" entry in the name file).
//
// Header-only so that the input utilities, which read the arrays, need no
// link to the core library. The reader of the "MULT" and "ZONE" files fills
// the record with allocate_mult_zone_arrays and the names and values.

#include <cassert>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "simulator/core/model_array.h"

namespace sim {

struct mult_zone_arrays_record {
  int MULTIPLIER_COUNT = 0;
  int ZONE_COUNT = 0;
  int cells_per_layer = 0;
  std::vector<std::string> MULTIPLIER_NAMES;  // MULTIPLIER_COUNT names of 10 characters
  std::vector<std::string> ZONE_NAMES;  // ZONE_COUNT names of 10 characters
  model_array<float> MULTIPLIER_ARRAYS;              // MULTIPLIER_COUNT x cells_per_layer
  model_array<int> ZONE_ARRAYS;                // ZONE_COUNT x cells_per_layer

  // Multiplier array k (1..MULTIPLIER_COUNT), one value per cell position.
  std::span<float> multiplier(int k) {
    assert(k >= 1 && k <= MULTIPLIER_COUNT);
    return MULTIPLIER_ARRAYS.span().subspan(static_cast<std::size_t>(k - 1) * cells_per_layer,
                               static_cast<std::size_t>(cells_per_layer));
  }
  std::span<const float> multiplier(int k) const {
    assert(k >= 1 && k <= MULTIPLIER_COUNT);
    return MULTIPLIER_ARRAYS.span().subspan(static_cast<std::size_t>(k - 1) * cells_per_layer,
                               static_cast<std::size_t>(cells_per_layer));
  }
  // Zone array k (1..ZONE_COUNT).
  std::span<int> zone(int k) {
    assert(k >= 1 && k <= ZONE_COUNT);
    return ZONE_ARRAYS.span().subspan(static_cast<std::size_t>(k - 1) * cells_per_layer,
                               static_cast<std::size_t>(cells_per_layer));
  }
  std::span<const int> zone(int k) const {
    assert(k >= 1 && k <= ZONE_COUNT);
    return ZONE_ARRAYS.span().subspan(static_cast<std::size_t>(k - 1) * cells_per_layer,
                               static_cast<std::size_t>(cells_per_layer));
  }
};

inline mult_zone_arrays_record mult_zone_arrays;

// Room for `mult_count` multiplier arrays (all 1.0) and `zone_count` zone
// arrays (all 0) of `cells_per_layer` positions, with blank names. Counts
// below 0 are taken as 0.
inline void allocate_mult_zone_arrays(int mult_count, int zone_count, int cells_per_layer) {
  mult_zone_arrays_record& r = mult_zone_arrays;
  r.MULTIPLIER_COUNT = mult_count > 0 ? mult_count : 0;
  r.ZONE_COUNT = zone_count > 0 ? zone_count : 0;
  r.cells_per_layer = cells_per_layer > 0 ? cells_per_layer : 0;
  r.MULTIPLIER_NAMES.assign(static_cast<std::size_t>(r.MULTIPLIER_COUNT), std::string(10, ' '));
  r.ZONE_NAMES.assign(static_cast<std::size_t>(r.ZONE_COUNT), std::string(10, ' '));
  r.MULTIPLIER_ARRAYS.allocate(static_cast<std::size_t>(r.MULTIPLIER_COUNT) * r.cells_per_layer, 1.0f);
  r.ZONE_ARRAYS.allocate(static_cast<std::size_t>(r.ZONE_COUNT) * r.cells_per_layer, 0);
}

// Back to no arrays (the basic package's deallocate and a new model read).
inline void release_mult_zone_arrays() { mult_zone_arrays = mult_zone_arrays_record{}; }

}  // namespace sim
