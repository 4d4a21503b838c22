/*
 * Reads output control from its file in one of two forms, chosen by the first word of the first
 * line: words with a PERIOD line ahead of each record, or plain numbers for each time step.
 * OC_ALLOCATE_READ resets the shared records and reads the header, so it must run before
 * OC_READ_PERIOD, which sets the print and save flags of one step. The word form reads one PERIOD
 * line ahead: its period and step wait in output_control until the model reaches them. The numeric
 * form marks itself with a negative period there. Period records may also change settings of the
 * adaptive stepping and of the solver, in their own shared records.
 */
#include "simulator/core/output_control.h"

#include <algorithm>
#include <vector>

#include "simulator/cln/cln_network.h"
#include "simulator/core/adaptive_stepping.h"
#include "simulator/core/model_state.h"
#include "simulator/core/package_table.h"
#include "simulator/solvers/sms.h"
#include "simulator/solvers/sms_controls.h"
#include "simulator/utilities/records.h"

namespace sim {

namespace {

constexpr int oc_line_length = 200;
// Stands in OC_RECORD_PERIOD and OC_RECORD_STEP when no PERIOD line is waiting. It lies above the
// model's period numbers, so the waiting record looks neither due nor overdue; a model of 9999
// periods or more would break that.
constexpr int no_more_records = 9999;

// Words of one OC line, parsed in turn; numbers that do not convert stop in
// the parser with its own report on the list file.
struct oc_words {
  // The line and column are the caller's own, so another reader, such as OC_READ_LAYER_FLAGS, can
  // go on at the word after the last one taken here.
  std::string& line;
  int& column;
  int list_unit;
  int input_unit;
  int start = 0;
  int end = 0;
  // Holds the number converted last; next_integer and next_real return these fields after each
  // parse.
  int integer = 0;
  float real = 0.0f;

