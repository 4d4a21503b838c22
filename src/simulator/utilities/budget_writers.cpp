/*
 * Builds binary budget records in memory and writes them to units. Array records are checked for
 * size and for finite figures first, then written as a header followed by their values. List
 * records arrive in pieces: a header call opens a list on a unit, entry calls append to it, and
 * the whole record goes out with the last announced entry. Open lists sit in two maps keyed by
 * unit, one for ordinary and grid lists, one for network parts sharing the grid's unit. The caller
 * must therefore deliver exactly the announced number of entries before it begins another record
 * on that unit.
 */
#include "simulator/utilities/budget_writers.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "simulator/core/model_state.h"
#include "simulator/utilities/array_control.h"
#include "simulator/utilities/figures.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/stop.h"
#include "simulator/utilities/units.h"

namespace sim {

namespace {

// Width of the record label and of each auxiliary name in a header; shorter text is filled with
// blanks and longer text is cut.
constexpr int BUDGET_TEXT_LENGTH = 16;

// Little-endian bytes of a record part.
class record_bytes {
 public:
  // memcpy carries the bit pattern over unchanged, so negative numbers survive: -1 becomes
  // FFFFFFFF and goes out as four FF bytes.
  void int32(std::int32_t v) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    put(u);
  }
  // The IEEE bit pattern is written, not a converted number: 1.0 is 3F800000 and goes out as 00 00
  // 80 3F.
  void float32(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    put(u);
  }
  // Appends exactly `length` bytes whatever the size of t, which keeps the fields after it at
  // fixed offsets. A label of 5 letters with length 16 gets 11 blanks.
  void text(std::string_view t, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
      bytes.push_back(static_cast<std::byte>(i < t.size() ? t[i] : ' '));
  }
  std::vector<std::byte> bytes;

 private:
  // Shifting instead of copying memory puts the lowest byte first on any host, so the file does
  // not depend on the machine's byte order.
  void put(std::uint32_t u) {
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::byte>((u >> (8 * k)) & 0xFFu));
  }
};

// A list record held back until its last entry.
struct pending_list {
  // The header comes first, then the entries in the order they were given.
  std::vector<std::byte> bytes;
  // At least 1 for a list in pending_lists(), since begin_list writes an empty list at once; a
  // held network part may expect 0.
  int expected = 0;
  // Stays below `expected` in pending_lists(), because the last entry removes the list. In
  // network_lists() it can equal `expected` while the grid part is still waiting.
  int written = 0;
  // An int32 number and a float32 value make 8 bytes; each auxiliary value adds 4.
  std::size_t entry_size = 8;
  std::string routine;
  std::string text;
  int kstp = 0, kper = 0;  // named when an entry is not finite
};

// One list per unit at most, shared by every routine here and kept between calls. There is no
// locking.
std::map<int, pending_list>& pending_lists() {
  static std::map<int, pending_list> lists;
  return lists;
}

// The network part of a split list whose unit is also the grid part's: held
// until the grid part, begun first on that unit, has been written, so that
// the file gets two whole records one after the other.
std::map<int, pending_list>& network_lists() {
  static std::map<int, pending_list> lists;
  return lists;
}

// Where failure messages go: the model's own listing unit once it is set to a positive number,
// otherwise the one list_unit() gives.
int report_unit() { return global_dimensions.LIST_UNIT > 0 ? global_dimensions.LIST_UNIT : list_unit(); }

// Does not return, and callers depend on that: they go on to use the iterator, index or size just
// tested without a second branch. A caller that drops a list must do so before this call, and must
// build its message before the drop, since the message reads from the list.
[[noreturn]] void budget_failure(const std::string& message) {
  array_input_failure(report_unit(), message);
}

std::string describe_list(int unit, const pending_list& p) {
  return p.routine + " LIST \"" + p.text + "\" ON UNIT " + std::to_string(unit) + " ANNOUNCED " +
         std::to_string(p.expected) + " ENTRIES";
}

// A new record may begin on a unit only when no list there waits for entries.
void require_no_pending(int unit, const char* routine) {
  // The grid part is looked up first, so it is the one named when both parts wait on the unit.
  const pending_list* waiting = nullptr;
  if (auto it = pending_lists().find(unit); it != pending_lists().end()) {
    waiting = &it->second;
  } else if (auto net = network_lists().find(unit); net != network_lists().end()) {
    waiting = &net->second;
  }
  if (waiting == nullptr) return;
  // Composed before the erasures below, because `waiting` points into one of the maps.
  const std::string message = "BUDGET RECORD REFUSED: THE " + describe_list(unit, *waiting) +
                              ", BUT ONLY " + std::to_string(waiting->written) +
                              " WERE WRITTEN BEFORE " + routine + " BEGAN A NEW RECORD; THE LIST IS NOT WRITTEN";
  pending_lists().erase(unit);
  network_lists().erase(unit);
  budget_failure(message);
}

