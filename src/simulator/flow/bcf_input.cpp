// The block-centred flow (BCF) input: first record, layer codes, anisotropy,
// the grid arrays and the conversions into conductivities, conductances,
// starting saturations and storage capacities.
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/core/grid_ranges.h"
#include "simulator/core/model_state.h"
#include "simulator/flow/conductance.h"
#include "simulator/flow/flow_input.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/flow/flow_ranges.h"
#include "simulator/utilities/array_control.h"
#include "simulator/utilities/array_readers.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

namespace {

// Reads the block-centred flow input and turns it in place into the values the solver uses.
// BCF_READ_PACKAGE drives the steps: first record, layer codes, allocation and anisotropy, then
// the grid arrays by layer or by node, then the conversions. The steps share state through global
// records such as bcf_flow_properties and global_connectivity, so each depends on what the earlier
// ones left there. The order is fixed twice over: the reads follow the sequence of the input, and
// the conversions overwrite their own sources, so none may run twice.
constexpr int BCF_LINE_LENGTH = 200;

// Interblock rules by the tens digit of a layer code (12 characters).
constexpr const char* BCF_INTERBLOCK_NAMES[4] = {"HARMONIC    ", "ARITHMETIC  ", "LOGARITHMIC ",
                                                 "*UNCONFINED*"};
// LAYAVG of the tens digits 0..3.
constexpr int BCF_LAYAVG_OF_TENS[4] = {0, 3, 1, 2};

// All the labels are right-aligned in 24 characters; keep that width when changing one.
constexpr std::string_view LABEL_PRIMARY = "    PRIMARY STORAGE COEF";
constexpr std::string_view LABEL_SECONDARY = "  SECONDARY STORAGE COEF";
constexpr std::string_view LABEL_TRANSMISSIVITY = "    TRANSMIS. ALONG ROWS";
constexpr std::string_view LABEL_CONDUCTIVITY = "   HYD. COND. ALONG ROWS";
constexpr std::string_view LABEL_NODE_HK = "   TRANSMIS. OR HYD COND";
constexpr std::string_view LABEL_LEAKANCE = "VERT HYD COND /THICKNESS";
constexpr std::string_view LABEL_VERTICAL_K = "           VERT HYD COND";
constexpr std::string_view LABEL_WETDRY = "        WETDRY PARAMETER";
constexpr std::string_view LABEL_CHANI = "COLUMN TO ROW ANISOTROPY";
constexpr std::string_view LABEL_FACE_ANGLE = "              FACE ANGLE";
constexpr std::string_view LABEL_CONNECTION_K = "   CONNECTION HYD. COND.";


// Storage arrays are read, sized in full and scaled by area under this test, so the places that
// call it must agree on it.
bool transient_run() { return global_dimensions.SIMULATION_KIND != 0; }

// Step 2: the first record and its option words.
void read_first_record(int in) {
  const global_dimensions_record& d = global_dimensions;
  bcf_flow_properties_record& f = bcf_flow_properties;
  const int iout = d.LIST_UNIT;
  const bool unstructured = d.UNSTRUCTURED_FLAG != 0;
  std::string line(BCF_LINE_LENGTH, ' ');
  int column = 1;
  // Both branches leave `column` just after the numeric items, so the option loop below works the
  // same for fixed and free input.
  if (global_options.FREE_FORMAT_FLAG == 0) {
    if (!read_fixed_record(in, line, iout)) {
      const std::string message = "END OF FILE ON " + describe_unit(in) +
                                  " WHILE READING THE FIRST RECORD OF THE BCF FILE";
      write_formatted(iout, "(1X,A)", {message});
      STOP_WITH_MESSAGE(message);
    }
    // Ten-column fields; a real without a point has three implied decimals.
    const int width = unstructured ? 80 : 70;
    // The cut keeps only the numeric fields: eight of ten columns (80) on an unstructured grid,
    // seven (70) otherwise. Option words beyond them are left for the scan below.
    text_records record({line.substr(0, static_cast<std::size_t>(width))});
    read_options implied;
    // For example, 1500 in an F10.3 field is read as 1.5, while 1500. stays 1500.
    implied.implied_decimals = true;
    if (unstructured) {
      const input_target targets[] = {f.BCF_CBC_UNIT, f.DRY_CELL_HEAD, f.WETTING_FLAG, f.WETTING_FACTOR,
                                      f.WETTING_INTERVAL, f.IHDWET, f.IKVFLAG, f.IKCFLAG};
      read_formatted(record, cached_format("(I10,F10.3,I10,F10.3,4I10)"), targets, implied);
    } else {
      const input_target targets[] = {f.BCF_CBC_UNIT, f.DRY_CELL_HEAD, f.WETTING_FLAG, f.WETTING_FACTOR,
                                      f.WETTING_INTERVAL, f.IHDWET, f.IKVFLAG};
      read_formatted(record, cached_format("(I10,F10.3,I10,F10.3,3I10)"), targets, implied);
    }
    // Columns count from 1, so the scan for options starts at 81 or 71.
    column = width + 1;
  } else {
    READ_LINE_SKIP_COMMENTS(in, iout, line);
    int start = 0, stop = 0, integer = 0;
    float real = 0.0f;
    // Code 2 fills the integer argument and code 3 the real one; the other argument is a
    // throwaway. The calls must keep this order, since each one moves `column` on to the next
    // item.
    PARSE_NEXT_WORD(line, column, start, stop, 2, f.BCF_CBC_UNIT, real, iout, in);
    PARSE_NEXT_WORD(line, column, start, stop, 3, integer, f.DRY_CELL_HEAD, iout, in);
    PARSE_NEXT_WORD(line, column, start, stop, 2, f.WETTING_FLAG, real, iout, in);
    PARSE_NEXT_WORD(line, column, start, stop, 3, integer, f.WETTING_FACTOR, iout, in);
    PARSE_NEXT_WORD(line, column, start, stop, 2, f.WETTING_INTERVAL, real, iout, in);
    PARSE_NEXT_WORD(line, column, start, stop, 2, f.IHDWET, real, iout, in);
    PARSE_NEXT_WORD(line, column, start, stop, 2, f.IKVFLAG, real, iout, in);
    if (unstructured) PARSE_NEXT_WORD(line, column, start, stop, 2, f.IKCFLAG, real, iout, in);
  }
  // Words other than BUBBLEPT are passed over without a message.
  while (column < static_cast<int>(line.size())) {
    int start = 0, stop = 0, integer = 0;
    float real = 0.0f;
    PARSE_NEXT_WORD(line, column, start, stop, 1, integer, real, iout, in);
    // A repeated BUBBLEPT is the same option: one array, one notice.
    if (word_text(line, start, stop) == "BUBBLEPT" && f.BUBBLEPT == 0) {
      f.BUBBLEPT = 1;
      f.BUBBLING_POINT_HEAD.allocate(static_cast<std::size_t>(d.NODES), 0.0f);
      write_formatted(iout, "(1X,'BUBBLEPT  OPTION:',/,"
                            "1X,'For Richards equation the bubble point head is also ',"
                            "'input at all cells')", {});
    }
  }
  // The input has a single wetting flag, yet later code tests LAYWET layer by layer, so the flag
  // is copied to every layer.
  f.LAYWET.fill(f.WETTING_FLAG);
}

// Step 3.
void echo_first_record() {
  const global_dimensions_record& d = global_dimensions;
  bcf_flow_properties_record& f = bcf_flow_properties;
  const int iout = d.LIST_UNIT;
  write_formatted(iout, transient_run() ? "(1X,'TRANSIENT SIMULATION')" : "(1X,'STEADY-STATE SIMULATION')", {});
  echo_budget_unit_and_dry_head("(1X,'CELL-BY-CELL FLOWS WILL BE SAVED ON UNIT',I3)",
                                "(1X,'HEAD AT CELLS THAT CONVERT TO DRY=',G13.5)");
  if (f.WETTING_FLAG == 0) {
    write_formatted(iout, "(1X,'WETTING CAPABILITY IS NOT ACTIVE')", {});
  } else {
    write_formatted(iout, "(1X,'WETTING CAPABILITY IS ACTIVE')", {});
    // The interval is raised to 1 before it is echoed, so the listing shows the value in use and
    // not the one typed.
    if (f.WETTING_INTERVAL < 1) f.WETTING_INTERVAL = 1;
    write_formatted(iout, "(1X,'WETTING FACTOR=',F10.5,'     WETTING ITERATION INTERVAL=',I4)",
                    {f.WETTING_FACTOR, f.WETTING_INTERVAL});
    write_formatted(iout, "(1X,'FLAG THAT SPECIFIES THE EQUATION TO USE FOR HEAD',"
                          "' AT WETTED CELLS=',I4)", {f.IHDWET});
  }
  if (f.IKVFLAG != 0 && f.IKVFLAG != 1) {
    // Any other value mixes units: the arrays are read as for 1 (every
    // layer's vertical hydraulic conductivity, the reader's test being "not
    // 0"), yet the vertical conductance is formed as for 0 (leakance times
    // face area, the formula's test being "not 1"), so a conductivity would
    // be taken for a conductivity per thickness.
    STOP_WITH_REPORT(iout, "(1X,'IKVFLAG=',I0,' IS NOT VALID -- IT MUST BE 0 OR 1')", {f.IKVFLAG});
  }
  write_formatted(iout, f.IKVFLAG == 0 ? "(1X,'IKVFLAG=0, NODAL INPUT OF CV')"
                                       : "(1X,'IKVFLAG=1, NODAL INPUT OF KV')", {});
  if (d.UNSTRUCTURED_FLAG != 0)
    echo_connection_input_flag("(1X,'IKCFLAG=1, CONNECTIVITY INPUT OF HY ',1X,'(OR TRAN FOR CONFINED) AND CV')");
}

// Summary of the layer codes as they were read, before allocate_bcf_arrays may turn types into 5.
// It serves only to size or allocate arrays; later steps look at LAYCON.
struct bcf_layer_counts {
  int wettable_types = 0;  // layers of type 1, 3 or 4
  bool richards = false;   // a layer of type 5
};

// Step 4: the layer codes, their table and checks, in that order per layer.
bcf_layer_counts read_layer_codes(int in) {
  const global_dimensions_record& d = global_dimensions;
  global_cell_arrays_record& cells = global_cell_arrays;
  bcf_flow_properties_record& f = bcf_flow_properties;
  const int iout = d.LIST_UNIT;
  std::vector<int> codes(static_cast<std::size_t>(d.NLAY), 0);
  // Fixed input packs the codes in two columns each, forty to a record, so more than forty layers
  // go on to another record.
  if (global_options.FREE_FORMAT_FLAG == 0) read_formatted_values(in, "(40I2)", codes);
  else read_list_values(in, codes);
  write_formatted(iout, "(6X,'LAYER  LAYER-TYPE CODE     INTERBLOCK T',/,6X,44('-'))", {});
  bcf_layer_counts counts;
  for (int k = 1; k <= d.NLAY; ++k) {
    int code = codes[static_cast<std::size_t>(k - 1)];
    // Types 0 and 2 have a transmissivity that does not vary, so the *UNCONFINED* rule is replaced
    // by the logarithmic one for them. Code 30 becomes 20, giving LAYAVG 1 and type 0; codes 31
    // and 33 keep LAYAVG 2.
    if (code == 30) code = 20;
    if (code == 32) code = 22;
    const int tens = code / 10;
    const int units = code - 10 * tens;
    // The unsigned cast lets one comparison refuse negative values as well as those above 30, and
    // it must come before `tens` is used as an index. Code 43 stops with 40, and code -12 gives
    // tens -1 and stops with -10.
    if (static_cast<unsigned>(tens * 10) > 30u) {
      STOP_WITH_REPORT(iout, "(1X,'INVALID INTERBLOCK T CODE:',I4)", {tens * 10});
    }
    f.LAYCON(k) = units;
    f.LAYAVG(k) = BCF_LAYAVG_OF_TENS[tens];
    write_formatted(iout, "(1X,I9,I13,I11,' -- ',A)", {k, units, tens * 10, BCF_INTERBLOCK_NAMES[tens]});
    // Code -3 passes the tens test, since -3 / 10 is 0, but leaves units -3, which the cast turns
    // into a huge number and so stops here. The table row is already written, so the listing shows
    // the layer at fault.
    if (static_cast<unsigned>(units) > 5u) {
      STOP_WITH_REPORT(iout, "(1X,'INVALID LAYER TYPE:',I4)", {units});
    }
    // Transmissivity is fixed for types 0 and 2 and varies for 1, 3, 4 and 5; storage varies from
    // type 2 upwards.
    cells.LAYER_TRANSMISSIVITY_VARIES(k) = (units == 1 || units >= 3) ? 1 : 0;
    cells.LAYER_STORAGE_VARIES(k) = units >= 2 ? 1 : 0;
    if (units == 1 && k != 1) {
      STOP_WITH_REPORT(iout, "(1X,/,1X,'LAYER TYPE 1 IS ONLY ALLOWED IN TOP LAYER')", {});
    }
    if (units == 1 || units == 3 || units == 4) ++counts.wettable_types;
    if (units == 5) counts.richards = true;
  }
  return counts;
}

// Whether layer type `type` (as final) stores water by two coefficients.
bool converts_storage(int type) { return type >= 2 && type <= 5; }

// Steps 5 and 6.
void allocate_bcf_arrays(const bcf_layer_counts& counts) {
  const global_dimensions_record& d = global_dimensions;
  bcf_flow_properties_record& f = bcf_flow_properties;
  const std::size_t nodes = static_cast<std::size_t>(d.NODES);
  const bool richards_option = global_options.RICHARDS_FLAG == 1;
  bool secondary_layer = false;
  for (int k = 1; k <= d.NLAY; ++k) {
    // LAYCON is rewritten only at the end of this function, so the type it will get is worked out
    // here. With the Richards option a type 1 layer counts as 5 and needs secondary storage, while
    // a type 0 layer stays 0.
    const int final_type = richards_option && f.LAYCON(k) != 0 ? 5 : f.LAYCON(k);
    if (converts_storage(final_type)) secondary_layer = true;
  }
  // In a steady run a single element stands in for the array; the reads and storage_capacities are
  // skipped then, so it is not indexed by node.
  f.PRIMARY_STORAGE.allocate(transient_run() ? nodes : 1, 0.0f);
  // Transport asks for the full array even in a steady run, in which case it keeps its zeros here.
  const bool secondary = (transient_run() && secondary_layer) || global_options.TRANSPORT_FLAG != 0;
  f.SECONDARY_STORAGE.allocate(secondary ? nodes : 1, 0.0f);
  f.CHANI.allocate(static_cast<std::size_t>(d.NLAY), 1.0f);
  f.HK.allocate(nodes, 0.0f);
  f.VERTICAL_LEAKANCE.allocate(nodes, 0.0f);
  // read_storage_and_wetting reads WETDRY only for types 1 and 3 with wetting on, and either of
  // these types makes the count positive, so the array then has its full size.
  f.WETDRY.allocate(f.WETTING_FLAG != 0 && counts.wettable_types > 0 ? nodes : 1, 0.0f);
  if (richards_option || counts.richards) allocate_richards_arrays();
  // This has to happen before the layer arrays are read: from here on LAYCON decides which arrays
  // are expected and whether HK holds a transmissivity.
  if (richards_option) {
    for (int k = 1; k <= d.NLAY; ++k)
      if (f.LAYCON(k) != 0) f.LAYCON(k) = 5;
  }
}

// Step 7.
void read_anisotropy(int in) {
  const global_dimensions_record& d = global_dimensions;
  bcf_flow_properties_record& f = bcf_flow_properties;
  const int iout = d.LIST_UNIT;
  // With connection input CHANI is not read and keeps 1.0: the connection
  // values already carry each direction's conductivity.
  if (f.IKCFLAG != 0) return;
  READ_ARRAY_REAL_1D(f.CHANI.span(), LABEL_CHANI, d.NLAY, 0, in, iout);
  for (int k = 1; k <= d.NLAY; ++k) {
    // A value not above 0 would make the interblock routine in conductance.cpp turn to the
    // per-node HANI instead of CHANI.
    if (f.CHANI(k) <= 0.0f) {
      // BCF has no per-node anisotropy to fall back on.
      STOP_WITH_REPORT(iout, "(1X,'COLUMN TO ROW ANISOTROPY OF LAYER',I4,' IS',1PG13.5,"
                            "' -- IT MUST BE ABOVE 0 IN THE BCF PACKAGE')", {k, f.CHANI(k)});
    }
    // One layer that departs from 1 switches anisotropy on for the whole model. The tolerance
    // keeps rounding in the input from doing so.
    if (std::fabs(f.CHANI(k) - 1.0f) > 1.0e-6f) f.ANISOTROPY_FLAG = 1;
  }
  // One angle per symmetric connection, found through SYMMETRIC_INDEX. The zeros are replaced by
  // the array readers, which run next.
  if (f.ANISOTROPY_FLAG == 1) f.FACE_ANGLE.allocate(static_cast<std::size_t>(d.NJAS), 0.0f);
}

// The vertical-conductance step of the conversions (IKCFLAG 0, NLAY > 1).
void bcf_vertical_conductances() {
  const global_dimensions_record& d = global_dimensions;
  global_connectivity_record& c = global_connectivity;
  const global_cell_arrays_record& cells = global_cell_arrays;
  const bcf_flow_properties_record& f = bcf_flow_properties;
  const model_array<float>& vl = f.VERTICAL_LEAKANCE;
  for (int n = 1; n <= d.NODES; ++n) {
    for (int pos = c.IA(n) + 1; pos < c.IA(n + 1); ++pos) {
      const int m = c.JA(pos);
      // Taking only neighbours numbered above n handles each pair once; numbers above NODES are
      // not cells of this grid.
      if (m <= n || m > d.NODES) continue;
      const int p = c.SYMMETRIC_INDEX(pos);
      if (c.VERT_CONNECT_INDEX(p) != 1) continue;
      if (f.IKVFLAG == 1) {
        // Either value at or below 0 closes the connection, which also keeps the divisions below
        // from meeting a zero conductivity.
        if (vl(n) > 0.0f && vl(m) > 0.0f) {
          // Each half cell is a resistance, half the thickness over the conductivity, and the two
          // add up in series. Thickness 10 with K 2 gives 2.5, thickness 20 with K 1 gives 10, and
          // a face of 100 then gives 100 / 12.5 = 8.
          const float rn = to_single(((cells.TOP(n) - cells.BOT(n)) * 0.5) / widen(vl(n)));
          const float rm = to_single(((cells.TOP(m) - cells.BOT(m)) * 0.5) / widen(vl(m)));
          c.GEOMETRIC_FACTOR(p) = widen(c.FAHL(p)) / widen(rm + rn);
        } else {
          c.GEOMETRIC_FACTOR(p) = 0.0;
        }
      } else {
        // A leakance belongs to the lower-numbered cell of the pair and already covers the whole
        // path between the two, so the value of m is not used. Leakance 0.01 over a face of 100
        // gives 1.
        c.GEOMETRIC_FACTOR(p) = widen(vl(n)) * widen(c.FAHL(p));
      }
    }
  }
}

// Step 9.1 with the check that keeps the quotient finite.
void transmissivity_to_conductivity() {
  const global_dimensions_record& d = global_dimensions;
  const global_connectivity_record& c = global_connectivity;
  const global_cell_arrays_record& cells = global_cell_arrays;
  bcf_flow_properties_record& f = bcf_flow_properties;
  for (int k = 1; k <= d.NLAY; ++k) {
    // Only types 0 and 2 were read as transmissivities. A transmissivity of 50 in a cell 10 thick
    // becomes 5, and BCF_FIXED_CONDUCTANCES multiplies by the thickness again, so this division
    // must come before it.
    if (f.LAYCON(k) != 0 && f.LAYCON(k) != 2) continue;
    for (int n = c.LAST_NODE_IN_LAYER(k - 1) + 1; n <= c.LAST_NODE_IN_LAYER(k); ++n) {
      // Inactive cells keep the value read, and their thickness is not checked.
      if (cells.IBOUND(n) == 0) continue;
      const double thickness = cells.TOP(n) - cells.BOT(n);
      // Written as a negated test so that a thickness that is not a number stops too.
      if (!(thickness > 0.0)) {
        // The elevations come from the discretization: named at the line
        // that holds the cell's bottom.
        const read_position bottom_at = layer_value_position(discretization_origins.BOT, n);
        const stop_origin_scope named(&bottom_at);
        STOP_WITH_REPORT(d.LIST_UNIT, "(1X,'ACTIVE CELL',I9,' OF CONFINED LAYER',I4,' HAS TOP',1PG13.5,"
                        "' NOT ABOVE ITS BOTTOM',G13.5,': ITS TRANSMISSIVITY CANNOT BE CONVERTED')", {n, k, cells.TOP(n), cells.BOT(n)});
      }
      f.HK(n) = to_single(widen(f.HK(n)) / thickness);
    }
  }
}

// Step 9.4.
void storage_capacities() {
  const global_dimensions_record& d = global_dimensions;
  const global_connectivity_record& c = global_connectivity;
  const global_cell_arrays_record& cells = global_cell_arrays;
  bcf_flow_properties_record& f = bcf_flow_properties;
  // The arrays may hold a single element in a steady run, so the loops below must not be reached.
  if (!transient_run()) return;
  // A coefficient becomes a capacity per unit of head: 0.0001 over an area of 2500 gives 0.25.
  // Types 2 to 5 get the same scaling of their second coefficient below.
  for (int n = 1; n <= d.NODES; ++n)
    f.PRIMARY_STORAGE(n) = to_single(widen(f.PRIMARY_STORAGE(n)) * cells.AREA(n));
  for (int k = 1; k <= d.NLAY; ++k) {
    if (!converts_storage(f.LAYCON(k))) continue;
    for (int n = c.LAST_NODE_IN_LAYER(k - 1) + 1; n <= c.LAST_NODE_IN_LAYER(k); ++n)
      f.SECONDARY_STORAGE(n) = to_single(widen(f.SECONDARY_STORAGE(n)) * cells.AREA(n));
  }
}

// Step 9.5.
void set_release_mode(int lak_unit, int tvm_unit) {
  const bcf_flow_properties_record& f = bcf_flow_properties;
  global_options_record& o = global_options;
  bool convertible = false;
  for (int k = 1; k <= global_dimensions.NLAY; ++k)
    if (f.LAYCON(k) == 1 || f.LAYCON(k) == 3) convertible = true;
  // Mode 2 lets the network input free HK once it has formed its
  // conductances; the specified-gradient package reads HK in every
  // formulate step, so with it HK stays (mode 0) whether or not a network
  // is present.
  int mode = 1;
  // Types 1 and 3 have their conductances formed anew in each outer iteration, which needs HK, so
  // it has to be kept.
  if (convertible || o.SGB_FLAG > 0) mode = 0;
  else if (o.CLN_UNIT > 0) mode = 2;
  // Tested last because either unit overrides the modes chosen above.
  if (lak_unit != 0 || tvm_unit != 0) mode = 0;
  o.CONDUCTIVITY_RELEASE_MODE = mode;
}

// The arrays of layer k that do not depend on the grid's form.
void read_storage_and_wetting(layer_array_reader& reader, int k) {
  bcf_flow_properties_record& f = bcf_flow_properties;
  // The three reads follow the order of the input. The types are the final ones, so a layer turned
  // into type 5 takes the Richards data and no WETDRY.
  if (converts_storage(f.LAYCON(k)) && transient_run())
    reader.read(f.SECONDARY_STORAGE, LABEL_SECONDARY, k, {&BCF_SF2, capacity_scale::area});
  if ((f.LAYCON(k) == 1 || f.LAYCON(k) == 3) && f.LAYWET(k) != 0) reader.read(f.WETDRY, LABEL_WETDRY, k);
  if (f.LAYCON(k) == 5) read_richards_layer(reader, k);
}

}  // namespace

