#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

class cls_particle;

// The three kinds of particle output, one binary file per simulation.
enum class output_kind { pathline, endpoint, velocity };

// NAME followed by "_PATHLINE.bin", "_ENDPOINT.bin" or "_VELOCITY.bin".
std::string output_file_name(const std::string& simulation_name, output_kind kind);

// The 16-byte header every output file starts with: ten blanks, "2.0.0", NUL.
inline constexpr std::string_view output_file_header{"          2.0.0\0", 16};

// Width of a text field's characters (a NUL follows them).
inline constexpr int output_text_width = 50;

// One value of a record in the byte form of the file, with the descriptor
// (name, size, type) that the field table gives it.
struct output_field {
  enum field_type : std::int32_t { integer = 1, real = 2, text = 3 };

  explicit output_field(std::int32_t value);
  explicit output_field(double value);
  output_field(std::int32_t value, std::string name);
  output_field(double value, std::string name);
  output_field(std::string text, int width, std::string name);

  // Bytes of a name in a descriptor.
  std::int32_t name_length = 10;
  std::int32_t size = 0;
  std::int32_t type = 0;
  bool named = false;
  // The first 9 characters of the name, blank-padded to 9, then NUL.
  std::array<char, 10> name{};
  // `size` bytes.
  std::string value;
};

// What a record of a simulation holds besides the particle's own state.
struct output_record_options {
  bool dispersion = false;
  const std::vector<std::string>* int_attr_names = nullptr;
  const std::vector<std::string>* double_attr_names = nullptr;
  const std::vector<std::string>* string_attr_names = nullptr;
};

// The PTERM of a release record.
inline constexpr std::string_view release_status = "Starting_Location";

// The fields of a particle's record, named, in file order. `status` is the
// PTERM written (the particle's status, or release_status).
std::vector<output_field> particle_record_fields(const cls_particle& particle, const output_record_options& options,
                                                 std::string_view status);

// The field table of a record with these fields: N, then name, size and type
// of each field.
void append_field_table(std::string& out, const std::vector<output_field>& fields);

// The value bytes of a particle's record, straight into `out`: the value
// bytes of particle_record_fields, in order, without building fields (the
// tracking workers write one of these per sub-step).
void append_particle_record(std::string& out, const cls_particle& particle, const output_record_options& options,
                            std::string_view status);

// One simulation's output file. Opening truncates it and writes the header;
// the field table goes in front of the first record. Every failure to open
// or write is kept, so the run can report it instead of passing for done.
class particle_bin_file {
 public:
  // False when the file cannot be created or its header not written.
  bool open(const std::string& path);
  // Writes the field table once, before the first record.
  void write_field_table(const cls_particle& particle, const output_record_options& options, std::string_view status);
  bool field_table_written() const { return table_written; }
  // Whole records' bytes.
  void write_bytes(std::string_view bytes);
  // Writes one record of the particle, the field table first if needed.
  void write_record(const cls_particle& particle, const output_record_options& options, std::string_view status);
  // Flushes and closes; false when any write failed.
  bool close();
  bool good() const { return !failed; }
  const std::string& path() const { return file_path; }

 private:
  std::ofstream stream;
  std::string file_path;
  std::string scratch;
  bool table_written = false;
  bool failed = false;
};