// Negative sizes count as zero before they are multiplied; otherwise -2 columns by -3 rows would
// pass as 6 values.
long long non_negative(long long v) { return v < 0 ? 0 : v; }

// The two formats differ only in a blank after STRESS PERIOD, which the full form has. Keep both
// as they are if listings are compared character by character.
void list_line(const char* routine, std::string_view text, int unit, int kstp, int kper, int list_unit,
               bool full) {
  const std::string item(text.substr(0, BUDGET_TEXT_LENGTH));
  if (full) {
    write_formatted(list_unit, "(1X,A,' SAVING ',A,A16,A,' ON UNIT',I4,' AT TIME STEP',I7,', STRESS PERIOD ',I7)",
                    {routine, "\"", item, "\"", unit, kstp, kper});
  } else {
    write_formatted(list_unit, "(1X,A,' SAVING ',A,A16,A,' ON UNIT',I4,' AT TIME STEP',I7,', STRESS PERIOD',I7)",
                    {routine, "\"", item, "\"", unit, kstp, kper});
  }
}

// A budget record is a result: nothing that is not finite is written, neither
// a value nor a time of a compact header (a time beyond the single-precision
// range becomes infinite there). `what` names the record.
std::string record_name(std::string_view text, int unit) {
  std::string name = "\"";  // a piece at a time, as in the printers
  name += trimmed(text.substr(0, BUDGET_TEXT_LENGTH));
  name += "\" ON UNIT " + std::to_string(unit);
  return name;
}

void require_finite_times(std::string_view text, int unit, int kstp, int kper, double delt, double pertim,
                          double totim) {
  // The check runs on the narrowed values, the same ones compact_header stores, and not on the
  // double precision arguments.
  const float times[] = {static_cast<float>(delt), static_cast<float>(pertim), static_cast<float>(totim)};
  if (all_figures_finite(times)) return;
  const char* names[] = {", STEP LENGTH", ", PERIOD TIME", ", TOTAL TIME"};
  // Reached only when some time is not finite; going through them one by one lets the message name
  // which.
  for (int k = 0; k < 3; ++k)
    require_finite_figure("BUDGET RECORD", record_name(text, unit) + names[k], times[k], kper, kstp);
}

void require_finite_values(std::string_view text, int unit, int kstp, int kper, std::span<const float> values) {
  if (all_figures_finite(values)) return;
  // Lists held on every unit are dropped, not just those on this one, since the run is about to
  // stop.
  discard_budget_lists();
  require_finite_figures("BUDGET RECORD", record_name(text, unit) + ", VALUE", values, kper, kstp);
}

// The fixed 36 bytes that open each record: two int32, 16 characters, three int32. The sign of
// nlay tells the two forms apart: full records carry it positive, while compact ones carry it
// negative and have the compact header right behind.
record_bytes header(int kstp, int kper, std::string_view text, int ncol, int nrow, int nlay) {
  record_bytes h;
  h.int32(kstp);
  h.int32(kper);
  h.text(text, BUDGET_TEXT_LENGTH);
  h.int32(ncol);
  h.int32(nrow);
  h.int32(nlay);
  return h;
}

// Adds 16 bytes directly after the 36 of header(): the method number and three float32 times. The
// method number fixes what follows: 1 a whole array, 2 a plain list, 3 an indicator array and
// values, 4 values without indicators, 5 a list with auxiliary columns.
void compact_header(record_bytes& h, int imeth, double delt, double pertim, double totim) {
  h.int32(imeth);
  h.float32(static_cast<float>(delt));
  h.float32(static_cast<float>(pertim));
  h.float32(static_cast<float>(totim));
}

// The values a record announces must be in the caller's array.
void require_values(std::size_t available, long long needed, const char* routine, std::string_view text) {
  if (needed > static_cast<long long>(available)) {
    budget_failure(std::string(routine) + " \"" + std::string(text) + "\": THE RECORD ANNOUNCES " +
                   std::to_string(needed) + " VALUES, BUT THE ARRAY HOLDS " + std::to_string(available));
  }
}