// Reads the arrays of a structured grid, each layer's block complete before the next begins. With
// three layers, leakances (IKVFLAG 0) are read for layers 1 and 2 only, as each describes the
// connection downwards, but vertical conductivities (IKVFLAG 1) for all three. A single layer has
// neither.
void BCF_READ_LAYER_ARRAYS(int bcf_unit) {
  const global_dimensions_record& d = global_dimensions;
  bcf_flow_properties_record& f = bcf_flow_properties;
  // A layered grid reads no angles, so they are set here in the array that read_anisotropy
  // allocated.
  if (f.ANISOTROPY_FLAG == 1) set_layered_face_angles();
  layer_array_reader reader(bcf_unit, "BCF");
  for (int k = 1; k <= d.NLAY; ++k) {
    if (transient_run()) reader.read(f.PRIMARY_STORAGE, LABEL_PRIMARY, k, {&BCF_SF1, capacity_scale::area});
    // The same array HK takes either quantity; transmissivity_to_conductivity applies the same
    // type test afterwards, so the two must stay in step.
    const bool transmissivity = f.LAYCON(k) == 0 || f.LAYCON(k) == 2;
    reader.read(f.HK, transmissivity ? LABEL_TRANSMISSIVITY : LABEL_CONDUCTIVITY, k,
                transmissivity ? &BCF_TRAN : &BCF_HY);
    // A vertical hydraulic conductivity (IKVFLAG 1) not above 0 closes the
    // connection; a leakance (IKVFLAG 0) is a conductance per area.
    if ((f.IKVFLAG == 0 && k < d.NLAY) || (f.IKVFLAG != 0 && d.NLAY > 1))
      reader.read(f.VERTICAL_LEAKANCE, LABEL_LEAKANCE, k,
                  f.IKVFLAG == 0 ? value_check(&BCF_VCONT, value_use::connection_below) : value_check());
    // These arrays end the layer's block, so the call must stay last in the loop.
    read_storage_and_wetting(reader, k);
  }
  reader.finish();
}