  // Mode 0 keeps the case of the word, mode 1 turns it into capitals within the line itself, 2
  // converts an integer and 3 a real. Because mode 1 changes the line, callers keep a copy of it
  // for error reports.
  std::string next(int mode) {
    PARSE_NEXT_WORD(line, column, start, end, mode, integer, real, list_unit, input_unit);
    return word_text(line, start, end);
  }
  int next_integer() {
    next(2);
    return integer;
  }
  float next_real() {
    next(3);
    return real;
  }
};

// The first condition is fixed by OC_ALLOCATE_READ for the whole run, the second is looked up at
// each call. The header's layout depends on the first alone, the numeric step records on both.
bool transport_run() {
  return output_control.transport_at_start && global_options.TRANSPORT_FLAG != 0;
}

// A line that does not fit the grammar: its first 80 characters in the list
// file, then the stop.
[[noreturn]] void oc_input_error(int list_unit, const std::string& line) {
  STOP_WITH_REPORT(list_unit, {" ", " ERROR READING OUTPUT CONTROL INPUT DATA:",
                               blanks_then(1, line.substr(0, std::min<std::size_t>(80, line.size())))});
}

// A value of a period record that sets a time-stepping or solver setting:
// lengths must be positive, growth at least 1 and a cut a real cut
// (otherwise steps run backwards or a failed step repeats for ever); the
// solver's closure and the backtracking tolerance take any value, as they
// do there.
void check_period_setting(const std::string& word, float x, int stress_period) {
  const std::string place = "STRESS PERIOD " + std::to_string(stress_period);
  const char* range = nullptr;
  // The tests are written as negations so that a NaN, for which every comparison is false, is
  // refused as well.
  if ((word == "DELTAT" || word == "TMINAT" || word == "TMAXAT") && !(x > 0.0f)) range = "ABOVE 0";
  if (word == "TADJAT" && !(x >= 1.0f)) range = "1 OR MORE";
  if (word == "TCUTAT" && !(x > 1.0f)) range = "ABOVE 1";
  if (range != nullptr)
    STOP_WITH_MESSAGE("OUTPUT CONTROL INPUT: " + word + " OF " + place + " IS " + value_text(x) +
                      "; IT MUST BE " + range);
}

// The next line of the OC file that is not blank, as a plain record ("#" is
// no comment here); false at the end of the file.
bool next_oc_line(int oc_unit, int list_unit, std::string& line) {
  line.assign(oc_line_length, ' ');
  while (read_fixed_record(oc_unit, line, list_unit))
    if (!is_blank_line(line)) return true;
  return false;
}

// Cuts a longer word and fills a shorter one with blanks, so that each stored format has exactly
// OC_FORMAT_LENGTH characters.
std::string format_20(const std::string& word) {
  std::string f = word.substr(0, std::min(word.size(), OC_FORMAT_LENGTH));
  f.resize(OC_FORMAT_LENGTH, ' ');
  return f;
}

// The print codes and save units, two lines (three entries each in
// transport runs).
void echo_codes_and_units(int list_unit, bool transport, const char* conc_unit_text) {
  // The caller passes the text before the concentration unit because the numeric and the word form
  // word and space it differently. The rest of the two lines is common to both.
  const output_control_record& oc = output_control;
  std::string codes = " HEAD PRINT FORMAT CODE IS" + edit_integer(oc.HEAD_PRINT_CODE, 4) +
                      "    DRAWDOWN PRINT FORMAT CODE IS" + edit_integer(oc.DRAWDOWN_PRINT_CODE, 4);
  std::string units = " HEADS WILL BE SAVED ON UNIT " + edit_integer(oc.IHEDUN, 4) +
                      "    DRAWDOWNS WILL BE SAVED ON UNIT " + edit_integer(oc.IDDNUN, 4);
  if (transport) {
    codes += "        CONC PRINT FORMAT CODE IS" + edit_integer(oc.CONC_PRINT_CODE, 4);
    units += conc_unit_text + edit_integer(oc.CONC_SAVE_UNIT, 4);
  }
  write_record(list_unit, codes);
  write_record(list_unit, units);
}

// "PERIOD n [STEP m] [DDREFERENCE]": the period and step of the next record
// (no STEP with adaptive time stepping) and its drawdown-reference word.
// Numbers below 1 are refused: a negative period would turn the word form
// into the numeric form.
void read_period_line(oc_words& w, const std::string& original) {
  // Stores only which step the record is for. The lines below it stay unread until
  // OC_READ_PERIOD_WORDS finds that this step has come.
  output_control_record& oc = output_control;
  const int period = w.next_integer();
  if (period < 1) oc_input_error(w.list_unit, original);
  oc.OC_RECORD_PERIOD = period;
  // With adaptive stepping OC_RECORD_STEP is left as it was; after the header that is the 9999 set
  // by OC_READ_HEADER_WORDS, so the step number does not make the record look overdue.
  if (ats_controls.ATS_FLAG == 0) {
    if (w.next(1) != "STEP") oc_input_error(w.list_unit, original);
    const int step = w.next_integer();
    if (step < 1) oc_input_error(w.list_unit, original);
    oc.OC_RECORD_STEP = step;
  }
  // Kept apart from DDREFERENCE_FLAG because the line is read while an earlier step is still
  // current. Any other word here, or none, counts as no request and is not an error.
  oc.DDREFERENCE_NEXT = w.next(1) == "DDREFERENCE" ? 1 : 0;
}

// "... FORMAT f [LABEL]" of the header: the format (case kept), its echo and
// the label switch.
void read_save_format(oc_words& w, std::string& format, read_position& origin, int& label_flag,
                      const char* format_text, const char* label_text) {
  // Mode 0 is needed because the format is echoed and stored as typed; the LABEL word after it is
  // compared in capitals.
  format = format_20(w.next(0));
  origin = last_read_position();
  write_record(w.list_unit, std::string(" ") + format_text + format);
  if (w.next(1) == "LABEL") {
    label_flag = 1;
    write_record(w.list_unit, std::string(" ") + label_text);
  }
}

// One header line other than PERIOD; false when it does not fit the grammar.
bool read_header_line(oc_words& w, const std::string& first) {
  output_control_record& oc = output_control;
  const bool conc = first == "CONC" || first == "CONCENTRATION";
  if (first == "HEAD" || first == "DRAWDOWN" || conc) {
    // The references pick the fields of the named quantity once, so the PRINT FORMAT and SAVE UNIT
    // branches below serve heads, drawdowns and concentrations alike.
    int& print_code = first == "HEAD" ? oc.HEAD_PRINT_CODE
                      : conc          ? oc.CONC_PRINT_CODE
                                      : oc.DRAWDOWN_PRINT_CODE;
    int& save_unit = first == "HEAD" ? oc.IHEDUN : conc ? oc.CONC_SAVE_UNIT : oc.IDDNUN;
    read_position& save_origin = first == "HEAD" ? oc.IHEDUN_ORIGIN
                                 : conc          ? oc.CONC_SAVE_UNIT_ORIGIN
                                                 : oc.IDDNUN_ORIGIN;
    const std::string action = w.next(1);
    const std::string what = w.next(1);
    if (action == "PRINT" && what == "FORMAT") {
      print_code = w.next_integer();
    } else if (action == "SAVE" && what == "UNIT") {
      save_unit = w.next_integer();
      save_origin = last_read_position();
    } else if (action == "SAVE" && what == "FORMAT") {
      if (first == "HEAD")
        read_save_format(w, oc.HEAD_SAVE_FORMAT, oc.HEAD_SAVE_FORMAT_ORIGIN, oc.HEAD_SAVE_LABEL_FLAG,
                         "HEADS WILL BE SAVED WITH FORMAT: ", "SAVED HEADS WILL BE LABELED");
      else if (conc)  // one label switch serves heads and concentrations
        read_save_format(w, oc.CONC_SAVE_FORMAT, oc.CONC_SAVE_FORMAT_ORIGIN, oc.HEAD_SAVE_LABEL_FLAG,
                         "CONCS WILL BE SAVED WITH FORMAT: ", "SAVED CONCS WILL BE LABELED");
      else
        read_save_format(w, oc.DRAWDOWN_SAVE_FORMAT, oc.DRAWDOWN_SAVE_FORMAT_ORIGIN, oc.DRAWDOWN_SAVE_LABEL_FLAG,
                         "DRAWDOWN WILL BE SAVED WITH FORMAT: ", "SAVED DRAWDOWN WILL BE LABELED");
    } else {
      return false;
    }
    return true;
  }
  if (first == "COMPACT") {
    if (w.next(1) != "BUDGET") return false;
    // The flag is also the value ICBCFL takes when a step saves its budget, in both forms, so it
    // must be set before the first period record is applied.
    oc.COMPACT_BUDGET_FLAG = 2;
    write_record(w.list_unit, " COMPACT CELL-BY-CELL BUDGET FILES WILL BE WRITTEN");
    // The auxiliary word is optional: another word here is passed over, and the line still counts
    // as valid.
    const std::string aux = w.next(1);
    if (aux == "AUXILIARY" || aux == "AUX") {
      oc.AUX_SAVE_FLAG = 1;
      write_record(w.list_unit, " AUXILIARY DATA WILL BE SAVED IN CELL-BY-CELL BUDGET FILES");
    }
    return true;
  }
  if (first == "IBOUND") {
    if (w.next(1) != "SAVE") return false;
    const std::string what = w.next(1);
    if (what == "UNIT") {
      oc.IBOUUN = w.next_integer();
      oc.IBOUUN_ORIGIN = last_read_position();
      write_record(w.list_unit, " IBOUND WILL BE SAVED ON UNIT " + edit_integer(oc.IBOUUN, 4));
    } else if (what == "FORMAT") {
      read_save_format(w, oc.IBOUND_SAVE_FORMAT, oc.IBOUND_SAVE_FORMAT_ORIGIN, oc.IBOUND_SAVE_LABEL_FLAG,
                       "IBOUND WILL BE SAVED WITH FORMAT: ", "SAVED IBOUND WILL BE LABELED");
    } else {
      return false;
    }
    return true;
  }
  // A line beginning with ATSA is accepted without taking anything from it, since the scan in
  // OC_ALLOCATE_READ has already looked for the start-up words on the first line. Any other word
  // makes the caller stop with the line.
  return first == "ATSA";
}

// Reads `count` flags of one numeric-form record, list-directed or from
// 10-column fields.
void read_flag_record(int oc_unit, bool free_format, int* flags, int count) {
  // The targets refer to the caller's array, so the read writes straight into it. The array must
  // hold at least `count` values.
  std::vector<input_target> targets;
  targets.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) targets.emplace_back(flags[i]);
  unit_records source(oc_unit);
  if (free_format) {
    read_list(source, targets);
  } else {
    // The format has room for seven fields, which covers the largest count asked for here, six.
    read_formatted(source, cached_format("(7I10)"), targets);
  }
}

// One line of flags in fields of the given widths, after one blank.
std::string flag_line(const int* flags, std::initializer_list<int> widths, std::string lead = " ") {
  // The number of widths sets how many flags are printed, so there must be no more widths than
  // flags. Flags 1 and 0 with widths 5 and 10 end in columns 6 and 16, after the leading blank.
  int i = 0;
  for (int w : widths) lead += edit_integer(flags[i++], w);
  return lead;
}

// The numeric form's record of one time step.
void read_numeric_record(int oc_unit) {
  output_control_record& oc = output_control;
  const int list_unit = global_dimensions.LIST_UNIT;
  const bool free_format = global_options.FREE_FORMAT_FLAG != 0;
  const bool transport = transport_run();
  const int nlay = oc.LAYER_OUTPUT_FLAGS.layers();
  // The columns are head print, drawdown print, head save and drawdown save; a transport run adds
  // concentration print and save.
  const int k = transport ? 6 : 4;

  // The array starts with the values in force, so a flag that the read leaves untouched keeps its
  // earlier value. The layer code has no earlier value and starts at 0, the case of one record for
  // all layers.
  int record[5] = {0, oc.HEAD_OUTPUT_FLAG, oc.BUDGET_PRINT_FLAG, oc.ICBCFL, oc.ISPCFL};
  read_flag_record(oc_unit, free_format, record, transport ? 5 : 4);
  const int layer_code = record[0];
  oc.HEAD_OUTPUT_FLAG = record[1];
  oc.BUDGET_PRINT_FLAG = record[2];
  oc.ICBCFL = record[3];
  if (transport) oc.ISPCFL = record[4];

  write_record(list_unit, " ");
  write_record(list_unit, " HEAD/DRAWDOWN PRINTOUT FLAG =" + edit_integer(oc.HEAD_OUTPUT_FLAG, 2) +
                              "     TOTAL BUDGET PRINTOUT FLAG =" + edit_integer(oc.BUDGET_PRINT_FLAG, 2));
  write_record(list_unit, " CELL-BY-CELL FLOW TERM FLAG =" + edit_integer(oc.ICBCFL, 2));
  if (transport) write_record(list_unit, " CONCENTRATION PRINTOUT FLAG =" + edit_integer(oc.ISPCFL, 2));
  // This comes after the echo, so the list file shows the number that was read. A 0 stays 0; any
  // other number is replaced by the kind of budget file in force.
  if (oc.ICBCFL != 0) oc.ICBCFL = oc.COMPACT_BUDGET_FLAG;

  // The layer code decides what follows in the file: a negative one means no further record, 0 one
  // record for all layers, and a positive one a record for each layer, unless the model is a cross
  // section. With 3 layers, codes -1, 0 and 1 thus read 0, 1 and 3 more records.
  if (layer_code < 0) {
    write_record(list_unit, " REUSING PREVIOUS VALUES OF IOFLG");
    // Before any record gave them the layer flags hold their start, all 0:
    // such a record prints and saves no heads, drawdowns or concentrations.
    return;
  }
  // Without layers there is no first row, and the branches below use rows[0].
  if (nlay < 1) return;
  auto& rows = oc.LAYER_OUTPUT_FLAGS.rows;
  if (layer_code == 0) {
    read_flag_record(oc_unit, free_format, rows[0].data(), k);
    // The record has no column for saving IBOUND, so its flag is cleared before the row is copied
    // to the other layers.
    rows[0][OC_IBOUND_SAVE - 1] = 0;
    for (int layer = 2; layer <= nlay; ++layer) {
      auto& row = rows[static_cast<std::size_t>(layer - 1)];
      // Without transport the record gave no concentration flags, so those columns are not copied
      // and the lower layers keep what they had.
      for (int c = 1; c <= OC_FLAG_COLUMNS; ++c)
        if (transport || c <= 4 || c == OC_IBOUND_SAVE) row[static_cast<std::size_t>(c - 1)] = rows[0][static_cast<std::size_t>(c - 1)];
    }
    write_record(list_unit, " ");
    write_record(list_unit, " OUTPUT FLAGS FOR ALL LAYERS ARE THE SAME:");
    if (transport) {
      write_record(list_unit, "   HEAD    DRAWDOWN  HEAD  DRAWDOWN    CONC    CONC");
      write_record(list_unit, " PRINTOUT  PRINTOUT  SAVE    SAVE    PRINTOUT  SAVE");
      write_record(list_unit, " " + std::string(51, '-'));
      write_record(list_unit, flag_line(rows[0].data(), {5, 10, 8, 8, 8, 8}));
    } else {
      write_record(list_unit, "   HEAD    DRAWDOWN  HEAD  DRAWDOWN");
      write_record(list_unit, " PRINTOUT  PRINTOUT  SAVE    SAVE");
      write_record(list_unit, " " + std::string(34, '-'));
      write_record(list_unit, flag_line(rows[0].data(), {5, 10, 8, 8}));
    }
    return;
  }
  // A cross section has one record whatever the layer count, and it is kept in the first row. The
  // other rows are not changed.
  if (global_options.XSECTION_FLAG != 0) {
    read_flag_record(oc_unit, free_format, rows[0].data(), k);
    write_record(list_unit, " ");
    write_record(list_unit, " OUTPUT FLAGS FOR CROSS SECTION:");
    write_record(list_unit, "          HEAD    DRAWDOWN  HEAD  DRAWDOWN");
    write_record(list_unit, "        PRINTOUT  PRINTOUT  SAVE    SAVE");
    write_record(list_unit, " " + std::string(41, '-'));
    write_record(list_unit, transport ? flag_line(rows[0].data(), {12, 10, 8, 8, 8, 8})
                                      : flag_line(rows[0].data(), {12, 10, 8, 8}));
    return;
  }
  // The records are all read before the table is written, so an input error stops the run before a
  // half-finished table appears.
  for (int layer = 1; layer <= nlay; ++layer) {
    auto& row = rows[static_cast<std::size_t>(layer - 1)];
    read_flag_record(oc_unit, free_format, row.data(), k);
    if (!transport) row[OC_IBOUND_SAVE - 1] = 0;
  }
  write_record(list_unit, " ");
  write_record(list_unit, " OUTPUT FLAGS FOR EACH LAYER:");
  if (transport) {
    write_record(list_unit, "        HEAD    DRAWDOWN  HEAD  DRAWDOWN   CONC   CONC");
    write_record(list_unit, " LAYER PRINTOUT  PRINTOUT  SAVE    SAVE PRINTOUT    SAVE");
  } else {
    write_record(list_unit, "          HEAD    DRAWDOWN  HEAD  DRAWDOWN");
    write_record(list_unit, " LAYER  PRINTOUT  PRINTOUT  SAVE    SAVE");
  }
  write_record(list_unit, " " + std::string(41, '-'));
  for (int layer = 1; layer <= nlay; ++layer) {
    const int* row = rows[static_cast<std::size_t>(layer - 1)].data();
    // The layer number goes into the lead, five characters wide with its blank, and the flag
    // fields follow it.
    std::string lead(1, ' ');
    lead += edit_integer(layer, 4);
    write_record(list_unit, transport ? flag_line(row, {8, 10, 8, 8, 7, 7}, lead)
                                      : flag_line(row, {8, 10, 8, 8}, lead));
  }
}

// A negative save unit of the network's heads, drawdowns or boundary codes
// means "the grid's": it takes the unit output control has just read.
void use_grid_units_for_network() {
  // This must run after the header has been read, since before that the grid's units are still at
  // their start values. A network unit of 0 or above is left alone.
  const output_control_record& oc = output_control;
  cln_network_record& net = cln_network;
  if (net.ICLNHD < 0) net.ICLNHD = oc.IHEDUN;
  if (net.ICLNDD < 0) net.ICLNDD = oc.IDDNUN;
  if (net.ICLNIB < 0) net.ICLNIB = oc.IBOUUN;
}

}  // namespace

