#include "simulator/core/boundary_array.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "simulator/core/model_state.h"
#include "simulator/utilities/array_control.h"
#include "simulator/utilities/array_readers.h"
#include "simulator/utilities/records.h"

namespace sim {

namespace {

constexpr const char* boundary_label = "          BOUNDARY ARRAY";
constexpr const char* head_label = "            INITIAL HEAD";

// NO_FLOW_HEAD: the first value of the next record (FREE), else columns 1
// to 10 of it; then its echo, with the scale factor of the layered form or
// without it (node form).
void read_no_flow_head(const char* value_format) {
  global_options_record& o = global_options;
  const int in = global_dimensions.BAS_UNIT;
  const int list = global_dimensions.LIST_UNIT;
  float head = 0.0f;
  if (o.FREE_FORMAT_FLAG != 0) {
    read_list(in, {head});
  } else {
    read_formatted(in, "(F10.0)", {head});
  }
  o.NO_FLOW_HEAD = head;
  write_record(list, " ");
  write_formatted(list, std::string("(1X,'AQUIFER HEAD WILL BE SET TO ',") + value_format +
                            ",' AT ALL NO-FLOW NODES (IBOUND=0).')",
                  {head});
}

// The starting heads into STRT, and HNEW from them: no-flow nodes take
// NO_FLOW_HEAD.
void set_heads(const std::vector<float>& heads) {
  global_cell_arrays_record& c = global_cell_arrays;
  const double no_flow = static_cast<double>(global_options.NO_FLOW_HEAD);
  for (int n = 1; n <= global_dimensions.NODES; ++n) {
    const float h = heads[static_cast<std::size_t>(n - 1)];
    c.STRT(n) = h;
    c.HNEW(n) = c.IBOUND(n) != 0 ? static_cast<double>(h) : no_flow;
  }
}

// A layered array, one layer read at a time or as one cross section.
// `origins`, when given, receives the control record's line of each layer
// (of every layer, for a cross section).
template <class T, class Reader>
void read_layered(std::vector<T>& values, const char* label, Reader reader,
                  std::vector<read_position>* origins = nullptr) {
  const global_dimensions_record& d = global_dimensions;
  const std::size_t layer_size = static_cast<std::size_t>(d.NROW) * static_cast<std::size_t>(d.NCOL);
  if (origins != nullptr) origins->assign(static_cast<std::size_t>(d.NLAY), {});
  if (global_options.XSECTION_FLAG != 0) {
    reader(std::span<T>(values), label, d.NLAY, d.NCOL, -1, d.BAS_UNIT, d.LIST_UNIT);
    if (origins != nullptr) origins->assign(static_cast<std::size_t>(d.NLAY), last_array_control_position());
    return;
  }
  for (int k = 1; k <= d.NLAY; ++k) {
    reader(std::span<T>(values).subspan(static_cast<std::size_t>(k - 1) * layer_size), label, d.NROW, d.NCOL, k,
           d.BAS_UNIT, d.LIST_UNIT);
    if (origins != nullptr) (*origins)[static_cast<std::size_t>(k - 1)] = last_array_control_position();
  }
}

}  // namespace

void BAS_READ_ARRAYS_LAYERED() {
  const global_dimensions_record& d = global_dimensions;
  global_cell_arrays_record& c = global_cell_arrays;
  if (global_options.XSECTION_FLAG != 0 && d.NROW > 1) {
    // The cross-section array has one row per layer; a grid of several rows
    // would leave most of its cells unread.
    const std::string message = "THE CROSS SECTION OPTION NEEDS A GRID OF ONE ROW, BUT NROW = " +
                                std::to_string(d.NROW) + " IN " + describe_unit(d.BAS_UNIT);
    write_record(d.LIST_UNIT, " " + message);
    STOP_WITH_MESSAGE(message);
  }
  std::vector<std::int32_t> boundary(static_cast<std::size_t>(d.NODES), 0);
  read_layered(boundary, boundary_label,
               [](std::span<std::int32_t> a, const char* l, int r, int cols, int k, int in, int out) {
                 READ_ARRAY_INTEGER_LAYER(a, l, r, cols, k, in, out);
               });
  for (int n = 1; n <= d.NODES; ++n) c.IBOUND(n) = boundary[static_cast<std::size_t>(n - 1)];
  read_no_flow_head("1PG12.5");
  std::vector<float> heads(static_cast<std::size_t>(d.NODES), 0.0f);
  read_layered(
      heads, head_label,
      [](std::span<float> a, const char* l, int r, int cols, int k, int in, int out) {
        READ_ARRAY_REAL_LAYER(a, l, r, cols, k, in, out);
      },
      &discretization_origins.STRT);
  set_heads(heads);
}

void BAS_READ_ARRAYS_NODES() {
  const global_dimensions_record& d = global_dimensions;
  const global_connectivity_record& g = global_connectivity;
  global_cell_arrays_record& c = global_cell_arrays;
  for (int k = 1; k <= d.NLAY; ++k) {
    const int first = g.LAST_NODE_IN_LAYER(k - 1);
    READ_ARRAY_INTEGER_1D(c.IBOUND.span().subspan(static_cast<std::size_t>(first)), boundary_label,
                          g.LAST_NODE_IN_LAYER(k) - first, k, d.BAS_UNIT, d.LIST_UNIT);
  }
  read_no_flow_head("G12.5");
  std::vector<float> heads(static_cast<std::size_t>(d.NODES), 0.0f);
  discretization_origins.STRT.assign(static_cast<std::size_t>(d.NLAY), {});
  for (int k = 1; k <= d.NLAY; ++k) {
    const int first = g.LAST_NODE_IN_LAYER(k - 1);
    READ_ARRAY_REAL_1D(std::span<float>(heads).subspan(static_cast<std::size_t>(first)), head_label,
                       g.LAST_NODE_IN_LAYER(k) - first, k, d.BAS_UNIT, d.LIST_UNIT);
    discretization_origins.STRT[static_cast<std::size_t>(k - 1)] = last_array_control_position();
  }
  set_heads(heads);
}

}  // namespace sim
