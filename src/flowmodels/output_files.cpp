/*
 * Indexes head-save and cell-by-cell flow files: one pass over the record headers notes where each
 * record's values start and how many there are, and skips the values themselves. The constructor
 * opens and measures the file, then index_heads or scan_budget walks it with a record_cursor,
 * step_record groups the records by time step, and finish_scan deals with a file that held none.
 * Nothing is thrown for a bad file; set_read_error logs the reason and the scan stops, with the
 * steps found so far still in the index. The indexed items point to the file object's stream and
 * name, so that object must outlive them and stay in place. set_network_lists has to run before a
 * budget scan that should recognise the network's lists.
 */
#include "flowmodels/output_files.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "flowmodels/binary_values.h"
#include "shell/console.h"
#include "shell/json_writer.h"
#include "shell/switches.h"

namespace {

const char* const head_read_action =
    "Ensure the file was written completely and that OUTPUT_PRECISION matches the precision it was written in.";
const char* const budget_read_action =
    "Ensure the file was written completely, that OUTPUT_PRECISION matches the precision it was written in and "
    "that COMPACT BUDGET was specified in the QUARLEN OUTPUT CONTROL file.";
const char* const head_empty_action =
    "Ensure the flow model's OUTPUT CONTROL saves heads and that the run that writes the file ran to its end.";
const char* const budget_empty_action =
    "Ensure the flow model's OUTPUT CONTROL saves cell-by-cell flows (COMPACT BUDGET) and that the run that writes "
    "the file ran to its end.";

// A 16-character record text, cut at its first zero byte.
std::string get_text16(const unsigned char* p) {
  // The std::string copy supplies a terminating zero, so a text that fills all 16 bytes does not
  // run on into the next header field.
  return chars_to_string(std::string(reinterpret_cast<const char*>(p), 16).c_str());
}

// |v|, saturated: the negation of INT64_MIN does not exist, and a size that
// large fails every size check like any other oversized record.
std::int64_t magnitude(std::int64_t v) {
  if (v == INT64_MIN) return INT64_MAX;
  return v < 0 ? -v : v;
}

// |NCOL x NROW x NLAY|, saturated instead of wrapping: a product too large
// for any file then fails the size check like any other oversized record.
std::int64_t cell_product(std::int32_t ncol, std::int32_t nrow, std::int32_t nlay) {
  std::int64_t product = 0;
  // NCOL x NROW of two 32-bit numbers always fits in 64 bits, so only the second multiplication
  // can overflow. The sign is dropped at the end because NLAY may be negative: 10 x 20 x -3 gives
  // 600.
  if (__builtin_mul_overflow(static_cast<std::int64_t>(ncol) * nrow, static_cast<std::int64_t>(nlay), &product))
    return INT64_MAX;
  return magnitude(product);
}

// Sequential reads of a file whose size is known: every read and skip is
// checked against what remains, so a truncated file is found before any
// value is taken from it.
class record_cursor {
 public:
  // The cursor assumes that the stream stands at byte 0, so the scans rewind it before their first
  // read. They pass size 0 for a file that is not open, which keeps their loops from starting.
  record_cursor(std::ifstream& stream, std::int64_t size) : stream_(stream), size_(size) {}
  std::int64_t offset() const { return offset_; }
  std::int64_t remaining() const { return size_ - offset_; }
  // Reads n bytes at the cursor; false when the stream fails.
  bool read(unsigned char* buffer, std::int64_t n) {
    if (n > remaining()) return false;
    stream_.read(reinterpret_cast<char*>(buffer), n);
    if (stream_.gcount() != n) return false;
    offset_ += n;
    return true;
  }
  // Moves the cursor n bytes on (n never exceeds what remains).
  void skip(std::int64_t n) {
    // The seek is absolute, from the cursor's own offset, so the stream and the offset stay in
    // agreement.
    offset_ += n;
    stream_.seekg(offset_);
  }