// Reads the arrays of an unstructured grid. With IKCFLAG 0 the properties come by node and the
// caller forms the conductances; otherwise the layer loop reads no conductivities, and one value
// per connection follows after it, from which the factors are completed here.
void BCF_READ_NODE_ARRAYS(int bcf_unit) {
  const global_dimensions_record& d = global_dimensions;
  global_connectivity_record& c = global_connectivity;
  const global_cell_arrays_record& cells = global_cell_arrays;
  bcf_flow_properties_record& f = bcf_flow_properties;
  const int iout = d.LIST_UNIT;
  if (f.IKCFLAG != 0) {
    // Checked before any array is read, so an unsuitable layer type stops the run at once.
    for (int k = 1; k <= d.NLAY; ++k) {
      if (f.LAYCON(k) != 1 && f.LAYCON(k) != 3) continue;
      STOP_WITH_REPORT(iout, "(5X,'LAYCON=1 OR 3 NOT ALLOWED WITH IKCFLAG=1 OR -1 SINCE ',"
                            "'K OF CONNECTION IS NOT STORED SEPARATELY')", {});
    }
  }
  if (f.ANISOTROPY_FLAG == 1) {
    // The angles come ahead of all the layer arrays in the input.
    READ_CONNECTION_ARRAY_REAL(f.FACE_ANGLE.span(), c.GRID_IA.span(), LABEL_FACE_ANGLE, c.GRID_NJA,
                               bcf_unit, iout, d.IDSYMRD);
  }
  layer_array_reader reader(bcf_unit, "BCF");
  for (int k = 1; k <= d.NLAY; ++k) {
    if (transient_run()) reader.read(f.PRIMARY_STORAGE, LABEL_PRIMARY, k, {&BCF_SF1, capacity_scale::area});
    if (f.IKCFLAG == 0) {
      const bool transmissivity = f.LAYCON(k) == 0 || f.LAYCON(k) == 2;
      reader.read(f.HK, LABEL_NODE_HK, k, transmissivity ? &BCF_TRAN : &BCF_HY);
      if (f.IKVFLAG != 0 && d.NLAY > 1) reader.read(f.VERTICAL_LEAKANCE, LABEL_VERTICAL_K, k);
      if (f.IKVFLAG == 0 && k < d.NLAY)
        reader.read(f.VERTICAL_LEAKANCE, LABEL_LEAKANCE, k, {&BCF_VCONT, value_use::connection_below});
    }
    read_storage_and_wetting(reader, k);
  }
  reader.finish();
  // With node input GEOMETRIC_FACTOR is left alone here; BCF_READ_PACKAGE completes it once HK
  // holds conductivities.
  if (f.IKCFLAG == 0) return;

  std::vector<float> values(static_cast<std::size_t>(d.NJAS), 0.0f);
  READ_CONNECTION_ARRAY_REAL(values, c.GRID_IA.span(), LABEL_CONNECTION_K, c.GRID_NJA, bcf_unit, iout,
                             d.IDSYMRD);
  check_connection_values("BCF", BCF_CONNECTION_K, values, last_array_control_position());
  for (int n = 1; n <= d.NODES; ++n) {
    for (int pos = c.IA(n) + 1; pos < c.IA(n + 1); ++pos) {
      const int m = c.JA(pos);
      if (m <= n || m > d.NODES) continue;
      const int p = c.SYMMETRIC_INDEX(pos);
      // Connection numbers start at 1 and the vector at 0.
      const double value = widen(values[static_cast<std::size_t>(p - 1)]);
      // With 1 the value is a conductivity: thicknesses 10 and 20 average 15, and with a factor of
      // 2 and a value of 3 the result is 90. Otherwise the value is taken as the finished
      // conductance and replaces the factor.
      if (f.IKCFLAG == 1) {
        const float mean = (to_single(cells.TOP(m) - cells.BOT(m)) + to_single(cells.TOP(n) - cells.BOT(n))) * 0.5f;
        c.GEOMETRIC_FACTOR(p) = widen(mean) * c.GEOMETRIC_FACTOR(p) * value;
      } else {
        c.GEOMETRIC_FACTOR(p) = value;
      }
    }
  }
  // HK was not read with connection input, so it is derived once all the factors are final.
  derive_conductivity_from_conductances(false);
}