// The opening of a list record: written at once when it has no entries,
// otherwise held until its last entry.
void begin_list(int unit, record_bytes&& h, int nlist, std::size_t entry_size, const char* routine,
                std::string_view text, int kstp, int kper) {
  if (nlist < 0) {
    budget_failure(std::string("BUDGET RECORD REFUSED: ") + routine + " \"" + std::string(text) +
                   "\" ON UNIT " + std::to_string(unit) + " ANNOUNCES " + std::to_string(nlist) + " ENTRIES");
  }
  // No entry will come to trigger the write in add_entry, so a list announced with 0 entries has
  // to go out here as a bare header.
  if (nlist == 0) {
    write_bytes(unit, h.bytes);
    return;
  }
  pending_list p;
  p.bytes = std::move(h.bytes);
  p.expected = nlist;
  p.entry_size = entry_size;
  p.routine = routine;
  p.text = std::string(text.substr(0, BUDGET_TEXT_LENGTH));
  p.kstp = kstp;
  p.kper = kper;
  // This assignment would silently replace a list already waiting on the unit; callers run
  // require_no_pending first to rule that out.
  pending_lists()[unit] = std::move(p);
}

// An entry's value that is not finite: nothing of its list is written.
void require_finite_entry(int unit, const pending_list& p, int number, float value) {
  if (std::isfinite(value)) return;
  const std::string what = record_name(p.text, unit) + ", ENTRY " + std::to_string(p.written + 1) + " (NUMBER " +
                           std::to_string(number) + ")";
  // Copied, like the text in `what`, before the discard: p refers to an element of a map that
  // discard_budget_lists() empties.
  const int kstp = p.kstp, kper = p.kper;
  discard_budget_lists();
  require_finite_figure("BUDGET RECORD", what, value, kper, kstp);
}

// Writes the network part held on `unit` once it is whole and the grid part
// before it has been written.
void flush_network_list(int unit) {
  auto it = network_lists().find(unit);
  // Called after each network entry and after each finished grid list, so finding nothing to write
  // is the usual outcome.
  if (it == network_lists().end() || it->second.written < it->second.expected) return;
  // The network part may be whole first; the end of the grid part in add_entry then calls here
  // again and releases it.
  if (pending_lists().count(unit) != 0) return;
  // Moved out before the erase, which destroys the element `it` points to.
  const std::vector<std::byte> bytes = std::move(it->second.bytes);
  network_lists().erase(it);
  write_bytes(unit, bytes);
}

// One entry of the list record waiting on `unit`; the record is written when
// this is its last entry.
void add_entry(int unit, const record_bytes& entry, int number, float value) {
  auto it = pending_lists().find(unit);
  if (it == pending_lists().end()) {
    budget_failure("BUDGET LIST ENTRY REFUSED: NO LIST RECORD ON UNIT " + std::to_string(unit) +
                   " WAITS FOR ENTRIES (MORE ENTRIES THAN ITS HEADER ANNOUNCED, OR NO HEADER)");
  }
  pending_list& p = it->second;
  // Compares the entry with the size its header implies. A list announced with 2 auxiliary values
  // takes 16-byte entries, so an 8-byte entry without them is refused instead of shifting
  // everything behind it.
  if (entry.bytes.size() != p.entry_size) {
    const std::string message = "BUDGET LIST ENTRY REFUSED: THE " + describe_list(unit, p) + " OF " +
                                std::to_string(p.entry_size) + " BYTES, BUT AN ENTRY OF " +
                                std::to_string(entry.bytes.size()) + " BYTES WAS GIVEN; THE LIST IS NOT WRITTEN";
    pending_lists().erase(it);
    budget_failure(message);
  }
  require_finite_entry(unit, p, number, value);
  p.bytes.insert(p.bytes.end(), entry.bytes.begin(), entry.bytes.end());
  // With 3 entries announced, the first two only grow the buffer and the third writes header and
  // entries together. A file thus does not receive part of a list.
  if (++p.written == p.expected) {
    const std::vector<std::byte> bytes = std::move(p.bytes);
    // p and `it` are invalid from here on, hence the bytes were moved out first. The list must
    // also be gone before flush_network_list, which does nothing while one is pending on the unit.
    pending_lists().erase(it);
    write_bytes(unit, bytes);
    flush_network_list(unit);
  }
}

// One entry of the network part of a split list on `unit`: held behind the
// grid part when that still waits on the same unit, otherwise an ordinary
// entry.
void add_network_entry(int unit, const record_bytes& entry, int number, float value) {
  auto it = network_lists().find(unit);
  if (it == network_lists().end()) {
    add_entry(unit, entry, number, value);
    return;
  }
  pending_list& p = it->second;
  // A whole network part can still be in the map while the grid part waits, so a surplus entry
  // must be caught by the count; add_entry recognises one by the list being absent. A part
  // announced with 0 entries refuses its first entry this way.
  if (p.written == p.expected || entry.bytes.size() != p.entry_size) {
    const std::string message = "BUDGET LIST ENTRY REFUSED: THE " + describe_list(unit, p) + " OF " +
                                std::to_string(p.entry_size) + " BYTES, AND " + std::to_string(p.written) +
                                " WERE WRITTEN, BUT AN ENTRY OF " + std::to_string(entry.bytes.size()) +
                                " BYTES WAS GIVEN; THE LIST IS NOT WRITTEN";
    network_lists().erase(it);
    budget_failure(message);
  }
  require_finite_entry(unit, p, number, value);
  p.bytes.insert(p.bytes.end(), entry.bytes.begin(), entry.bytes.end());
  ++p.written;
  flush_network_list(unit);
}