 private:
  std::ifstream& stream_;
  std::int64_t size_;
  std::int64_t offset_ = 0;
};

// A count for a message; a saturated product is shown as what it is.
std::string count_text(std::int64_t count) {
  return count == INT64_MAX ? "more than " + std::to_string(INT64_MAX) : std::to_string(count);
}

// Names a record in messages, for example "record 12 (TSTP 3, SPER 1, STORAGE)".
std::string describe(std::int64_t record, std::int32_t tstp, std::int32_t sper, const std::string& text) {
  return "record " + std::to_string(record) + " (TSTP " + std::to_string(tstp) + ", SPER " + std::to_string(sper) +
         ", " + text + ")";
}

// Why a record's 16 text bytes cannot be a text that a flow model wrote, or
// "" when they can be: record texts are plain words, so a zero byte inside
// the text or bytes that are not UTF-8 mean a damaged header. Such a text
// would otherwise be taken for a record of an unknown package, and the
// flows it stands for left out without a word. Zero bytes that only pad the
// text's end (as a writer in C may leave them) are no fault.
std::string record_text_fault(const unsigned char* bytes) {
  // The length is given explicitly because the text may hold zero bytes, at which a plain C string
  // would end.
  const std::string_view text(reinterpret_cast<const char*>(bytes), 16);
  const std::size_t zero = text.find('\0');
  // After the first zero byte only zeros and blanks may follow. "HEAD" with twelve zeros passes,
  // while "HE", a zero and "D" is refused at byte 3. The set of allowed bytes also needs its
  // length of 2, since it starts with a zero.
  if (zero != std::string_view::npos &&
      text.find_first_not_of(std::string_view("\0 ", 2), zero) != std::string_view::npos)
    return "a zero byte (byte " + std::to_string(zero + 1) + " of its 16)";
  // Only the part before the first zero byte is tested; what follows it is known to be padding by
  // now.
  const std::size_t invalid = invalid_utf8_offset(text.data(), zero == std::string_view::npos ? text.size() : zero);
  if (invalid == std::string::npos) return {};
  return "a byte that is not UTF-8 (" + byte_hex_text(static_cast<unsigned char>(text[invalid])) + ", byte " +
         std::to_string(invalid + 1) + " of its 16)";
}

// The message for a record whose text record_text_fault refuses.
std::string damaged_text_message(std::int64_t record, std::int32_t tstp, std::int32_t sper, const std::string& fault,
                                 const std::string& file_name) {
  return "The text of record " + std::to_string(record) + " (TSTP " + std::to_string(tstp) + ", SPER " +
         std::to_string(sper) + ") of the file (" + file_name + ") holds " + fault +
         ", which no record text of a flow model's file holds: the header of that record is damaged.";
}

}  // namespace

// Gives the bytes per real number: 4 when the text contains "single" in any letter case, 8 for
// everything else, an empty text included.
int precision_width(const std::string& precision_text) {
  std::string lower = precision_text;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("single") != std::string::npos ? 4 : 8;
}

quarlen_binary_file::quarlen_binary_file(const std::string& name, const std::string& precision_text)
    : file_name(name) {
  std::error_code ec;
  // On Linux an input stream can open a directory as if it were a file, so directories are refused
  // first. With the error code the test does not throw on a missing path; the open then fails in
  // the normal way.
  if (!std::filesystem::is_directory(name, ec)) stream.open(name, std::ios::in | std::ios::binary);
  if (stream.is_open()) {
    stream.seekg(0, std::ios::end);
    const std::streamoff end = stream.tellg();
    stream.seekg(0, std::ios::beg);
    // A file whose size cannot be found, such as a pipe, is closed again and from here on counts
    // as one that could not be opened, because every check in the scans rests on the size.
    if (end < 0 || !stream) {
      stream.close();
    } else {
      file_size = end;
      // A second, read-only handle on the same file, independent of the stream's position. The
      // scans copy its number into each item, and O_CLOEXEC keeps it out of programs started
      // later.
      descriptor = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    }
  }
  log["File name"] = name;
  error_flag = !stream.is_open();
  if (!verbose_log) {
    log["Note(s)"].append("Only the HEADERS for the first and last three stress-periods are logged here.");
    log["Note(s)"].append(
        "If you would like to see all the headers, use the VERBOSE option on the commandline. See manual for "
        "details.");
  }
  const auto slash = name.find_last_of('\\');
  base_name = slash == std::string::npos ? name : name.substr(slash + 1);

  single_precision = precision_width(precision_text) == 4;
  log["Note(s)"].append(single_precision ? "Reading as SINGLE precision." : "Reading as DOUBLE precision.");
  if (!stream.is_open()) {
    log["Error(s)"]["Message"] = "Unable to open file.";
    log["Error(s)"]["Possible Action(s)"] = "Ensure file exsists and try again.";
  }
}

