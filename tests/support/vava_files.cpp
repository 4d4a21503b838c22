/*
 * Writes the input files of small rectangular-grid models and builds the JSON sections that point
 * to them. Cells and vertices are numbered row by row from the south-west corner, while value
 * files can list the rows from either side, so the caller has to pick the order the file's reader
 * expects. The sloping model combines the writers on the default grid.
 */
#include "support/vava_files.h"

#include <fstream>
#include <iomanip>

#include "support/shapefile_writer.h"

namespace vava_files {

void write_gsf(const std::string& path, const rect_grid& grid) {
  std::ofstream out(path);
  // 17 significant digits let a double be read back unchanged.
  out << std::setprecision(17);
  out << "# rectangular test grid\n";
  out << "KOR-VANTEXIV110\n";
  // A row has one vertex more than it has cells: the default 5 x 5 grid gets 6 x 6 = 36 vertices.
  const int vx = grid.ncols + 1;
  out << vx * (grid.nrows + 1) << "\n";
  // Vertex (i, j): column line j, row line i from the south.
  for (int i = 0; i <= grid.nrows; ++i)
    for (int j = 0; j <= grid.ncols; ++j) out << i * vx + j + 1 << ' ' << j * grid.size << ' ' << i * grid.size << " 0\n";
  const auto cell_number = [&](int r, int c) {
    return (r < 0 || c < 0 || r >= grid.nrows || c >= grid.ncols) ? 0 : r * grid.ncols + c + 1;
  };
  for (int r = 0; r < grid.nrows; ++r) {
    for (int c = 0; c < grid.ncols; ++c) {
      // Counter-clockwise from the south-west corner: south, east, north and
      // west edges.
      const int sw = r * vx + c + 1, se = sw + 1, ne = sw + vx + 1, nw = sw + vx;
      // Cell 1 of the default grid gets the corners 1, 2, 8, 7 and the neighbours 0, 2, 6, 0.
      out << cell_number(r, c) << ' ' << grid.centre_x(c) << ' ' << grid.centre_y(r) << " 4 " << sw << ' ' << se
          << ' ' << ne << ' ' << nw << ' ' << cell_number(r - 1, c) << ' ' << cell_number(r, c + 1) << ' '
          << cell_number(r + 1, c) << ' ' << cell_number(r, c - 1) << "\n";
    }
  }
}

void write_values(const std::string& path, int header_lines, const std::vector<double>& values, int per_line) {
  std::ofstream out(path);
  out << std::setprecision(17);
  for (int i = 0; i < header_lines; ++i) out << "header line " << i + 1 << "\n";
  for (std::size_t k = 0; k < values.size(); ++k) {
    out << values[k];
    // The test of per_line comes first and keeps a zero divisor out of the modulo.
    const bool line_end = per_line > 0 && (k + 1) % static_cast<std::size_t>(per_line) == 0;
    out << (line_end ? "\n" : " ");
  }
  out << "\n";
}

std::vector<double> grid_values(const rect_grid& grid, bool first_row_first,
                                const std::function<double(double, double)>& f) {
  std::vector<double> values;
  for (int k = 0; k < grid.nrows; ++k) {
    // With first_row_first false and 5 rows, k = 0 picks grid row 4, the northern one.
    const int r = first_row_first ? k : grid.nrows - 1 - k;
    for (int c = 0; c < grid.ncols; ++c) values.push_back(f(grid.centre_x(c), grid.centre_y(r)));
  }
  return values;
}

std::string event_name(std::size_t k) {
  std::string name("E");
  name.append(std::to_string(k));
  return name;
}

Json::Value section(const std::string& gsf_path, const rect_grid& grid, double hk, double porosity,
                    double search_radius, const std::vector<std::string>& event_files, double duration) {
  Json::Value s;
  s["GSF_FILE"]["TYPE"] = "GSF_V.1.1.0";
  s["GSF_FILE"]["FILE_NAME"] = gsf_path;
  s["GRID"]["NCOLS"] = grid.ncols;
  s["GRID"]["NROWS"] = grid.nrows;
  s["HHK"]["CONSTANT"] = hk;
  s["POROSITY"]["CONSTANT"] = porosity;
  s["SEARCH_RADIUS"] = search_radius;
  // Makes EVENTS an empty array rather than null when there are no event files.
  s["EVENTS"] = Json::Value(Json::arrayValue);
  for (std::size_t i = 0; i < event_files.size(); ++i) {
    Json::Value event;
    event[event_name(i + 1)]["DURATION"] = duration;
    event[event_name(i + 1)]["FILE_NAME"] = event_files[i];
    s["EVENTS"].append(event);
  }
  return s;
}

Json::Value well_drift(const std::string& file_name) {
  Json::Value well;
  // The column name is the first letter of the key: X or Y.
  for (const char* key : {"XCOORDS", "YCOORDS"}) well["WELL"][key] = std::string(1, key[0]);
  well["WELL"]["VAL"] = "Q";
  well["WELL"]["EVENT"] = "EVENT";
  well["WELL"]["TERM"] = "TERM";
  well["WELL"]["NAME"] = "NAME";
  well["WELL"]["FILE_NAME"] = file_name;
  return well;
}

void write_sloping_model(const std::string& model_folder) {
  const rect_grid grid;
  write_gsf(model_folder + "/grid.gsf", grid);
  // Northern row first; the heads fall from 99.95 at x = 5 to 99.55 at x = 45.
  write_values(model_folder + "/heads.asc", 6, grid_values(grid, false, [](double x, double) { return 100.0 - 0.01 * x; }),
               5);
  // (15, 25) lies in column 1 of row 2, hence cell 2 x 5 + 1 + 1 = 12; (25, 35) gives 3 x 5 + 2 +
  // 1 = 18.
  write_start_locations(model_folder + "/starts", {{15.0, 25.0, 12, 10.0}, {25.0, 35.0, 18, 10.0}});
}

}  // namespace vava_files