// Puts the three records back to their start values together, so nothing of an earlier model is
// left in them. Solver settings that period records changed in sms_controls are not among them.
void release_output_control() {
  output_control = output_control_record{};
  ats_controls = ats_controls_record{};
  fst_controls = fst_controls_record{};
}

// The order matters: reset, start-up words, adaptive stepping's own start-up, then the header. The
// header's first line is read at the beginning and kept through all of this, because start-up
// words and header words may share it.
void OC_ALLOCATE_READ(int nlay, int oc_unit, int list_unit, int free_format, int budget_row_count,
                      int bct_unit, int cln_unit) {
  release_output_control();
  output_control_record& oc = output_control;
  // One row of flags for each layer, all 0. The row count is also where OC_READ_PERIOD and the
  // numeric form get the number of layers; a negative nlay gives no rows.
  oc.LAYER_OUTPUT_FLAGS.rows.assign(static_cast<std::size_t>(std::max(nlay, 0)), {});
  (void)budget_row_count;  // the shared record holds BUDGET_ROW_COUNT rows
  budget_accumulators.zero_rows();
  oc.transport_at_start = bct_unit != 0;
  const bool transport = oc.transport_at_start;

  // Without a file only the head-print flags are set, and they stay set: OC_READ_PERIOD then
  // changes the flags of the step and leaves the layer rows alone.
  if (oc_unit <= 0) {
    write_record(list_unit, " ");
    write_record(list_unit, " DEFAULT OUTPUT CONTROL");
    write_record(list_unit, " THE FOLLOWING OUTPUT COMES AT THE END OF EACH STRESS PERIOD:");
    write_record(list_unit, " TOTAL VOLUMETRIC BUDGET");
    write_record(list_unit, std::string(11, ' ') + "HEAD");
    for (auto& row : oc.LAYER_OUTPUT_FLAGS.rows) {
      row.fill(0);
      row[OC_HEAD_PRINT - 1] = 1;
    }
    return;
  }
  oc.has_file = true;

  std::string line(oc_line_length, ' ');
  READ_LINE_SKIP_COMMENTS(oc_unit, list_unit, line);

  // The start-up words may stand anywhere on the first line. They are looked
  // for in a copy, so that the header's format words keep their case.
  {
    std::string scan = line;
    int column = 1;
    oc_words w{scan, column, list_unit, oc_unit};
    // Each call moves the column on, so the loop ends at the line's full width. Words that are not
    // start-up words, such as those of the header, are passed over here.
    while (column < oc_line_length) {
      const std::string word = w.next(1);
      if (word == "ATS" || word == "ATSA") {
        ats_controls.ATS_FLAG = 1;
      } else if (word == "NPTIMES") {
        // Taking the number here also moves past it, so that the scan does not meet it as a word.
        ats_controls.NPTIMES = w.next_integer();
      } else if (word == "NPSTPS") {
        ats_controls.NPSTPS = w.next_integer();
        write_record(list_unit, "");
        write_record(list_unit, " OUTPUT PROVIDED EVERY" + edit_integer(ats_controls.NPSTPS, 8) +
                                    " TIME STEPS (NPSTPS)");
      } else if (word == "FASTFORWARD") {
        fst_controls_record& f = fst_controls;
        f.FST_FLAG = 1;
        f.FST_ORIGIN = last_read_position();
        f.FST_PERIOD = w.next_integer();
        f.FST_STEP = w.next_integer();
        f.FST_HEAD_UNIT = w.next_integer();
        write_record(list_unit, "");
        write_record(list_unit, " FASTFORWARDING TO STRESS PERIOD," + edit_integer(f.FST_PERIOD, 10) +
                                    "AND TIME-STEP" + edit_integer(f.FST_STEP, 10));
        write_record(list_unit, std::string(10, ' ') + "READING FASTFORWARD GWF HEADS FROM UNIT" +
                                    edit_integer(f.FST_HEAD_UNIT, 5));
        // The fourth number is expected only in a run with a network. Without one it is left to
        // the scan, which passes over it as an unknown word.
        if (cln_unit > 0) {
          f.FST_CLN_HEAD_UNIT = w.next_integer();
          write_record(list_unit, std::string(10, ' ') + "READING FASTFORWARD CLN HEADS FROM UNIT" +
                                      edit_integer(f.FST_CLN_HEAD_UNIT, 5));
        }
      }
    }
  }
  // Giving either count turns adaptive stepping on without the word ATS. This test must stand
  // before the next line, which makes NPSTPS positive in any run that left it at 0 and would
  // otherwise turn adaptive stepping on everywhere.
  if (ats_controls.NPSTPS > 0 || ats_controls.NPTIMES > 0) ats_controls.ATS_FLAG = 1;
  // A count of 0 means that no output at regular steps was asked for; the large interval stands
  // for that, as a run with fewer steps does not reach it.
  if (ats_controls.NPSTPS == 0) ats_controls.NPSTPS = 100000000;
  if (ats_controls.ATS_FLAG == 1) {
    write_record(list_unit, "");
    write_record(list_unit, " ADAPTIVE TIME STEPPING PERFORMED. ATS VARIABLES WILL BE READ.");
    write_record(list_unit, " " + std::string(61, '-'));
  }
  if (ats_controls.ATS_FLAG == 1) ats_start_up(oc_unit, list_unit, bct_unit);

  int column = 1;
  oc_words w{line, column, list_unit, oc_unit};
  const std::string first = w.next(1);
  static const char* const header_words[] = {"PERIOD", "IBOUND", "HEAD", "DRAWDOWN", "COMPACT",
                                             "CONC", "CONCENTRATION", "ATSA"};
  // Only the first word decides the form. A misspelt header word is therefore taken as the start
  // of the numeric form, where it is parsed as a number.
  const bool word_form = std::any_of(std::begin(header_words), std::end(header_words),
                                     [&](const char* h) { return first == h; });
  if (!word_form) {
    write_record(list_unit, " ");
    write_record(list_unit, " OUTPUT CONTROL IS SPECIFIED EVERY TIME STEP");
    int values[6] = {0, 0, 0, 0, 0, 0};
    const int count = transport ? 6 : 4;
    if (free_format != 0) {
      // The first word, already taken to choose the form, is the first number, so parsing goes
      // back to the start of the line.
      column = 1;
      for (int i = 0; i < count; ++i) values[i] = w.next_integer();
    } else {
      std::vector<input_target> targets;
      for (int i = 0; i < count; ++i) targets.emplace_back(values[i]);
      // The line has already left the file, so its 10-column fields are read from the text in
      // memory.
      text_records source({line});
      read_formatted(source, cached_format("(6I10)"), targets);
    }
    oc.HEAD_PRINT_CODE = values[0];
    oc.DRAWDOWN_PRINT_CODE = values[1];
    oc.IHEDUN = values[2];
    oc.IDDNUN = values[3];
    // The units came from one line, so they share one position.
    oc.IHEDUN_ORIGIN = oc.IDDNUN_ORIGIN = oc.CONC_SAVE_UNIT_ORIGIN = last_read_position();
    if (transport) {
      oc.CONC_PRINT_CODE = values[4];
      oc.CONC_SAVE_UNIT = values[5];
    }
    echo_codes_and_units(list_unit, transport, "         CONC WILL BE SAVED ON UNIT ");
    // A negative period marks the numeric form for the rest of the run. OC_READ_PERIOD tests it,
    // and OC_RETURN_UNAPPLIED_RECORD does nothing when it finds it.
    oc.OC_RECORD_PERIOD = -1;
    oc.OC_RECORD_STEP = -1;
  } else {
    OC_READ_HEADER_WORDS(oc_unit, list_unit, line, column, w.start, w.end);
  }
  if (cln_unit > 0) use_grid_units_for_network();
}