quarlen_binary_file::~quarlen_binary_file() {
  // The items carry this same descriptor number, so they cannot be read through it once the file
  // object is gone.
  if (descriptor >= 0) ::close(descriptor);
}

// The base versions index nothing. The derived classes supply the one that fits their kind of
// file.
void quarlen_binary_file::index_budget(std::int32_t, std::int32_t, std::int32_t) {}
void quarlen_binary_file::index_heads(std::int32_t, std::int32_t) {}

void quarlen_binary_file::rewind() {
  // The flags are cleared before the seek because a stream in a failed state refuses to move, and
  // again afterwards to drop any flag the seek itself set.
  stream.clear();
  stream.seekg(0, std::ios::beg);
  stream.clear();
}

void quarlen_binary_file::log_header(Json::Value row, std::int32_t sper, std::int32_t nper) {
  // With 10 periods, headers of periods 1 to 3 and 8 to 10 are logged, and the first one from
  // period 4 to 7 writes the marker instead. With 6 periods or fewer nothing is skipped. The
  // subtraction is done in 64 bits so that no period count can overflow it.
  if (verbose_log || sper <= 3 || sper > static_cast<std::int64_t>(nper) - 3) {
    log["Headers"].append(std::move(row));
  } else if (!skipped_marker_written) {
    log["Headers"].append("... Skipped periods ...");
    skipped_marker_written = true;
  }
}

void quarlen_binary_file::set_read_error(const std::string& message, const std::string& action) {
  error_flag = true;
  // Keeps finish_scan from reporting an empty file when the very first record was the damaged one.
  // Callers leave their scan loop right after this call.
  scan_stopped = true;
  log["Error(s)"]["Message"] = message;
  log["Error(s)"]["Possible Action(s)"] = action;
}

bool quarlen_binary_file::has_step(std::int32_t tstp, std::int32_t sper) const {
  // Uses count because a lookup with [] would insert an empty entry for a step that does not
  // exist.
  return steps_by_number.count({tstp, sper}) > 0;
}

time_step_record* quarlen_binary_file::step_record(std::int32_t tstp, std::int32_t sper, double totim, double delt) {
  // The lookup inserts a null pointer for a new step, which the block below fills through the
  // reference. The index owns the record and the map only points to it; the record stays at its
  // address as the index grows. TOTIM and DELT come from the step's first record, and later
  // records do not change them.
  auto& found = steps_by_number[{tstp, sper}];
  if (!found) {
    index.push_back(std::make_unique<time_step_record>(sper, tstp, totim));
    found = index.back().get();
    found->DELT = delt;
  }
  return found;
}

void quarlen_binary_file::finish_scan(const char* file_kind, const char* empty_action) {
  // Also true for a budget file that starts with its end marker, since that ends the scan without
  // an error and without a step.
  if (index.empty() && !scan_stopped) {
    log["Warnings(s)"] = "File is empty.";
    // A file without a single record gives the loader nothing to load: every
    // particle would stay where it started and the run would pass for a
    // success. An error already recorded (the file could not be opened, the
    // precision is unknown) keeps its own message.
    if (!error_flag) {
      error_flag = true;
      log["Error(s)"]["Message"] =
          "The " + std::string(file_kind) + " file (" + file_name + ") holds no record: it is empty.";
      log["Error(s)"]["Possible Action(s)"] = empty_action;
    }
  }
  // Flags left by the scan would make later reads through the same stream fail.
  stream.clear();
}

