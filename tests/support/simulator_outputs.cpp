/*
 * Decodes heads, budget records and layer-by-layer arrays from single-precision binary files for
 * tests. The constructor has both files indexed once; each later query looks up the step, then the
 * record where one is named, throws if it is absent, seeks to the stored offset and reads 4-byte
 * values from there. Because queries seek before they read, they can be made in any order, yet
 * even the const ones move the record's stream. The reader of saved arrays needs no index and
 * walks its file from front to back.
 */
#include "support/simulator_outputs.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "flowmodels/output_files.h"

namespace sim_test {

namespace {

// Throws instead of returning null, so callers dereference the result unchecked. The pointer is
// borrowed from the file's index and must not outlive it.
const time_step_record* find_step(const quarlen_binary_file& file, int period, int step) {
  for (const auto& r : file.index)
    if (r->SPER == period && r->TSTP == step) return r.get();
  throw std::runtime_error("no record of period " + std::to_string(period) + ", step " +
                           std::to_string(step) + " in " + file.file_name);
}

const binary_record_item& find_item(const quarlen_binary_file& file, int period, int step,
                                    const std::string& text) {
  for (const auto& item : find_step(file, period, step)->items)
    if (item->text == text) return *item;
  throw std::runtime_error("no budget record \"" + text + "\" in " + file.file_name);
}

std::int32_t get_i32(std::istream& in) {
  char b[4];
  in.read(b, 4);
  std::int32_t v;
  std::memcpy(&v, b, 4);
  return v;
}

double get_real(std::istream& in) {
  char b[4];
  in.read(b, 4);
  float v;
  std::memcpy(&v, b, 4);
  return v;
}

void seek(const binary_record_item& item, std::int64_t position) {
  // An earlier read that ran past the end leaves the fail bit set, and seekg would then not move;
  // clear it first.
  item.stream->clear();
  item.stream->seekg(position);
}

}  // namespace

std::vector<saved_array> read_saved_arrays(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<saved_array> out;
  // peek notices a clean end of file before a new header is started.
  while (in.peek() != std::char_traits<char>::eof()) {
    saved_array r;
    r.step = get_i32(in);
    r.period = get_i32(in);
    r.pertim = get_real(in);
    r.totim = get_real(in);
    r.text.resize(16);
    in.read(r.text.data(), 16);
    r.columns = get_i32(in);
    r.rows = get_i32(in);
    r.layer = get_i32(in);
    // Stops at a header cut short or with negative sizes before its counts drive the loop below;
    // the unfinished record is not added.
    if (!in || r.columns < 0 || r.rows < 0) break;
    for (long i = 0; i < static_cast<long>(r.columns) * r.rows; ++i) r.values.push_back(get_real(in));
    if (!in) break;
    out.push_back(std::move(r));
  }
  return out;
}

simulator_outputs::simulator_outputs(const std::string& head_file, const std::string& budget_file,
                                     int periods, int cells_per_layer)
    : heads_(std::make_unique<quarlen_hds_file>(head_file, "single")),
      budget_(std::make_unique<quarlen_cbb_file>(budget_file, "single")) {
  // A failed indexing does not throw: callers have to look at error, which can name both files,
  // before they query.
  heads_->index_heads(0, periods);
  budget_->index_budget(0, periods, cells_per_layer);
  if (heads_->error_flag) error += "head file " + head_file + " could not be indexed; ";
  if (budget_->error_flag) error += "budget file " + budget_file + " could not be indexed";
}

// Defined here, where the file classes are complete; the header only declares them, and unique_ptr
// needs the full type to delete.
simulator_outputs::~simulator_outputs() = default;

std::vector<double> simulator_outputs::heads(int period, int step) const {
  std::vector<double> out;
  const time_step_record* r = find_step(*heads_, period, step);
  for (const auto& item : r->items)
    for (std::size_t piece = 0; piece < item->positions.size(); ++piece) {
      seek(*item, item->positions[piece]);
      for (std::int64_t i = 0; i < item->counts[piece]; ++i) out.push_back(get_real(*item->stream));
    }
  return out;
}

std::vector<double> simulator_outputs::budget_array(int period, int step, const std::string& text) const {
  const binary_record_item& item = find_item(*budget_, period, step, text);
  if (item.kind != 0 && item.kind != 1 && item.kind != 3 && item.kind != 4)
    throw std::runtime_error("\"" + text + "\" is not an array record");
  std::vector<double> out;
  seek(item, item.positions[0]);
  // A layer record starts with the layer of each cell.
  if (item.kind == 3) item.stream->seekg(4 * item.counts[0], std::ios::cur);
  for (std::int64_t i = 0; i < item.counts[0]; ++i) out.push_back(get_real(*item.stream));
  return out;
}

std::vector<std::pair<int, double>> simulator_outputs::budget_list(int period, int step,
                                                                   const std::string& text) const {
  const binary_record_item& item = find_item(*budget_, period, step, text);
  std::vector<std::pair<int, double>> out;
  seek(item, item.positions[0]);
  int reals = 1;
  if (item.kind == 5) {
    reals = get_i32(*item.stream);
    // With reals = 3 there are two 16-byte names and the 4-byte list length to pass over: 36
    // bytes.
    item.stream->seekg(16 * (reals - 1) + 4, std::ios::cur);  // names, list length
  } else if (item.kind != 2) {
    throw std::runtime_error("\"" + text + "\" is not a list record");
  }
  for (std::int64_t i = 0; i < item.counts[0]; ++i) {
    const int node = get_i32(*item.stream);
    const double value = get_real(*item.stream);
    // The entry's remaining reals are read and dropped so that the stream stands at the next node
    // number.
    for (int a = 1; a < reals; ++a) get_real(*item.stream);
    out.emplace_back(node, value);
  }
  return out;
}

std::vector<std::string> simulator_outputs::budget_texts(int period, int step) const {
  std::vector<std::string> out;
  for (const auto& item : find_step(*budget_, period, step)->items) out.push_back(item->text);
  return out;
}

}  // namespace sim_test