// Gives the first naux names at full length; the cut to 16 characters happens when they are put
// into the header. A negative naux yields none, and surplus names are ignored.
std::vector<std::string> aux_names_16(std::span<const std::string> names, int naux, const char* routine,
                                      std::string_view text) {
  if (naux > 0 && static_cast<std::size_t>(naux) > names.size()) {
    budget_failure(std::string(routine) + " \"" + std::string(text) + "\": " + std::to_string(naux) +
                   " AUXILIARY VALUES BUT ONLY " + std::to_string(names.size()) + " NAMES");
  }
  return {names.begin(), names.begin() + std::max(naux, 0)};
}

// Only builds the bytes, so a split list can hold them back while list_5_header hands them to
// begin_list. With naux = 2 the parts are 36 + 16 + 4 + 2 x 16 + 4 = 92 bytes.
record_bytes list_5_header_bytes(const char* routine, int kstp, int kper, std::string_view text, int naux,
                                 std::span<const std::string> names, int ncol, int nrow, int nlay, int nlist,
                                 double delt, double pertim, double totim) {
  const std::vector<std::string> aux = aux_names_16(names, naux, routine, text);
  record_bytes h = header(kstp, kper, text, ncol, nrow, nlay);
  compact_header(h, 5, delt, pertim, totim);
  // The count includes the budget value itself, so a list without auxiliary values stores 1.
  h.int32(naux + 1);
  for (const std::string& name : aux) h.text(name, BUDGET_TEXT_LENGTH);
  h.int32(nlist);
  return h;
}

// Must agree with what entry() produces for the same naux, or add_entry refuses each entry: naux =
// 2 gives 8 + 8 = 16 bytes.
std::size_t list_5_entry_size(int naux) { return 8 + 4 * static_cast<std::size_t>(std::max(naux, 0)); }

void list_5_header(const char* routine, int kstp, int kper, std::string_view text, int naux,
                   std::span<const std::string> names, int unit, int ncol, int nrow, int nlay, int nlist,
                   int list_unit, double delt, double pertim, double totim) {
  record_bytes h = list_5_header_bytes(routine, kstp, kper, text, naux, names, ncol, nrow, nlay, nlist, delt,
                                       pertim, totim);
  // Has to come before begin_list, which overwrites whatever waits on the unit.
  require_no_pending(unit, routine);
  if (list_unit > 0) list_line(routine, text, unit, kstp, kper, list_unit, false);
  require_finite_times(text, unit, kstp, kper, delt, pertim, totim);
  begin_list(unit, std::move(h), nlist, list_5_entry_size(naux), routine, text, kstp, kper);
}

void list_2_header(const char* routine, int kstp, int kper, std::string_view text, int unit, int ncol,
                   int nrow, int nlay, int nlist, int list_unit, double delt, double pertim, double totim) {
  require_no_pending(unit, routine);
  require_finite_times(text, unit, kstp, kper, delt, pertim, totim);
  if (list_unit > 0) list_line(routine, text, unit, kstp, kper, list_unit, false);
  record_bytes h = header(kstp, kper, text, ncol, nrow, nlay);
  compact_header(h, 2, delt, pertim, totim);
  h.int32(nlist);
  // The entry size is fixed at 8, so entries carrying auxiliary values do not fit a list of this
  // kind.
  begin_list(unit, std::move(h), nlist, 8, routine, text, kstp, kper);
}

// A full or IMETH 1 record: header, then the first n values in one write.
void array_record(const char* routine, bool full_line, bool line_always, int kstp, int kper,
                  std::string_view text, int unit, std::span<const float> values, int ncol, int nrow,
                  int nlay, long long n, int list_unit, bool compact, double delt, double pertim,
                  double totim) {
  // Must stay first: values.first(n) below has no defined result when n exceeds the span. The
  // remaining checks also precede the first write, so a refused record leaves no header behind in
  // the file.
  require_values(values.size(), n, routine, text);
  require_no_pending(unit, routine);
  require_finite_values(text, unit, kstp, kper, values.first(static_cast<std::size_t>(n)));
  if (compact) require_finite_times(text, unit, kstp, kper, delt, pertim, totim);
  // With line_always a listing unit of 0 still gets its line and only a negative one suppresses
  // it; the other routines need a positive unit.
  if (line_always ? list_unit >= 0 : list_unit > 0) list_line(routine, text, unit, kstp, kper, list_unit, full_line);
  record_bytes h = header(kstp, kper, text, ncol, nrow, nlay);
  if (compact) compact_header(h, 1, delt, pertim, totim);
  write_bytes(unit, h.bytes);
  write_float32(unit, values.first(static_cast<std::size_t>(n)));
}