// Expects the first header line with its first word already located by word_start and word_end,
// and column just after it. It reads on until a PERIOD line, which it stores as the waiting
// record, or the end of the file.
void OC_READ_HEADER_WORDS(int oc_unit, int list_unit, std::string& line, int& column,
                          int& word_start, int& word_end) {
  output_control_record& oc = output_control;
  write_record(list_unit, " ");
  write_record(list_unit, " OUTPUT CONTROL IS SPECIFIED ONLY AT TIME STEPS FOR WHICH OUTPUT IS DESIRED");
  // Set before any line is read, so that a file ending without a PERIOD line leaves no record
  // waiting and each step finds nothing to apply.
  oc.OC_RECORD_PERIOD = no_more_records;
  oc.OC_RECORD_STEP = no_more_records;
  std::string first = word_text(line, word_start, word_end);
  std::string original = line;
  for (;;) {
    oc_words w{line, column, list_unit, oc_unit};
    if (first == "PERIOD") {
      read_period_line(w, original);
      echo_codes_and_units(list_unit, oc.transport_at_start,
                           "        CONCS WILL BE SAVED ON UNIT ");
      return;
    }
    if (!read_header_line(w, first)) oc_input_error(list_unit, original);
    if (!next_oc_line(oc_unit, list_unit, line)) return;
    original = line;
    column = 1;
    first = w.next(1);
    word_start = w.start;
    word_end = w.end;
  }
}

