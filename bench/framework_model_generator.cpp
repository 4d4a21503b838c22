// Generator of the FRAMEWORK model that bench/framework_bench.sh tracks
// particles through with the real program, and a counter of the records of
// a particle output file (the pathline run's records give the particle
// steps of a run).
//
//   bench_framework_model_generator model DIR [ROWS COLS PARTICLES UPSTREAM_COLUMNS STEPS]
//   bench_framework_model_generator count FILE
//   bench_framework_model_generator canonical FILE OUT   (records sorted)
//   bench_framework_model_generator untimed FILE OUT     (clock lines and progress bars left out)
//   bench_framework_model_generator starts_at IN OUT TIME
//     (the starting locations of shapefile IN, without extension, written
//     to OUT with every release time TIME: a backward run needs releases
//     after the model's start)
//
// The model: one layer of ROWS x COLS cells of 10 x 10 x 10, porosity 0.25,
// uniform flow in +x of 1 per day through every face between columns over
// one period of 3650 days in STEPS time steps. The first column takes the
// flow in and the last gives it out as "CHD" boundary terms (a list with
// IMETH 6), so every cell's budget balances. PARTICLES starting locations
// are spread evenly over the cells of columns 2 to UPSTREAM_COLUMNS + 1
// (clear of the inflow column), at pseudo-random places inside each cell,
// released at time 0 halfway up the cell ("starts"), and a sample of about
// 1000 of them ("starts_sample").
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/flow_files.h"
#include "support/framework_files.h"
#include "support/output_reader.h"
#include "support/shapefile_writer.h"