// Runs the whole input in an order that matters. The codes come before allocation, which sizes
// arrays by them and may rewrite them to type 5, and anisotropy comes before the arrays because it
// decides whether face angles are needed. The conversions follow only when everything is read.
void BCF_READ_PACKAGE(int& bcf_unit, int& lak_unit, int& tvm_unit) {
  const global_dimensions_record& d = global_dimensions;
  const int iout = d.LIST_UNIT;
  write_formatted(iout, "(1X,/,1X,'BCF -- BLOCK-CENTERED FLOW PACKAGE, VERSION 7',', 5/2/2005',/,"
                        "9X,'INPUT READ FROM UNIT',I3)", {bcf_unit});
  read_first_record(bcf_unit);
  echo_first_record();
  const bcf_layer_counts counts = read_layer_codes(bcf_unit);
  allocate_bcf_arrays(counts);
  read_anisotropy(bcf_unit);
  if (d.UNSTRUCTURED_FLAG == 0) BCF_READ_LAYER_ARRAYS(bcf_unit);
  else BCF_READ_NODE_ARRAYS(bcf_unit);

  transmissivity_to_conductivity();
  // With connection input the factors are already complete, and forming them again would multiply
  // in the conductivities a second time.
  if (bcf_flow_properties.IKCFLAG == 0) {
    // A single layer has no vertical input, so the step is left out. The two calls do not overlap:
    // BCF_FIXED_CONDUCTANCES passes over the vertical connections handled here.
    if (d.NLAY > 1) bcf_vertical_conductances();
    BCF_FIXED_CONDUCTANCES();
  }
  check_richards_residual_saturation();
  set_starting_saturation();
  storage_capacities();
  set_release_mode(lak_unit, tvm_unit);
}

}  // namespace sim