bool holds_face_flows(const quarlen_binary_file& file) {
  // The texts are collected by the scans, so the answer is false until the file has been indexed.
  return std::any_of(file.item_texts.begin(), file.item_texts.end(),
                     [](const std::string& text) { return is_face_flow_text(text); });
}

quarlen_hds_file::quarlen_hds_file(const std::string& name, const std::string& precision_text)
    : quarlen_binary_file(name, precision_text) {}

void quarlen_hds_file::index_heads(std::int32_t unstructured, std::int32_t nper) {
  Json::Value columns(Json::arrayValue);
  for (const char* c : {"TSTP", "SPER", "PERTIM", "TOTIM", "ITEM", "NCOL", "NROW", "ILAY"}) columns.append(c);
  log["Headers"].append(columns);

  const int w = single_precision ? 4 : 8;
  // Two integers, two reals, 16 bytes of text and three integers: 44 bytes in single precision and
  // 52 in double, which is the size of the header buffer.
  const std::int64_t header_size = 36 + 2 * w;
  record_cursor cursor(stream, stream.is_open() ? file_size : 0);
  if (stream.is_open()) rewind();
  unsigned char header[52];
  for (std::int64_t record = 1; cursor.remaining() > 0; ++record) {
    if (cursor.remaining() < header_size) {
      set_read_error("The file (" + file_name + ") ends inside the header of record " + std::to_string(record) +
                         ": the header needs " + std::to_string(header_size) + " bytes but only " +
                         std::to_string(cursor.remaining()) + " remain.",
                     head_read_action);
      break;
    }
    if (!cursor.read(header, header_size)) {
      set_read_error("The header of record " + std::to_string(record) + " of the file (" + file_name +
                         ") could not be read.",
                     head_read_action);
      break;
    }
    const std::int32_t tstp = get_i32(header);
    const std::int32_t sper = get_i32(header + 4);
    const double pertim = get_real(header + 8, w);
    const double totim = get_real(header + 8 + w, w);
    const std::string text = trim(get_text16(header + 8 + 2 * w));
    const std::int32_t ncol = get_i32(header + 24 + 2 * w);
    const std::int32_t nrow = get_i32(header + 28 + 2 * w);
    const std::int32_t ilay = get_i32(header + 32 + 2 * w);

    // On an unstructured grid the two size fields are taken as the ends of a node range, both
    // included: 101 and 200 give 100 values. The difference is formed in 64 bits so that it cannot
    // overflow.
    const std::int64_t n = unstructured ? magnitude(static_cast<std::int64_t>(nrow) - ncol) + 1
                                        : static_cast<std::int64_t>(ncol) * nrow;
    Json::Value row(Json::arrayValue);
    row.append(tstp);
    row.append(sper);
    row.append(pertim);
    row.append(totim);
    row.append(text);
    row.append(ncol);
    row.append(nrow);
    row.append(ilay);
    // Logged before the checks, so a header that stops the scan can still be seen in the log when
    // its period is one that is logged.
    log_header(std::move(row), sper, nper);

    const std::string what = describe(record, tstp, sper, text);
    // Each number is tested by itself because two negative ones would give a positive product. The
    // unstructured count needs no such test, as it is at least 1.
    if (!unstructured && (ncol < 0 || nrow < 0)) {
      set_read_error("The header of " + what + " of the file (" + file_name + ") gives a negative size: NCOL " +
                         std::to_string(ncol) + ", NROW " + std::to_string(nrow) + ".",
                     head_read_action);
      break;
    }
    // Dividing what remains, instead of multiplying n, avoids an overflow for a huge count. Once
    // this passes, n * w below is in range and the skip stays inside the file.
    if (n > cursor.remaining() / w) {
      set_read_error("The file (" + file_name + ") ends inside " + what + ": its " + count_text(n) +
                         " values do not fit in the " + std::to_string(cursor.remaining()) + " bytes that remain.",
                     head_read_action);
      break;
    }

    if (const std::string fault = record_text_fault(header + 8 + 2 * w); !fault.empty()) {
      set_read_error(damaged_text_message(record, tstp, sper, fault, file_name), head_read_action);
      break;
    }
    time_step_record* step = step_record(tstp, sper, totim, pertim);
    // Records with the same text in one step, normally one per layer, share one item. Three layers
    // of heads give one item with three positions and three counts, in file order; ILAY is logged
    // but not stored, so that order is what tells the layers apart.
    binary_record_item*& item = step->items_by_text[text];
    if (!item) {
      auto created = std::make_shared<binary_record_item>();
      // The same kind that the budget scan gives to a plain array of values (IMETH 1).
      created->kind = 1;
      created->text = text;
      created->stream = &stream;
      created->descriptor = descriptor;
      created->file_name = &file_name;
      item_texts.insert(text);
      step->items.push_back(created);
      item = created.get();
    }
    // Positions and counts are parallel lists: entry i of both belongs to the same record.
    item->positions.push_back(cursor.offset());
    item->counts.push_back(n);
    cursor.skip(n * w);
  }
  finish_scan("head-save", head_empty_action);
}