// first_auxiliary_column counts from 1. With column 5, naux 2 and a row of 6 values, 5 - 1 + 2 = 6
// just fits, and list_row[4] and list_row[5] are appended. When naux is 0 or less, the row and the
// column are not looked at, which is why callers without auxiliary values pass an empty row and 0.
record_bytes entry(int number, float value, std::span<const float> list_row, int naux,
                   int first_auxiliary_column) {
  record_bytes e;
  e.int32(number);
  e.float32(value);
  if (naux >= 1) {
    const long long first = first_auxiliary_column;
    if (first < 1 || first - 1 + naux > static_cast<long long>(list_row.size())) {
      budget_failure("BUDGET LIST ENTRY: AUXILIARY COLUMNS " + std::to_string(first) + " TO " +
                     std::to_string(first + naux - 1) + " LIE OUTSIDE A LIST ROW OF " +
                     std::to_string(list_row.size()) + " VALUES");
    }
    for (int k = 0; k < naux; ++k) e.float32(list_row[static_cast<std::size_t>(first - 1 + k)]);
  }
  return e;
}

// Columns run fastest, then rows, then layers, all counted from 1. For 10 columns and 5 rows,
// column 3 of row 2 in layer 2 is (1 x 5 + 2 - 1) x 10 + 3 = 63. The sum is formed in 64 bits and
// clamped, so a grid too large for int32 gives the limit and not a wrapped number.
int cell_number(int ncol, int nrow, int column, int row, int layer) {
  const long long n = (static_cast<long long>(layer - 1) * nrow + row - 1) * ncol + column;
  return static_cast<int>(std::clamp<long long>(n, INT32_MIN, INT32_MAX));
}

// Column 1 of a list row as a node number, truncated toward zero.
int list_node(float value) {
  // Converting a float outside the int range is undefined, so large values are turned into the
  // limits first. The test is negated so that NaN, which fails every comparison, is caught too; it
  // yields INT32_MIN.
  if (!(std::fabs(value) < 2.0e9f)) return value > 0 ? INT32_MAX : INT32_MIN;
  return static_cast<int>(value);
}

}  // namespace

void UBUDSV(int kstp, int kper, std::string_view text, int unit, std::span<const float> values,
            int ncol, int nrow, int nlay, int list_unit) {
  const long long n = non_negative(ncol) * non_negative(nrow) * non_negative(nlay);
  // The full form: nlay stays positive and no times are stored, so the three zeros passed for them
  // are not used.
  array_record("UBUDSV", true, true, kstp, kper, text, unit, values, ncol, nrow, nlay, n, list_unit,
               false, 0, 0, 0);
}

void UBUDSVU(int kstp, int kper, std::string_view text, int unit, std::span<const float> values,
             int nodes, int list_unit) {
  // The node count stands in the column field, with one row and one layer, so a reader of grid
  // records finds the right number of values.
  array_record("UBUDSVU", false, true, kstp, kper, text, unit, values, nodes, 1, 1, non_negative(nodes),
               list_unit, false, 0, 0, 0);
}

void UBDSV1(int kstp, int kper, std::string_view text, int unit, std::span<const float> values,
            int ncol, int nrow, int nlay, int list_unit, double delt, double pertim, double totim) {
  const long long n = non_negative(ncol) * non_negative(nrow) * non_negative(nlay);
  // n is computed from the positive nlay; the negative one goes only into the header, as the mark
  // of the compact form.
  array_record("UBDSV1", false, false, kstp, kper, text, unit, values, ncol, nrow, -nlay, n, list_unit,
               true, delt, pertim, totim);
}

void UBDSV1U(int kstp, int kper, std::string_view text, int unit, std::span<const float> values,
             int nodes, int list_unit, double delt, double pertim, double totim) {
  array_record("UBDSV1U", false, false, kstp, kper, text, unit, values, nodes, 1, -1, non_negative(nodes),
               list_unit, true, delt, pertim, totim);
}

void UBDSV2(int kstp, int kper, std::string_view text, int unit, int ncol, int nrow, int nlay,
            int nlist, int list_unit, double delt, double pertim, double totim) {
  list_2_header("UBDSV2", kstp, kper, text, unit, ncol, nrow, -nlay, nlist, list_unit, delt, pertim, totim);
}

