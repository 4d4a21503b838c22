// The network's discretization input: options, dimensions, the network's own
// connectivity (IA/JA or segments), node records, network-to-grid records,
// section types and the angled-node check.

#include "simulator/cln/cln_input.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <string>
#include <tuple>
#include <vector>

#include "simulator/cln/cln_input_detail.h"
#include "simulator/cln/cln_network.h"
#include "simulator/cln/cln_sections.h"
#include "simulator/core/model_state.h"
#include "simulator/core/sparse_matrix.h"
#include "simulator/utilities/array_readers.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

namespace {

// The option and dimension word loops keep asking for words while their column is below this, so
// blanks after the last real word are still visited and must be tolerated there.
constexpr int line_length = 200;
// Width of each field in fixed form: the first field covers columns 1-10, the third 21-30.
constexpr int field_width = 10;
// The connection table holds grid nodes as single-precision reals: above this
// a node number is no longer held exactly and would name another cell.
constexpr int largest_exact_grid_node = 1 << 24;

std::string count_text(long long value) { return std::to_string(value); }

// ---- shared record reading ----------------------------------------------------

int take_values(std::initializer_list<cln_field> fields, const cln_record_name& record) {
  // Parses the record already held in r.line and never reads a line itself, so the caller must
  // have fetched it. Each value goes straight through the field's pointer, which must therefore
  // point to a 32-bit integer or a float, as its kind says. The result is the column where
  // scanning can go on.
  cln_read_state& r = cln_reading;
  std::string& line = r.line;
  if (global_options.FREE_FORMAT_FLAG != 0) {
    // The plain integer and real only fill the argument PARSE_NEXT_WORD has for the other kind of
    // value; nothing reads them afterwards.
    int column = 1, start = 0, end = 0, integer = 0;
    float real = 0.0f;
    for (const cln_field& f : fields) {
      if (f.type == cln_field::kind::integer)
        PARSE_NEXT_WORD(line, column, start, end, 2, *static_cast<std::int32_t*>(f.target), real,
                        r.list_unit, r.input_unit);
      else
        PARSE_NEXT_WORD(line, column, start, end, 3, integer, *static_cast<float*>(f.target),
                        r.list_unit, r.input_unit);
    }
    return column;
  }
  int column = 1;
  for (const cln_field& f : fields) {
    // The view takes ten characters without looking at the line's length, so r.line has to be
    // padded to at least ten per field: 80 for a node record, 90 for a layered connection record.
    const std::string_view field(line.data() + column - 1, field_width);
    const bool integer = f.type == cln_field::kind::integer;
    const bool ok = integer ? parse_integer_field(field, *static_cast<std::int32_t*>(f.target))
                            : parse_real_field(field, *static_cast<float*>(f.target), 3);
    if (!ok) {
      cln_input_stop(record.text() + ": COLUMNS " + count_text(column) + "-" +
                     count_text(column + field_width - 1) + " (\"" + std::string(field) + "\") ARE NOT " +
                     (integer ? "AN INTEGER" : "A NUMBER"));
    }
    // Eight fields of the dimension record leave the column at 81, and that is where
    // read_dimension_words starts looking for keywords.
    column += field_width;
  }
  return column;
}

// ---- the echo ------------------------------------------------------------------

void write_line(const std::string& text) { write_record(cln_reading.list_unit, text); }

// A G field in fixed form ends in blanks; the echo line does not.
std::string without_trailing_blanks(std::string text) {
  // For a text of blanks alone the search gives npos; adding 1 wraps it to 0, and the erase then
  // empties the text.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The three-piece messages of the output flags: pieces joined by one blank,
// a unit number (when the flag is positive) between the first two.
void echo_output_flag(int flag, std::string_view name, std::string_view what, std::string_view grid_unit,
                      std::string_view grid_output, int unit_width) {
  const std::string flag_text = "(FLAG " + std::string(name);
  if (flag < 0) {
    write_line(" " + std::string(what) + " OUTPUT WILL BE SAVED TO THE SAME UNIT NUMBER (" + std::string(grid_unit) +
               ") AS USED FOR " + std::string(grid_output) + " OUTPUT FOR POROUS MATRIX " + flag_text +
               " IS LESS THAN ZERO)");
  } else if (flag > 0) {
    write_line(" " + std::string(what) + " OUTPUT WILL BE SAVED ON UNIT " + edit_integer(flag, unit_width) +
               flag_text + " IS GREATER THAN ZERO)");
  } else {
    write_line(" " + std::string(what) + " OUTPUT WILL NOT BE SAVED OR PRINTED " + flag_text +
               " IS EQUAL TO ZERO)");
  }
}

// Takes NCLN and ICLNNDS as read, because the network's node count is not settled until the
// connectivity is read. It runs before the counts are checked, so a count that is about to be
// refused still appears in the listing.
void echo_dimensions(int ncln, int iclnnds, const cln_network_record& net) {
  write_line(" FLAG (0) OR MAXIMUM NUMBER OF LINEAR NODES (NCLN) =" + edit_integer(ncln, 7));
  write_line(" FLAG (-VE) OR NUMBER OF LINEAR NODES (+VE) (ICLNNDS) =" + edit_integer(iclnnds, 7));
  write_line(" NUMBER OF LINEAR NODE TO MATRIX GRID CONNECTIONS (NCLNGWC) =" + edit_integer(net.NCLNGWC, 7));
  write_line(" ");
  if (net.ICLNCB < 0) {
    write_line(" CELL-BY-CELL FLOWS WILL BE PRINTED WHEN ICBCFL IS NOT 0 (FLAG ICLNCB IS LESS THAN ZERO)");
  } else if (net.ICLNCB > 0) {
    write_line(" CELL-BY-CELL FLOWS WILL BE SAVED ON UNIT " + edit_integer(net.ICLNCB, 5) +
               "(FLAG ICLNCB IS GREATER THAN ZERO)");
  } else {
    write_line(" CELL-BY-CELL FLOWS WILL NOT BE SAVED OR PRINTED (FLAG ICLNCB IS EQUAL TO ZERO)");
  }
  echo_output_flag(net.ICLNHD, "ICLNHD", "CLN HEAD", "IHEDUN", "HEAD", 4);
  echo_output_flag(net.ICLNDD, "ICLNDD", "CLN DDN", "IDDNUN", "DDN", 4);
  echo_output_flag(net.ICLNIB, "ICLNIB", "CLN IBOUND", "IBOUUN", "DDN", 4);
}

// ---- step 3: the options line ---------------------------------------------------

void read_options_line() {
  // Leaves the dimension record in r.line on either path: when the first word is not OPTIONS, the
  // line just read is that record and stays unparsed for the caller; otherwise the read at the end
  // of this function replaces the options line with it.
  cln_read_state& r = cln_reading;
  cln_network_record& net = cln_network;
  READ_LINE_SKIP_COMMENTS(r.input_unit, r.list_unit, r.line);
  word_reader w{r.line, r.input_unit, r.list_unit};
  if (w.next(1) != "OPTIONS") return;
  while (w.column < line_length) {
    const std::string word = w.next(1);
    if (word == "TRANSIENT") {
      net.CLN_TRANSIENT_IBOUND_FLAG = 1;
      write_line(" TRANSIENT IBOUND OPTION: READ TRANSIENT IBOUND RECORDS FOR EACH STRESS PERIOD.");
    } else if (word == "PRINTIAJA") {
      r.print_ia_ja = true;
      write_line(" PRINT CLN IA AND JA OPTION: THE CLN IA AND JA ARRAYS WILL BE PRINTED TO LIST FILE.");
    } else if (word == "PROCESSCCF") {
      // The unit number is the next word on the same line; taking it through the same reader moves
      // the column past it, so the loop does not meet it as an option. A value of 0 gets no line
      // about where the flows go.
      net.ICLNGWCB = w.next_integer();
      net.CLN_SEPARATE_GWF_BUDGET_FLAG = 1;
      write_line(" PROCESS CELL-TO-CELL FLOW BUDGET OPTION: FLOW BUDGET WILL USE A SEPARATE FILE FOR CLN-GWF FLOW.");
      if (net.ICLNGWCB < 0)
        write_line(" CELL-BY-CELL GWP FLOWS WILL BE PRINTED WHEN ICBCFL IS NOT 0 (FLAG ICLNGWCB IS LESS THAN ZERO)");
      else if (net.ICLNGWCB > 0)
        write_line(" CELL-BY-CELL GWP FLOWS WILL BE SAVED ON UNIT " + edit_integer(net.ICLNGWCB, 5) +
                   "(FLAG ICLNGWCB IS GREATER THAN ZERO)");
    } else if (word.find_first_not_of(' ') != std::string::npos) {
      // An unknown word is only reported and the scan goes on; the blank words found after the
      // last option do not get here.
      write_line(" UNKNOWN OPTION DETECTED: " + word);
    }
  }
  READ_LINE_SKIP_COMMENTS(r.input_unit, r.list_unit, r.line);
}

// ---- step 6: the words after the dimensions ---------------------------------------

void read_dimension_words(int column) {
  cln_read_state& r = cln_reading;
  cln_network_record& net = cln_network;
  // Both start from zero, so a value left at zero means that its keyword was not given or was
  // given as zero. Words other than the three keywords are passed over without a message, unlike
  // on the options line.
  net.GRAVITY = 0.0f;
  net.VISCOSITY = 0.0f;
  word_reader w{r.line, r.input_unit, r.list_unit};
  w.column = column;
  while (w.column < line_length) {
    const std::string word = w.next(1);
    if (word == "GRAVITY") {
      net.GRAVITY = w.next_real();
      write_line(without_trailing_blanks(" GRAVITATIONAL ACCELERATION [L/T^2] = " + edit_general(net.GRAVITY, 13, 6)));
    } else if (word == "VISCOSITY") {
      net.VISCOSITY = w.next_real();
      write_line(without_trailing_blanks(" KINEMATIC VISCOSITY [L^2/T] = " + edit_general(net.VISCOSITY, 13, 6)));
    } else if (word == "RECTANGULAR") {
      // This count widens the range of section types that node records may name and decides
      // whether the rectangular sections are read at all, so the words must be scanned before
      // either step.
      net.RECTANGULAR_TYPE_COUNT = w.next_integer();
      write_line(" NUMBER OF RECTANGULAR SECTION GEOMETRIES = " + edit_integer(net.RECTANGULAR_TYPE_COUNT, 5));
    }
  }
}

// Zero passes. A negative count has to be stopped before it sizes an array, since the cast to
// std::size_t would turn it into a huge number.
void check_not_negative(int value, std::string_view name) {
  if (value < 0) cln_input_stop(std::string(name) + " IS " + count_text(value) + "; IT CANNOT BE NEGATIVE");
}

// Every node and every network-to-grid connection has a record of its own
// line in this file, and so has every section type: the counts cannot ask
// for more lines than the file holds. A node or connection line holds at
// least a number and its line end (the file's last line may lack the end), a
// section line at least its end. Checked before anything is sized by the
// count of `kind` ("NODES", or "SEGMENTS", each of which brings at least one
// node or node-list line); `source` names where that count came from.
void check_records_fit_the_file(std::int64_t count, std::string_view kind, const std::string& source) {
  const cln_network_record& net = cln_network;
  const std::int64_t bytes = unit_file_size(cln_reading.input_unit);
  if (bytes < 0) return;  // not a plain file: nothing to measure against
  const std::int64_t lines = count + net.NCLNGWC;
  // One operand is widened first so that the sum is formed in 64 bits; two large 32-bit counts
  // could overflow an int.
  const std::int64_t sections = std::int64_t{net.CONDUIT_TYPE_COUNT} + net.RECTANGULAR_TYPE_COUNT;
  // Two bytes for each node or connection line and one for each section line, less the line end
  // the last line may lack. Three nodes, two connections and one section type need 2 * 5 + 1 - 1 =
  // 10 bytes.
  const std::int64_t needed = 2 * lines + sections - 1;
  // With nothing to read, the sum is -1, so an empty network passes whatever the file's size.
  if (needed <= 0 || needed <= bytes) return;
  cln_input_stop(source + ": THE NETWORK NEEDS A LINE FOR EACH OF ITS " + count_text(count) + " " + std::string(kind) +
                 ", " + count_text(net.NCLNGWC) + " CONNECTIONS TO THE GRID AND " + count_text(sections) +
                 " SECTION TYPES, BUT THE FILE HOLDS ONLY " + count_text(bytes) + " BYTES");
}

// ---- step 7a: IA/JA form ----------------------------------------------------------

// Each row lists its own node first, then partners among the network's
// nodes, none twice, and every partner lists the row's node in turn: the
// global map and the network's formulate rely on all of it.
void check_ia_ja_rows() {
  // Works in two passes. The first confirms that every entry is a node of the network; only then
  // can the second use an entry m as an index into IA_CLN to look at the partner's row. Reading
  // JA_CLN(first) needs a row of at least one entry, which read_ia_ja has already ensured.
  const cln_network_record& net = cln_network;
  const int n_nodes = net.NCLNNDS;
  const auto row_text = [](int n) { return "JA: ROW " + count_text(n); };
  for (int n = 1; n <= n_nodes; ++n) {
    const int first = net.IA_CLN(n);
    for (int k = first; k < net.IA_CLN(n + 1); ++k) {
      const int m = net.JA_CLN(k);
      if (m < 1 || m > n_nodes)
        cln_input_stop(row_text(n) + " LISTS NODE " + count_text(m) + ", WHICH IS NOT A CLN NODE (1 TO " +
                       count_text(n_nodes) + ")");
    }
    if (net.JA_CLN(first) != n)
      cln_input_stop(row_text(n) + " BEGINS WITH NODE " + count_text(net.JA_CLN(first)) +
                     "; EVERY ROW LISTS ITS OWN NODE FIRST");
  }
  for (int n = 1; n <= n_nodes; ++n) {
    const int first = net.IA_CLN(n);
    for (int k = first + 1; k < net.IA_CLN(n + 1); ++k) {
      const int m = net.JA_CLN(k);
      // The search starts at the row's own entry, so a row that lists its own node again further
      // on is caught as well as a repeated partner.
      for (int j = first; j < k; ++j)
        if (net.JA_CLN(j) == m) cln_input_stop(row_text(n) + " LISTS NODE " + count_text(m) + " TWICE");
      bool listed = false;
      // Skips row m's own entry, which cannot be n once the repeat check has passed. With rows {1,
      // 2} and {2}, IA_CLN is 1, 3, 4: the search for node 1 in row 2 runs from 4 up to 4, finds
      // nothing, and the input is refused.
      for (int j = net.IA_CLN(m) + 1; j < net.IA_CLN(m + 1) && !listed; ++j) listed = net.JA_CLN(j) == n;
      if (!listed)
        cln_input_stop(row_text(n) + " LISTS NODE " + count_text(m) + " BUT ROW " + count_text(m) +
                       " DOES NOT LIST NODE " + count_text(n));
    }
  }
}

// Reads NJA_CLN, then the IA array, then JA. IA comes as the number of entries in each row, not as
// pointers, and is turned into 1-based row starts here. JA is allocated only after the row counts
// add up to exactly NJA_CLN.
void read_ia_ja(int iclnnds) {
  cln_read_state& r = cln_reading;
  cln_network_record& net = cln_network;
  if (iclnnds < 0)
    cln_input_stop("ICLNNDS IS " + count_text(iclnnds) +
                   "; WITH NCLN 0 OR LESS IT GIVES THE NUMBER OF CLN NODES AND CANNOT BE NEGATIVE");
  net.NCLNNDS = iclnnds;
  std::int32_t nja = 0;
  if (global_options.FREE_FORMAT_FLAG != 0)
    read_list(r.input_unit, {nja});
  else
    read_formatted(r.input_unit, "(I10)", {nja});
  check_not_negative(nja, "NJA_CLN");
  net.NJA_CLN = nja;
  // NJA_CLN sizes JA only once the rows' counts have been checked against it.
  check_records_fit_the_file(iclnnds, "NODES", "ICLNNDS");

  std::vector<std::int32_t> counts(static_cast<std::size_t>(iclnnds), 0);
  READ_ARRAY_INTEGER_1D(counts, "                      IA", iclnnds, 0, r.input_unit, r.list_unit);
  net.IA_CLN.allocate(static_cast<std::size_t>(iclnnds) + 1, 0);
  net.IA_CLN(1) = 1;
  long long total = 0;
  for (int k = 1; k <= iclnnds; ++k) {
    const int count = counts[static_cast<std::size_t>(k - 1)];
    if (count < 1)
      cln_input_stop("IA: ROW " + count_text(k) + " HAS " + count_text(count) +
                     " ENTRIES; EVERY ROW HOLDS AT LEAST ITS OWN NODE");
    // A row lists distinct nodes of the network (checked on JA): more entries
    // than nodes can only repeat one, and would size JA for nothing.
    if (count > iclnnds)
      cln_input_stop("IA: ROW " + count_text(k) + " HAS " + count_text(count) + " ENTRIES, BUT THE NETWORK HAS " +
                     count_text(iclnnds) + " NODES; A ROW LISTS EACH NODE ONCE AT MOST");
    // The total is compared with nja after every row, so it fits an int by the time it is cast
    // into IA_CLN.
    total += count;
    if (total > nja)
      cln_input_stop("IA: THE ROWS HOLD MORE THAN NJA_CLN = " + count_text(nja) + " ENTRIES");
    // Row k + 1 starts right after the entries so far: counts 2, 3, 2 give IA_CLN 1, 3, 6, 8, and
    // the last value is one past the end of JA_CLN.
    net.IA_CLN(k + 1) = static_cast<int>(total) + 1;
  }
  if (total != nja)
    cln_input_stop("IA: THE ROWS HOLD " + count_text(total) + " ENTRIES, BUT NJA_CLN IS " + count_text(nja));

  net.JA_CLN.allocate(static_cast<std::size_t>(nja), 0);
  READ_ARRAY_INTEGER_1D(net.JA_CLN.span(), "                      JA", nja, 0, r.input_unit, r.list_unit);
  // Signs are dropped before the rows are checked, so a row written as -1 2 is taken as 1 2.
  for (int& m : net.JA_CLN) m = std::abs(m);
  check_ia_ja_rows();
}

// ---- step 7b: segment form ----------------------------------------------------------

void read_segments(int ncln, int iclnnds) {
  // ICLNNDS chooses between two forms. When it is negative, the segments' nodes are numbered one
  // after another and their total is the node count; otherwise it is the node count itself, and
  // each segment's list of nodes is read, so segments can share nodes.
  cln_read_state& r = cln_reading;
  cln_network_record& net = cln_network;
  // A segment lists its nodes on lines of their own, or numbers nodes that
  // each have a record: either way it takes a line at least.
  check_records_fit_the_file(ncln, "SEGMENTS", "THE DIMENSION RECORD");
  // With a negative ICLNNDS the node count is unknown until the segment counts have been summed,
  // so that check waits until after the loop.
  if (iclnnds >= 0) check_records_fit_the_file(iclnnds, "NODES", "ICLNNDS");
  std::vector<std::int32_t> counts(static_cast<std::size_t>(ncln), 0);
  READ_ARRAY_INTEGER_1D(counts, "   NODES PER CLN SEGMENT", ncln, 0, r.input_unit, r.list_unit);
  // Entry s holds the number of nodes in segments 1 to s, with a leading 0. Segment s therefore
  // occupies segment_nodes from segment_ends[s - 1] up to, but not including, segment_ends[s]:
  // counts 3 and 2 give 0, 3, 5.
  r.segment_ends.assign(static_cast<std::size_t>(ncln) + 1, 0);
  long long total = 0;
  for (int s = 1; s <= ncln; ++s) {
    const int count = counts[static_cast<std::size_t>(s - 1)];
    if (count < 1)
      cln_input_stop("NODES PER CLN SEGMENT: SEGMENT " + count_text(s) + " HAS " + count_text(count) +
                     " NODES; A SEGMENT HOLDS ONE NODE AT LEAST");
    // A segment whose nodes are listed walks the network's nodes; walking
    // each once and closing a loop back to its first takes ICLNNDS + 1
    // entries, and any network can be listed as segments of that kind.
    if (iclnnds >= 0 && count > std::int64_t{iclnnds} + 1)
      cln_input_stop("NODES PER CLN SEGMENT: SEGMENT " + count_text(s) + " HAS " + count_text(count) +
                     " NODES, BUT THE NETWORK HAS " + count_text(iclnnds) + " (ICLNNDS); A SEGMENT LISTS AT MOST " +
                     count_text(std::int64_t{iclnnds} + 1) + ", EACH NODE ONCE AND ITS FIRST AGAIN TO CLOSE A LOOP");
    total += count;
    // Summed in 64 bits and tested before the cast below, so neither the stored ends nor the later
    // node count can wrap.
    if (total > std::numeric_limits<std::int32_t>::max())
      cln_input_stop("NODES PER CLN SEGMENT: THE SEGMENTS HOLD MORE THAN " +
                     count_text(std::numeric_limits<std::int32_t>::max()) + " NODES");
    r.segment_ends[static_cast<std::size_t>(s)] = static_cast<int>(total);
  }
  if (iclnnds < 0) check_records_fit_the_file(total, "NODES", "NODES PER CLN SEGMENT");
  r.segment_nodes.assign(static_cast<std::size_t>(total), 0);
  if (iclnnds < 0) {
    net.NCLNNDS = static_cast<int>(total);
    // Counts 3 and 2 give nodes 1 2 3 and 4 5. Since only neighbours within a segment are joined,
    // segments numbered this way are not connected to each other; a junction needs the listed
    // form.
    for (std::size_t i = 0; i < r.segment_nodes.size(); ++i) r.segment_nodes[i] = static_cast<int>(i) + 1;
  } else {
    net.NCLNNDS = iclnnds;
    for (int s = 1; s <= ncln; ++s) {
      const int begin = r.segment_ends[static_cast<std::size_t>(s - 1)];
      const int end = r.segment_ends[static_cast<std::size_t>(s)];
      if (end == begin) continue;
      // The span lies over this segment's part of the shared array, so the reader fills it in
      // place.
      std::span<int> nodes(r.segment_nodes.data() + begin, static_cast<std::size_t>(end - begin));
      if (global_options.FREE_FORMAT_FLAG != 0)
        read_list_values(r.input_unit, nodes);
      else
        read_formatted_values(r.input_unit, "(200I10)", nodes);
      // The numbers become row and column indices of the builder, so they are checked before the
      // connectivity is built.
      for (const int m : nodes)
        if (m < 1 || m > iclnnds)
          cln_input_stop("SEGMENT " + count_text(s) + " LISTS NODE " + count_text(m) +
                         ", WHICH IS NOT A CLN NODE (1 TO " + count_text(iclnnds) + ")");
    }
  }
  CLN_BUILD_SEGMENT_CONNECTIVITY();
}

// ---- step 8: node records -------------------------------------------------------------

constexpr cln_echo_column node_columns[] = {{"CLN-NODE NO.", 13}, {"CLNTYP", 8},        {"ORIENTATION", 12},
                                            {"CLN LENGTH", 14},   {"BOT ELEVATION", 14}, {"FANGLE", 14},
                                            {"IFLIN", 8},         {"ICCWADI", 8}};

// Needs the node count from the connectivity step and the section counts from the dimension
// record. The section geometries are read later, so only the range of a type number can be checked
// here. Each record is echoed before it is checked, which puts the refused record in the listing
// ahead of the stop message.
void read_node_records() {
  cln_network_record& net = cln_network;
  const int n_nodes = net.NCLNNDS;
  const int type_count = net.CONDUIT_TYPE_COUNT + net.RECTANGULAR_TYPE_COUNT;
  const int nodes = global_dimensions.NODES;
  net.CLN_NODE_TABLE.allocate(static_cast<std::size_t>(n_nodes) * cln_network_record::NODE_COLUMNS, 0.0);
  net.IFLIN.allocate(static_cast<std::size_t>(n_nodes), 0);
  net.ICCWADI.allocate(static_cast<std::size_t>(n_nodes), 0);
  // Belongs to the connection records but is sized here; store_connection writes into it, so the
  // node records have to be read first.
  net.ICGWADI.allocate(static_cast<std::size_t>(net.NCLNGWC), 0);
  net.record_lines.nodes.assign(static_cast<std::size_t>(n_nodes), 0);
  cln_write_echo_heading(" CONNECTED LINE NETWORK INFORMATION", node_columns);
  for (int k = 1; k <= n_nodes; ++k) {
    std::int32_t number = 0, type = 0, orientation = 0, law = 0, wadi = 0;
    float length = 0.0f, bottom = 0.0f, angle = 0.0f;
    const cln_record_name record{"NODE RECORD", k};
    cln_read_record({number, type, orientation, length, bottom, angle, law, wadi}, record);
    // Taken straight after the read, because the next read moves the position on.
    net.record_lines.nodes[static_cast<std::size_t>(k - 1)] = last_read_position().line;
    // Zero stands for -1: the magnitude selects law 1, while a code below 1 makes
    // node_flow_factors recompute the node's saturation and CLN_STORAGE_FORMULATE add its storage
    // term. Done before the echo, so the listing shows the law in use.
    if (law == 0) law = -1;
    cln_write_echo_line(node_columns, {number, type, orientation, length, bottom, angle, law, wadi});

    if (number != k)
      cln_input_stop(record.text() + " NAMES NODE " + count_text(number) + "; THE NODE RECORDS NAME THE NODES 1 TO " +
                     count_text(n_nodes) + " IN ORDER");
    if (type < 1 || type > type_count)
      cln_input_stop(record.text() + ": SECTION TYPE " + count_text(type) + " IS NOT ONE OF THE FILE'S " +
                     count_text(type_count) + " SECTION TYPES");
    if (orientation < 0 || orientation > 2)
      cln_input_stop(record.text() + ": ORIENTATION " + count_text(orientation) +
                     " IS NOT 0 (VERTICAL), 1 (HORIZONTAL) OR 2 (ANGLED)");
    if (law < -4 || law > 4)
      cln_input_stop(record.text() + ": FLOW LAW IFLIN " + count_text(law) + " IS NOT 1 TO 4 IN MAGNITUDE");
    // The length is checked with the network's other physical values where
    // they are used, for the nodes that are active (cln_ranges.h).

    net.node(k, 1) = static_cast<double>(nodes) + number;
    net.node(k, 2) = type;
    net.node(k, 3) = orientation;
    // Widening keeps the single-precision value as it is: an input of 0.1 is stored as
    // 0.10000000149011612, not as the double nearest to 0.1.
    net.node(k, 4) = widen(length);
    net.node(k, 5) = widen(bottom);
    net.node(k, 6) = widen(angle);
    net.IFLIN(k) = law;
    net.ICCWADI(k) = wadi;
  }
}

// ---- step 9: network-to-grid records ----------------------------------------------------

constexpr cln_echo_column node_form_columns[] = {{"F-NODE NO.", 11}, {"GW-NODE NO", 11}, {"EQTN. TYPE", 11},
                                                 {"      FSKIN", 14}, {"FLENG", 14},      {"FANISO", 14},
                                                 {"ICGWADI", 8}};
// The columns must stand in the same order as the values passed to cln_write_echo_line, which
// matches them by position alone.
constexpr cln_echo_column layered_columns[] = {{"F-NODE NO.", 11}, {"LAYER", 7},   {"ROW", 7},
                                               {"COLUMN", 7},      {"EQTN. TYPE", 11}, {"      FSKIN", 14},
                                               {"FLENG", 14},      {"FANISO", 14}, {"ICGWADI", 8}};

// One connection record as both readers hand it to store_connection. The members are 32-bit
// integers and floats because take_values writes through pointers to exactly these types. In the
// layered form grid_node is not read but computed from layer, row and column.
struct connection_values {
  std::int32_t cln_node = 0, grid_node = 0, equation = 0, wadi = 0;
  float skin = 0.0f, length = 0.0f, anisotropy = 0.0f;
};

// Checks the network node and the equation type, then fills row k of the connection table. The
// grid node is not checked here: each reader calls check_grid_node first.
void store_connection(int k, connection_values v, const cln_record_name& record) {
  cln_network_record& net = cln_network;
  if (v.cln_node < 1 || v.cln_node > net.NCLNNDS)
    cln_input_stop(record.text() + ": CLN NODE " + count_text(v.cln_node) + " IS NOT A CLN NODE (1 TO " +
                   count_text(net.NCLNNDS) + ")");
  if (v.equation < 0 || v.equation > 4)
    cln_input_stop(record.text() + ": EQUATION TYPE " + count_text(v.equation) + " IS NOT 0 TO 4");
  net.gwf(k, 1) = static_cast<float>(v.cln_node);
  net.gwf(k, 2) = static_cast<float>(v.grid_node);
  net.gwf(k, 3) = static_cast<float>(v.equation);
  net.gwf(k, 4) = v.skin;
  // The table holds anisotropy before length, the reverse of their order in the file and in the
  // echo.
  net.gwf(k, 5) = v.anisotropy;
  net.gwf(k, 6) = v.length;
  net.ICGWADI(k) = v.wadi;
}

void check_grid_node(int grid_node, const cln_record_name& record) {
  const int nodes = global_dimensions.NODES;
  if (grid_node < 1 || grid_node > nodes)
    cln_input_stop(record.text() + ": GRID NODE " + count_text(grid_node) + " IS NOT A GRID NODE (1 TO " +
                   count_text(nodes) + ")");
  // Checked apart from the grid's size, because a larger grid can hold valid nodes that the table
  // cannot: 16777216 is stored exactly as a float, but 16777217 would round to 16777216 and join
  // the neighbouring cell.
  if (grid_node > largest_exact_grid_node)
    cln_input_stop(record.text() + ": GRID NODE " + count_text(grid_node) +
                   " IS ABOVE THE LARGEST GRID NODE A CONNECTION CAN NAME (" +
                   count_text(largest_exact_grid_node) + ")");
}

// Two records joining the same two nodes would make one global connection
// whose conductance and exchange are counted twice: refused, naming both.
void check_repeated_connections() {
  const cln_network_record& net = cln_network;
  std::vector<std::tuple<int, int, int>> pairs;
  pairs.reserve(static_cast<std::size_t>(net.NCLNGWC));
  for (int k = 1; k <= net.NCLNGWC; ++k) pairs.emplace_back(net.gwf_cln_node(k), net.gwf_grid_node(k), k);
  // Sorting by network node, then grid node, then record number puts repeats side by side with the
  // earlier record first. Records (2, 10), (1, 5), (2, 10) sort to (1, 5, 2), (2, 10, 1), (2, 10,
  // 3), and the message names records 1 and 3.
  std::sort(pairs.begin(), pairs.end());
  for (std::size_t i = 1; i < pairs.size(); ++i) {
    const auto& [c0, g0, k0] = pairs[i - 1];
    const auto& [c1, g1, k1] = pairs[i];
    if (c0 == c1 && g0 == g1)
      cln_input_stop("CONNECTION RECORDS " + count_text(k0) + " AND " + count_text(k1) + " BOTH JOIN CLN NODE " +
                     count_text(c0) + " TO GRID NODE " + count_text(g0));
  }
}

}  // namespace

// ---- the shared helpers of cln_input_detail.h ------------------------------------------------

void cln_input_stop(const std::string& what) {
  // Callers go on as if this never returns: many use the refused value as an index or a size right
  // after the check. The message names the input unit, so cln_reading must already hold the units.
  const std::string text = "CLN INPUT (" + describe_unit(cln_reading.input_unit) + "): " + what;
  const int list = cln_reading.list_unit;
  // The listing gets its own copy only when it is open; the stop message is issued either way.
  if (list > 0 && unit_is_open(list)) write_record(list, " " + text);
  STOP_WITH_MESSAGE(text);
}

// Replaces r.line with the next line that is not a comment and parses it, so whatever the previous
// record left there is lost.
int cln_read_record(std::initializer_list<cln_field> fields, const cln_record_name& record) {
  cln_read_state& r = cln_reading;
  READ_LINE_SKIP_COMMENTS(r.input_unit, r.list_unit, r.line);
  return take_values(fields, record);
}

void cln_write_echo_heading(std::string_view title, std::span<const cln_echo_column> columns) {
  write_line(std::string(title));
  write_line(" " + std::string(40, '-'));
  std::string headings(1, ' '), dashes(1, ' ');
  for (const cln_echo_column& c : columns) {
    // The underline covers only the word, not the blanks in front of it. The FSKIN heading is 11
    // characters with six leading blanks in a column of 14: it gets 3 blanks of padding, its
    // dashes get 9, and both end in the same column. The std::min turns npos, found for an
    // all-blank heading, into an empty word.
    const std::string_view word = c.heading.substr(std::min(c.heading.find_first_not_of(' '), c.heading.size()));
    // The width is compared as a signed number, so a heading longer than its column gets no
    // padding instead of a huge unsigned count.
    headings.append(static_cast<std::size_t>(std::max(c.width - static_cast<int>(c.heading.size()), 0)), ' ');
    headings.append(c.heading);
    dashes.append(static_cast<std::size_t>(std::max(c.width - static_cast<int>(word.size()), 0)), ' ');
    dashes.append(word.size(), '-');
  }
  write_line(headings);
  write_line(dashes);
}

// Edits each value to the width of the column at the same position, so there must be no more
// values than columns. The text is built in cln_reading.echo, which is reused from record to
// record instead of being allocated for each.
void cln_write_echo_line(std::span<const cln_echo_column> columns, std::initializer_list<cln_field> values) {
  std::string& text = cln_reading.echo;
  text.assign(1, ' ');
  std::size_t i = 0;
  for (const cln_field& v : values) {
    const int width = columns[i++].width;
    if (v.type == cln_field::kind::integer)
      text += edit_integer(v.integer(), width);
    else
      text += edit_exponent(v.real(), width, 5, 1);
  }
  write_line(text);
}

// ---- the routines ------------------------------------------------------------------------------

void CLN_READ_DISCRETIZATION(int package_row) {
  // A fresh record: nothing of an earlier model read survives.
  cln_network = cln_network_record{};
  cln_reading = cln_read_state{};
  cln_network_record& net = cln_network;
  cln_read_state& r = cln_reading;
  // Both units are set before anything else, because write_line and cln_input_stop take them from
  // cln_reading.
  r.input_unit = PACKAGE_UNITS(package_row);
  r.list_unit = global_dimensions.LIST_UNIT;

  write_line(" ");
  write_line(" CLN -- CONNECTED LINE NETWORK DISCRETIZATION PROCESS, VERSION 1, 3/3/2012 INPUT READ FROM UNIT " +
             edit_integer(r.input_unit, 4));

  read_options_line();

  std::int32_t ncln = 0, iclnnds = 0, nclngwc = 0, conduit_types = 0;
  // The options step has already fetched this line, so it is parsed with take_values;
  // cln_read_record would skip on to the next one.
  const int scan_from = take_values({ncln, iclnnds, net.ICLNCB, net.ICLNHD, net.ICLNDD, net.ICLNIB, nclngwc,
                                     conduit_types},
                                    cln_record_name{"THE DIMENSION RECORD"});
  {
    // No further line has been read since the dimension record, with or without an options line,
    // so the last position is that record's.
    const read_position at = last_read_position();
    net.record_lines.file = at.file;
    net.record_lines.unit = at.unit;
    net.record_lines.dimensions = at.line;
  }
  net.NCLN = ncln;
  net.NCLNGWC = nclngwc;
  net.CONDUIT_TYPE_COUNT = conduit_types;
  echo_dimensions(ncln, iclnnds, net);
  read_dimension_words(scan_from);
  // These checks follow the keyword scan because the rectangular count comes from it, and they
  // precede the connectivity step, whose file-size check already adds up all three counts.
  check_not_negative(net.NCLNGWC, "NCLNGWC (NUMBER OF CLN-TO-GRID CONNECTIONS)");
  check_not_negative(net.CONDUIT_TYPE_COUNT, "THE NUMBER OF CIRCULAR SECTION TYPES");
  check_not_negative(net.RECTANGULAR_TYPE_COUNT, "THE NUMBER OF RECTANGULAR SECTION TYPES");

  // A positive NCLN is the number of segments; zero or less selects the IA/JA form. Either branch
  // leaves NCLNNDS, NJA_CLN, IA_CLN and JA_CLN set, and the steps below depend on the node count.
  if (ncln <= 0)
    read_ia_ja(iclnnds);
  else
    read_segments(ncln, iclnnds);

  // No two connections join the same pair of nodes, so there are at most as
  // many as pairs of a network node and a grid node.
  const std::int64_t pairs = std::int64_t{net.NCLNNDS} * global_dimensions.NODES;
  // The product is formed in 64 bits. Three network nodes and 100 grid nodes allow 300 connections
  // at most; a larger count is refused before any connection array is sized by it.
  if (net.NCLNGWC > pairs)
    cln_input_stop("NCLNGWC IS " + count_text(net.NCLNGWC) + ", BUT " + count_text(net.NCLNNDS) + " CLN NODES AND " +
                   count_text(global_dimensions.NODES) + " GRID NODES MAKE ONLY " + count_text(pairs) +
                   " PAIRS TO CONNECT");

  // From here on the calls follow the order of the records in the file: nodes, connections,
  // circular sections, rectangular sections.
  read_node_records();
  if (global_dimensions.UNSTRUCTURED_FLAG != 0)
    CLN_READ_GWF_CONNECTIONS_NODE();
  else
    CLN_READ_GWF_CONNECTIONS_LAYERED();
  check_repeated_connections();

  if (net.CONDUIT_TYPE_COUNT >= 1) CLN_READ_CIRCULAR_CONDUITS();
  if (net.RECTANGULAR_TYPE_COUNT >= 1) CLN_READ_RECTANGULAR_SECTIONS();

  if (r.print_ia_ja) {
    write_list(r.list_unit, {" IA_CLN IS BELOW, 40I10"});
    write_formatted_values(r.list_unit, "(40I10)", net.IA_CLN.span());
    write_list(r.list_unit, {"NJA_CLN = ", net.NJA_CLN});
    write_list(r.list_unit, {"JA_CLN IS BELOW, 40I10"});
    write_formatted_values(r.list_unit, "(40I10)", net.JA_CLN.span());
  }
  write_line(" ");

  // An angled node whose section is taller than its vertical extent is
  // treated as horizontal. Angle, length, sine and product are single
  // precision, as the node's inputs are.
  const int nodes = global_dimensions.NODES;
  // Has to come after the sections are read, since the radius depends on the node's section type.
  for (int k = 1; k <= net.NCLNNDS; ++k) {
    if (net.ORIENTATION(k) != 2) continue;
    double radius = 0.0;
    CLN_SECTION_RADIUS(net.CLNTYP(k), radius);
    // The angle is in radians. A length of 10 at an angle of 0.1 rises about 0.998: a section of
    // radius 0.6 is 1.2 tall and makes the node horizontal, while one of radius 0.4 leaves it
    // angled.
    const float rise = to_single(net.CLN_LENGTH(k)) * std::sin(to_single(net.FANGLE(k)));
    if (2.0 * radius > widen(rise)) {
      // With orientation 1 the formulate step scales the node's grid connections by wetted
      // perimeter instead of taking the upstream node's factor or a saturation.
      net.node(k, 3) = 1.0;
      write_line(" ANGLED CLN CELL NO" + edit_integer(net.global_node(k) - nodes, 7) + " MADE HORIZONTAL");
    }
  }
}

// Turns the segment lists into IA_CLN and JA_CLN by joining each node to the next one in its
// segment. NCLNNDS and the segment arrays must be set beforehand; the arrays are emptied here, so
// the step works once per read.
void CLN_BUILD_SEGMENT_CONNECTIVITY() {
  cln_network_record& net = cln_network;
  cln_read_state& r = cln_reading;
  const int n_nodes = net.NCLNNDS;
  SPARSEMATRIX builder;
  // Three entries are a node's own and its two neighbours along a segment.
  const std::vector<int> capacities(static_cast<std::size_t>(n_nodes), 3);
  SPARSEMATRIX_INIT(builder, n_nodes, n_nodes, capacities);
  // Every node's own entry goes in before any partner, so that it can stand first in its row, the
  // order the IA/JA form demands and the global map relies on.
  for (int n = 1; n <= n_nodes; ++n) SPARSEMATRIX_ADD_CONNECTION(builder, n, n, 1);
  for (std::size_t s = 1; s < r.segment_ends.size(); ++s) {
    // The bound on i + 1 keeps the last node of a segment from being joined to the first of the
    // next, and a one-node segment adds nothing. Segments 1 2 3 and 2 4 give the rows {1, 2}, {2,
    // 1, 3, 4}, {3, 2} and {4, 2}: ten entries.
    for (int i = r.segment_ends[s - 1]; i + 1 < r.segment_ends[s]; ++i) {
      const int a = r.segment_nodes[static_cast<std::size_t>(i)];
      const int b = r.segment_nodes[static_cast<std::size_t>(i) + 1];
      SPARSEMATRIX_ADD_CONNECTION(builder, a, b, 1);
      SPARSEMATRIX_ADD_CONNECTION(builder, b, a, 1);
    }
  }
  net.NJA_CLN = builder.ENTRY_COUNT;
  net.IA_CLN.allocate(static_cast<std::size_t>(n_nodes) + 1, 0);
  net.JA_CLN.allocate(static_cast<std::size_t>(net.NJA_CLN), 0);
  int error = 0;
  SPARSEMATRIX_FILL_IA_JA(builder, net.IA_CLN.span(), net.JA_CLN.span(), error);
  // The builder and the segment lists are released before the error is looked at, so they are gone
  // on both paths.
  SPARSEMATRIX_DESTROY(builder);
  r.segment_ends = {};
  r.segment_nodes = {};
  if (error != 0)
    cln_input_stop("THE CONNECTIVITY OF THE SEGMENTS COULD NOT BE WRITTEN OUT (BUILDER ERROR " +
                   count_text(error) + ")");
}

void CLN_READ_GWF_CONNECTIONS_NODE() {
  cln_network_record& net = cln_network;
  net.CLN_GWF_TABLE.allocate(static_cast<std::size_t>(net.NCLNGWC) * cln_network_record::GWF_COLUMNS, 0.0f);
  net.record_lines.connections.assign(static_cast<std::size_t>(net.NCLNGWC), 0);
  cln_write_echo_heading(" CLN TO 3-D GRID CONNECTION INFORMATION", node_form_columns);
  for (int k = 1; k <= net.NCLNGWC; ++k) {
    connection_values v;
    const cln_record_name record{"CONNECTION RECORD", k};
    cln_read_record({v.cln_node, v.grid_node, v.equation, v.skin, v.length, v.anisotropy, v.wadi}, record);
    net.record_lines.connections[static_cast<std::size_t>(k - 1)] = last_read_position().line;
    // Equation type 0 carries no skin: whatever the record holds is replaced by zero before the
    // echo, so the listing agrees with the table.
    if (v.equation == 0) v.skin = 0.0f;
    cln_write_echo_line(node_form_columns,
                        {v.cln_node, v.grid_node, v.equation, v.skin, v.length, v.anisotropy, v.wadi});
    check_grid_node(v.grid_node, record);
    store_connection(k, v, record);
  }
}

// Differs from the node form in naming the cell by layer, row and column. These are checked one by
// one, since a column beyond the row's end could otherwise yield the valid number of a different
// cell.
void CLN_READ_GWF_CONNECTIONS_LAYERED() {
  cln_network_record& net = cln_network;
  const global_dimensions_record& d = global_dimensions;
  net.CLN_GWF_TABLE.allocate(static_cast<std::size_t>(net.NCLNGWC) * cln_network_record::GWF_COLUMNS, 0.0f);
  net.record_lines.connections.assign(static_cast<std::size_t>(net.NCLNGWC), 0);
  cln_write_echo_heading(" CLN TO 3-D GRID CONNECTION INFORMATION", layered_columns);
  for (int k = 1; k <= net.NCLNGWC; ++k) {
    connection_values v;
    std::int32_t layer = 0, row = 0, column = 0;
    const cln_record_name record{"CONNECTION RECORD", k};
    cln_read_record({v.cln_node, layer, row, column, v.equation, v.skin, v.length, v.anisotropy, v.wadi}, record);
    net.record_lines.connections[static_cast<std::size_t>(k - 1)] = last_read_position().line;
    if (v.equation == 0) v.skin = 0.0f;
    cln_write_echo_line(layered_columns,
                        {v.cln_node, layer, row, column, v.equation, v.skin, v.length, v.anisotropy, v.wadi});
    if (layer < 1 || layer > d.NLAY || row < 1 || row > d.NROW || column < 1 || column > d.NCOL)
      cln_input_stop(record.text() + ": LAYER " + count_text(layer) + ", ROW " + count_text(row) + ", COLUMN " +
                     count_text(column) + " LIES OUTSIDE THE GRID OF " + count_text(d.NLAY) + " LAYERS, " +
                     count_text(d.NROW) + " ROWS AND " + count_text(d.NCOL) + " COLUMNS");
    // Columns run fastest, then rows, then layers. With 10 rows and 20 columns, layer 2, row 3,
    // column 4 is ((1 * 10) + 3 - 1) * 20 + 4 = 244.
    v.grid_node = ((layer - 1) * d.NROW + row - 1) * d.NCOL + column;
    // Still needed after the bounds check, for the limit on node numbers that a float can hold.
    check_grid_node(v.grid_node, record);
    store_connection(k, v, record);
  }
}

}  // namespace sim