namespace {

constexpr double cell_width = 10.0;
constexpr double face_flow = 1.0;  // per day through every face between columns
constexpr double porosity = 0.25;
constexpr std::size_t sample_size = 1000;

struct model_size {
  std::int32_t rows = 1000;
  std::int32_t cols = 1000;
  std::int64_t particles = 100000;
  std::int32_t upstream_columns = 100;
  std::int32_t steps = 4;
};

// Heads (model.hds) and budget (model.cbb) of every time step: the face
// flows along the rows and the boundary terms of the first and last columns.
void write_flows(const std::string& dir, const model_size& m, const framework_files::period& period) {
  std::vector<std::int32_t> ia, ja;
  framework_files::layered_connectivity(1, m.rows, m.cols, ia, ja);
  const std::int32_t nodes = m.rows * m.cols;

  std::vector<double> heads(static_cast<std::size_t>(nodes));
  for (std::int32_t n = 0; n < nodes; ++n)
    heads[static_cast<std::size_t>(n)] = 100.0 - 0.001 * ((n % m.cols) + 0.5) * cell_width;

  // FLOW-JA-FACE, positive into the cell of the row: a cell gains the flow
  // from its western neighbour and loses it to its eastern one.
  std::vector<double> face(ja.size(), 0.0);
  for (std::int32_t n = 1; n <= nodes; ++n)
    for (std::int32_t k = ia[static_cast<std::size_t>(n - 1)]; k < ia[static_cast<std::size_t>(n)]; ++k) {
      const std::int32_t other = ja[static_cast<std::size_t>(k - 1)];
      const bool same_row = (other - 1) / m.cols == (n - 1) / m.cols;
      if (other == n - 1 && same_row) face[static_cast<std::size_t>(k - 1)] = face_flow;
      if (other == n + 1 && same_row) face[static_cast<std::size_t>(k - 1)] = -face_flow;
    }

  // The boundary terms: into each cell of the first column, out of each of
  // the last.
  std::vector<flow_files::id_entry> boundary;
  for (std::int32_t i = 0; i < m.rows; ++i) {
    boundary.push_back({i * m.cols + 1, i * m.cols + 1, {face_flow}});
    boundary.push_back({(i + 1) * m.cols, (i + 1) * m.cols, {-face_flow}});
  }

  flow_files::writer head_file(8), budget_file(8);
  const double delt = period.perlen / period.nstp;
  for (std::int32_t t = 1; t <= period.nstp; ++t) {
    flow_files::head_header hh;
    hh.tstp = t;
    hh.pertim = hh.totim = delt * t;
    hh.ncol = m.cols;
    hh.nrow = m.rows;
    head_file.head_record(hh, heads);

    flow_files::budget_header bh;
    bh.tstp = t;
    bh.delt = delt;
    bh.pertim = bh.totim = delt * t;
    bh.text = "    FLOW-JA-FACE";
    bh.ncol = static_cast<std::int32_t>(face.size());
    bh.nrow = 1;
    bh.nlay = -1;
    bh.imeth = 1;
    budget_file.budget_array(bh, face);

    bh.text = "             CHD";
    bh.ncol = nodes;
    bh.imeth = 6;
    budget_file.budget_id_list(bh, {"GWF", "MODEL", "GWF", "CHD"}, {}, boundary);
  }
  if (!head_file.save(dir + "/model.hds") || !budget_file.save(dir + "/model.cbb"))
    throw std::runtime_error("cannot write the head or budget file into " + dir);
}

void write_starts(const std::string& dir, const model_size& m) {
  const std::int64_t block = static_cast<std::int64_t>(m.rows) * m.upstream_columns;
  std::vector<start_point> starts;
  starts.reserve(static_cast<std::size_t>(m.particles));
  std::uint64_t seed = 12345;
  const auto unit = [&seed]() {  // a fixed sequence, so every run tracks the same particles
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return 0.05 + 0.9 * static_cast<double>(seed >> 11) / 9007199254740992.0;
  };
  for (std::int64_t k = 0; k < m.particles; ++k) {
    const std::int64_t b = k * block / m.particles;
    const std::int32_t row = static_cast<std::int32_t>(b / m.upstream_columns);
    const std::int32_t col = static_cast<std::int32_t>(b % m.upstream_columns) + 1;  // from the second column
    const double x = (col + unit()) * cell_width;
    const double y = (m.rows - row - 1 + unit()) * cell_width;
    starts.push_back({x, y, row * m.cols + col + 1, 0.0, 0.5});
  }
  write_start_locations(dir + "/starts", starts);

  // Every k-th of them, about sample_size in all: the particles of the
  // pathline run that counts the steps (a pathline of every particle would
  // fill gigabytes).
  const std::size_t stride = std::max<std::size_t>(1, starts.size() / sample_size);
  std::vector<start_point> sample;
  for (std::size_t k = 0; k < starts.size(); k += stride) sample.push_back(starts[k]);
  write_start_locations(dir + "/starts_sample", sample);
}

void write_model(const std::string& dir, const model_size& m) {
  framework_files::dis_grid grid;
  grid.nrow = m.rows;
  grid.ncol = m.cols;
  grid.delr.assign(static_cast<std::size_t>(m.cols), cell_width);
  grid.delc.assign(static_cast<std::size_t>(m.rows), cell_width);
  grid.top.assign(static_cast<std::size_t>(m.rows) * static_cast<std::size_t>(m.cols), 10.0);
  grid.bot.assign(static_cast<std::size_t>(m.rows) * static_cast<std::size_t>(m.cols), 0.0);
  framework_files::dis_grb(grid).save(dir + "/model.grb");
  const framework_files::period period{3650.0, m.steps, 1.0};
  framework_files::write_text(dir + "/model.tdis", framework_files::tdis_text({period}));
  framework_files::path_constants properties;
  properties.porosity = porosity;
  framework_files::write_text(dir + "/model.path", framework_files::path_text(1, properties));
  framework_files::write_text(dir + "/model.gsf", framework_files::gsf_rect_text(1, grid.delr, grid.delc));
  write_flows(dir, m, period);
  write_starts(dir, m);
}

std::int32_t get_i32(std::istream& in) {
  unsigned char b[4];
  if (!in.read(reinterpret_cast<char*>(b), 4)) throw std::runtime_error("truncated field table");
  return static_cast<std::int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24));
}

// The header and field table of a particle output file, and its record size.
struct record_layout {
  std::int64_t header = 0;
  std::int64_t record = 0;
};

record_layout read_layout(std::ifstream& in, const std::string& path) {
  in.seekg(16);
  const std::int32_t fields = get_i32(in);
  if (fields <= 0 || fields > 10000) throw std::runtime_error("bad field count in " + path);
  record_layout layout;
  for (std::int32_t f = 0; f < fields; ++f) {
    in.seekg(10, std::ios::cur);
    const std::int32_t bytes = get_i32(in);
    get_i32(in);
    if (bytes <= 0) throw std::runtime_error("bad field size in " + path);
    layout.record += bytes;
  }
  layout.header = 16 + 4 + 18 * static_cast<std::int64_t>(fields);
  return layout;
}