void UBDSV2U(int kstp, int kper, std::string_view text, int unit, int nodes, int nlist,
             int list_unit, double delt, double pertim, double totim) {
  list_2_header("UBDSV2U", kstp, kper, text, unit, nodes, 1, -1, nlist, list_unit, delt, pertim, totim);
}

void UBDSV3(int kstp, int kper, std::string_view text, int unit, std::span<const float> values,
            std::span<const int> layer_indicators, int option, int ncol, int nrow, int nlay,
            int list_unit, double delt, double pertim, double totim) {
  // Number of positions in one layer, which is the length of both arrays that can follow the
  // header.
  const long long per_layer = non_negative(ncol) * non_negative(nrow);
  const bool layer_one = option == 1;
  std::vector<float> gathered;
  if (layer_one) {
    // With option 1 just the first layer is taken and layer_indicators is not read, so it may be
    // empty.
    require_values(values.size(), per_layer, "UBDSV3", text);
  } else {
    require_values(values.size(), per_layer * non_negative(nlay), "UBDSV3", text);
    if (per_layer > static_cast<long long>(layer_indicators.size())) {
      budget_failure("UBDSV3 \"" + std::string(text) + "\": " + std::to_string(per_layer) +
                     " LAYER INDICATORS ARE NEEDED, BUT " + std::to_string(layer_indicators.size()) +
                     " ARE GIVEN");
    }
    gathered.resize(static_cast<std::size_t>(per_layer));
    for (long long k = 0; k < per_layer; ++k) {
      const int layer = layer_indicators[static_cast<std::size_t>(k)];
      // Checked before it is used as an index; a layer of 0 would reach in front of the array.
      if (layer < 1 || layer > nlay) {
        budget_failure("UBDSV3 \"" + std::string(text) + "\": LAYER INDICATOR " + std::to_string(layer) +
                       " AT POSITION " + std::to_string(k + 1) + " IS NOT A LAYER OF " + std::to_string(nlay));
      }
      // One value per column of cells, taken from the layer its indicator names. For 50 cells per
      // layer, position k = 7 with layer 3 reads values[2 x 50 + 7], that is values[107].
      gathered[static_cast<std::size_t>(k)] = values[static_cast<std::size_t>((layer - 1) * per_layer + k)];
    }
  }
  require_no_pending(unit, "UBDSV3");
  require_finite_values(text, unit, kstp, kper,
                        layer_one ? values.first(static_cast<std::size_t>(per_layer)) : std::span<const float>(gathered));
  require_finite_times(text, unit, kstp, kper, delt, pertim, totim);
  if (list_unit > 0) list_line("UBDSV3", text, unit, kstp, kper, list_unit, false);
  record_bytes h = header(kstp, kper, text, ncol, nrow, -nlay);
  compact_header(h, layer_one ? 4 : 3, delt, pertim, totim);
  write_bytes(unit, h.bytes);
  if (layer_one) {
    write_float32(unit, values.first(static_cast<std::size_t>(per_layer)));
  } else {
    // The indicators go before the values; method 3 in the header announces both arrays in this
    // order.
    write_int32(unit, layer_indicators.first(static_cast<std::size_t>(per_layer)));
    write_float32(unit, gathered);
  }
}

void UBDSV3U(int kstp, int kper, std::string_view text, int unit, std::span<const float> values,
             std::span<const int> node_list, int count, int option, int /*nodes*/, int list_unit,
             double delt, double pertim, double totim) {
  const std::size_t n = static_cast<std::size_t>(non_negative(count));
  if (n > node_list.size()) {
    budget_failure("UBDSV3U \"" + std::string(text) + "\": " + std::to_string(count) +
                   " NODES ARE LISTED, BUT THE NODE LIST HOLDS " + std::to_string(node_list.size()));
  }
  // Values are picked through the node list for either option, so `values` is the whole node array
  // and not a list already in order. A node listed twice is written twice.
  std::vector<float> listed(n);
  for (std::size_t k = 0; k < n; ++k) {
    const int node = node_list[k];
    if (node < 1 || static_cast<std::size_t>(node) > values.size()) {
      budget_failure("UBDSV3U \"" + std::string(text) + "\": LISTED NODE " + std::to_string(node) +
                     " IS OUTSIDE THE " + std::to_string(values.size()) + " VALUES");
    }
    listed[k] = values[static_cast<std::size_t>(node - 1)];
  }
  require_no_pending(unit, "UBDSV3U");
  require_finite_values(text, unit, kstp, kper, listed);
  require_finite_times(text, unit, kstp, kper, delt, pertim, totim);
  if (list_unit > 0) list_line("UBDSV3U", text, unit, kstp, kper, list_unit, false);
  // The column field holds the number of listed nodes, not the size of the grid, because that is
  // how many values follow.
  record_bytes h = header(kstp, kper, text, count, 1, -1);
  compact_header(h, option == 1 ? 4 : 3, delt, pertim, totim);
  write_bytes(unit, h.bytes);
  // Option 1 leaves the node list out and marks the record as method 4; a reader then gets the
  // values without their node numbers.
  if (option != 1) write_int32(unit, node_list.first(n));
  write_float32(unit, listed);
}

