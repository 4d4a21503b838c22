// The section types at the end of the network file: circular conduits, then
// rectangular sections. Area and perimeter of each type come from the same
// functions the rest of the network evaluates them with.

#include <cstdint>
#include <string>

#include "simulator/cln/cln_input_detail.h"
#include "simulator/cln/cln_network.h"
#include "simulator/cln/cln_sections.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

namespace {

constexpr cln_echo_column circular_columns[] = {{"CONDUIT NODE", 13}, {"RADIUS", 14}, {"CONDUIT SAT K", 14}};
constexpr cln_echo_column rectangular_columns[] = {
    {"RECTANGULAR NODE", 17}, {"LENGTH", 14}, {"HEIGHT", 14}, {"CONDUIT SAT K", 14}};

}  // namespace

void CLN_READ_CIRCULAR_CONDUITS() {
  cln_network_record& net = cln_network;
  const int count = net.CONDUIT_TYPE_COUNT;
  constexpr int columns = cln_network_record::CIRCULAR_COLUMNS;
  net.CIRCULAR_SECTION_TABLE.allocate(static_cast<std::size_t>(count) * columns, 0.0);
  net.record_lines.circular.assign(static_cast<std::size_t>(count), 0);
  cln_write_echo_heading(" CONDUIT NODE INFORMATION", circular_columns);
  for (int k = 1; k <= count; ++k) {
    std::int32_t id = 0;
    float radius = 0.0f, coefficient = 0.0f;
    cln_read_record({id, radius, coefficient}, cln_record_name{"CIRCULAR SECTION RECORD", k});
    net.record_lines.circular[static_cast<std::size_t>(k - 1)] = last_read_position().line;
    cln_write_echo_line(circular_columns, {id, radius, coefficient});
    auto cell = [&](int column) -> double& { return net.CIRCULAR_SECTION_TABLE((k - 1) * columns + column); };
    cell(1) = id;
    cell(2) = widen(radius);
    cell(3) = widen(coefficient);
    // Type k is row k of the circular table.
    CLN_SECTION_AREA_OF_DIMENSIONS(k, cell(4));
    CLN_SECTION_PERIMETER_OF_DIMENSIONS(k, cell(5));
  }
}

void CLN_READ_RECTANGULAR_SECTIONS() {
  cln_network_record& net = cln_network;
  const int count = net.RECTANGULAR_TYPE_COUNT;
  constexpr int columns = cln_network_record::RECTANGULAR_COLUMNS;
  net.RECTANGULAR_SECTION_TABLE.allocate(static_cast<std::size_t>(count) * columns, 0.0f);
  net.record_lines.rectangular.assign(static_cast<std::size_t>(count), 0);
  cln_write_echo_heading(" RECTANGULAR CLN SECTION INFORMATION", rectangular_columns);
  for (int k = 1; k <= count; ++k) {
    std::int32_t id = 0;
    float width = 0.0f, height = 0.0f, coefficient = 0.0f;
    cln_read_record({id, width, height, coefficient}, cln_record_name{"RECTANGULAR SECTION RECORD", k});
    net.record_lines.rectangular[static_cast<std::size_t>(k - 1)] = last_read_position().line;
    cln_write_echo_line(rectangular_columns, {id, width, height, coefficient});
    auto cell = [&](int column) -> float& { return net.RECTANGULAR_SECTION_TABLE((k - 1) * columns + column); };
    cell(1) = static_cast<float>(id + net.CONDUIT_TYPE_COUNT);
    cell(2) = width;
    cell(3) = height;
    cell(4) = coefficient;
    // Type CONDUIT_TYPE_COUNT + k is row k of the rectangular table; its
    // area and perimeter are single-precision products.
    const int type = net.CONDUIT_TYPE_COUNT + k;
    double area = 0.0, perimeter = 0.0;
    CLN_SECTION_AREA_OF_DIMENSIONS(type, area);
    CLN_SECTION_PERIMETER_OF_DIMENSIONS(type, perimeter);
    cell(5) = to_single(area);
    cell(6) = to_single(perimeter);
  }
}

}  // namespace sim