// Marks the layers listed on the rest of the line in one flag column, or all layers when none is
// listed. It only sets flags, so two lines for the same quantity add up; the caller has cleared
// the table first.
void OC_READ_LAYER_FLAGS(int flag_column, std::string& line, int& column, int nlay, int list_unit,
                         std::string_view label, int oc_unit) {
  layer_output_flag_table& table = output_control.LAYER_OUTPUT_FLAGS;
  oc_words w{line, column, list_unit, oc_unit};
  std::vector<int> listed;
  for (;;) {
    const int layer = w.next_integer();
    // A number outside 1 to nlay ends the list without an error. With nlay 3, the list "1 3 7 2"
    // marks layers 1 and 3, stops at 7 and does not reach 2.
    if (layer < 1 || layer > nlay) break;
    table(layer, flag_column) = 1;
    listed.push_back(layer);
  }
  if (listed.empty()) {
    for (int layer = 1; layer <= nlay; ++layer) table(layer, flag_column) = 1;
    write_record(list_unit, "    " + std::string(label) + " FOR ALL LAYERS");
    return;
  }
  // Fifteen layers on the first line, fifteen on each line after it.
  std::string record = "    " + std::string(label) + " FOR LAYERS: ";
  for (std::size_t i = 0; i < listed.size(); ++i) {
    // The full record is written when the next layer is due, not after the fifteenth, so no empty
    // line follows a multiple of 15. For 33 layers the lines hold 15, 15 and 3.
    if (i > 0 && i % 15 == 0) {
      write_record(list_unit, record);
      record.assign(1, ' ');
    }
    record += edit_integer(listed[i], 3);
  }
  write_record(list_unit, record);
}