quarlen_cbb_file::quarlen_cbb_file(const std::string& name, const std::string& precision_text)
    : quarlen_binary_file(name, precision_text) {}

void quarlen_cbb_file::index_budget(std::int32_t unstructured, std::int32_t nper, std::int32_t cells_per_layer) {
  scan_budget(unstructured, nper, cells_per_layer, false);
}

// Stores the node count of the network and the three size fields that a list of the grid's own
// cells carries: 10, 20 and -3 for a grid of 10 columns, 20 rows and 3 layers, or the node count,
// 1 and -1 for an unstructured one. With a count of 0 or less, no record is treated as a network
// list.
void quarlen_cbb_file::set_network_lists(std::int32_t network_node_count, bool unstructured, std::int32_t nodes,
                                         std::int32_t ncol, std::int32_t nrow, std::int32_t nlay) {
  network_nodes = network_node_count;
  grid_list_header[0] = unstructured ? nodes : ncol;
  grid_list_header[1] = unstructured ? 1 : nrow;
  grid_list_header[2] = unstructured ? -1 : -nlay;
}

// The precision is fixed here, so this kind of file is read with 8-byte reals whatever the run's
// precision option says.
veva_cbb_file::veva_cbb_file(const std::string& name) : quarlen_binary_file(name, "double") {}

void veva_cbb_file::index_budget(std::int32_t unstructured, std::int32_t nper, std::int32_t cells_per_layer) {
  scan_budget(unstructured, nper, cells_per_layer, true);
}