void UBDSV4(int kstp, int kper, std::string_view text, int naux,
            std::span<const std::string> auxiliary_names, int unit, int ncol, int nrow, int nlay,
            int nlist, int list_unit, double delt, double pertim, double totim) {
  list_5_header("UBDSV4", kstp, kper, text, naux, auxiliary_names, unit, ncol, nrow, -nlay, nlist,
                list_unit, delt, pertim, totim);
}

void UBDSV4U(int kstp, int kper, std::string_view text, int naux,
             std::span<const std::string> auxiliary_names, int unit, int nodes, int nlist,
             int list_unit, double delt, double pertim, double totim) {
  list_5_header("UBDSV4U", kstp, kper, text, naux, auxiliary_names, unit, nodes, 1, -1, nlist,
                list_unit, delt, pertim, totim);
}

// Makes an 8-byte entry, which fits a list from UBDSV2 or one from UBDSV4 with no auxiliary
// values.
void WRITE_BUDGET_LIST_ENTRY(int unit, int ncol, int nrow, int column, int row, int layer,
                             float value) {
  const int number = cell_number(ncol, nrow, column, row, layer);
  add_entry(unit, entry(number, value, {}, 0, 0), number, value);
}

void WRITE_BUDGET_LIST_ENTRY_NODE(int unit, int /*nodes*/, int node, float value) {
  add_entry(unit, entry(node, value, {}, 0, 0), node, value);
}

// The list on this unit must have been opened with the same naux, since the entry's size is
// checked against it.
void WRITE_BUDGET_LIST_ENTRY_CELL_AUX(int unit, int ncol, int nrow, int column, int row,
                                      int layer, float value, std::span<const float> list_row,
                                      int /*row_size*/, int naux, int first_auxiliary_column) {
  const int number = cell_number(ncol, nrow, column, row, layer);
  add_entry(unit, entry(number, value, list_row, naux, first_auxiliary_column), number, value);
}

void WRITE_BUDGET_LIST_ENTRY_NODE_AUX(int unit, int /*nodes*/, int node, float value,
                                      std::span<const float> list_row, int /*row_size*/, int naux,
                                      int first_auxiliary_column) {
  add_entry(unit, entry(node, value, list_row, naux, first_auxiliary_column), node, value);
}

void SAVE_LIST_BUDGET_SPLIT_CLN(int unstructured_flag, int kstp, int kper, int list_unit,
                                int unit, int cln_unit, int nodes, int cln_nodes, int ncol,
                                int nrow, int nlay, int nlist, int row_width, int naux,
                                std::span<const int> /*boundary*/, std::string_view text,
                                std::span<const std::string> auxiliary_names, double delt,
                                double pertim, double totim, std::span<const float> list) {
  const long long rows = non_negative(nlist);
  // Column 1 is all that is read here, so the last row need not be complete: 3 rows of 5 values
  // need (3 - 1) x 5 + 1 = 11.
  if (rows > 0 && (row_width < 1 || (rows - 1) * row_width + 1 > static_cast<long long>(list.size()))) {
    budget_failure("SAVE_LIST_BUDGET_SPLIT_CLN \"" + std::string(text) + "\": " + std::to_string(nlist) +
                   " ROWS OF " + std::to_string(row_width) + " VALUES DO NOT FIT A LIST OF " +
                   std::to_string(list.size()) + " VALUES");
  }
  int grid_count = 0, cln_count = 0;
  for (long long r = 0; r < rows; ++r) {
    // Node numbers above `nodes` belong to the network. WRITE_BUDGET_LIST_ENTRY_SPLIT_CLN sorts by
    // the same comparison; if the two differed, one part would wait for entries sent to the other.
    if (list_node(list[static_cast<std::size_t>(r * row_width)]) <= nodes) {
      ++grid_count;
    } else {
      ++cln_count;
    }
  }
  BEGIN_SPLIT_CLN_LISTS(unstructured_flag, kstp, kper, list_unit, unit, cln_unit, nodes, cln_nodes, ncol, nrow,
                        nlay, grid_count, cln_count, naux, text, auxiliary_names, delt, pertim, totim);
}

