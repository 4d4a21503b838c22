#pragma once

// The simulator example's model (examples/simulator: one layer of 20 rows x
// 30 columns of 100 m cells) on either grid kind a QUARLEN-ZEB model has,
// and at another cell size, written into the laid-out example's folder
// before the simulator runs (prepare_tracker_example's model edit):
//   - grid_kind::dis keeps the layered DIS file; DELR and DELC take the cell
//     size over 100 as the multiplier of their INTERNAL arrays;
//   - grid_kind::disu writes the same grid as an unstructured one (DISU):
//     600 nodes numbered as the DIS file numbers its cells, row by row from
//     the north-west, each connected to the nodes across its sides; the
//     packages that list cells (CHD, WEL, RIV) list them by node number.
// The GSF file and the starting locations are not changed here: scale them
// alike with gsf_written.
//
//   prepare_tracker_example(folder, tracker_example::simulator, simulator_grid(grid_kind::disu, 10.0));

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "file_edit.h"

namespace sim_test {

enum class grid_kind { dis, disu };

inline const char* grid_kind_name(grid_kind kind) { return kind == grid_kind::dis ? "DIS" : "DISU"; }
inline void PrintTo(grid_kind kind, std::ostream* os) { *os << grid_kind_name(kind); }

// The example's grid of one layer, 20 rows and 30 columns.
inline constexpr int simulator_rows = 20, simulator_columns = 30;

// The simulator example's grid as an unstructured one of cells `cell` m
// wide: the example's surfaces, top 50 and bottom 0 (a thickness of 50),
// and the stress periods of its DIS file `dis_text` (its last NPER lines);
// AREA the cell's square; per pair of connected nodes (IDSYMRD 1, in the
// order the rows list them) each node's distance to the face, half a cell,
// and the face's area across the flow, its width times the thickness.
inline std::string simulator_disu_text(double cell, const std::string& dis_text) {
  std::istringstream dis(dis_text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(dis, line);)
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  std::istringstream header(lines.front());
  int nlay = 0, nrow = 0, ncol = 0, nper = 0;
  header >> nlay >> nrow >> ncol >> nper;
  EXPECT_EQ(nlay, 1);
  EXPECT_EQ(nrow, simulator_rows);
  EXPECT_EQ(ncol, simulator_columns);
  EXPECT_TRUE(lines.size() > static_cast<std::size_t>(nper) && nper > 0) << dis_text;

  const int columns = simulator_columns, nodes = simulator_rows * simulator_columns;
  std::vector<std::vector<int>> ja;  // each node's row: itself, then its neighbours in ascending order
  std::size_t entries = 0, pairs = 0;
  for (int n = 1; n <= nodes; ++n) {
    const int c = (n - 1) % columns + 1;
    std::vector<int> row{n};
    if (n > columns) row.push_back(n - columns);
    if (c > 1) row.push_back(n - 1);
    if (c < columns) row.push_back(n + 1);
    if (n + columns <= nodes) row.push_back(n + columns);
    entries += row.size();
    for (const int m : row) pairs += m > n;  // each pair once, from its first node
    ja.push_back(row);
  }
  std::ostringstream t;
  t.precision(17);
  // NODES NLAY NJAG IVSD NPER ITMUNI LENUNI IDSYMRD, LAYCBD, NODLAY, TOP,
  // BOT, AREA.
  t << "# the simulator example's grid, unstructured\n"
    << nodes << " 1 " << entries << " 0 " << nper << " 4 2 1\n0\nCONSTANT " << nodes
    << "\nCONSTANT 50\nCONSTANT 0\nCONSTANT " << cell * cell << "\n";
  t << "INTERNAL 1 (FREE) 0\n";  // IA: each row's length
  for (const auto& row : ja) t << row.size() << (row[0] % columns == 0 ? "\n" : " ");
  t << "INTERNAL 1 (FREE) 0\n";  // JA
  for (const auto& row : ja) {
    for (const int m : row) t << m << ' ';
    t << '\n';
  }
  for (const double value : {cell / 2.0, cell / 2.0, cell * 50.0}) {  // CL1, CL2, FAHL
    t << "INTERNAL 1.0 (FREE) 0\n";
    for (std::size_t p = 1; p <= pairs; ++p) t << value << (p % 20 == 0 || p == pairs ? "\n" : " ");
  }
  for (std::size_t i = lines.size() - static_cast<std::size_t>(nper); i < lines.size(); ++i) t << lines[i] << '\n';
  return t.str();
}

// A list package's rows "layer row column values..." as "node values...":
// every line of four words or more is a row.
inline std::string rows_by_node(const std::string& text) {
  std::istringstream in(text);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> w{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    if (w.size() < 4) {
      out += line + '\n';
      continue;
    }
    const int layer = std::stoi(w[0]), row = std::stoi(w[1]), column = std::stoi(w[2]);
    out += std::to_string(((layer - 1) * simulator_rows + row - 1) * simulator_columns + column);
    for (std::size_t i = 3; i < w.size(); ++i) out += ' ' + w[i];
    out += '\n';
  }
  return out;
}

// The model edit: the example's folder ("simulator" in the test folder)
// given the grid kind and cells `cell` m wide.
inline std::function<void(const std::filesystem::path&)> simulator_grid(grid_kind kind, double cell) {
  return [kind, cell](const std::filesystem::path& folder) {
    const std::filesystem::path model = folder / "simulator";
    if (kind == grid_kind::dis) {
      std::ostringstream multiplier;
      multiplier << "INTERNAL " << cell / 100.0 << " (FREE) 0";
      for (const char* array : {"DELR", "DELC"})
        EXPECT_EQ(apply_file_edit(model / "example.dis", "INTERNAL 1.0 (FREE) 0", multiplier.str()), "") << array;
      return;
    }
    std::ofstream(model / "example.disu", std::ios::binary)
        << simulator_disu_text(cell, read_whole_file(model / "example.dis"));
    EXPECT_EQ(apply_file_edit(model / "example.nam", "DIS 11 ../simulator/example.dis",
                              "DISU 11 ../simulator/example.disu"),
              "");
    // LPF's first line takes IKCFLAG on an unstructured grid: 0, the
    // conductances from the cells' properties.
    EXPECT_EQ(apply_file_edit(model / "example.lpf", "50 -1.0E30 0\n", "50 -1.0E30 0 0\n"), "");
    for (const char* package : {"example.chd", "example.wel", "example.riv"})
      EXPECT_EQ(apply_file_edit(model / package, "", rows_by_node(read_whole_file(model / package))), "");
  };
}

}  // namespace sim_test
