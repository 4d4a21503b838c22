/*
 * Writes model arrays to numbered units and reads them back, as binary records (a header, then
 * single-precision values) or as formatted text with an optional label line. Layer routines use
 * the first ncol x nrow values of an array. Node routines use an inclusive range of nodes and keep
 * its two ends where a layer record has ncol and nrow. A save checks the size, and for real arrays
 * that every figure is finite, before it registers the unit, so a rejected array puts nothing on
 * it. The readers check the record's header before they change any of the caller's variables.
 */
#include "simulator/utilities/array_savers.h"

#include <cstdint>
#include <string>
#include <type_traits>

#include "simulator/utilities/array_control.h"
#include "simulator/utilities/figures.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/units.h"
#include "simulator/utilities/words.h"

namespace sim {

namespace {

// A text cut or blank-padded to `length` characters.
std::string fixed_text(std::string_view text, std::size_t length) {
  std::string out(text.substr(0, length));
  out.resize(length, ' ');
  return out;
}

// Never returns, so the code after a failed check can rely on the condition it tested.
[[noreturn]] void saver_failure(const std::string& message) { STOP_WITH_MESSAGE(message); }

// Hands a checked header to the caller's variables.
void take_header(const head_record_header& h, std::string& text, int& kstp, int& kper,
                 double& pertim, double& totim, int& ilay) {
  // ncol and nrow are left out on purpose: the layer reader has already compared them with the
  // caller's, and the node reader hands them over as first and last node.
  text = h.text;
  kstp = h.kstp;
  kper = h.kper;
  pertim = h.pertim;
  totim = h.totim;
  ilay = h.ilay;
}

// The values a layer of ncol x nrow takes, checked against the array.
std::size_t layer_count(std::size_t available, int ncol, int nrow, std::string_view text,
                        const char* routine) {
  // Widened before multiplying: 50000 x 50000 = 2,500,000,000 would overflow a 32-bit int.
  const long long count = static_cast<long long>(ncol) * static_cast<long long>(nrow);
  // The signs need their own test, because -2 x -3 gives 6 and would pass the size test alone. A
  // zero dimension passes and gives an empty layer; an array larger than the layer is accepted.
  if (ncol < 0 || nrow < 0 || static_cast<unsigned long long>(count) > available) {
    saver_failure(std::string(routine) + ": ARRAY \"" + std::string(text) + "\" OF " +
                  std::to_string(available) + " VALUES CANNOT HOLD NCOL = " +
                  std::to_string(ncol) + " x NROW = " + std::to_string(nrow));
  }
  return static_cast<std::size_t>(count);
}

// The node range first ... last of a node array (node 1 at position 0);
// empty when last < first.
template <class T>
std::span<T> node_range(std::span<T> array, int first, int last, std::string_view text,
                        const char* routine) {
  // Tested before the bounds, so an empty range is accepted whatever its ends are, even 5 to 4 in
  // an array of 3 nodes.
  if (last < first) return {};
  // Here last >= first, so once first is at least 1 the cast of last cannot wrap a negative
  // number.
  if (first < 1 || static_cast<std::size_t>(last) > array.size()) {
    saver_failure(std::string(routine) + ": NODES " + std::to_string(first) + " TO " +
                  std::to_string(last) + " OF \"" + std::string(text) +
                  "\" LIE OUTSIDE THE ARRAY OF " + std::to_string(array.size()) + " NODES");
  }
  // Nodes 3 to 7 give offset 2 and 5 values.
  return array.subspan(static_cast<std::size_t>(first - 1),
                       static_cast<std::size_t>(last - first + 1));
}

// A saved array is a result: nothing that is not finite is written, neither
// a value nor a time of its header (a time beyond the single-precision range
// becomes infinite in the header).
void require_finite_save(std::span<const float> values, std::string_view text, int kstp, int kper,
                         double pertim, double totim, int ilay, int unit) {
  // Narrowed just as write_header does it. The formatted savers of real arrays share this test, so
  // a time of 1e39 is refused there too, although their label line takes the doubles.
  const float times[] = {static_cast<float>(pertim), static_cast<float>(totim)};
  // The usual case leaves here, before any message text is built. The calls below then test the
  // two times and the values separately, each with its own wording.
  if (all_figures_finite(values) && all_figures_finite(times)) return;
  std::string what = "\"";  // a piece at a time, as in the printers
  what += trimmed(text);
  what += "\" SAVED ON UNIT " + std::to_string(unit);
  if (ilay != 0) what += ", LAYER " + std::to_string(ilay);
  require_finite_figure("SAVED ARRAY", what + ", PERIOD TIME", times[0], kper, kstp);
  require_finite_figure("SAVED ARRAY", what + ", TOTAL TIME", times[1], kper, kstp);
  require_finite_figures("SAVED ARRAY", what + ", VALUE", values, kper, kstp);
}

// The order and widths here are the file layout that read_head_record_header reads back with
// double_times false: 2 x 4 + 2 x 4 + 16 + 3 x 4 = 44 bytes. A change on one side needs the same
// change on the other.
void write_header(int unit, std::string_view text, int kstp, int kper, double pertim,
                  double totim, int ncol, int nrow, int ilay) {
  register_output_unit(unit);
  // One write of the 44 bytes, as the record's first part.
  write_int32(unit, kstp);
  write_int32(unit, kper);
  // Narrowing loses digits in long times: 16777217 is stored as 16777216.
  write_float32(unit, static_cast<float>(pertim));
  write_float32(unit, static_cast<float>(totim));
  // The width must agree with the 16 characters read back, or ncol, nrow and ilay would be taken
  // from the wrong bytes.
  write_text(unit, text, 16);
  write_int32(unit, ncol);
  write_int32(unit, nrow);
  write_int32(unit, ilay);
}

void write_label_line(int unit, std::string_view text, int kstp, int kper, double pertim,
                 double totim, int ncol, int nrow, int ilay, std::string_view format_text) {
  // The static reference keeps the first lookup for the whole run, so it relies on the cache never
  // dropping or moving this entry.
  static const edit_format& label = cached_format("(1X,2I5,1P,2E15.6,1X,A,3I6,1X,A)");
  // The A edit has no width of its own, so the fixed lengths keep the columns after the text in
  // place.
  const std::string text16 = fixed_text(text, 16);
  const std::string format20 = fixed_text(format_text, 20);
  // Nine items in the order of the format's edits: two integers, two reals, a text, three
  // integers, a text.
  const format_item items[] = {kstp, kper, pertim, totim, text16, ncol, nrow, ilay, format20};
  write_formatted(unit, label, items);
}

// Trailing blanks are cut so that a padded and an unpadded copy of a format share one cache entry:
// "(10F8.1)  " has its last non-blank at position 7 and keeps 8 characters. A text of blanks only
// is passed on unchanged.
const edit_format& value_format(std::string_view format_text) {
  std::size_t end = format_text.find_last_not_of(' ');
  return cached_format(end == std::string_view::npos ? format_text : format_text.substr(0, end + 1));
}

template <class T>
void save_layer_formatted(std::span<const T> array, std::string_view text, int kstp, int kper,
                          double pertim, double totim, int ncol, int nrow, int ilay, int unit,
                          std::string_view format_text, int label_flag, const char* routine) {
  const std::size_t count = layer_count(array.size(), ncol, nrow, text, routine);
  // Integers have no infinity or NaN, and require_finite_save takes only floats, so the call must
  // not be compiled for an integer array.
  if constexpr (std::is_same_v<T, float>)
    require_finite_save(array.first(count), text, kstp, kper, pertim, totim, ilay, unit);
  register_output_unit(unit);
  if (label_flag != 0) write_label_line(unit, text, kstp, kper, pertim, totim, ncol, nrow, ilay, format_text);
  const edit_format& format = value_format(format_text);
  for (int row = 0; row < nrow; ++row) {
    // Each row goes out in its own write. With 10 columns, row 2 starts at offset 20; layer_count
    // has already shown that the last row ends inside the array. The cast comes first so that the
    // product is formed in std::size_t.
    write_formatted_values(unit, format,
                           array.subspan(static_cast<std::size_t>(row) * ncol,
                                         static_cast<std::size_t>(ncol)));
  }
}

// Unlike a layer, the whole range goes out in one write, and the label line shows the first and
// last node in the places of ncol and nrow. An empty range still gets its label line if one is
// asked for.
template <class T>
void save_nodes_formatted(std::span<const T> array, std::string_view text, int kstp, int kper,
                          double pertim, double totim, int first, int last, int ilay, int unit,
                          std::string_view format_text, int label_flag, const char* routine) {
  std::span<const T> range = node_range(array, first, last, text, routine);
  if constexpr (std::is_same_v<T, float>) require_finite_save(range, text, kstp, kper, pertim, totim, ilay, unit);
  register_output_unit(unit);
  if (label_flag != 0) write_label_line(unit, text, kstp, kper, pertim, totim, first, last, ilay, format_text);
  write_formatted_values(unit, value_format(format_text), range);
}

}  // namespace

// Each read moves the unit on, so the fields must be read in this order; afterwards the unit
// stands at the first value. Nothing is checked here: the caller must test ncol and nrow before
// using them as sizes.
head_record_header read_head_record_header(int unit, bool double_times) {
  head_record_header h;
  h.kstp = read_int32(unit);
  h.kper = read_int32(unit);
  if (double_times) {
    h.pertim = read_float64(unit);
    h.totim = read_float64(unit);
  } else {
    h.pertim = read_float32(unit);
    h.totim = read_float32(unit);
  }
  h.text = read_text(unit, 16);
  h.ncol = read_int32(unit);
  h.nrow = read_int32(unit);
  h.ilay = read_int32(unit);
  return h;
}

void SAVE_ARRAY_REAL_LAYER_BINARY(std::span<const float> array, std::string_view text, int kstp,
                                  int kper, double pertim, double totim, int ncol, int nrow,
                                  int ilay, int unit) {
  const std::size_t count =
      layer_count(array.size(), ncol, nrow, text, "SAVE_ARRAY_REAL_LAYER_BINARY");
  require_finite_save(array.first(count), text, kstp, kper, pertim, totim, ilay, unit);
  write_header(unit, text, kstp, kper, pertim, totim, ncol, nrow, ilay);
  // No count is stored with the values; a reader derives it from ncol and nrow in the header.
  write_float32(unit, array.first(count));
}

void SAVE_ARRAY_REAL_NODES_BINARY(std::span<const float> array, std::string_view text, int kstp,
                                  int kper, double pertim, double totim, int first_node,
                                  int last_node, int ilay, int unit) {
  std::span<const float> range =
      node_range(array, first_node, last_node, text, "SAVE_ARRAY_REAL_NODES_BINARY");
  require_finite_save(range, text, kstp, kper, pertim, totim, ilay, unit);
  // Nodes 11 to 20 put 11 and 20 in the header, from which the reader gets 20 - 11 + 1 = 10
  // values. An empty range writes a header with no values after it.
  write_header(unit, text, kstp, kper, pertim, totim, first_node, last_node, ilay);
  write_float32(unit, range);
}

void SAVE_ARRAY_REAL_LAYER_FORMATTED(std::span<const float> array, std::string_view text,
                                     int kstp, int kper, double pertim, double totim, int ncol,
                                     int nrow, int ilay, int unit, std::string_view format_text,
                                     int label_flag) {
  // The routine name is passed along so that a size failure names the routine the caller used.
  save_layer_formatted(array, text, kstp, kper, pertim, totim, ncol, nrow, ilay, unit,
                       format_text, label_flag, "SAVE_ARRAY_REAL_LAYER_FORMATTED");
}

void SAVE_ARRAY_INTEGER_LAYER_FORMATTED(std::span<const int> array, std::string_view text,
                                        int kstp, int kper, double pertim, double totim,
                                        int ncol, int nrow, int ilay, int unit,
                                        std::string_view format_text, int label_flag) {
  save_layer_formatted(array, text, kstp, kper, pertim, totim, ncol, nrow, ilay, unit,
                       format_text, label_flag, "SAVE_ARRAY_INTEGER_LAYER_FORMATTED");
}

void SAVE_ARRAY_REAL_NODES_FORMATTED(std::span<const float> array, std::string_view text,
                                     int kstp, int kper, double pertim, double totim,
                                     int first_node, int last_node, int ilay, int unit,
                                     std::string_view format_text, int label_flag) {
  save_nodes_formatted(array, text, kstp, kper, pertim, totim, first_node, last_node, ilay, unit,
                       format_text, label_flag, "SAVE_ARRAY_REAL_NODES_FORMATTED");
}

void SAVE_ARRAY_INTEGER_NODES_FORMATTED(std::span<const int> array, std::string_view text,
                                        int kstp, int kper, double pertim, double totim,
                                        int first_node, int last_node, int ilay, int unit,
                                        std::string_view format_text, int label_flag) {
  save_nodes_formatted(array, text, kstp, kper, pertim, totim, first_node, last_node, ilay, unit,
                       format_text, label_flag, "SAVE_ARRAY_INTEGER_NODES_FORMATTED");
}

void READ_ARRAY_REAL_LAYER_BINARY(std::span<float> array, std::string& text, int& kstp,
                                  int& kper, double& pertim, double& totim, int ncol, int nrow,
                                  int& ilay, int unit) {
  // Checked before the first read, when the record's own text is not yet known, hence the fixed
  // name in the message.
  const std::size_t count =
      layer_count(array.size(), ncol, nrow, "HEAD-SAVE RECORD", "READ_ARRAY_REAL_LAYER_BINARY");
  const head_record_header h = read_head_record_header(unit);
  // Both numbers must match, not just their product: a 10 x 20 record is refused for a 20 x 10
  // layer although both hold 200 values.
  if (h.ncol != ncol || h.nrow != nrow) {
    saver_failure("READ_ARRAY_REAL_LAYER_BINARY: RECORD \"" + h.text + "\" ON " +
                  describe_unit(unit) + " HOLDS NCOL = " + std::to_string(h.ncol) +
                  ", NROW = " + std::to_string(h.nrow) + ", BUT " + std::to_string(ncol) +
                  " COLUMNS AND " + std::to_string(nrow) + " ROWS ARE EXPECTED");
  }
  take_header(h, text, kstp, kper, pertim, totim, ilay);
  // Elements beyond the layer keep the caller's values.
  read_float32(unit, array.first(count));
}

void READ_ARRAY_REAL_NODES_BINARY(std::span<float> array, std::string& text, int& kstp,
                                  int& kper, double& pertim, double& totim, int& first_node,
                                  int& last_node, int& ilay, int unit) {
  const head_record_header h = read_head_record_header(unit);
  // Tests the same bounds as node_range, but here the message can also name the unit. With 100
  // nodes, a record of 0 to 5 or of 95 to 101 stops the run, while one whose last node is below
  // its first passes as empty.
  if (h.nrow >= h.ncol && (h.ncol < 1 || static_cast<std::size_t>(h.nrow) > array.size())) {
    saver_failure("READ_ARRAY_REAL_NODES_BINARY: RECORD \"" + h.text + "\" ON " +
                  describe_unit(unit) + " HOLDS NODES " + std::to_string(h.ncol) + " TO " +
                  std::to_string(h.nrow) + ", OUTSIDE THE ARRAY OF " +
                  std::to_string(array.size()) + " NODES");
  }
  std::span<float> range = node_range(array, h.ncol, h.nrow, h.text, "READ_ARRAY_REAL_NODES_BINARY");
  take_header(h, text, kstp, kper, pertim, totim, ilay);
  // The caller learns the range from the record; only the elements of these nodes are overwritten,
  // and the others keep their values.
  first_node = h.ncol;
  last_node = h.nrow;
  read_float32(unit, range);
}

}  // namespace sim