void BEGIN_SPLIT_CLN_LISTS(int unstructured_flag, int kstp, int kper, int list_unit, int unit, int cln_unit,
                           int nodes, int cln_nodes, int ncol, int nrow, int nlay, int grid_count, int cln_count,
                           int naux, std::string_view text, std::span<const std::string> auxiliary_names,
                           double delt, double pertim, double totim) {
  if (unstructured_flag != 0) {
    UBDSV4U(kstp, kper, text, naux, auxiliary_names, unit, nodes, grid_count, list_unit, delt, pertim, totim);
  } else {
    UBDSV4(kstp, kper, text, naux, auxiliary_names, unit, ncol, nrow, nlay, grid_count, list_unit, delt,
           pertim, totim);
  }
  // Without a network unit that part is not saved at all, and the entry routine skips its rows to
  // match.
  if (cln_unit <= 0) return;
  // An empty grid part has already been written by begin_list and is not pending. The network part
  // then opens as an ordinary list through the call at the end.
  if (cln_unit == unit && pending_lists().count(unit) != 0) {
    // One file for both parts, the grid part still waiting for its entries:
    // the network part follows it whole.
    record_bytes h = list_5_header_bytes("UBDSV4U", kstp, kper, text, naux, auxiliary_names, cln_nodes, 1, -1,
                                         cln_count, delt, pertim, totim);
    // begin_list is bypassed on this path, so its refusal of a negative count is repeated here.
    if (cln_count < 0) {
      budget_failure("BUDGET RECORD REFUSED: UBDSV4U \"" + std::string(text) + "\" ON UNIT " +
                     std::to_string(unit) + " ANNOUNCES " + std::to_string(cln_count) + " ENTRIES");
    }
    if (list_unit > 0) list_line("UBDSV4U", text, unit, kstp, kper, list_unit, false);
    pending_list p;
    p.bytes = std::move(h.bytes);
    p.expected = cln_count;
    p.entry_size = list_5_entry_size(naux);
    p.routine = "UBDSV4U";
    p.text = std::string(text.substr(0, BUDGET_TEXT_LENGTH));
    p.kstp = kstp;
    p.kper = kper;
    // Stored directly because UBDSV4U would stop in require_no_pending: the grid part is still
    // waiting on this unit. A part of 0 entries is held as well, and its header goes out once the
    // grid part is written.
    network_lists()[unit] = std::move(p);
    return;
  }
  UBDSV4U(kstp, kper, text, naux, auxiliary_names, cln_unit, cln_nodes, cln_count, list_unit, delt, pertim,
          totim);
}

void WRITE_BUDGET_LIST_ENTRY_SPLIT_CLN(int /*unstructured_flag*/, int node, int nodes,
                                       int /*cln_nodes*/, int unit, int cln_unit, int /*row_size*/,
                                       int first_auxiliary_column, int naux, float value,
                                       std::span<const float> list_row,
                                       std::span<const int> /*boundary*/, int /*ncol*/,
                                       int /*nrow*/) {
  // Network nodes are renumbered from 1 in their own record: with 1000 grid nodes, node 1003 is
  // written as 3.
  if (node > nodes) {
    if (cln_unit <= 0) return;
    add_network_entry(cln_unit, entry(node - nodes, value, list_row, naux, first_auxiliary_column), node - nodes,
                      value);
  } else {
    add_entry(unit, entry(node, value, list_row, naux, first_auxiliary_column), node, value);
  }
}

// Reports lists left short of their entries. One list is named even if several wait: the lowest
// unit with an ordinary or grid list, or the lowest in the network map if there is none. Both maps
// are emptied before the stop.
void check_budget_lists_complete() {
  auto* lists = &pending_lists();
  if (lists->empty()) lists = &network_lists();
  if (lists->empty()) return;
  auto it = lists->begin();
  const std::string message = "BUDGET RECORD REFUSED: THE " + describe_list(it->first, it->second) +
                              ", BUT ONLY " + std::to_string(it->second.written) +
                              " WERE WRITTEN; THE LIST IS NOT WRITTEN";
  pending_lists().clear();
  network_lists().clear();
  budget_failure(message);
}

// Adds up both parts on the unit: a grid list with 5 of 8 entries and a held network part with 1
// of 2 give 3 + 1 = 4. A unit without lists gives 0.
int pending_budget_entries(int unit) {
  int waiting = 0;
  if (auto it = pending_lists().find(unit); it != pending_lists().end()) {
    waiting += it->second.expected - it->second.written;
  }
  if (auto it = network_lists().find(unit); it != network_lists().end()) {
    waiting += it->second.expected - it->second.written;
  }
  return waiting;
}

// Forgets the lists of all units without writing anything. Records already completed stay in their
// files, since bytes of an open list are kept in memory until its end.
void discard_budget_lists() {
  pending_lists().clear();
  network_lists().clear();
}

}  // namespace sim
