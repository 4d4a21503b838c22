/*
 * Builds small groundwater model inputs as bytes and text, then writes them to disk for a reader
 * to be run against. The grid functions fill a byte buffer with header, definition records and
 * data in one fixed order, and the caller saves it. The text functions return whole files as
 * strings, which write_text stores. The two model functions combine these with head and budget
 * records, and use one connectivity routine for both grid and flows, so that the n-th face flow
 * belongs to the n-th JA entry. Directories must exist beforehand, since nothing here creates
 * them.
 */
#include "support/framework_files.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <shapefil.h>

#include "support/flow_files.h"

namespace framework_files {

namespace {

// Cuts or blank-fills a text to exactly the given length, because the header and definition
// records are found by fixed width and carry no line breaks here. "VERSION 1" becomes 9 characters
// and 41 blanks in a 50-wide record.
std::string padded(const std::string& text, std::size_t length) {
  std::string result = text.substr(0, length);
  result.resize(length, ' ');
  return result;
}

// Only an empty array is replaced; one of the wrong length passes through unchanged, so a caller
// can write a grid whose arrays disagree with its dimensions.
std::vector<double> or_default(std::vector<double> values, std::size_t count, double value) {
  if (values.empty()) values.assign(count, value);
  return values;
}

}  // namespace

// Delegates with an empty count text, which makes the other constructor count the definitions
// itself, and with the record length that the padding there really uses.
grb_writer::grb_writer(const std::string& grid_type, const std::vector<std::string>& definitions)
    : grb_writer(grid_type, definitions, "", "100") {}

grb_writer::grb_writer(const std::string& grid_type, const std::vector<std::string>& definitions,
                       const std::string& count_text, const std::string& length_text) {
  // Definitions starting with "#" are written like the others but left out of the count. Two
  // comments and 16 real definitions give NTXT 16 followed by 18 records. An empty definition
  // counts as a real one.
  std::size_t counted = 0;
  for (const std::string& d : definitions)
    if (d.empty() || d[0] != '#') ++counted;
  bytes_ += padded(grid_type, 50);
  bytes_ += padded("VERSION 1", 50);
  bytes_ += padded("NTXT " + (count_text.empty() ? std::to_string(counted) : count_text), 50);
  // The length text goes into the header only. The records below are 100 wide whatever it says, so
  // a different text makes header and records disagree.
  bytes_ += padded("LENTXT " + length_text, 50);
  for (const std::string& d : definitions) bytes_ += padded(d, 100);
}

// Appends the value's bytes as they lie in memory, so the file takes the byte order of the machine
// that writes it. Nothing is put between values: the definition records alone tell a reader where
// each one starts.
void grb_writer::put_i32(std::int32_t value) {
  char b[4];
  std::memcpy(b, &value, 4);
  bytes_.append(b, 4);
}

void grb_writer::put_f64(double value) {
  char b[8];
  std::memcpy(b, &value, 8);
  bytes_.append(b, 8);
}

void grb_writer::put_i32s(const std::vector<std::int32_t>& values) {
  for (std::int32_t v : values) put_i32(v);
}

void grb_writer::put_f64s(const std::vector<double>& values) {
  for (double v : values) put_f64(v);
}

// A length of 0 writes an empty file, and a negative one writes everything. A shorter length than
// the buffer yields a truncated file; it must not exceed the buffer, from which the bytes are
// taken directly.
void grb_writer::save(const std::string& path, std::int64_t length) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::size_t n = length < 0 ? bytes_.size() : static_cast<std::size_t>(length);
  out.write(bytes_.data(), static_cast<std::streamsize>(n));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Visits the cells layer by layer, row by row, and appends each cell's row to JA, closing it with
// the next 1-based start in IA. Three cells in a line give JA 1 2, 2 1 3, 3 2 and IA 1 3 6 8.
// Earlier contents of both vectors are discarded.
void layered_connectivity(std::int32_t nlay, std::int32_t nrow, std::int32_t ncol, std::vector<std::int32_t>& ia,
                          std::vector<std::int32_t>& ja) {
  ia.assign(1, 1);
  ja.clear();
  const auto node = [&](std::int32_t k, std::int32_t i, std::int32_t j) { return (k * nrow + i) * ncol + j + 1; };
  for (std::int32_t k = 0; k < nlay; ++k)
    for (std::int32_t i = 0; i < nrow; ++i)
      for (std::int32_t j = 0; j < ncol; ++j) {
        ja.push_back(node(k, i, j));
        // The order above, north, west, east, south, below is what keeps the neighbours ascending,
        // as their numbers differ from the cell's by -nrow*ncol, -ncol, -1, +1, +ncol and
        // +nrow*ncol. Edge cells skip the sides they lack.
        if (k > 0) ja.push_back(node(k - 1, i, j));
        if (i > 0) ja.push_back(node(k, i - 1, j));
        if (j > 0) ja.push_back(node(k, i, j - 1));
        if (j + 1 < ncol) ja.push_back(node(k, i, j + 1));
        if (i + 1 < nrow) ja.push_back(node(k, i + 1, j));
        if (k + 1 < nlay) ja.push_back(node(k + 1, i, j));
        ia.push_back(static_cast<std::int32_t>(ja.size()) + 1);
      }
}

// Takes the grid by value, so the defaults are filled into a copy and the caller's grid keeps its
// empty arrays.
grb_writer dis_grb(dis_grid g) {
  const std::int32_t ncpl = g.nrow * g.ncol;
  const std::int32_t n = g.nlay * ncpl;
  g.delr = or_default(g.delr, static_cast<std::size_t>(g.ncol), 1.0);
  g.delc = or_default(g.delc, static_cast<std::size_t>(g.nrow), 1.0);
  // Tops are given for one layer only, while the bottoms cover every layer: by default layer 1
  // ends at 0 and layer 2 at -10, so each layer is 10 thick.
  g.top = or_default(g.top, static_cast<std::size_t>(ncpl), 10.0);
  if (g.bot.empty())
    for (std::int32_t k = 1; k <= g.nlay; ++k) g.bot.insert(g.bot.end(), static_cast<std::size_t>(ncpl), 10.0 - 10.0 * k);
  // An empty IA decides for both arrays: a JA given without an IA is overwritten.
  if (g.ia.empty()) layered_connectivity(g.nlay, g.nrow, g.ncol, g.ia, g.ja);
  if (g.idomain.empty()) g.idomain.assign(static_cast<std::size_t>(n), 1);
  const std::string nja = std::to_string(g.ja.size());
  std::vector<std::string> defs;
  // Comment records come first, ahead of the real definitions, so that a reader has to skip them
  // before it meets NCELLS.
  for (std::int32_t c = 0; c < g.comment_definitions; ++c) defs.push_back("# a comment record");
  // These definitions and the put calls below must keep the same order and types, since the data
  // carry no names. Adding a variable means changing both places at the same position.
  for (const std::string& d :
       {std::string("NCELLS INTEGER NDIM 0 # ") + std::to_string(n), std::string("NLAY INTEGER NDIM 0"),
        std::string("NROW INTEGER NDIM 0"), std::string("NCOL INTEGER NDIM 0"), std::string("NJA INTEGER NDIM 0"),
        std::string("XORIGIN DOUBLE NDIM 0"), std::string("YORIGIN DOUBLE NDIM 0"),
        std::string("ANGROT DOUBLE NDIM 0"), "DELR DOUBLE NDIM 1 " + std::to_string(g.ncol),
        "DELC DOUBLE NDIM 1 " + std::to_string(g.nrow), "TOP DOUBLE NDIM 1 " + std::to_string(ncpl),
        "BOTM DOUBLE NDIM 1 " + std::to_string(n), "IA INTEGER NDIM 1 " + std::to_string(n + 1),
        "JA INTEGER NDIM 1 " + nja, "IDOMAIN INTEGER NDIM 1 " + std::to_string(n),
        "ICELLTYPE INTEGER NDIM 1 " + std::to_string(n)})
    defs.push_back(d);
  grb_writer w("GRID DIS", defs);
  // An explicit cell count changes this number alone. The array sizes and the definition records
  // still follow layers x rows x columns, which allows a file whose NCELLS contradicts its arrays.
  w.put_i32(g.ncells < 0 ? n : g.ncells);
  w.put_i32(g.nlay);
  w.put_i32(g.nrow);
  w.put_i32(g.ncol);
  w.put_i32(static_cast<std::int32_t>(g.ja.size()));
  w.put_f64(g.xorigin);
  w.put_f64(g.yorigin);
  w.put_f64(g.angrot);
  w.put_f64s(g.delr);
  w.put_f64s(g.delc);
  w.put_f64s(g.top);
  w.put_f64s(g.bot);
  w.put_i32s(g.ia);
  w.put_i32s(g.ja);
  w.put_i32s(g.idomain);
  // ICELLTYPE is 1 for every cell; the grid structure has no field for it.
  w.put_i32s(std::vector<std::int32_t>(static_cast<std::size_t>(n), 1));
  return w;
}

// Apart from IDOMAIN no array gets a default, so the caller supplies elevations, vertices, rings
// and connections in full. The counts NVERT, NJAVERT and NJA are taken from the array sizes.
grb_writer disv_grb(const disv_grid& g) {
  const std::int32_t n = g.nlay * g.ncpl;
  // Vertices lie as x, y pairs in one flat array, hence half its size.
  const std::int32_t nvert = static_cast<std::int32_t>(g.vertices.size() / 2);
  std::vector<std::int32_t> idomain = g.idomain;
  if (idomain.empty()) idomain.assign(static_cast<std::size_t>(n), 1);
  grb_writer w("GRID DISV", {"NCELLS INTEGER NDIM 0", "NLAY INTEGER NDIM 0", "NCPL INTEGER NDIM 0",
                             "NVERT INTEGER NDIM 0", "NJAVERT INTEGER NDIM 0", "NJA INTEGER NDIM 0",
                             "XORIGIN DOUBLE NDIM 0", "YORIGIN DOUBLE NDIM 0", "ANGROT DOUBLE NDIM 0",
                             "TOP DOUBLE NDIM 1", "BOTM DOUBLE NDIM 1", "VERTICES DOUBLE NDIM 2 2 " +
                             std::to_string(nvert), "CELLX DOUBLE NDIM 1", "CELLY DOUBLE NDIM 1",
                             "IAVERT INTEGER NDIM 1", "JAVERT INTEGER NDIM 1", "IA INTEGER NDIM 1",
                             "JA INTEGER NDIM 1", "IDOMAIN INTEGER NDIM 1", "ICELLTYPE INTEGER NDIM 1"});
  w.put_i32(g.ncells < 0 ? n : g.ncells);
  w.put_i32(g.nlay);
  w.put_i32(g.ncpl);
  w.put_i32(nvert);
  w.put_i32(static_cast<std::int32_t>(g.javert.size()));
  w.put_i32(static_cast<std::int32_t>(g.ja.size()));
  // XORIGIN, YORIGIN and ANGROT: the vertex coordinates are used unshifted and unrotated.
  w.put_f64(0.0);
  w.put_f64(0.0);
  w.put_f64(0.0);
  w.put_f64s(g.top);
  w.put_f64s(g.bot);
  w.put_f64s(g.vertices);
  w.put_f64s(g.centre_x);
  w.put_f64s(g.centre_y);
  w.put_i32s(g.iavert);
  w.put_i32s(g.javert);
  w.put_i32s(g.ia);
  w.put_i32s(g.ja);
  w.put_i32s(idomain);
  w.put_i32s(std::vector<std::int32_t>(static_cast<std::size_t>(n), 1));
  return w;
}

grb_writer disu_grb(const disu_grid& g) {
  const std::int32_t nvert = static_cast<std::int32_t>(g.vertices.size() / 2);
  std::vector<std::string> defs = {"NCELLS INTEGER NDIM 0", "NJA INTEGER NDIM 0", "XORIGIN DOUBLE NDIM 0",
                                   "YORIGIN DOUBLE NDIM 0", "ANGROT DOUBLE NDIM 0", "TOP DOUBLE NDIM 1",
                                   "BOT DOUBLE NDIM 1", "IA INTEGER NDIM 1", "JA INTEGER NDIM 1",
                                   "ICELLTYPE INTEGER NDIM 1"};
  // The flag governs the definition record only; the vertex values are appended to the data below
  // in either case.
  if (g.vertices_definition) defs.push_back("VERTICES DOUBLE NDIM 2 2 " + std::to_string(nvert));
  defs.push_back("CELLX DOUBLE NDIM 1");
  defs.push_back("CELLY DOUBLE NDIM 1");
  defs.push_back("IAVERT INTEGER NDIM 1");
  defs.push_back("JAVERT INTEGER NDIM 1 " + std::to_string(g.javert.size()));
  grb_writer w("GRID DISU", defs);
  w.put_i32(g.ncells);
  w.put_i32(static_cast<std::int32_t>(g.ja.size()));
  w.put_f64(0.0);
  w.put_f64(0.0);
  w.put_f64(0.0);
  w.put_f64s(g.top);
  w.put_f64s(g.bot);
  w.put_i32s(g.ia);
  w.put_i32s(g.ja);
  w.put_i32s(std::vector<std::int32_t>(static_cast<std::size_t>(g.ncells), 1));
  // The vertex coordinates follow ICELLTYPE here, whereas the DISV layout has them right after the
  // bottoms; each matches its own definition list.
  w.put_f64s(g.vertices);
  w.put_f64s(g.centre_x);
  w.put_f64s(g.centre_y);
  w.put_i32s(g.iavert);
  w.put_i32s(g.javert);
  return w;
}

std::string tdis_text(const std::vector<period>& periods) {
  std::ostringstream t;
  t << "# time discretization\nBEGIN OPTIONS\n  TIME_UNITS days\nEND OPTIONS\n\nBEGIN DIMENSIONS\n  NPER "
    << periods.size() << "\nEND DIMENSIONS\n\nBEGIN PERIODDATA\n";
  // Numbers are printed with the stream's default six significant digits, so 5000 stays "5000" but
  // a length needing more digits is rounded in the file.
  for (const period& p : periods) t << "  " << p.perlen << " " << p.nstp << " " << p.tsmult << "\n";
  t << "END PERIODDATA\n";
  return t.str();
}

// Writes six arrays in a fixed order, each as one line per layer: the integer first, then the five
// real values. Two layers give 12 CONSTANT lines, the first two for ivelocity and the next two for
// porosity.
std::string path_text(std::int32_t nlay, const path_constants& v) {
  std::ostringstream t;
  t << "# PATH file\nPATH package of a test model\n";
  const auto constants = [&](const std::string& value) {
    for (std::int32_t k = 0; k < nlay; ++k) t << "CONSTANT " << value << "\n";
  };
  constants(std::to_string(v.ivelocity));
  for (double value : {v.porosity, v.retardation, v.dl, v.dth, v.dtv}) {
    // A separate stream prints 0.25 as "0.25", where std::to_string would give "0.250000" and
    // would turn a very small value into zero.
    std::ostringstream number;
    number << value;
    constants(number.str());
  }
  return t.str();
}

// Derives all coordinates from the column and row widths, lists the shared vertices once, then
// writes one line per cell with its centre, its ring of four vertices and its four neighbours.
std::string gsf_rect_text(std::int32_t nlay, const std::vector<double>& delr, const std::vector<double>& delc) {
  const std::size_t ncol = delr.size(), nrow = delc.size();
  std::vector<double> x(ncol + 1, 0.0), y(nrow + 1, 0.0);
  for (std::size_t j = 0; j < ncol; ++j) x[j + 1] = x[j] + delr[j];
  // Rows run from north to south but y grows northward, so the sums start at the last edge, which
  // is 0. Row widths 10 and 20 give edges at 30, 20 and 0.
  for (std::size_t i = nrow; i > 0; --i) y[i - 1] = y[i] + delc[i - 1];
  std::ostringstream t;
  // 17 significant digits let a double survive the trip through text unchanged.
  t.precision(17);
  t << "# grid of a test model\nkor-vantexiv110\n" << (nrow + 1) * (ncol + 1) << "\n";
  for (std::size_t i = 0; i <= nrow; ++i)
    for (std::size_t j = 0; j <= ncol; ++j) t << i * (ncol + 1) + j + 1 << " " << x[j] << " " << y[i] << "\n";
  const std::size_t per_layer = nrow * ncol;
  for (std::int32_t k = 0; k < nlay; ++k)
    for (std::size_t i = 0; i < nrow; ++i)
      for (std::size_t j = 0; j < ncol; ++j) {
        const std::size_t cell = k * per_layer + i * ncol + j + 1;
        // Number of the cell's upper-left vertex, the same in every layer. With 2 columns a row of
        // vertices holds 3, so the first cell's ring is 1 2 5 4, clockwise from the north-west
        // corner.
        const std::size_t ul = i * (ncol + 1) + j + 1;
        t << cell << " " << 0.5 * (x[j] + x[j + 1]) << " " << 0.5 * (y[i] + y[i + 1]) << " 4 " << ul << " "
          << ul + 1 << " " << ul + ncol + 2 << " " << ul + ncol + 1;
        // Neighbours across the top, right, bottom and left edges (0: none).
        t << " " << (i > 0 ? cell - ncol : 0) << " " << (j + 1 < ncol ? cell + 1 : 0) << " "
          << (i + 1 < nrow ? cell + ncol : 0) << " " << (j > 0 ? cell - 1 : 0) << "\n";
      }
  return t.str();
}

// Binary mode keeps the line ends as plain "\n" on every platform.
void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Runs through the periods step by step and writes the heads and face flows of each step under
// matching step, period and time values. The face array follows IA and JA entry by entry, so these
// must equal the connectivity in the grid file.
std::vector<double> write_flow_outputs(const std::string& dir, const flow_outputs& o) {
  flow_files::writer heads(8), budget(8);
  std::vector<double> flows;
  const std::int32_t nodes = static_cast<std::int32_t>(o.ia.size()) - 1;
  double total = 0.0;
  for (std::size_t p = 0; p < o.periods.size(); ++p) {
    const period& per = o.periods[p];
    // First step of a geometric series that sums to the period length. A length of 19 in 3 steps
    // with multiplier 1.5 gives 19 x -0.5 / -2.375 = 4, then 6 and 9. A multiplier of 1 would
    // divide zero by zero, hence its own case.
    double delt = per.tsmult == 1.0 ? per.perlen / per.nstp
                                    : per.perlen * (1.0 - per.tsmult) / (1.0 - std::pow(per.tsmult, per.nstp));
    double pertim = 0.0;
    for (std::int32_t t = 1; t <= per.nstp; ++t) {
      if (t > 1) delt *= per.tsmult;
      total += delt;
      pertim += delt;
      // Without a fixed flow the step number serves as flow, counted on across periods: after a
      // first period of 3 steps, the next period starts with 4. Each step can thus be told apart
      // by its flow.
      const double q = o.flow > 0.0 ? o.flow : static_cast<double>(flows.size() + 1);
      flows.push_back(q);
      flow_files::head_header hh;
      hh.tstp = t;
      hh.sper = static_cast<std::int32_t>(p + 1);
      hh.pertim = pertim;
      hh.totim = total;
      if (o.unstructured) {
        hh.ncol = 1;
        hh.nrow = nodes;
        hh.ilay = 1;
        std::vector<double> h(o.heads.begin(), o.heads.end());
        heads.head_record(hh, h);
      } else {
        const std::size_t per_layer = static_cast<std::size_t>(o.ncol) * static_cast<std::size_t>(o.nrow);
        for (std::int32_t k = 0; k < o.nlay; ++k) {
          hh.ncol = o.ncol;
          hh.nrow = o.nrow;
          hh.ilay = k + 1;
          // Heads lie layer after layer, so each layer's record is a slice of columns x rows
          // values. The array must hold at least layers x rows x columns of them.
          const auto first = o.heads.begin() + static_cast<std::ptrdiff_t>(k * per_layer);
          heads.head_record(hh, std::vector<double>(first, first + static_cast<std::ptrdiff_t>(per_layer)));
        }
      }
      // FLOW-JA-FACE, positive into the cell of the row: each cell gains q
      // from every lower-numbered neighbour and loses q to every higher one.
      std::vector<double> face;
      for (std::int32_t n = 1; n <= nodes; ++n)
        for (std::int32_t k = o.ia[static_cast<std::size_t>(n - 1)]; k < o.ia[static_cast<std::size_t>(n)]; ++k) {
          // IA and JA hold 1-based numbers, hence the subtractions. Below, consecutive nodes count
          // as neighbours in a row only if the lower one is not in the last column: with 20
          // columns, 19 and 20 pass, while 20 and 21 do not because 20 % 20 is 0.
          const std::int32_t other = o.ja[static_cast<std::size_t>(k - 1)];
          // Along rows only: the neighbours west and east in the same row.
          const bool carries = !o.x_flow_only || ((other == n - 1 || other == n + 1) &&
                                                  (std::min(other, n) % o.ncol) != 0);
          // Zeros are stored for the cell itself and for faces without flow, because the array
          // needs one value for every JA entry. The two entries of one connection get opposite
          // signs.
          face.push_back(other == n || !carries ? 0.0 : (other < n ? q : -q));
        }
      flow_files::budget_header bh;
      bh.tstp = t;
      bh.sper = hh.sper;
      bh.text = "    FLOW-JA-FACE";
      bh.ncol = static_cast<std::int32_t>(face.size());
      bh.nrow = 1;
      // In MODFLOW's compact budget layout a negative NLAY announces that a method code and the
      // step times follow the header; method 1 is a plain full array.
      bh.nlay = -1;
      bh.imeth = 1;
      bh.delt = delt;
      bh.pertim = pertim;
      bh.totim = total;
      budget.budget_array(bh, face);
    }
  }
  heads.save(dir + "/model.hds");
  budget.save(dir + "/model.cbb");
  return flows;
}

// Appends to writers owned by the caller, who also saves them. Heads, face flows and boundary
// lists are repeated unchanged for each step; only the step number and times differ.
void write_steady_period(const steady_period& p, flow_files::writer& heads, flow_files::writer& budget) {
  // All steps are equally long, as the multiplier is not consulted. Time starts at 0 here, so
  // period time and total time coincide: 5000 days in 10 steps end step 3 at 1500.
  const double delt = p.timing.perlen / p.timing.nstp;
  for (std::int32_t t = 1; t <= p.timing.nstp; ++t) {
    flow_files::head_header hh;
    hh.tstp = t;
    hh.pertim = hh.totim = delt * t;
    hh.ncol = p.head_ncol;
    hh.nrow = p.head_nrow;
    heads.head_record(hh, p.heads);
    flow_files::budget_header bh;
    bh.tstp = t;
    bh.delt = delt;
    bh.pertim = bh.totim = delt * t;
    bh.text = "    FLOW-JA-FACE";
    bh.ncol = static_cast<std::int32_t>(p.face.size());
    bh.nlay = -1;
    budget.budget_array(bh, p.face);
    // The header of the face array is reused for the lists, so the array has to be written first.
    // From here NCOL is the cell count instead of the number of connections, and method 6 marks a
    // list of entries.
    bh.ncol = p.cells;
    bh.imeth = 6;
    for (const boundary_term& term : p.boundaries) {
      // Right-aligns the name in the 16-character budget text: "CHD" gets 13 leading blanks. The
      // minimum stops the unsigned subtraction from wrapping when a name is longer than 16.
      bh.text = std::string(16 - std::min<std::size_t>(16, term.name.size()), ' ') + term.name;
      budget.budget_id_list(bh, {p.model_name, p.model_name, p.model_name, term.name}, {"IFACE"}, term.entries);
    }
  }
}

// Writes the grid, time, path and GSF files first, then the flows through write_flow_outputs,
// whose step flows it returns. Grid and flows take their connections from the same routine with
// the same dimensions.
std::vector<double> write_uniform_model(const std::string& dir, const uniform_model& m) {
  dis_grid grid;
  grid.ncol = m.ncol;
  grid.delr.assign(static_cast<std::size_t>(m.ncol), m.delr);
  grid.delc = {m.delc};
  grid.top.assign(static_cast<std::size_t>(m.ncol), m.top);
  grid.bot.assign(static_cast<std::size_t>(m.ncol), m.bottom);
  dis_grb(grid).save(dir + "/model.grb");
  write_text(dir + "/model.tdis", tdis_text(m.periods));
  write_text(dir + "/model.path", path_text(1, m.properties));
  write_text(dir + "/model.gsf", gsf_rect_text(1, grid.delr, grid.delc));

  // The flow is left at 0, so the steps carry 1, 2, 3 and so on; the heads are not derived from
  // these flows. With the default gradient and width the head falls by 0.1 x 10 = 1 per column.
  flow_outputs o;
  layered_connectivity(1, 1, m.ncol, o.ia, o.ja);
  o.ncol = m.ncol;
  for (std::int32_t j = 0; j < m.ncol; ++j) o.heads.push_back(100.0 - m.gradient * j * m.delr);
  o.periods = m.periods;
  return write_flow_outputs(dir, o);
}

std::string example_grid_name(example_grid grid) {
  switch (grid) {
    case example_grid::disv:
      return "DISV";
    case example_grid::disu:
      return "DISU";
    // The DIS case leaves the switch for the return below, which also covers a value outside the
    // enumeration.
    case example_grid::dis:
      break;
  }
  return "DIS";
}

std::string example_grb_name(example_grid grid) {
  std::string kind = example_grid_name(grid);
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF.
  std::transform(kind.begin(), kind.end(), kind.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return "example." + kind + ".grb";
}

namespace {

// The example's DIS grid `dis` as a grid of vertices (DISV or DISU): its
// cells over the vertices of its GSF file (gsf_rect_text's numbering: row by
// row from the north-west corner), each ring clockwise from the north-west
// corner and closed, with the DIS grid's elevations and connections.
template <class Grid>
Grid example_vertex_grid(const dis_grid& dis, double width, const std::vector<std::int32_t>& ia,
                         const std::vector<std::int32_t>& ja) {
  // Fills only the members that both vertex grid types share. The cell count, and IDOMAIN where
  // the type has one, remain for the caller to set.
  Grid g;
  const std::int32_t nrow = dis.nrow, ncol = dis.ncol;
  for (std::int32_t i = 0; i <= nrow; ++i)
    for (std::int32_t j = 0; j <= ncol; ++j) g.vertices.insert(g.vertices.end(), {j * width, (nrow - i) * width});
  g.iavert = {1};
  for (std::int32_t i = 0; i < nrow; ++i)
    for (std::int32_t j = 0; j < ncol; ++j) {
      // With 20 columns a vertex row holds 21, so the first cell's ring is 1 2 23 22 1. Every ring
      // adds five entries to JAVERT, so IAVERT runs 1, 6, 11 and ends one past the last entry.
      const std::int32_t ul = i * (ncol + 1) + j + 1;
      g.javert.insert(g.javert.end(), {ul, ul + 1, ul + ncol + 2, ul + ncol + 1, ul});
      g.iavert.push_back(static_cast<std::int32_t>(g.javert.size()) + 1);
      g.centre_x.push_back((j + 0.5) * width);
      g.centre_y.push_back((nrow - i - 0.5) * width);
    }
  // The elevations are copied as they are, so they must already be filled in: the defaults of
  // dis_grb never reach this grid.
  g.top = dis.top;
  g.bot = dis.bot;
  g.ia = ia;
  g.ja = ja;
  return g;
}

}  // namespace

// Writes the chosen grid kind, the files common to all kinds, the head and budget records and the
// starting points, in that order. It throws if a file cannot be written, and files finished before
// that stay in the directory.
std::vector<std::string> write_example_model(const std::string& dir, const example_options& options) {
  const std::int32_t nrow = example_rows, ncol = example_columns;
  const double width = options.width;
  const auto node = [&](std::int32_t i, std::int32_t j) { return i * ncol + j + 1; };
  // The first and last rows are an inactive border: every active cell has a
  // neighbour across its north and south edges, so no boundary flow is
  // spread onto them and the flow field stays uniform up to the corners.
  const auto active_row = [&](std::int32_t i) { return i > 0 && i + 1 < nrow; };
  dis_grid grid;
  grid.nrow = nrow;
  grid.ncol = ncol;
  grid.delr.assign(ncol, width);
  grid.delc.assign(nrow, width);
  grid.top.assign(static_cast<std::size_t>(nrow * ncol), 10.0);
  grid.bot.assign(static_cast<std::size_t>(nrow * ncol), 0.0);
  for (std::int32_t i = 0; i < nrow; ++i) grid.idomain.insert(grid.idomain.end(), ncol, active_row(i) ? 1 : 0);
  const std::string grb_name = example_grb_name(options.grid);
  std::vector<std::int32_t> ia, ja;
  // The DIS grid keeps its own IA and JA empty, and dis_grb then builds the same arrays from the
  // same dimensions. The local copies serve the vertex grids and the face flows.
  layered_connectivity(1, nrow, ncol, ia, ja);
  if (options.grid == example_grid::disv) {
    disv_grid g = example_vertex_grid<disv_grid>(grid, width, ia, ja);
    g.ncpl = nrow * ncol;
    g.idomain = grid.idomain;
    disv_grb(g).save(dir + "/" + grb_name);
  } else if (options.grid == example_grid::disu) {
    disu_grid g = example_vertex_grid<disu_grid>(grid, width, ia, ja);
    g.ncells = nrow * ncol;
    disu_grb(g).save(dir + "/" + grb_name);
  } else {
    dis_grb(grid).save(dir + "/" + grb_name);
  }
  const std::vector<period> periods = {{example_days, 10, 1.0}};
  write_text(dir + "/example.tdis", tdis_text(periods));
  path_constants properties;
  properties.porosity = 0.25;
  write_text(dir + "/example.path", path_text(1, properties));
  write_text(dir + "/example.gsf", gsf_rect_text(1, grid.delr, grid.delc));

  // Uniform flow in +x: hydraulic conductivity 10, gradient 0.001, faces of
  // 10 x 10, so 1 per day crosses every face between columns of the active
  // rows (cells of side w: conductivity w, faces of w x 10, (w / 10)^2 per
  // day, a pore velocity of 0.004 w per day). A constant-head term feeds it
  // into the first column and takes it out of the last, booked on the cell's
  // open side (IFACE 2, the west edge of column 1 and the east edge of
  // column 20), so each cell's flows balance. Inactive cells carry the
  // no-flow head and no flow.
  const double q = (width / 10.0) * (width / 10.0), no_flow_head = 1e30;
  std::vector<double> heads, face;
  std::vector<flow_files::id_entry> chd;
  for (std::int32_t i = 0; i < nrow; ++i)
    for (std::int32_t j = 0; j < ncol; ++j) {
      // Heads are taken at the cell centres: at width 10, 99.995 in the first column and 99.805 in
      // the twentieth.
      heads.push_back(active_row(i) ? 100.0 - 0.001 * (j + 0.5) * width : no_flow_head);
      const std::int32_t n = node(i, j);
      // FLOW-JA-FACE, positive into the cell of the row: in from the west
      // neighbour, out to the east one; nothing across rows.
      for (std::int32_t k = ia[static_cast<std::size_t>(n - 1)]; k < ia[static_cast<std::size_t>(n)]; ++k) {
        const std::int32_t other = ja[static_cast<std::size_t>(k - 1)];
        // One value goes in for each JA entry, zeros for the cell itself and its north and south
        // neighbours included, so that positions keep matching JA.
        face.push_back(!active_row(i) ? 0.0 : other == n - 1 && j > 0 ? q : other == n + 1 && j + 1 < ncol ? -q : 0.0);
      }
      // The two values are the flow and the IFACE number, in the order the list records expect.
      // Each active row gets one inflow and one outflow of equal size, so the whole term sums to
      // zero.
      if (active_row(i) && j == 0) chd.push_back({n, n, {q, 2.0}});
      if (active_row(i) && j + 1 == ncol) chd.push_back({n, n, {-q, 2.0}});
    }
  flow_files::writer head_file(8), budget_file(8);
  steady_period records;
  records.timing = periods[0];
  records.model_name = "EXAMPLE";
  // An unstructured grid's head record runs from its first to its last node.
  const bool layered = options.grid == example_grid::dis;
  // A vertex grid's single record thus runs from node 1 to node 140. The heads themselves need no
  // rearranging, since one layer stored row by row is already in node order.
  records.head_ncol = layered ? ncol : 1;
  records.head_nrow = layered ? nrow : nrow * ncol;
  records.cells = nrow * ncol;
  records.heads = heads;
  records.face = face;
  records.boundaries = {{"CHD", chd}};
  write_steady_period(records, head_file, budget_file);
  if (!head_file.save(dir + "/example.hds")) throw std::runtime_error("cannot write " + dir + "/example.hds");
  if (!budget_file.save(dir + "/example.cbc")) throw std::runtime_error("cannot write " + dir + "/example.cbc");

  // One particle in the middle of the first column of each active row,
  // released at time 0 halfway up the cell.
  const std::string starts = dir + "/example_starts";
  // Shapelib makes the .shp and .shx files from this base name, and DBFCreate adds the .dbf, which
  // is why three names are returned for the starting points.
  SHPHandle shp = SHPCreate(starts.c_str(), SHPT_POINT);
  DBFHandle dbf = DBFCreate(starts.c_str());
  if (shp == nullptr || dbf == nullptr) throw std::runtime_error("cannot write " + starts);
  const int cell_field = DBFAddField(dbf, "CELLID", FTInteger, 10, 0);
  const int time_field = DBFAddField(dbf, "TIME", FTDouble, 19, 8);
  const int z_field = DBFAddField(dbf, "ZLOC", FTDouble, 19, 8);
  for (std::int32_t i = 1; i + 1 < nrow; ++i) {
    double x = 0.5 * width;
    // Rows count from the north, so y falls as the row index grows: at width 10 the points lie at
    // 55, 45, 35, 25 and 15.
    double y = (nrow - i - 0.5) * width;
    SHPObject* object = SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr);
    // An index of -1 appends the shape and returns its new number. The attributes are stored under
    // that same number, which ties each table row to its point.
    const int record = SHPWriteObject(shp, -1, object);
    SHPDestroyObject(object);
    DBFWriteIntegerAttribute(dbf, record, cell_field, node(i, 0));
    DBFWriteDoubleAttribute(dbf, record, time_field, 0.0);
    DBFWriteDoubleAttribute(dbf, record, z_field, 0.5);
  }
  // Shapelib completes the file headers on closing, so both handles must be closed before the
  // files are read.
  SHPClose(shp);
  DBFClose(dbf);
  return {grb_name,      "example.tdis",       "example.path",       "example.gsf",       "example.hds",
          "example.cbc", "example_starts.shp", "example_starts.shx", "example_starts.dbf"};
}

}  // namespace framework_files
