#include "flowmodels/path_package.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "cells/parallel_build.h"
#include "simulator/core/model_state.h"
#include "simulator/utilities/array_readers.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/units.h"
#include "simulator/utilities/words.h"

namespace sim {

namespace {

// The line that follows the comments is read and ignored, whatever its
// length; it only has to fit this buffer.
constexpr std::size_t ignored_line_length = 4096;

// Status of a read that met the end of the file.
constexpr int end_of_file_status = -1;

// Reads the next record and steps back over it, so that the array reader
// reads it again as the control record. False at the end of the file.
bool control_record_follows(int input_unit) {
  std::string record;
  if (!read_record(input_unit, record)) return false;
  backspace_unit(input_unit);
  return true;
}

// Comments are echoed, the first other line is consumed and ignored.
bool skip_file_head(int input_unit, int list_unit) {
  if (!control_record_follows(input_unit)) return false;
  std::string line(ignored_line_length, ' ');
  return try_read_line_skip_comments(input_unit, list_unit, line);
}

// Values left after the arrays would pass unseen: a file whose first lines
// were lost reads its arrays one record late and leaves the last behind.
// The first line after the arrays that is neither blank nor a comment is
// warned of, in the list file and for the flow model's log.
void warn_of_unread_lines(int input_unit, int list_unit) {
  constexpr std::size_t shown = 60;
  long line = 0;
  std::string text;
  if (!first_line_left_unread(input_unit, line, text, shown + 1)) return;
  if (text.size() > shown) text = text.substr(0, shown) + "...";
  const std::string file = unit_file_name(input_unit);
  path_package.unread_warning = "The PATH file (" + file + ") goes on after its six arrays (IVELOCITY, "
                                "POROSITY, RETARDATION, DL, DTH and DTV of every layer): line " +
                                std::to_string(line) + " (\"" + text +
                                "\") and the lines after it are not read. Check that no line of the file is "
                                "missing or extra.";
  write_record(list_unit, " ");
  write_record(list_unit, " WARNING: LINE " + std::to_string(line) + " OF THE PATH FILE \"" + file +
                              "\" AND THE LINES AFTER IT ARE NOT READ: THE SIX ARRAYS END BEFORE IT");
}

// The six arrays in the order of the file; real arrays at 1..5.
struct path_arrays {
  std::span<std::int32_t> velocity;
  std::span<float> reals[5];
};

path_arrays package_arrays() {
  path_package_record& p = path_package;
  return {p.IVELOCITY.span(), {p.POROSITY.span(), p.RETARDATION.span(), p.DL.span(), p.DTH.span(), p.DTV.span()}};
}

}  // namespace

void PATH_ALLOCATE_READ(int input_unit, int& status, std::size_t threads) {
  const global_dimensions_record& d = global_dimensions;
  const int list = d.LIST_UNIT;
  write_record(list, " ");
  write_record(list, std::string(" PATH -- for KVTXI PACKAGE, VER. 1") + ", 5/11/2015");
  write_record(list, std::string(9, ' ') + "INPUT READ FROM UNIT" + edit_integer(input_unit, 3));

  const std::size_t nodes = d.NODES > 0 ? static_cast<std::size_t>(d.NODES) : 0;
  path_package_record& p = path_package;
  const std::size_t connections = d.NJA > 0 ? static_cast<std::size_t>(d.NJA) : 0;
  // Presetting the arrays is the first write of fresh memory, which for a
  // large model costs more than the values: each array is preset by a
  // thread of its own.
  for_each_task(threads, 7, [&](std::size_t k) {
    switch (k) {
      case 0: p.ICXNS.allocate(connections, 0); break;
      case 1: p.IVELOCITY.allocate(nodes, 0); break;
      case 2: p.POROSITY.allocate(nodes, 0.0f); break;
      case 3: p.RETARDATION.allocate(nodes, 1.0f); break;
      case 4: p.DL.allocate(nodes, 0.0f); break;
      case 5: p.DTH.allocate(nodes, 0.0f); break;
      default: p.DTV.allocate(nodes, 0.0f); break;
    }
  });
  status = 0;
  p.unread_warning.clear();

  if (d.UNSTRUCTURED_FLAG == 0) {
    PATH_READ_LAYERED(input_unit, status);
  } else {
    PATH_READ_ALTERNATE(input_unit, status);
  }
  if (status == 0) warn_of_unread_lines(input_unit, list);
}

void PATH_READ_LAYERED(int input_unit, int& status) {
  const global_dimensions_record& d = global_dimensions;
  const int list = d.LIST_UNIT;
  if (!skip_file_head(input_unit, list)) {
    status = end_of_file_status;
    return;
  }
  const long long per_layer = static_cast<long long>(std::max(d.NROW, 0)) * std::max(d.NCOL, 0);
  if (per_layer * std::max(d.NLAY, 0) > static_cast<long long>(path_package.POROSITY.size())) {
    STOP_WITH_MESSAGE("PATH PACKAGE: NLAY x NROW x NCOL EXCEEDS THE NUMBER OF NODES");
  }
  std::vector<std::int32_t> integer_layer(static_cast<std::size_t>(per_layer));
  std::vector<float> real_layer(static_cast<std::size_t>(per_layer));
  path_arrays arrays = package_arrays();
  for (int a = 0; a < 6; ++a) {
    for (int k = 1; k <= d.NLAY; ++k) {
      if (!control_record_follows(input_unit)) {
        status = end_of_file_status;
        return;
      }
      const std::size_t first = static_cast<std::size_t>(per_layer) * static_cast<std::size_t>(k - 1);
      if (a == 0) {
        READ_ARRAY_INTEGER_LAYER(integer_layer, PATH_ARRAY_LABELS[a], d.NROW, d.NCOL, k, input_unit, list);
        std::copy(integer_layer.begin(), integer_layer.end(), arrays.velocity.begin() + first);
      } else {
        READ_ARRAY_REAL_LAYER(real_layer, PATH_ARRAY_LABELS[a], d.NROW, d.NCOL, k, input_unit, list);
        std::copy(real_layer.begin(), real_layer.end(), arrays.reals[a - 1].begin() + first);
      }
    }
  }
}

void PATH_READ_ALTERNATE(int input_unit, int& status) {
  const global_dimensions_record& d = global_dimensions;
  const model_array<int>& last = global_connectivity.LAST_NODE_IN_LAYER;
  const int list = d.LIST_UNIT;
  if (!skip_file_head(input_unit, list)) {
    status = end_of_file_status;
    return;
  }
  // The layer ranges must lie within the nodes before any layer is read.
  const int nodes = static_cast<int>(path_package.POROSITY.size());
  for (int k = 1; k <= d.NLAY; ++k) {
    if (!last.in_range(k) || !last.in_range(k - 1) || last(k - 1) < 0 || last(k) < last(k - 1) ||
        last(k) > nodes) {
      STOP_WITH_MESSAGE("PATH PACKAGE: THE NODES OF LAYER " + std::to_string(k) +
                        " DO NOT LIE WITHIN THE MODEL'S NODES");
    }
  }
  path_arrays arrays = package_arrays();
  for (int a = 0; a < 6; ++a) {
    for (int k = 1; k <= d.NLAY; ++k) {
      if (!control_record_follows(input_unit)) {
        status = end_of_file_status;
        return;
      }
      const std::size_t first = static_cast<std::size_t>(last(k - 1));
      const int count = last(k) - last(k - 1);
      if (a == 0) {
        READ_ARRAY_INTEGER_1D(arrays.velocity.subspan(first, static_cast<std::size_t>(count)), PATH_ARRAY_LABELS[a],
                              count, k, input_unit, list);
      } else {
        READ_ARRAY_REAL_1D(arrays.reals[a - 1].subspan(first, static_cast<std::size_t>(count)), PATH_ARRAY_LABELS[a],
                           count, k, input_unit, list);
      }
    }
  }
}

void PATH_DEALLOCATE() {
  path_package_record& p = path_package;
  p.IVELOCITY.release();
  p.POROSITY.release();
  p.RETARDATION.release();
  p.DL.release();
  p.DTH.release();
  p.DTV.release();
  p.ICXNS.release();
}

}  // namespace sim
