/*
 * Reads areal recharge, turns it into one volumetric rate per column and adds it to the flow
 * equations and the water budget. Data moves through the shared rch_state: RCH_ALLOCATE_READ
 * resets it, settles the options and sizes the arrays, GWF2RCH8U1RPLL fills them for a stress
 * period, and RCH_FORMULATE and RCH_BUDGET use the result. The period reader must therefore follow
 * the allocation, and the last two must follow a period read. The optional seepage face makes the
 * rate depend on head through one smoothing function that both of them share.
 */
#include "simulator/boundaries/recharge.h"

#include <algorithm>
#include <string>

#include "simulator/boundaries/boundary_common.h"
#include "simulator/boundaries/evt_columns.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/transport/bct_state.h"
#include "simulator/utilities/array_readers.h"
#include "simulator/utilities/budget_writers.h"
#include "simulator/utilities/list_readers.h"
#include "simulator/utilities/parameter_activation.h"
#include "simulator/utilities/parameters.h"
#include "simulator/utilities/array_control.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/units.h"

namespace sim {

namespace {

// Fortran-style format that takes one integer, the input unit. The header read and the period read
// both write it.
constexpr const char* RCH_BANNER =
    "(1X,/1X,'RCH -- RECHARGE PACKAGE, VERSION 7, 5/2/2005',' INPUT READ FROM UNIT ',I4)";

// Seepage face: width of the quadratic band, slope of the linear part.
constexpr double SEEPAGE_BAND = SINGLE_0_001;
constexpr double SEEPAGE_SLOPE = 10000.0;
// Chosen so that the parabola meets the straight line in value and slope at the end of the band:
// at d = 0.001 both give about -5, and the parabola's slope there, 2 * -5000000 * 0.001, is
// -10000.
constexpr double SEEPAGE_QUADRATIC = -SEEPAGE_SLOPE / (2.0 * SEEPAGE_BAND);  // -4999999.762512755
constexpr double SEEPAGE_HALF_BAND = SEEPAGE_BAND / 2.0;                     // 0.0005000000237487257

// d is the head minus the seepage elevation. At d = 0.0005 the quadratic gives about -1.25 and at
// d = 0.5 the line gives about -4995. The branches agree where they meet, so the term has no jump
// that could upset the iteration. The result is zero or negative, so it can only take water away.
double seepage_term(double d) {
  if (d < 0.0) return 0.0;
  if (d < SEEPAGE_BAND) return SEEPAGE_QUADRATIC * d * d;
  return -SEEPAGE_SLOPE * (d - SEEPAGE_HALF_BAND);
}

// Nodes are numbered from 1 starting in the top layer, so the last node number of layer 1 is also
// its node count.
int nodes_in_layer_1() { return global_connectivity.LAST_NODE_IN_LAYER(1); }

// Receiving node of column k (step C).
int receiving_node(const rch_state_record& r, int k) {
  // n is a copy: option 3 walks down from the top node on each call, so the stored IRCH keeps the
  // layer 1 node and a later change of IBOUND is followed. The result is still an inactive node
  // when the whole column is inactive, so the caller has to test IBOUND.
  int n = r.IRCH[static_cast<std::size_t>(k - 1)];
  if (r.NRCHOP == 3) NEXT_ACTIVE_NODE_BELOW(n);
  return n;
}

int fixed_integer(const std::string& line, int field, int input_unit) {
  // field counts from 0, so field 1 is columns 11 to 20. substr throws if the line ends before the
  // field starts, so the line must reach at least that far.
  const std::string text = line.substr(static_cast<std::size_t>(field) * 10, 10);
  std::int32_t value = 0;
  if (!parse_integer_field(text, value)) {
    stop_boundary_input("ERROR READING RCH INPUT (" + input_file_text(input_unit) + "): FIELD " +
                        std::to_string(field + 1) + " \"" + text + "\" IS NOT AN INTEGER");
  }
  return value;
}

// IRCHCONC: one flag per species, 0 or 1. Another value would shift the
// later species' concentrations onto the wrong column (the columns count the
// flags), so it stops naming the file and the species.
void read_concentration_flags(rch_state_record& r, int in, int iout) {
  // A negative species count is taken as 0, which leaves both arrays empty and reads nothing.
  const int species = std::max(bct_transport.MCOMP, 0);
  r.IRCHCONC.assign(static_cast<std::size_t>(species), 0);
  if (species > 0) read_list_values(in, r.IRCHCONC);
  int flagged = 0;
  for (int s = 1; s <= species; ++s) {
    const int flag = r.IRCHCONC[static_cast<std::size_t>(s - 1)];
    if (flag != 0 && flag != 1) {
      const std::string text = "RCH INPUT (" + input_file_text(in) + "): IRCHCONC OF SPECIES " + std::to_string(s) +
                               " IS " + std::to_string(flag) + "; IT MUST BE 0 OR 1";
      write_record(iout, " " + text);
      STOP_WITH_MESSAGE(text);
    }
    flagged += flag;
  }
  // One block of RCH_COLUMN_CAPACITY entries for each flagged species and none for the others:
  // flags 1, 0, 1 with 100 columns give 200 entries. The capacity must be set before this call.
  r.RECH_CONCENTRATION.assign(static_cast<std::size_t>(r.RCH_COLUMN_CAPACITY) * static_cast<std::size_t>(flagged),
                              0.0f);
}

}  // namespace

// The head matters only through its height above the seepage elevation. The rate is passed by
// value, so a caller may give the same variable as rate and as result, as RCH_BUDGET does.
void RCH_SEEPAGE_SMOOTHING(double seepage_elevation, double rate, double head, double& result) {
  result = rate + seepage_term(head - seepage_elevation);
}

int NODE_BELOW(int node) {
  const auto& d = global_dimensions;
  // With IVSD of -1 the node below is a fixed stride away: with 100 nodes in layer 1 and 300 in
  // all, node 150 gives 250, and node 250 gives 0 because 350 is past the end. Otherwise the
  // node's connections are searched.
  if (d.IVSD == -1) {
    const int stride = nodes_in_layer_1();
    return stride > 0 && node + stride <= d.NODES ? node + stride : 0;
  }
  const auto& c = global_connectivity;
  // The search starts one past IA(node) because the first entry of a row is the node itself;
  // RCH_FORMULATE uses that entry as the diagonal.
  for (int k = c.IA(node) + 1; k < c.IA(node + 1); ++k) {
    const int m = c.JA(k);
    // The vertical flag is looked up through SYMMETRIC_INDEX, not by k. Testing m > node leaves
    // out the vertical neighbour above, so a walk down the column cannot turn back. A partner
    // numbered beyond NODES counts as the column's foot.
    if (m > node && c.VERT_CONNECT_INDEX(c.SYMMETRIC_INDEX(k)) == 1) return m <= d.NODES ? m : 0;
  }
  return 0;
}

void NEXT_ACTIVE_NODE_BELOW(int& node) {
  const auto& ibound = global_cell_arrays.IBOUND;
  // A negative IBOUND ends the walk as well as a positive one, so recharge does not pass such a
  // node to reach the cells beneath it.
  if (ibound(node) != 0) return;
  for (int below = NODE_BELOW(node); below != 0; below = NODE_BELOW(below)) {
    // node moves before the test, so a column without an active node leaves it at the bottom node,
    // not where it started.
    node = below;
    if (ibound(node) != 0) return;
  }
}

void RCH_ALLOCATE_READ(int input_unit, int transport_unit) {
  const int in = input_unit;
  const auto& d = global_dimensions;
  const int iout = d.LIST_UNIT;
  // A fresh record also clears rech_given, count_given and the like, on which the reuse checks of
  // the period reader depend.
  rch_state = rch_state_record{};
  rch_state_record& r = rch_state;
  r.allocated = true;

  // A.1, A.2.
  write_formatted(iout, RCH_BANNER, {in});
  std::string line(LIST_LINE_LENGTH, ' ');
  READ_LINE_SKIP_COMMENTS(in, iout, line);
  int np = 0;
  READ_ARRAY_PARAMETER_COUNT(in, iout, line, np);
  r.RCH_PARAMETER_COUNT = np;

  // A.3: the budget unit is in place before anything else can stop.
  int column = 1, start = 0, end = 0, value = 0;
  float real = 0.0f;
  if (global_options.FREE_FORMAT_FLAG != 0) {
    PARSE_NEXT_WORD(line, column, start, end, 2, r.NRCHOP, real, iout, in);
    PARSE_NEXT_WORD(line, column, start, end, 2, r.RCH_BUDGET_UNIT, real, iout, in);
  } else {
    r.NRCHOP = fixed_integer(line, 0, in);
    r.RCH_BUDGET_UNIT = fixed_integer(line, 1, in);
  }

  // A.4: options, every word of the line.
  column = 1;
  // The scan starts again at column 1, so the leading integers are met a second time as words;
  // they match no keyword and are passed over.
  while (column < LIST_LINE_LENGTH) {
    PARSE_NEXT_WORD(line, column, start, end, 1, value, real, iout, in);
    const std::string word = word_text(line, start, end);
    if (word == "SEEPELEV") {
      write_formatted(iout, "(1X,'SEEPAGE-FACE ELEVATIONS WILL BE READ.','  VARIABLE INSELEV REQUIRED IN RECORD 5.')",
                      {});
      r.RCH_SEEPELEV_OPTION = 1;
    } else if (word == "RTS") {
      if (ats_controls.ATS_FLAG == 0) {
        STOP_WITH_REPORT(iout, "(1X,'TRANSIENT RECHARGE NEEDS ADAPTIVE TIME-STEPPING.','STOPPING')", {});
      }
      // This zone count is provisional: a period that reads zones replaces it with its INRCHZONES
      // value.
      PARSE_NEXT_WORD(line, column, start, end, 2, r.mxznrch, real, iout, in);
      write_formatted(iout, "(1X,'TRANSIENT RECHARGE FILE WITH',I8,' ZONES WILL BE',"
                            "' READ. RECHARGE ZONE INDICES WILL BE READ FROM RCH FILE.',/1X,107('-'))",
                      {r.mxznrch});
      r.RCH_RTS_OPTION = 1;
    } else if (word == "CONCENTRATION" || word == "CONC") {
      write_formatted(iout, "(1X,'SPECIES CONCENTRATION WILL BE READ.','  ARRAY IRCHCONC REQUIRED TO INDICATE SPECIES')",
                      {});
      r.RCH_CONC_OPTION = 1;
    }
  }

  // A.5 to A.8.
  if (d.UNSTRUCTURED_FLAG != 0 && r.NRCHOP == 2) {
    // Only option 2 of an unstructured grid can have a list whose length is unrelated to layer 1,
    // so only there is the capacity read from a record of its own.
    std::int32_t capacity = 0;
    read_list(in, {capacity});
    r.RCH_COLUMN_CAPACITY = capacity;
  } else {
    r.RCH_COLUMN_CAPACITY = nodes_in_layer_1();
  }
  // This test must come before option_text is indexed with NRCHOP - 1, since that table has just
  // three entries.
  if (r.NRCHOP < 1 || r.NRCHOP > 3) {
    STOP_WITH_REPORT(iout, "(1X,'ILLEGAL RECHARGE OPTION CODE (NRCHOP = ',I5,') -- SIMULATION ABORTING')", {r.NRCHOP});
  }
  if (r.RCH_COLUMN_CAPACITY < 0) {
    stop_boundary_input("RCH INPUT (" + input_file_text(in) + "): THE NUMBER OF RECHARGE ENTRIES IS NEGATIVE: " +
                        std::to_string(r.RCH_COLUMN_CAPACITY));
  }
  const std::size_t capacity = static_cast<std::size_t>(r.RCH_COLUMN_CAPACITY);
  // An array whose option is off keeps a single entry instead of the full capacity, here as for
  // SELEV and RECH_BASE, so code that indexes it by column must test the option first.
  r.iznrch.assign(r.RCH_RTS_OPTION != 0 ? capacity : 1, 0);
  if (r.RCH_CONC_OPTION != 0) {
    read_concentration_flags(r, in, iout);
  } else {
    r.IRCHCONC.assign(1, 0);
    r.RECH_CONCENTRATION.assign(1, 0.0f);
  }

  // A.9.
  static const char* const option_text[] = {
      "(1X,'OPTION 1 -- RECHARGE TO TOP LAYER')",
      "(1X,'OPTION 2 -- RECHARGE TO ONE SPECIFIED NODE IN EACH',' VERTICAL COLUMN')",
      "(1X,'OPTION 3 -- RECHARGE TO HIGHEST ACTIVE NODE IN',' EACH VERTICAL COLUMN')"};
  write_formatted(iout, option_text[r.NRCHOP - 1], {});
  if (r.RCH_BUDGET_UNIT > 0) {
    write_formatted(iout, "(1X,'CELL-BY-CELL FLOWS WILL BE SAVED ON UNIT ',I4)", {r.RCH_BUDGET_UNIT});
  }

  // A.10.
  r.RECH.assign(capacity, 0.0f);
  r.IRCH.assign(capacity, 0);
  r.RCH_SEEPAGE_FLAG = 0;
  // 1.0E20 lies above any realistic head, so the seepage term stays 0 for elevations that have not
  // been read.
  r.SELEV.assign(r.RCH_SEEPELEV_OPTION != 0 ? capacity : 1, 1.0e20f);
  r.RECH_BASE.assign(r.RCH_RTS_OPTION != 0 ? capacity : 1, 0.0f);
  // RCH_BUDGET hands this array on when its own transport unit is above 0, so both calls must be
  // given units that agree on that.
  if (transport_unit > 0) r.RECH_TRANSPORT_FLOW.assign(capacity, 0.0f);
  r.budget_nodes.assign(capacity, 0);
  r.budget_layers.assign(capacity, 0);

  // A.11.
  write_formatted(iout, "(/,/,1X,I5,' Recharge parameters')", {np});
  for (int p = 1; p <= np; ++p) {
    int ip = 0;
    std::string type;
    UPARARRRP(in, iout, ip, 0, type, 1, 1, 0);
    // The type is checked as soon as a definition is read, so a parameter of another type stops
    // here and not when a period activates it.
    if (!same_parameter_type(type, "RCH")) {
      STOP_WITH_REPORT(iout, "(1X,'Parameter type must be RCH')", {});
    }
  }
}

void GWF2RCH8U1RPLL(int input_unit, int rts_unit, int kper) {
  const int in = input_unit;
  const auto& d = global_dimensions;
  const auto& area = global_cell_arrays.AREA;
  const int iout = d.LIST_UNIT;
  rch_state_record& r = rch_state;
  const bool layered = d.UNSTRUCTURED_FLAG == 0;
  // Only a layered grid needs the work arrays, because it reads full layers of NROW by NCOL; an
  // unstructured grid reads straight into the state.
  const std::size_t layer_size = layered ? static_cast<std::size_t>(d.NROW) * static_cast<std::size_t>(d.NCOL) : 0;

  // B.1, B.2.
  std::vector<float> real_work(layer_size);
  std::vector<std::int32_t> integer_work(layer_size);
  write_formatted(iout, RCH_BANNER, {in});
  int zone_flag = 0, inselev = 0, conc_flag = 0;
  std::string line(LIST_LINE_LENGTH, ' ');
  READ_LINE_SKIP_COMMENTS(in, iout, line);

  // B.3: keywords anywhere on the line.
  int column = 1, start = 0, end = 0, value = 0;
  float real = 0.0f;
  // This pass picks up the keywords with their values. B.4 then sets the column back and parses
  // the line again for the leading integers, so the keywords may come in any order.
  while (column < LIST_LINE_LENGTH) {
    PARSE_NEXT_WORD(line, column, start, end, 1, value, real, iout, in);
    const std::string word = word_text(line, start, end);
    if (word == "INRCHZONES") {
      PARSE_NEXT_WORD(line, column, start, end, 2, zone_flag, real, iout, in);
      write_formatted(iout, "(/1X,'FLAG FOR INPUT OF RTS ZONES (INIZNRCH) = ',I8)", {zone_flag});
    } else if (word == "INSELEV") {
      PARSE_NEXT_WORD(line, column, start, end, 2, inselev, real, iout, in);
      write_formatted(iout, "(1X,'FLAG FOR INPUT OF SEEPAGE ELEVATIONS (INSELEV) = ',I8)", {inselev});
    } else if (word == "INCONC") {
      conc_flag = 1;
      write_formatted(iout, "(1X,'FLAG FOR INPUT OF CONCENTRATIONS (INCONC) = ',I8)", {conc_flag});
    }
  }

  // B.4: the leading integers.
  int rech_flag = 0, irch_flag = 0;
  column = 1;
  if (global_options.FREE_FORMAT_FLAG != 0) {
    PARSE_NEXT_WORD(line, column, start, end, 2, rech_flag, real, iout, in);
    if (r.NRCHOP == 2) PARSE_NEXT_WORD(line, column, start, end, 2, irch_flag, real, iout, in);
  } else {
    rech_flag = fixed_integer(line, 0, in);
    if (r.NRCHOP == 2) irch_flag = fixed_integer(line, 1, in);
  }
  // Outside option 2 no node flag is on the line. Giving it the layer 1 count makes the code below
  // treat the period as one that states a full set of columns.
  if (r.NRCHOP != 2) irch_flag = nodes_in_layer_1();
  r.RCH_IRCH_COUNT_FLAG = irch_flag;
  if (irch_flag >= 0) {
    r.count_given = true;
    if (!layered && irch_flag > r.RCH_COLUMN_CAPACITY) {
      stop_boundary_input("RCH INPUT (" + input_file_text(in) + "), STRESS PERIOD " + std::to_string(kper) +
                          ": " + std::to_string(irch_flag) + " RECHARGE ENTRIES EXCEED THE " +
                          std::to_string(r.RCH_COLUMN_CAPACITY) + " DECLARED");
    }
    // For an unstructured grid the flag is the number of entries itself. For a layered grid under
    // option 2 it acts as a switch: a value of 0 or more leads to a full layer of IRCH, and the
    // count becomes NROW * NCOL once that is read.
    r.RCH_COLUMN_COUNT = layered && r.NRCHOP == 2 ? std::min(irch_flag, r.RCH_COLUMN_CAPACITY) : irch_flag;
  }
  // A negative INSELEV keeps the setting of the period before, while 0 switches the seepage term
  // off.
  if (inselev >= 0) r.RCH_SEEPAGE_FLAG = inselev;
  if (inselev > 0 && r.RCH_SEEPELEV_OPTION == 0) {
    stop_boundary_input("RCH INPUT (" + input_file_text(in) + "), STRESS PERIOD " + std::to_string(kper) +
                        ": INSELEV IS GIVEN WITHOUT THE OPTION SEEPELEV");
  }
  // Flags that reuse entries no period has read. The seepage elevations are
  // 1.0E20 until read, and a period without INSELEV turns the seepage term
  // off: reusing them first is no error.
  const int count = r.RCH_COLUMN_COUNT;
  const int read_entries = entries_read(r.RCH_COLUMN_CAPACITY, count);
  const int reused_entries = entries_to_reuse(r.RCH_COLUMN_CAPACITY, count, r.count_given);
  check_reuse(rech_flag < 0, "RCH", "RECH", rech_flag, "RECH", r.rech_given, reused_entries, in, kper);
  if (r.NRCHOP == 2)
    check_reuse(irch_flag < 0, "RCH", "IRCH", irch_flag, "IRCH", r.irch_given, reused_entries, in, kper);
  // The time-series file is first read with the zones, so they must come in
  // the first period (a later period may reuse them).
  if (r.RCH_RTS_OPTION != 0 && r.RTS_VALUES.empty())
    check_reuse(zone_flag < 1, "RCH", "INRCHZONES", zone_flag, "THE RECHARGE ZONES (iznrch)", 0, 1, in, kper);
  if (r.RCH_CONC_OPTION != 0 && std::any_of(r.IRCHCONC.begin(), r.IRCHCONC.end(), [](int flag) { return flag != 0; }))
    check_reuse(conc_flag < 1, "RCH", "INCONC", conc_flag, "THE RECHARGE CONCENTRATIONS", r.concentrations_given,
                reused_entries, in, kper);

  // B.5: RECH.
  static const std::string recharge_label = "                RECHARGE";
  read_position& recharge_origin = r.rech_origin;  // the rates' line, for a stop while they are scaled or used
  if (rech_flag < 0) {
    write_formatted(iout, "(1X,'REUSING RECH FROM LAST STRESS PERIOD')", {});
  } else {
    // A layered grid fills the work array and copies it to RECH afterwards. An unstructured grid
    // writes the first count entries of RECH directly and leaves those behind them as they were.
    const std::span<float> target = layered ? std::span<float>(real_work)
                                            : std::span<float>(r.RECH).first(static_cast<std::size_t>(count));
    const int rows = layered ? d.NROW : 1;
    const int cols = layered ? d.NCOL : count;
    if (r.RCH_PARAMETER_COUNT > 0) {
      RESET_PARAMETER_ACTIVE_FLAGS("RCH");
      write_formatted(iout, "(/,/,/,1X,'RECH array defined by the following parameters:')", {});
      // With parameters in use the flag says how many of them define the array, so 0 leaves
      // nothing to build it from.
      if (rech_flag == 0) {
        STOP_WITH_REPORT(iout, "(1X,' ERROR: When parameters are defined for the RCH',' Package, at least one "
                              "parameter',/,1X,' must be specified',' each stress period -- STOP EXECUTION "
                              "(GWF2RCH8U1RPLL)')", {});
      }
      int print_code = r.RCH_PARAMETER_PRINT_FLAG;
      UPARARRSUB2(target, cols, rows, 0, rech_flag, in, iout, "RCH", recharge_label, "RCH", print_code);
    } else {
      READ_ARRAY_REAL_LAYER(target, recharge_label, rows, cols, 0, in, iout);
    }
    // The array's control record: a stop finds the line of its entry from it.
    recharge_origin = r.RCH_PARAMETER_COUNT > 0 ? last_read_position() : last_array_control_position();
    if (layered) std::copy(real_work.begin(), real_work.end(), r.RECH.begin());
    r.rech_given = read_entries;
  }

  // B.6: the receiving nodes.
  if (r.NRCHOP == 2) {
    static const std::string irch_label = "    RECHARGE LAYER INDEX";
    if (irch_flag < 0) {
      write_formatted(iout, "(1X,'REUSING IRCH FROM LAST STRESS PERIOD')", {});
    } else if (!layered) {
      READ_ARRAY_INTEGER_LAYER(std::span<std::int32_t>(r.IRCH).first(static_cast<std::size_t>(count)), irch_label,
                               1, count, 0, in, iout);
      for (int k = 1; k <= count; ++k) {
        const int node = r.IRCH[static_cast<std::size_t>(k - 1)];
        // Entries are held to 1 to NODES because they serve as node indices into AREA, IBOUND and
        // the right-hand side.
        if (node > d.NODES) {
          STOP_WITH_REPORT(iout, "(1X,'INDEX NODE NO.',I10,', LARGER THAN TOTAL GWF NODES (',I10,'), STOPPING')", {node, d.NODES});
        }
        if (node < 1) {
          stop_boundary_input("RCH INPUT (" + input_file_text(in) + "), STRESS PERIOD " + std::to_string(kper) +
                              ": IRCH ENTRY " + std::to_string(k) + " NAMES NODE " + std::to_string(node) +
                              ", BELOW 1");
        }
      }
    } else {
      READ_ARRAY_INTEGER_LAYER(integer_work, irch_label, d.NROW, d.NCOL, 0, in, iout);
      for (int i = 1; i <= d.NROW; ++i) {
        for (int j = 1; j <= d.NCOL; ++j) {
          const int k = (i - 1) * d.NCOL + j;
          const int layer = integer_work[static_cast<std::size_t>(k - 1)];
          if (layer < 1 || layer > d.NLAY) {
            STOP_WITH_REPORT(iout, "(/1X,'INVALID LAYER NUMBER IN IRCH FOR COLUMN',I4,'  ROW',I4,'  :',I4)", {j, i, layer});
          }
          // Turns the layer into a node number. With 10 rows and 20 columns, row 2 and column 5
          // give k = 25, and layer 3 gives 2 * 200 + 25 = 425.
          r.IRCH[static_cast<std::size_t>(k - 1)] = (layer - 1) * d.NROW * d.NCOL + k;
        }
      }
      r.RCH_COLUMN_COUNT = d.NROW * d.NCOL;
    }
    if (irch_flag >= 0) r.irch_given = r.RCH_COLUMN_COUNT;
  } else {
    // Options 1 and 3 both start from the layer 1 node, whose number equals the column's. Option 3
    // walks down from it later, in receiving_node.
    for (int k = 1; k <= r.RCH_COLUMN_COUNT; ++k) r.IRCH[static_cast<std::size_t>(k - 1)] = k;
  }
  const int in_use = r.RCH_COLUMN_COUNT;

  // B.7: rates per unit area become volumetric rates.
  if (rech_flag >= 0) {
    // Only rates read in this period are scaled. Reused ones are already volumetric and would be
    // multiplied by the area twice. IRCH has to be complete first, because it names the node of
    // each column.
    for (int k = 1; k <= in_use; ++k)
      scale_rate_by_area("RCH", "RECH", r.RECH[static_cast<std::size_t>(k - 1)], k,
                         r.IRCH[static_cast<std::size_t>(k - 1)], r.NRCHOP, recharge_origin);
  }

  // B.8: zones of the time series.
  if (r.RCH_RTS_OPTION != 0) {
    if (zone_flag < 1) {
      write_formatted(iout, "(1X,'REUSING iznrch FROM LAST STRESS PERIOD')", {});
    } else {
      // RTS_VALUES gets its size in period 1 and this reader does not resize it, so a later period
      // may use fewer zones but not more.
      if (kper > 1 && zone_flag > static_cast<int>(r.RTS_VALUES.size())) {
        stop_boundary_input("RCH INPUT (" + input_file_text(in) + "), STRESS PERIOD " + std::to_string(kper) +
                            ": " + std::to_string(zone_flag) + " RECHARGE ZONES, MORE THAN THE " +
                            std::to_string(r.RTS_VALUES.size()) + " OF STRESS PERIOD 1");
      }
      r.mxznrch = zone_flag;
      static const std::string zone_label = "                  iznrch";
      READ_ARRAY_INTEGER_LAYER(std::span<std::int32_t>(r.iznrch).first(static_cast<std::size_t>(in_use)),
                               zone_label, layered ? d.NROW : 1, layered ? d.NCOL : in_use, 0, in, iout);
      if (kper == 1) {
        if (rts_unit <= 0 || !unit_is_open(rts_unit)) {
          stop_boundary_input("RCH INPUT (" + input_file_text(in) +
                              "): OPTION RTS NEEDS A RECHARGE TIME-SERIES FILE (RTS) IN THE NAME FILE");
        }
        check_series_zones_fit("RCH", r.mxznrch, rts_unit, in);
        r.RTS_UNIT = rts_unit;
        // The values are sized before the targets are built, because the targets stand for the
        // vector's elements. The record holds start time, end time, factor and then one value per
        // zone.
        r.RTS_VALUES.assign(static_cast<std::size_t>(r.mxznrch), 0.0f);
        std::vector<input_target> targets = {r.RTS_START_TIME, r.RTS_END_TIME, r.RTS_FACTOR};
        for (float& v : r.RTS_VALUES) targets.emplace_back(v);
        unit_records source(rts_unit);
        read_list(source, targets);
        write_formatted(iout, "(2X,'*** RTS read - Tstart, Tend, Factor, Rts(mxznrch)')", {});
        std::vector<format_item> items = {r.RTS_START_TIME, r.RTS_END_TIME, r.RTS_FACTOR};
        for (float v : r.RTS_VALUES) items.emplace_back(v);
        write_formatted(iout, cached_format("(5X,10000G15.7)"), items);
        r.RTS_NEXT_TIME = r.RTS_END_TIME;
        r.RTS_READ_NEXT = 0;
      }
    }
    if (rech_flag >= 0 || zone_flag > 0) {
      // RECH_BASE keeps the rates without their time-series part. When only the zones change, the
      // sum below starts from it again, so an earlier series contribution is not added twice.
      if (rech_flag >= 0) std::copy(r.RECH.begin(), r.RECH.begin() + in_use, r.RECH_BASE.begin());
      for (int k = 1; k <= in_use; ++k) {
        const std::size_t i = static_cast<std::size_t>(k - 1);
        const int z = r.iznrch[i];
        // A zone of 0, or one above the zone count, gets no series rate.
        if (z < 1 || z > r.mxznrch || z > static_cast<int>(r.RTS_VALUES.size())) continue;
        // With a base of 50, a series value of 0.002, a factor of 1.5 and a cell area of 10000 the
        // column gets 50 + 0.002 * 1.5 * 10000 = 80.
        r.RECH[i] = to_single(widen(r.RECH_BASE[i]) +
                              widen(r.RTS_VALUES[static_cast<std::size_t>(z - 1)]) * r.RTS_FACTOR * area(r.IRCH[i]));
      }
      write_formatted(iout, "(2X,'*** RECH ARRAY UPDATED FROM RTS FILE ***')", {});
    }
  }

  // B.9: seepage elevations.
  if (r.RCH_SEEPELEV_OPTION != 0) {
    if (inselev < 1) {
      write_formatted(iout, "(1X,'REUSING SELEV FROM LAST STRESS PERIOD')", {});
    } else {
      static const std::string selev_label = "                   SELEV";
      READ_ARRAY_REAL_LAYER(std::span<float>(r.SELEV).first(static_cast<std::size_t>(in_use)), selev_label,
                            layered ? d.NROW : 1, layered ? d.NCOL : in_use, 0, in, iout);
    }
  }

  // B.10: concentrations of the flagged species, column by column.
  if (r.RCH_CONC_OPTION != 0) {
    if (conc_flag < 1) {
      write_formatted(iout, "(1X,'REUSING CONCENTRATION FROM LAST STRESS PERIOD')", {});
    } else {
      static const std::string conc_label = "                    CONC";
      const std::size_t capacity = static_cast<std::size_t>(r.RCH_COLUMN_CAPACITY);
      // Counts the flagged species read so far and hides the text position of the same name. With
      // flags 1, 0, 1 and a capacity of 100, species 1 starts at entry 0 and species 3 at entry
      // 100.
      std::size_t column = 0;
      for (int species = 1; species <= static_cast<int>(r.IRCHCONC.size()); ++species) {
        write_list(iout, {" READING FOR COMPONENT NUMBER", species});
        if (r.IRCHCONC[static_cast<std::size_t>(species - 1)] == 0) continue;
        const std::span<float> values =
            std::span<float>(r.RECH_CONCENTRATION).subspan(column * capacity, static_cast<std::size_t>(in_use));
        READ_ARRAY_REAL_LAYER(values, conc_label, layered ? d.NROW : 1, layered ? d.NCOL : in_use, 0, in, iout);
        ++column;
      }
      r.concentrations_given = entries_read(r.RCH_COLUMN_CAPACITY, in_use);
    }
  }
}

void RCH_FORMULATE() {
  const rch_state_record& r = rch_state;
  auto& cells = global_cell_arrays;
  const auto& ia = global_connectivity.IA;
  for (int k = 1; k <= r.RCH_COLUMN_COUNT; ++k) {
    const int n = receiving_node(r, k);
    // Recharge to a node that is inactive or has a fixed head (IBOUND 0 or below) is left out of
    // the equations.
    if (cells.IBOUND(n) <= 0) continue;
    const std::size_t i = static_cast<std::size_t>(k - 1);
    check_scaled_rate("RCH", "RECH", r.RECH[i], k, n, r.IRCH[i], r.rech_origin);
    const double rate = widen(r.RECH[i]);
    if (r.RCH_SEEPAGE_FLAG < 1) {
      // A known inflow moves to the right-hand side of the node's equation and so enters with a
      // minus sign.
      cells.RIGHT_HAND_SIDE(n) -= rate;
      continue;
    }
    const double h = cells.HNEW(n);
    const double selev = widen(r.SELEV[i]);
    double q0 = 0.0, q1 = 0.0;
    RCH_SEEPAGE_SMOOTHING(selev, rate, h, q0);
    // The rate is linearised about the current head h as q0 + derivative * (H - h). The part with
    // H goes to the diagonal and the rest, -q0 + h * derivative, to the right-hand side. The slope
    // is a forward difference over about 0.00001; at a head 0.5 above the seepage elevation it is
    // about -10000.
    RCH_SEEPAGE_SMOOTHING(selev, rate, h + SINGLE_1E_5, q1);
    const double derivative = (q1 - q0) / SINGLE_1E_5;
    cells.MATRIX_COEFFICIENTS(ia(n)) += derivative;
    cells.RIGHT_HAND_SIDE(n) = cells.RIGHT_HAND_SIDE(n) - q0 + h * derivative;
  }
}

void RCH_BUDGET(int kstp, int kper, int transport_unit) {
  rch_state_record& r = rch_state;
  // Applies the same smoothing as RCH_FORMULATE, at the head column_budget supplies, so the budget
  // agrees with the equations. q turns negative when the seepage term exceeds the recharge, and
  // the column then loses water.
  auto flow = [&](int k, int, double h, bool&) {
    const std::size_t i = static_cast<std::size_t>(k - 1);
    double q = widen(r.RECH[i]);
    if (r.RCH_SEEPAGE_FLAG > 0) RCH_SEEPAGE_SMOOTHING(widen(r.SELEV[i]), q, h, q);
    return q;
  };
  column_budget(r.columns(), r.RCH_BUDGET_UNIT, budget_term_labels::RECHARGE, kstp, kper, flow, false,
                r.budget_nodes, r.budget_layers, transport_unit > 0 ? &r.RECH_TRANSPORT_FLOW : nullptr);
}

// Assigning an empty record releases the arrays and also sets the options and counts back to their
// defaults.
void RCH_DEALLOCATE() { rch_state = rch_state_record{}; }

}  // namespace sim
