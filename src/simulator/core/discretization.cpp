// Discretization header, connectivity assembly and stress periods.

#include "simulator/core/discretization.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "simulator/cln/cln_network.h"
#include "simulator/core/cln_hooks.h"
#include "simulator/core/basic_input.h"
#include "simulator/core/connection_geometry.h"
#include "simulator/core/ghost_nodes.h"
#include "simulator/core/model_state.h"
#include "simulator/core/package_table.h"
#include "simulator/core/unstructured_grid.h"
#include "simulator/utilities/array_readers.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/stop.h"

namespace sim {

namespace {

// Length of the blank-filled text buffer that takes the header record and, later, each stress
// period's record.
constexpr int dis_line_length = 200;

// Indexed by TIME_UNIT, so the order must match the codes 0 to 5. The header sets a code outside
// that range to 0 before it looks up the name.
const char* const time_unit_names[] = {"UNDEFINED", "SECONDS", "MINUTES", "HOURS", "DAYS", "YEARS"};
const char* const length_unit_names[] = {"UNDEFINED", "FEET", "METERS", "CENTIMETERS"};

// Written twice in a full read: once by the header, and again when SGWF2BAS7U1ARDIS turns to the
// grid arrays after any network and ghost-node input.
void write_dis_banner(int list_unit, int dis_unit) {
  write_record(list_unit, " ");
  write_record(list_unit, " DIS -- UNSTRUCTURED GRID DISCRETIZATION PACKAGE, VERSION 1 : 5/17/2010 - "
                          "INPUT READ FROM UNIT " +
                              edit_integer(dis_unit, 4));
}

// Writes " " + message to the list file and stops with it.
[[noreturn]] void dis_failure(int list_unit, const std::string& message) {
  write_record(list_unit, " " + message);
  STOP_WITH_MESSAGE(message);
}

int dis_unit_of(int dis_row) { return PACKAGE_UNITS(dis_row); }

}  // namespace

// Must run before everything else here, because it sets the dimensions and allocates the layer,
// surface and period arrays that the later steps fill. It leaves the unit positioned after the
// confining bed flags, where the grid arrays are read next.
void DIS_READ_HEADER(int dis_row, int list_unit) {
  global_dimensions_record& d = global_dimensions;
  const int in = dis_unit_of(dis_row);
  if (in < 1) {
    const stop_trailer_scope named(name_file_trailer(name_file_read_last()));
    report_records().add_list({" DIS file must be specified for QUARLEN to run"}).stop(list_unit);
  }
  write_dis_banner(list_unit, in);

  std::string line(dis_line_length, ' ');
  READ_LINE_SKIP_COMMENTS(in, list_unit, line);
  if (d.UNSTRUCTURED_FLAG != 0) {
    // Both starting values, 0 here and -1 for a layered grid, lie below 1, so the layer rule marks
    // the vertical connections unless IVSD is raised to 1 or more.
    d.IVSD = 0;
    DISU_READ_HEADER_VALUES(line, in, list_unit);
  } else {
    d.IVSD = -1;
    int column = 1, start = 0, end = 0;
    float real = 0.0f;
    int values[6] = {};
    // `column` carries the reading position from one word to the next, so the six integers are
    // taken strictly in the order in which they are assigned below.
    for (int& v : values) PARSE_NEXT_WORD(line, column, start, end, 2, v, real, list_unit, in);
    d.NLAY = values[0];
    d.NROW = values[1];
    d.NCOL = values[2];
    d.NPER = values[3];
    d.TIME_UNIT = values[4];
    d.LENGTH_UNIT = values[5];
    write_formatted(list_unit, "(1X,I4,' LAYERS',I10,' ROWS',I10,' COLUMNS')", {d.NLAY, d.NROW, d.NCOL});

    // Sizes are checked before anything is allocated from them: a zero or
    // negative size, or a grid whose node or connection count does not fit a
    // 32-bit integer, would index out of range later.
    if (d.NLAY < 1 || d.NROW < 1 || d.NCOL < 1 || d.NPER < 0) {
      dis_failure(list_unit, "NLAY, NROW AND NCOL MUST BE AT LEAST 1 AND NPER AT LEAST 0 IN " +
                                 describe_unit(in) + ": NLAY = " + std::to_string(d.NLAY) +
                                 ", NROW = " + std::to_string(d.NROW) + ", NCOL = " +
                                 std::to_string(d.NCOL) + ", NPER = " + std::to_string(d.NPER));
    }
    // The counts are formed in 64 bits because they must be compared with the 32-bit limit before
    // they are narrowed: 1000 layers of 2000 by 2000 cells are 4,000,000,000 nodes, which an int
    // cannot hold.
    const std::int64_t layers = d.NLAY, rows = d.NROW, cols = d.NCOL;
    const std::int64_t nodes = layers * rows * cols;
    // Counts each shared face once: along rows, along columns, then between layers. For 2 layers,
    // 3 rows and 4 columns that is 18 + 16 + 12 = 46 pairs. Each pair is stored from both sides
    // and each node has an entry of its own, so 24 nodes need 24 + 92 = 116 entries.
    const std::int64_t pairs = layers * rows * (cols - 1) + layers * (rows - 1) * cols + (layers - 1) * rows * cols;
    const std::int64_t nja = nodes + 2 * pairs;
    constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
    if (nodes > limit || nja > limit) {
      dis_failure(list_unit, "THE GRID OF " + describe_unit(in) + " HAS " + std::to_string(nodes) +
                                 " NODES AND " + std::to_string(nja) +
                                 " CONNECTION ENTRIES; AT MOST " + std::to_string(limit) +
                                 " OF EACH CAN BE HELD");
    }
    d.NODES = static_cast<int>(nodes);
  }
  write_formatted(list_unit, "(1X,I4,' STRESS PERIOD(S) IN SIMULATION')", {d.NPER});
  // Each stress period has a record of its own in this file: a count the
  // file cannot hold must not size the period table.
  if (const std::int64_t bytes = unit_file_size(in); bytes >= 0 && d.NPER > bytes) {
    // One byte per period is the loosest bound a file can meet: 5000 periods announced in a file
    // of 1200 bytes stop here, before PERLEN and its companions are allocated. A negative file
    // size skips the test.
    dis_failure(list_unit, "NPER = " + std::to_string(d.NPER) + " STRESS PERIODS ARE MORE THAN " +
                               describe_unit(in) + " (" + std::to_string(bytes) +
                               " BYTES) CAN DESCRIBE: EACH PERIOD NEEDS A RECORD OF ITS OWN");
  }

  if (d.TIME_UNIT < 0 || d.TIME_UNIT > 5) d.TIME_UNIT = 0;
  write_record(list_unit, std::string(" MODEL TIME UNIT IS ") + time_unit_names[d.TIME_UNIT]);
  if (d.LENGTH_UNIT < 0 || d.LENGTH_UNIT > 3) d.LENGTH_UNIT = 0;
  write_record(list_unit, std::string(" MODEL LENGTH UNIT IS ") + length_unit_names[d.LENGTH_UNIT]);

  global_cell_arrays_record& c = global_cell_arrays;
  time_discretization_record& t = time_discretization;
  c.LAYCBD.allocate(static_cast<std::size_t>(d.NLAY), 0);
  // TOP and BOT cover the grid's nodes only, whereas IBOUND and AREA are sized later by NEQS and
  // have room for network nodes too.
  c.TOP.allocate(static_cast<std::size_t>(d.NODES), 0.0);
  c.BOT.allocate(static_cast<std::size_t>(d.NODES), 0.0);
  t.PERLEN.allocate(static_cast<std::size_t>(d.NPER), 0.0f);
  t.NSTP.allocate(static_cast<std::size_t>(d.NPER), 0);
  t.TSMULT.allocate(static_cast<std::size_t>(d.NPER), 0.0f);
  t.STEADY_STATE_FLAGS.allocate(static_cast<std::size_t>(d.NPER), 0);
  global_options.CONSTANTCV = 1;
  global_options.NOCVCORRECTION = 1;
  global_options.NOVFC = 0;

  read_list_values(in, c.LAYCBD.span());
  // The bottom layer never keeps a confining bed, whatever was read. Clearing its flag before the
  // echo makes the listing show the value in use, and before the count keeps it out of the bed
  // numbers.
  c.LAYCBD(d.NLAY) = 0;
  write_list(list_unit, {" Confining bed flag for each layer:"});
  write_formatted_values(list_unit, "(20I4)", c.LAYCBD.span());

  // Nonzero flags are replaced by running bed numbers, so LAYCBD afterwards tells which bed lies
  // under a layer. Flags 1 0 1 0 become 1 0 2 0, giving 2 beds and 4 + 2 = 6 bottom surfaces.
  int beds = 0;
  for (int k = 1; k <= d.NLAY; ++k)
    if (c.LAYCBD(k) != 0) c.LAYCBD(k) = ++beds;
  d.CONFINING_BED_COUNT = beds;
  d.BOTTOM_SURFACE_COUNT = d.NLAY + beds;
}

// Rebuilds IA and JA to cover all NEQS equations. On entry they must hold the grid's finished
// rows, with NJA their entry count. These are copied to GRID_IA and GRID_JA, loaded into a sparse
// builder, extended by `add_extra`, and written back as the global arrays with a new NJA. NJAG is
// left alone, so the caller can tell whether entries were added.
void DIS_GENERAL_BUILD(int list_unit, std::span<const int> extra_row_capacities,
                       const extra_connection_adder& add_extra) {
  global_dimensions_record& d = global_dimensions;
  global_connectivity_record& g = global_connectivity;
  const int nodes = d.NODES;
  const int neqs = d.NEQS;

  // The grid's own rows, kept for the readers that work on the grid alone.
  g.GRID_IA.allocate(static_cast<std::size_t>(nodes) + 1, 0);
  for (int n = 1; n <= nodes + 1; ++n) g.GRID_IA(n) = g.IA(n);
  g.GRID_JA.allocate(static_cast<std::size_t>(d.NJA), 0);
  for (int k = 1; k <= d.NJA; ++k) g.GRID_JA(k) = g.JA(k);

  // A grid row starts with exactly the room its own entries need. Rows after NODES take the
  // caller's capacities; a row given none starts at 0, and values beyond NEQS are ignored.
  std::vector<int> capacities(static_cast<std::size_t>(neqs), 0);
  for (int n = 1; n <= nodes; ++n) capacities[static_cast<std::size_t>(n - 1)] = g.IA(n + 1) - g.IA(n);
  for (std::size_t i = 0; i < extra_row_capacities.size() && nodes + i < capacities.size(); ++i)
    capacities[static_cast<std::size_t>(nodes) + i] = extra_row_capacities[i];

  SPARSEMATRIX matrix;
  SPARSEMATRIX_INIT(matrix, neqs, neqs, capacities);
  capacities = {};
  for (int n = 1; n <= nodes; ++n)
    for (int k = g.IA(n); k < g.IA(n + 1); ++k) SPARSEMATRIX_ADD_CONNECTION(matrix, n, g.JA(k), 1);
  // The grid's pairs now live in the builder and in GRID_JA, so JA is given up before the global
  // one is allocated. `add_extra` therefore has to work on the builder and must not read JA.
  g.JA.release();
  if (add_extra) add_extra(matrix);

  // The count is taken only after `add_extra` has run, so that JA has room for the added pairs. IA
  // grows here from the grid's rows to NEQS + 1 entries.
  d.NJA = matrix.ENTRY_COUNT;
  g.JA.allocate(static_cast<std::size_t>(d.NJA), 0);
  g.IA.allocate(static_cast<std::size_t>(neqs) + 1, 0);
  int error = 0;
  SPARSEMATRIX_FILL_IA_JA(matrix, g.IA.span(), g.JA.span(), error);
  SPARSEMATRIX_DESTROY(matrix);

  if (global_options.PRINTFV_FLAG != 0) {
    write_formatted(list_unit, "(1X,'NEQS = ',I10,';  NJA = ',I10,';')", {neqs, d.NJA});
    write_list(list_unit, {"IA IS BELOW, 40I10"});
    write_formatted_values(list_unit, "(40I10)", g.IA.span());
    write_list(list_unit, {"JA IS BELOW, 40I10"});
    write_formatted_values(list_unit, "(40I10)", g.JA.span());
  }
}

// Call it once IA and JA are final, since the connection maps are built from them. Malformed rows
// are reported before missing reverse entries, and the routine returns only when neither was
// found.
void DIS_CHECK_SYMMETRY(int list_unit, std::string_view file_description) {
  const connection_map_result result = build_connection_maps();
  if (!result.structure_error.empty()) {
    dis_failure(list_unit, "THE CONNECTIVITY READ FROM " + std::string(file_description) +
                               " IS NOT WELL FORMED: " + result.structure_error);
  }
  if (!result.asymmetric.empty()) {
    // Every missing reverse entry in the list file; the console has the first
    // of them and the count.
    for (const auto& [n, m] : result.asymmetric)
      write_record(list_unit, "NODE " + std::to_string(n) + " CONNECTED TO " + std::to_string(m) +
                                  " BUT NO SYMMETRIC CONNECTION");
    const auto& [first_n, first_m] = result.asymmetric.front();
    write_record(list_unit, "ERROR. JA IS NOT SYMMETRIC. FOUND " +
                                std::to_string(result.asymmetric.size()) + " ASYMMETRIC CONNECTIONS.");
    // The second line of the report is fetched back from the list file, so no other record may be
    // written between the count above and this point.
    const std::vector<std::string> report = {
        "NODE " + std::to_string(first_n) + " CONNECTED TO " + std::to_string(first_m) +
            " BUT NO SYMMETRIC CONNECTION",
        last_record_written(list_unit)};
    STOP_AFTER_LISTED_REPORT(report);
  }
}

// Reads one record per period from the unit's current position, so it has to follow the connection
// data. Sets the period arrays, the record positions and SIMULATION_KIND.
void DIS_READ_PERIODS(int input_unit, int list_unit) {
  global_dimensions_record& d = global_dimensions;
  time_discretization_record& t = time_discretization;
  write_record(list_unit, " ");
  write_record(list_unit, "");
  write_record(list_unit, " STRESS PERIOD     LENGTH       TIME STEPS     MULTIPLIER FOR DELT    SS FLAG");
  write_record(list_unit, " " + std::string(76, '-'));
  bool any_transient = false, any_steady = false;
  std::string line(dis_line_length, ' ');
  std::vector<read_position>& origins = discretization_origins.PERIODS;
  origins.clear();
  for (int i = 1; i <= d.NPER; ++i) {
    line.assign(dis_line_length, ' ');
    if (!read_fixed_record(input_unit, line, list_unit)) {
      dis_failure(list_unit, "END OF FILE ON " + describe_unit(input_unit) +
                                 " WHERE THE RECORD OF STRESS PERIOD " + std::to_string(i) + " OF " +
                                 std::to_string(d.NPER) + " WAS EXPECTED");
    }
    // Kept for the checks of the period's steps at run time (one entry per
    // record actually read: a count of periods the file does not hold stops
    // above before it can size anything).
    origins.push_back(last_read_position());
    // The record holds length, number of steps, multiplier and flag. Each call fills either the
    // integer or the real argument as its mode asks, and the `unused` variables only take the
    // other one. The last call serves to locate the flag's word.
    int column = 1, start = 0, end = 0, nstp = 0, unused = 0;
    float perlen = 0.0f, tsmult = 0.0f, unused_real = 0.0f;
    PARSE_NEXT_WORD(line, column, start, end, 3, unused, perlen, list_unit, input_unit);
    PARSE_NEXT_WORD(line, column, start, end, 2, nstp, unused_real, list_unit, input_unit);
    PARSE_NEXT_WORD(line, column, start, end, 3, unused, tsmult, list_unit, input_unit);
    PARSE_NEXT_WORD(line, column, start, end, 1, unused, unused_real, list_unit, input_unit);
    const std::string flag = word_text(line, start, end);
    t.PERLEN(i) = perlen;
    t.NSTP(i) = nstp;
    t.TSMULT(i) = tsmult;
    if (flag == "TR") {
      t.STEADY_STATE_FLAGS(i) = 0;
      any_transient = true;
    } else if (flag == "SS") {
      t.STEADY_STATE_FLAGS(i) = 1;
      any_steady = true;
    } else {
      STOP_WITH_REPORT(list_unit, {" SSFLAG MUST BE EITHER \"SS\" OR \"TR\" -- STOP EXECUTION (SGWF2BAS7U1ARDIS)"});
    }
    write_formatted(list_unit, "(1X,I8,1PG21.7,I7,0PF25.3,A11)",
                    {i, perlen, nstp, tsmult, std::string(9, ' ') + flag});
    // Tested after the echo, so the listing already shows the offending record. Only the first
    // failing test is reported: 0 steps with a multiplier of 0 names the steps. A length of 0 is
    // accepted for a steady-state period.
    const char* problem = nullptr;
    if (nstp < 1)
      problem = "THERE MUST BE AT LEAST ONE TIME STEP IN EVERY STRESS PERIOD";
    else if (perlen == 0.0f && flag == "TR")
      problem = "PERLEN MUST NOT BE 0.0 FOR TRANSIENT STRESS PERIODS";
    else if (tsmult <= 0.0f)
      problem = "TSMULT MUST BE GREATER THAN 0.0";
    else if (perlen < 0.0f)
      problem = "PERLEN CANNOT BE LESS THAN 0.0 FOR ANY STRESS PERIOD";
    if (problem) STOP_WITH_REPORT(list_unit, {" ", std::string(" ") + problem});
  }
  // The kind is 1 when all periods are transient, 0 when all are steady and -1 otherwise. With no
  // periods neither flag is set, which also gives -1.
  const char* kind_text;
  if (any_transient && !any_steady) {
    d.SIMULATION_KIND = 1;
    kind_text = " TRANSIENT SIMULATION";
  } else if (any_steady && !any_transient) {
    d.SIMULATION_KIND = 0;
    kind_text = " STEADY-STATE SIMULATION";
  } else {
    d.SIMULATION_KIND = -1;
    kind_text = " COMBINED STEADY-STATE AND TRANSIENT SIMULATION";
  }
  write_record(list_unit, "");
  write_record(list_unit, kind_text);
}

// Runs the whole discretization input. The order is binding: equation count first, then the grid's
// rows, added connections, connection maps, vertical flags, geometry and finally the periods. Each
// step sizes or indexes its arrays by what the earlier ones set, and the file's records are read
// in sequence.
void SGWF2BAS7U1ARDIS(int dis_row, int list_unit, int cln_row, int sgb_row, int dpt_row,
                      int gnc_row) {
  global_dimensions_record& d = global_dimensions;
  global_options_record& o = global_options;
  global_connectivity_record& g = global_connectivity;
  global_cell_arrays_record& c = global_cell_arrays;

  DIS_READ_HEADER(dis_row, list_unit);
  const int in = dis_unit_of(dis_row);
  // Without a network the equations are just the grid's nodes; the network branch below raises the
  // count.
  d.NEQS = d.NODES;

  // The network is read before any grid array: its nodes are equations
  // NODES + 1 to NEQS of every array sized from here on.
  o.CLN_UNIT = PACKAGE_UNITS(cln_row);
  if (o.CLN_UNIT != 0) {
    const cln_input_hooks_record& hooks = cln_input_hooks;
    // All three hooks are tested before the first is called, so a partly filled record stops here
    // and not halfway through the connectivity.
    if (!hooks.read_discretization || !hooks.add_global_connections || !hooks.global_ja_map) {
      const std::string text = unsupported_package_text("CLN", o.CLN_UNIT, unit_file_name(o.CLN_UNIT));
      dis_failure(list_unit, text);
    }
    hooks.read_discretization(cln_row);
    const std::int64_t neqs = static_cast<std::int64_t>(d.NODES) + cln_network.NCLNNDS;
    if (neqs > std::numeric_limits<std::int32_t>::max()) {
      dis_failure(list_unit, "THE GRID'S " + std::to_string(d.NODES) + " NODES AND THE NETWORK'S " +
                                 std::to_string(cln_network.NCLNNDS) + " NODES ARE MORE THAN " +
                                 std::to_string(std::numeric_limits<std::int32_t>::max()) + " EQUATIONS");
    }
    d.NEQS = static_cast<int>(neqs);
  }
  o.SGB_UNIT = PACKAGE_UNITS(sgb_row);
  o.DPT_UNIT = PACKAGE_UNITS(dpt_row);
  // The name file always leaves the ghost-node row 0; a caller's own package
  // table may give it a unit.
  o.GNC_UNIT = PACKAGE_UNITS(gnc_row);
  if (o.GNC_UNIT >= 1) GNC_ALLOCATE_READ(gnc_row);

  write_dis_banner(list_unit, in);

  g.IA.allocate(static_cast<std::size_t>(d.NEQS) + 1, 0);
  c.IBOUND.allocate(static_cast<std::size_t>(d.NEQS), 0);
  c.AREA.allocate(static_cast<std::size_t>(d.NEQS), 0.0);

  if (d.UNSTRUCTURED_FLAG != 0) {
    DISU_READ_GRID(list_unit, in);
  } else {
    DIS_READ_STRUCTURED(list_unit, in);
    // Keeps the grid's own entry count, because NJA is replaced when the general build adds
    // connections.
    d.NJAG = d.NJA;
  }

  g.NODE_LAYER.allocate(static_cast<std::size_t>(d.NODES), 0);
  // Entry 0 of LAST_NODE_IN_LAYER stands before the first layer, so each layer runs from the
  // previous one's last node plus 1. With 12 nodes a layer, layer 2 covers nodes 13 to 24.
  for (int k = 1; k <= d.NLAY; ++k)
    for (int n = g.LAST_NODE_IN_LAYER(k - 1) + 1; n <= g.LAST_NODE_IN_LAYER(k); ++n) g.NODE_LAYER(n) = k;

  const bool general_build = o.CLN_UNIT != 0 || o.SGB_UNIT != 0 || o.DPT_UNIT != 0 || o.GNC_UNIT != 0;
  if (general_build) {
    // Network row NODES + n starts with room for its own network entries;
    // its grid partners, added after them, grow it.
    std::vector<int> network_capacities(static_cast<std::size_t>(d.NEQS - d.NODES), 0);
    for (int n = 1; n <= d.NEQS - d.NODES; ++n)
      network_capacities[static_cast<std::size_t>(n - 1)] = cln_network.IA_CLN(n + 1) - cln_network.IA_CLN(n);
    // The network's pairs follow the grid's and come before the ghost nodes'.
    DIS_GENERAL_BUILD(list_unit, network_capacities, [&](SPARSEMATRIX& builder) {
      if (o.CLN_UNIT != 0) cln_input_hooks.add_global_connections(builder);
      if (o.GNC_UNIT != 0) GNC_ADD_CONNECTIONS(builder);
    });
  } else {
    // Nothing is added to the grid's connectivity in this case, so GRID_JA shares JA's storage
    // instead of holding a copy.
    g.GRID_JA.refer_to(g.JA);
  }
  if (o.CLN_UNIT != 0) cln_input_hooks.global_ja_map();

  // Comes before the allocations below because they are sized by NJAS, the number of distinct
  // connections, and the vertical flags are stored through SYMMETRIC_INDEX.
  DIS_CHECK_SYMMETRY(list_unit, describe_unit(in));
  if (o.GNC_UNIT != 0) GNC_MAP_CONNECTIONS();

  g.GEOMETRIC_FACTOR.allocate(static_cast<std::size_t>(d.NJAS), 0.0);
  g.FAHL.allocate(static_cast<std::size_t>(d.NJAS), 0.0f);
  g.VERT_CONNECT_INDEX.allocate(static_cast<std::size_t>(d.NJAS), 0);
  c.MATRIX_COEFFICIENTS.allocate(static_cast<std::size_t>(d.NJA), 0.0);

  // Equal counts mean that no entries were added, so the grid's rows can share IA. Otherwise
  // GRID_IA keeps the copy made by DIS_GENERAL_BUILD, and GRID_NJA the grid's own count.
  if (d.NJA == d.NJAG) {
    g.GRID_IA.refer_to(g.IA);
    g.GRID_NJA = d.NJA;
  } else {
    g.GRID_NJA = d.NJAG;
  }

  // Vertical connections by the layer rule: a partner in a later layer is a
  // vertical neighbour; connections to network nodes stay 0. An unstructured
  // grid with IVSD of 1 or more gives them per connection.
  if (d.IVSD >= 1) DISU_READ_VERTICAL_CONNECTIONS(in, list_unit);
  for (int k = 1; k <= d.NLAY && d.IVSD < 1; ++k) {
    for (int n = g.LAST_NODE_IN_LAYER(k - 1) + 1; n <= g.LAST_NODE_IN_LAYER(k); ++n) {
      // Starts one past IA(n) to skip the node's own entry, and m > n visits each pair once, from
      // its lower-numbered node. With 12 nodes a layer, node 5 gets 0 for partner 6 and 1 for
      // partner 17.
      for (int p = g.IA(n) + 1; p < g.IA(n + 1); ++p) {
        const int m = g.JA(p);
        if (m > n && m <= d.NODES)
          g.VERT_CONNECT_INDEX(g.SYMMETRIC_INDEX(p)) = m > g.LAST_NODE_IN_LAYER(k) ? 1 : 0;
      }
    }
  }

  // The geometry needs the vertical flags set above: they decide whether FAHL is treated as an
  // area or as a face width.
  if (d.UNSTRUCTURED_FLAG != 0) {
    DISU_READ_CONNECTIONS(in, list_unit);
  } else {
    DIS_STRUCTURED_CONNECTIONS(list_unit);
  }

  DIS_READ_PERIODS(in, list_unit);
}

}  // namespace sim