// Applies the waiting record if it is for this step. It then reads that record's lines up to the
// next PERIOD line, which becomes the waiting record for a later call.
void OC_READ_PERIOD_WORDS(int stress_period, int time_step, int oc_unit, int list_unit, int nlay) {
  output_control_record& oc = output_control;
  const bool ats = ats_controls.ATS_FLAG != 0;
  // A record whose step has already passed is moved to the current step and applied there. With a
  // record for period 2, step 3 and the model at period 2, step 5, it becomes 2 and 5; otherwise
  // it would wait for ever and block the records after it.
  if (oc.OC_RECORD_PERIOD < stress_period ||
      (oc.OC_RECORD_PERIOD == stress_period && oc.OC_RECORD_STEP < time_step)) {
    write_record(list_unit, " ");
    write_record(list_unit, " OUTPUT CONTROL WAS SPECIFIED FOR A NONEXISTENT TIME STEP");
    write_record(list_unit, " OR OUTPUT CONTROL DATA ARE NOT ENTERED IN ASCENDING ORDER");
    write_record(list_unit, " OUTPUT CONTROL STRESS PERIOD " + edit_integer(oc.OC_RECORD_PERIOD, 8) +
                                "   TIME STEP " + edit_integer(oc.OC_RECORD_STEP, 8));
    write_record(list_unit, " MODEL STRESS PERIOD " + edit_integer(stress_period, 8) + "   TIME STEP " +
                                edit_integer(time_step, 8));
    write_record(list_unit, " APPLYING THE SPECIFIED OUTPUT CONTROL TO THE CURRENT TIME STEP");
    oc.OC_RECORD_PERIOD = stress_period;
    oc.OC_RECORD_STEP = time_step;
  }
  // The flags are cleared before the test below, so a step without a record does not repeat the
  // output of the step before it.
  oc.HEAD_OUTPUT_FLAG = 0;
  oc.ISPCFL = 0;
  oc.BUDGET_PRINT_FLAG = 0;
  oc.ICBCFL = 0;
  // A reset of the drawdown reference belongs to the step whose record asked
  // for it, not to every step after it that has no record.
  oc.DDREFERENCE_FLAG = 0;
  for (auto& row : oc.LAYER_OUTPUT_FLAGS.rows) row.fill(0);

  // With adaptive stepping only the period is compared, because PERIOD lines carry no step number
  // then.
  const bool applies = ats ? oc.OC_RECORD_PERIOD == stress_period
                           : oc.OC_RECORD_PERIOD == stress_period && oc.OC_RECORD_STEP == time_step;
  const std::string when = edit_integer(stress_period, 8) +
                           (ats ? std::string() : "   TIME STEP " + edit_integer(time_step, 8));
  write_record(list_unit, " ");
  if (!applies) {
    write_record(list_unit, " NO OUTPUT CONTROL FOR STRESS PERIOD " + when);
    return;
  }
  write_record(list_unit, " OUTPUT CONTROL FOR STRESS PERIOD " + when);
  // Taken over before the loop, since the next PERIOD line read there overwrites DDREFERENCE_NEXT
  // with its own request.
  oc.DDREFERENCE_FLAG = oc.DDREFERENCE_NEXT;
  if (oc.DDREFERENCE_FLAG != 0)
    write_record(list_unit, " Drawdown Reference will be reset at the end of this time step");

  std::string line(oc_line_length, ' ');
  while (next_oc_line(oc_unit, list_unit, line)) {
    const std::string original = line;
    int column = 1;
    oc_words w{line, column, list_unit, oc_unit};
    const std::string first = w.next(1);
    // This line belongs to a later step: it is stored, and the flags set so far stand for the
    // current one.
    if (first == "PERIOD") {
      read_period_line(w, original);
      return;
    }
    if (first == "PRINT" || first == "SAVE") {
      const bool print = first == "PRINT";
      const std::string what = w.next(1);
      if (what == "BUDGET") {
        if (print) {
          oc.BUDGET_PRINT_FLAG = 1;
        } else {
          oc.ICBCFL = oc.COMPACT_BUDGET_FLAG;
        }
        write_record(list_unit, "    " + first + " BUDGET");
      } else if (what == "HEAD" || what == "DRAWDOWN") {
        const int flag_column = what == "HEAD" ? (print ? OC_HEAD_PRINT : OC_HEAD_SAVE)
                                               : (print ? OC_DRAWDOWN_PRINT : OC_DRAWDOWN_SAVE);
        OC_READ_LAYER_FLAGS(flag_column, line, column, nlay, list_unit, first + " " + what, oc_unit);
        // One flag serves both heads and drawdowns; the layer table tells which of them, and
        // whether to print or save.
        oc.HEAD_OUTPUT_FLAG = 1;
      } else if (what == "CONC" || what == "CONCENTRATION") {
        OC_READ_LAYER_FLAGS(print ? OC_CONC_PRINT : OC_CONC_SAVE, line, column, nlay, list_unit,
                            first + " CONC", oc_unit);
        oc.ISPCFL = 1;
      } else {
        oc_input_error(list_unit, original);
      }
      continue;
    }
    // Maps the word to the setting it changes; a null pointer means that it is none of these, and
    // MXITER, an integer, is tried next. Nothing here puts the old value back when the period
    // ends.
    double* value = first == "DELTAT"   ? &ats_controls.DELTAT
                    : first == "TMINAT" ? &ats_controls.TMINAT
                    : first == "TMAXAT" ? &ats_controls.TMAXAT
                    : first == "TADJAT" ? &ats_controls.TADJAT
                    : first == "TCUTAT" ? &ats_controls.TCUTAT
                    : first == "HCLOSE" ? &sms_controls.HCLOSE
                    : first == "BTOL"   ? &sms_controls.BTOL
                                        : nullptr;
    if (value != nullptr) {
      const float x = w.next_real();
      // The check stops the run before the value is stored, so a refused number never reaches the
      // controls.
      check_period_setting(first, x, stress_period);
      *value = static_cast<double>(x);
      write_record(list_unit, "    " + first + edit_general(x, 15, 6));
      continue;
    }
    if (first == "MXITER") {
      const int limit = w.next_integer();
      // No outer iteration would solve the step, yet the step would count as
      // solved: its heads would be the last step's, written as results.
      if (limit < 1)
        STOP_WITH_MESSAGE("OUTPUT CONTROL INPUT: MXITER OF STRESS PERIOD " + std::to_string(stress_period) + " IS " +
                          std::to_string(limit) + "; IT MUST BE 1 OR MORE (THE SOLVER'S LIMIT OF OUTER ITERATIONS)");
      sms_controls.MXITER = limit;
      write_record(list_unit, "    " + first + edit_integer(sms_controls.MXITER, 15));
      continue;
    }
    oc_input_error(list_unit, original);
  }
  // The loop ended at the end of the file, not at a PERIOD line, so the record just applied must
  // not stay waiting.
  oc.OC_RECORD_PERIOD = no_more_records;
  oc.OC_RECORD_STEP = no_more_records;
}