std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::int64_t count_records(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw std::runtime_error("cannot open " + path);
  const std::int64_t size = in.tellg();
  if (size <= 16) return 0;
  const record_layout layout = read_layout(in, path);
  const std::int64_t data = size - layout.header;
  if (data % layout.record != 0) throw std::runtime_error("partial record at the end of " + path);
  return data / layout.record;
}

// The starting locations of the shapefile `in` (CELLID, TIME and ZLOC of
// each point), written to `out` with every release time `time`.
void write_starts_at(const std::string& in, const std::string& out, double time) {
  SHPHandle points = SHPOpen(in.c_str(), "rb");
  DBFHandle table = DBFOpen(in.c_str(), "rb");
  if (points == nullptr || table == nullptr) {
    if (points != nullptr) SHPClose(points);
    if (table != nullptr) DBFClose(table);
    throw std::runtime_error("cannot open the shapefile " + in);
  }
  const int cell = DBFGetFieldIndex(table, "CELLID");
  const int zloc = DBFGetFieldIndex(table, "ZLOC");
  int count = 0;
  SHPGetInfo(points, &count, nullptr, nullptr, nullptr);
  std::vector<start_point> starts;
  for (int i = 0; i < count && cell >= 0 && zloc >= 0; ++i) {
    SHPObject* shape = SHPReadObject(points, i);
    if (shape == nullptr || shape->nVertices < 1) {
      if (shape != nullptr) SHPDestroyObject(shape);
      continue;
    }
    starts.push_back({shape->padfX[0], shape->padfY[0], DBFReadIntegerAttribute(table, i, cell), time,
                      DBFReadDoubleAttribute(table, i, zloc)});
    SHPDestroyObject(shape);
  }
  SHPClose(points);
  DBFClose(table);
  if (cell < 0 || zloc < 0 || starts.empty())
    throw std::runtime_error("the shapefile " + in + " holds no starting locations with CELLID and ZLOC");
  write_start_locations(out, starts);
}

std::int64_t positive(const char* text, const char* what) {
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || value < 1 || value > 100000000)
    throw std::runtime_error(std::string(what) + " must be a whole number from 1 to 100000000, not " + text);
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "count" && argc == 3) {
      std::cout << count_records(argv[2]) << "\n";
      return 0;
    }
    if (mode == "model" && (argc == 3 || argc == 8)) {
      model_size m;
      if (argc == 8) {
        m.rows = static_cast<std::int32_t>(positive(argv[3], "ROWS"));
        m.cols = static_cast<std::int32_t>(positive(argv[4], "COLS"));
        m.particles = positive(argv[5], "PARTICLES");
        m.upstream_columns = static_cast<std::int32_t>(positive(argv[6], "UPSTREAM_COLUMNS"));
        m.steps = static_cast<std::int32_t>(positive(argv[7], "STEPS"));
      }
      if (static_cast<std::int64_t>(m.rows) * m.cols > 100000000 || m.upstream_columns + 2 > m.cols)
        throw std::runtime_error("the grid must hold at most 100000000 cells and more columns than UPSTREAM_COLUMNS + 1");
      write_model(argv[2], m);
      return 0;
    }
    // The forms two runs' outputs are compared in (bench/identity_check.sh).
    if (mode == "canonical" && argc == 4) {
      std::ofstream(argv[3], std::ios::binary) << with_records_sorted(read_whole(argv[2]));
      return 0;
    }
    if (mode == "untimed" && argc == 4) {
      std::ofstream(argv[3], std::ios::binary) << without_progress_bars(without_clock_lines(read_whole(argv[2])));
      return 0;
    }
    if (mode == "starts_at" && argc == 5) {
      char* end = nullptr;
      const double time = std::strtod(argv[4], &end);
      if (end == argv[4] || *end != '\0')
        throw std::runtime_error(std::string("TIME must be a number, not ") + argv[4]);
      write_starts_at(argv[2], argv[3], time);
      return 0;
    }
    std::cerr << "usage: " << argv[0] << " model DIR [ROWS COLS PARTICLES UPSTREAM_COLUMNS STEPS]\n"
              << "       " << argv[0] << " count FILE\n"
              << "       " << argv[0] << " canonical FILE OUT\n"
              << "       " << argv[0] << " untimed FILE OUT\n"
              << "       " << argv[0] << " starts_at IN OUT TIME\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << argv[0] << ": " << e.what() << "\n";
    return 1;
  }
}