// Walks the budget records. Each has a 36-byte header, an extension with IMETH and the times in
// some cases, and data whose layout depends on IMETH. Every part is checked against the remaining
// bytes before the cursor passes it, and a record enters the index only after all its checks.
void quarlen_binary_file::scan_budget(std::int32_t unstructured, std::int32_t nper, std::int32_t cells_per_layer,
                                      bool framework) {
  Json::Value columns(Json::arrayValue);
  for (const char* c : {"TSTP", "SPER", "ITEM", "NCOL", "NROW", "NLAY", "IMETH", "DELT", "PERTIM", "TOTIM"})
    columns.append(c);
  log["Headers"].append(columns);

  const int w = single_precision ? 4 : 8;
  record_cursor cursor(stream, stream.is_open() ? file_size : 0);
  if (stream.is_open()) rewind();
  unsigned char buffer[64];
  std::pair<std::int32_t, std::int32_t> previous_step{0, 0};
  for (std::int64_t record = 1; cursor.remaining() > 0; ++record) {
    const auto truncated_header = [&](std::int64_t needed) {
      set_read_error("The file (" + file_name + ") ends inside the header of record " + std::to_string(record) +
                         ": the header needs " + std::to_string(needed) + " bytes but only " +
                         std::to_string(cursor.remaining()) + " remain.",
                     budget_read_action);
    };
    // Only the step number is asked for at first, because an end marker may stand there without
    // the rest of a header.
    if (cursor.remaining() < 4) {
      truncated_header(36);
      break;
    }
    const std::int64_t record_offset = cursor.offset();
    cursor.read(buffer, 4);
    const std::int32_t tstp = get_i32(buffer);
    // A step number this large is not a record but the end of the data. What
    // may follow it is at most the rest of a record header; anything more is
    // data the scan would drop: the step number is a damaged header.
    if (tstp > 5000000) {
      // What a full header still holds after the step number: 48 bytes in single precision, 60 in
      // double. Up to that many left over bytes end the scan quietly.
      const std::int64_t rest_of_header = 32 + 4 + 3 * w;
      if (cursor.remaining() > rest_of_header)
        set_read_error("The file (" + file_name + ") holds the step number " + std::to_string(tstp) +
                           " at byte offset " + std::to_string(record_offset) + " (record " + std::to_string(record) +
                           "), which would end its data, but " + std::to_string(cursor.remaining()) +
                           " more bytes follow, more than a record header holds: the header of that record is "
                           "damaged.",
                       budget_read_action);
      break;
    }
    if (cursor.remaining() < 32) {
      truncated_header(36);
      break;
    }
    cursor.read(buffer, 32);
    const std::int32_t sper = get_i32(buffer);
    unsigned char text_bytes[16];
    // Kept apart because the extension is read into the same buffer, while the check of the text
    // comes much later.
    std::memcpy(text_bytes, buffer + 4, sizeof text_bytes);
    const std::string text = trim(get_text16(buffer + 4));
    const std::int32_t ncol = get_i32(buffer + 20);
    const std::int32_t nrow = get_i32(buffer + 24);
    const std::int32_t nlay = get_i32(buffer + 28);

    std::int32_t imeth = 0;
    double delt = 0.0, pertim = 0.0, totim = 0.0;
    // A negative NLAY marks a record that has the extension; framework records have it whatever
    // the sign. Without it IMETH stays 0, a plain array, and the times stay 0.
    if (framework || nlay < 0) {
      const std::int64_t extension = 4 + 3 * w;
      if (cursor.remaining() < extension) {
        truncated_header(36 + extension);
        break;
      }
      cursor.read(buffer, extension);
      imeth = get_i32(buffer);
      delt = get_real(buffer + 4, w);
      pertim = get_real(buffer + 4 + w, w);
      totim = get_real(buffer + 4 + 2 * w, w);
    }
    const std::int64_t cells = cell_product(ncol, nrow, nlay);
    // A framework record has a value for every cell only with IMETH 1; otherwise its count is
    // |NCOL|. In the other files |NCOL| is the count on an unstructured grid and the full product
    // on a structured one. The list layouts below do not use n but read their own length.
    const std::int64_t n = framework ? (imeth == 1 ? cells : magnitude(ncol)) : (unstructured ? magnitude(ncol) : cells);

    Json::Value row(Json::arrayValue);
    row.append(tstp);
    row.append(sper);
    row.append(text);
    row.append(ncol);
    row.append(nrow);
    row.append(nlay);
    row.append(imeth);
    row.append(delt);
    row.append(pertim);
    row.append(totim);
    log_header(std::move(row), sper, nper);

    // Must come before the switch, which has no default: another value would pass as a record
    // without data and the next header would be read from the wrong place.
    if (imeth < 0 || imeth > 6) {
      set_read_error("Invalid IMETH (" + std::to_string(imeth) + ").",
                     "Verify the cell-by-cell flow file was written correctly and that COMPACT BUDGET was specified "
                     "in the QUARLEN OUTPUT CONTROL file.");
      break;
    }

    const std::string what = describe(record, tstp, sper, text);
    std::string fault;
    const auto need = [&](std::int64_t bytes, const char* part) {
      if (cursor.remaining() >= bytes) return true;
      fault = "The file (" + file_name + ") ends inside " + what + ", before the end of its " + part + ".";
      return false;
    };
    // count entries of `unit` bytes each must fit in what remains.
    const auto fits = [&](std::int64_t count, std::int64_t unit, const char* noun) {
      // Divides for the same reason as in the head scan: a saturated count times its unit would
      // overflow.
      if (count <= cursor.remaining() / unit) return true;
      fault = "The file (" + file_name + ") ends inside " + what + ": its " + count_text(count) + " " + noun +
              " do not fit in the " + std::to_string(cursor.remaining()) + " bytes that remain.";
      return false;
    };
    // Reads a 4-byte count and refuses one below the minimum. The value is stored before the test
    // so that the message can show it.
    const auto read_count = [&](std::int32_t minimum, const char* part, std::int64_t& value) {
      if (!need(4, part) || !cursor.read(buffer, 4)) {
        // An empty fault means that the bytes were there but the read failed; otherwise need has
        // already written the message.
        if (fault.empty()) fault = "The " + std::string(part) + " of " + what + " of the file (" + file_name + ") could not be read.";
        return false;
      }
      value = get_i32(buffer);
      if (value >= minimum) return true;
      fault = "The " + std::string(part) + " of " + what + " of the file (" + file_name + ") is invalid (" +
              std::to_string(value) + ").";
      return false;
    };

    // A structured record's header gives the size of the whole grid, so the size of a single layer
    // has to come from the caller.
    const std::int64_t layer_count = unstructured ? n : cells_per_layer;
    std::int64_t position = 0, count = 0;
    bool ok = true;
    switch (imeth) {
      case 0:
      case 1:
        position = cursor.offset();
        count = n;
        ok = fits(n, w, "values");
        if (ok) cursor.skip(n * w);
        break;
      case 2:
        ok = read_count(0, "list length", count);
        // Taken after the length, so it points at the first entry. An entry is 4 + w bytes: 100
        // entries in double precision take 1200.
        position = cursor.offset();
        ok = ok && fits(count, 4 + w, "list entries");
        if (ok) cursor.skip(count * (4 + w));
        break;
      case 3:
      case 4: {
        position = cursor.offset();
        count = layer_count;
        if (count < 0) {
          fault = "The layer size (" + std::to_string(count) + ") given for " + what + " of the file (" + file_name +
                  ") is invalid.";
          ok = false;
          break;
        }
        // IMETH 3 stores 4 more bytes per cell than IMETH 4. A layer of 200 cells in double
        // precision takes 2400 bytes against 1600.
        const std::int64_t unit = imeth == 3 ? 4 + w : w;
        ok = fits(count, unit, imeth == 3 ? "layer entries" : "values");
        if (ok) cursor.skip(count * unit);
        break;
      }
      case 5:
      case 6: {
        // IMETH 6 has four texts of 16 bytes before its count; IMETH 5 starts with the count at
        // once.
        const std::int64_t ids = imeth == 6 ? 64 : 0;
        if (!need(ids, "identifier texts")) {
          ok = false;
          break;
        }
        cursor.skip(ids);
        // Unlike IMETH 2, the position is that of the column count and not of the first entry.
        // Whoever reads the item has to pass the count, the names and the list length first.
        position = cursor.offset();
        std::int64_t columns_count = 0;
        // The count includes the flow itself, which has no name, so 1 means no auxiliary names and
        // 3 means two names, or 32 bytes.
        ok = read_count(1, imeth == 5 ? "auxiliary count" : "data count", columns_count) &&
             fits(columns_count - 1, 16, "auxiliary names");
        if (!ok) break;
        cursor.skip(16 * (columns_count - 1));
        // Each entry has one 4-byte number with IMETH 5 and two with IMETH 6, then its columns.
        // Three columns in double precision make 28 and 32 bytes.
        const std::int64_t unit = (imeth == 5 ? 4 : 8) + columns_count * w;
        ok = read_count(0, "list length", count) && fits(count, unit, "list entries");
        if (ok) cursor.skip(count * unit);
        break;
      }
    }
    if (!ok) {
      set_read_error(fault, budget_read_action);
      break;
    }
    if (const std::string fault = record_text_fault(text_bytes); !fault.empty()) {
      set_read_error(damaged_text_message(record, tstp, sper, fault, file_name), budget_read_action);
      break;
    }

    // A list of the network's nodes, numbered from 1, is not the grid's.
    const bool network_list = !framework && network_nodes > 0 && (imeth == 2 || imeth == 5) &&
                              ncol == network_nodes && nrow == 1 && nlay == -1;
    // When the grid's own lists carry the same three numbers, for example 50 cells in one row and
    // layer beside 50 network nodes, the header cannot decide. The scan stops, as a wrong guess
    // would book network flows to cells or drop cell flows.
    if (network_list && grid_list_header[0] == ncol && grid_list_header[1] == nrow && grid_list_header[2] == nlay) {
      set_read_error("The file (" + file_name + ") holds the lists of the grid's cells and of the " +
                         std::to_string(network_nodes) +
                         " CLN nodes (the CLN budget unit ICLNCB writes to it), and their headers are the same (NCOL " +
                         std::to_string(ncol) + ", NROW 1, NLAY -1): " + what +
                         " cannot be told to be the one or the other.",
                     "Give the CLN package a budget unit (ICLNCB) of its own, rerun QUARLEN-ZEB and try again.");
      break;
    }

    // The records of a step follow each other. A step met again after other
    // steps is a second run's (a file written twice, or appended to): its
    // records would book every flow of the step twice.
    const bool new_step = record == 1 || tstp != previous_step.first || sper != previous_step.second;
    // Steps in the order 1, 2, 1 stop at the third. Several records of step 1 in a row pass,
    // because new_step is false for them.
    if (new_step && has_step(tstp, sper)) {
      set_read_error("The file (" + file_name + ") holds time step " + std::to_string(tstp) + " of stress period " +
                         std::to_string(sper) + " again at byte offset " + std::to_string(record_offset) + " (" +
                         what + "), after records of other steps: its flows would be booked twice.",
                     "Ensure the file was written by one run of the flow model, once, and try again.");
      break;
    }
    previous_step = {tstp, sper};
    time_step_record* step = step_record(tstp, sper, totim, delt);
    // Tells whether the times were read from the file or are just the zeros set above.
    step->timed = framework || nlay < 0;
    // The step and the text are noted before a network list is passed over, so a step that holds
    // nothing else still exists and the file does not count as empty.
    item_texts.insert(text);
    if (network_list) {
      ++network_lists_passed;
      continue;
    }
    // Every record gets an item of its own, even when its text repeats within the step, so two
    // records with one text stay separate. The head scan merges them instead.
    auto item = std::make_shared<binary_record_item>();
    item->kind = imeth;
    item->text = text;
    item->stream = &stream;
    item->descriptor = descriptor;
    item->file_name = &file_name;
    item->positions.push_back(position);
    item->counts.push_back(count);
    step->items.push_back(std::move(item));
  }
  if (network_lists_passed > 0)
    log["Note(s)"].append(std::to_string(network_lists_passed) +
                          " list(s) of the CLN network's nodes (numbered from 1, written on the CLN budget unit) "
                          "passed over: the network's nodes are not cells, and its exchange with the grid is "
                          "booked from the grid's \"CLN\" records.");
  finish_scan("cell-by-cell flow", budget_empty_action);
}