// Steps the file back over the PERIOD line that was read ahead but not applied, so that the next
// reader of the unit meets it again. Without a file, in the numeric form, or with no record
// waiting, there is nothing to give back.
void OC_RETURN_UNAPPLIED_RECORD(int oc_unit) {
  const output_control_record& oc = output_control;
  if (oc_unit <= 0 || !oc.has_file || oc.OC_RECORD_PERIOD < 0 || oc.OC_RECORD_PERIOD == no_more_records) return;
  if (unit_is_open(oc_unit)) backspace_unit(oc_unit);
}

// Sets the output flags of one step. The numeric form takes its next record from the file at each
// call, so calls must follow the order of the steps; the word form reads on only when its waiting
// record is due.
void OC_READ_PERIOD(int time_step, int stress_period, int converged, int oc_unit) {
  output_control_record& oc = output_control;
  // A period outside the table gets 0 steps, so no step numbered from 1 counts as its last.
  const int nstp = time_discretization.NSTP.in_range(stress_period) ? time_discretization.NSTP(stress_period) : 0;
  const bool period_end = time_step == nstp;
  if (oc_unit <= 0) {
    // Without a file, heads and the budget come out at the end of a period and also when the step
    // did not converge; concentrations come out at the end of a period only.
    oc.HEAD_OUTPUT_FLAG = converged == 0 || period_end ? 1 : 0;
    oc.BUDGET_PRINT_FLAG = oc.HEAD_OUTPUT_FLAG;
    oc.ICBCFL = 0;
    if (transport_run()) oc.ISPCFL = period_end ? 1 : 0;
    return;
  }
  if (oc.OC_RECORD_PERIOD >= 0) {
    OC_READ_PERIOD_WORDS(stress_period, time_step, oc_unit, global_dimensions.LIST_UNIT,
                         oc.LAYER_OUTPUT_FLAGS.layers());
  } else {
    // The adaptive-stepping input of the period comes ahead of the numeric flags on the same unit,
    // so it has to be read first.
    if (ats_controls.ATS_FLAG == 1) ATS_READ_PERIOD(stress_period, oc_unit, global_dimensions.LIST_UNIT);
    read_numeric_record(oc_unit);
  }
  // Overrides what the record asked for: the budget is printed at the end of a period and after a
  // failed step even if its flag was 0.
  if (converged == 0 || period_end) oc.BUDGET_PRINT_FLAG = 1;
}

}  // namespace sim
