#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

// Writers of the flow simulator's binary output files, for tests: head-save
// files and cell-by-cell budget files of either precision, with records of
// every storage method, built from hand-chosen values. Integers are 32-bit,
// reals 4 or 8 bytes, all little-endian, records without markers.
namespace flow_files {

struct head_header {
  std::int32_t tstp = 1;
  std::int32_t sper = 1;
  double pertim = 0.0;
  double totim = 0.0;
  std::string text = "HEAD";
  std::int32_t ncol = 1;  // unstructured: first node of the range
  std::int32_t nrow = 1;  // unstructured: last node of the range
  std::int32_t ilay = 1;
};

struct budget_header {
  std::int32_t tstp = 1;
  std::int32_t sper = 1;
  std::string text;
  std::int32_t ncol = 1;
  std::int32_t nrow = 1;
  std::int32_t nlay = 1;  // negative in the compact form
  // The compact extension (IMETH and three times) follows the header. A
  // QUARLEN compact record has it with a negative NLAY; a FRAMEWORK record
  // always has it; a full-form record never.
  bool extension = true;
  std::int32_t imeth = 1;
  double delt = 0.0;
  double pertim = 0.0;
  double totim = 0.0;
};

struct list_entry {
  std::int32_t node;
  double value;
};

// An entry of an IMETH 5 list: the node and its A reals (the value, then the
// auxiliary values).
struct aux_entry {
  std::int32_t node;
  std::vector<double> reals;
};

// An entry of an IMETH 6 list: two identifiers and D reals.
struct id_entry {
  std::int32_t id1;
  std::int32_t id2;
  std::vector<double> reals;
};

class writer {
 public:
  // real_width: 4 (single precision) or 8 (double precision).
  explicit writer(int real_width);

  int width() const { return width_; }
  // Bytes written so far: the offset at which the next record starts.
  std::int64_t size() const { return static_cast<std::int64_t>(bytes_.size()); }
  const std::string& bytes() const { return bytes_; }

  void put_i32(std::int32_t value);
  void put_real(double value);
  // Blank-padded (or cut) to 16 characters.
  void put_text16(const std::string& text);
  void put_raw(const std::string& raw);

  // Each record writer returns the offset that a reader records for the
  // record's data: the first value, the first list entry, the first layer
  // indicator, the auxiliary count field (IMETH 5) or the data count field
  // (IMETH 6).
  std::int64_t head_record(const head_header& header, const std::vector<double>& values);
  void budget_header_only(const budget_header& header);
  // IMETH 0, 1 and 4: the values only.
  std::int64_t budget_array(const budget_header& header, const std::vector<double>& values);
  // IMETH 2: the list length, then node and value per entry.
  std::int64_t budget_list(const budget_header& header, const std::vector<list_entry>& entries);
  // IMETH 3: the layer indicators, then the values.
  std::int64_t budget_layer(const budget_header& header, const std::vector<std::int32_t>& indicators,
                            const std::vector<double>& values);
  // IMETH 5: A (auxiliary names + 1), the names, the list length, entries.
  std::int64_t budget_aux_list(const budget_header& header, const std::vector<std::string>& aux_names,
                               const std::vector<aux_entry>& entries);
  // IMETH 6: four identifier texts, D (auxiliary names + 1), the names, the
  // list length, entries.
  std::int64_t budget_id_list(const budget_header& header, const std::vector<std::string>& ids,
                              const std::vector<std::string>& aux_names, const std::vector<id_entry>& entries);

  // Writes the bytes (only the first `length` when it is not negative, for a
  // truncated file) to the path; false when the file cannot be written.
  bool save(const std::string& path, std::int64_t length = -1) const;

 private:
  int width_;
  std::string bytes_;
};

// Reads `count` 4-byte reals stored at `position` of the stream (the values
// of an indexed record of a single-precision file).
std::vector<float> singles_at(std::istream& in, std::int64_t position, std::int64_t count);

// A fresh, empty directory for one test's files, removed with its contents
// when the object goes.
class temp_dir {
 public:
  explicit temp_dir(const std::string& name);
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
  const std::string& path() const { return path_; }
  // The path of a file in the directory.
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace flow_files
