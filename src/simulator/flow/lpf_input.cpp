// The layer-property (LPF) input: first record and options, layer codes and
// their interpretation, wetting, named parameters, then the property arrays
// (lpf_arrays.cpp) and the quantities fixed at input.
#include <cmath>
#include <string>
#include <vector>

#include "simulator/core/model_state.h"
#include "simulator/flow/conductance.h"
#include "simulator/flow/flow_input.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/utilities/parameters.h"
#include "simulator/utilities/records.h"

namespace sim {

namespace {

// Length of the buffer for the first record; the option loop runs until its column reaches this
// size.
constexpr int LPF_LINE_LENGTH = 200;

// 14-character names of the interblock codes 0..4 in the interpretation table.
constexpr const char* LPF_INTERBLOCK_NAMES[5] = {"      HARMONIC", "   LOGARITHMIC", "   LOG+ARITHM ",
                                                 "   ARITHMETIC ", "FINITE ELEMENT"};

// What the option words decide for the array readers alone. The label changes together with
// STORAGECOEFFICIENT, so that the listing names the quantity really read.
struct lpf_options {
  int no_check = 0;
  std::string primary_storage_label = "        SPECIFIC STORAGE";
};

// Step 5: the option words after the scalars of the first record.
void read_lpf_options(std::string& line, int& column, int input_unit, lpf_options& options) {
  const int iout = global_dimensions.LIST_UNIT;
  bcf_flow_properties_record& f = bcf_flow_properties;
  global_options_record& o = global_options;
  // Cleared first, so that an absent word means the option is off, whatever the fields held
  // before.
  f.STORAGECOEFFICIENT = 0;
  o.CONSTANTCV = 0;
  f.THICKSTRT = 0;
  o.NOCVCORRECTION = 0;
  while (column < static_cast<int>(line.size())) {
    int start = 0, stop = 0, integer = 0;
    float real = 0.0f;
    PARSE_NEXT_WORD(line, column, start, stop, 1, integer, real, iout, input_unit);
    const std::string word = word_text(line, start, stop);
    // Words are compared whole, and one that matches no branch is passed over without a message.
    if (word == "STORAGECOEFFICIENT") {
      f.STORAGECOEFFICIENT = 1;
      options.primary_storage_label = "     STORAGE COEFFICIENT";
      write_formatted(iout, "(1X,'STORAGECOEFFICIENT OPTION:',/,"
                            "1X,'Read storage coefficient rather than specific storage')", {});
    } else if (word == "CONSTANTCV") {
      o.CONSTANTCV = 1;
      write_formatted(iout, "(1X,'CONSTANTCV OPTION:',/,1X,'Constant vertical',"
                            "' conductance for convertible layers')", {});
    } else if (word == "THICKSTRT") {
      f.THICKSTRT = 1;
      write_formatted(iout, "(1X,'THICKSTRT OPTION:',/,1X,'Negative LAYTYP indicates',"
                            "' confined layer with thickness computed from STRT-BOT')", {});
    } else if (word == "NOCVCORRECTION") {
      o.NOCVCORRECTION = 1;
      write_formatted(iout, "(1X,'NOCVCORRECTION OPTION:',/,"
                            "1X,'Do not adjust vertical conductance when applying',"
                            "' the vertical flow correction')", {});
    } else if (word == "NOVFC") {
      // Dropping the vertical flow correction also sets NOCVCORRECTION, so giving NOVFC alone is
      // enough to set both flags.
      o.NOVFC = 1;
      o.NOCVCORRECTION = 1;
      write_formatted(iout, "(1X,'NOVFC OPTION:',/,1X,'Do not apply the vertical flow correction')", {});
    } else if (word == "NOPARCHECK") {
      options.no_check = 1;
      write_formatted(iout, "(1X,'NOPARCHECK  OPTION:',/,"
                            "1X,'For data defined by parameters, do not check to see if ',"
                            "'parameters define data at all cells')", {});
    } else if (word == "BUBBLEPT" && f.BUBBLEPT == 0) {
      // A repeated BUBBLEPT is the same option: one array, one notice.
      f.BUBBLEPT = 1;
      // One value per grid node, zero until the Richards arrays are read, so the array has to
      // exist before the layer loop.
      f.BUBBLING_POINT_HEAD.allocate(static_cast<std::size_t>(global_dimensions.NODES), 0.0f);
      write_formatted(iout, "(1X,'BUBBLEPT  OPTION:',/,"
                            "1X,'For Richards equation the bubble point head is also ',"
                            "'input at all cells')", {});
    }
  }
}

// Step 7's LAYCON from LAYTYP as read; -1 for a code above 5.
int lpf_layer_type(int laytyp, int thickstrt) {
  // A negative code is confined under THICKSTRT and convertible otherwise. Codes 1 to 3 all become
  // 3, while 4 and 5 keep their value: 2 gives 3, 4 gives 4 and 6 gives -1.
  if (laytyp < 0) return thickstrt != 0 ? 0 : 3;
  if (laytyp == 0) return 0;
  if (laytyp <= 3) return 3;
  if (laytyp <= 5) return laytyp;
  return -1;
}


// Tallies from the layer codes that size the arrays later. The convertible count takes in every
// layer whose LAYTYP is still not 0 after THICKSTRT, types 4 and 5 included; the Richards mark is
// set only by a code of 5.
struct layer_counts {
  int convertible = 0;
  int anisotropic = 0;
  int wettable = 0;
  bool richards = false;
};

// Steps 6 to 10: the five code records, their table, THICKSTRT, anisotropy
// and the interpretation table, which turns LAYTYP, CHANI and LAYWET into
// ordinals.
layer_counts read_layer_codes(int input_unit) {
  // LAYTYP is read as a code and leaves as an ordinal, so whatever depends on the code itself
  // (LAYCON, the THICKSTRT test, the Richards mark) must be taken before the last loop changes it.
  // Codes 0, 4, 1 end as LAYTYP 0, 1, 2 with LAYCON 0, 4, 3.
  const global_dimensions_record& d = global_dimensions;
  global_cell_arrays_record& cells = global_cell_arrays;
  bcf_flow_properties_record& f = bcf_flow_properties;
  const int iout = d.LIST_UNIT;
  const std::size_t nlay = static_cast<std::size_t>(d.NLAY);
  f.LAYTYP.allocate(nlay, 0);
  f.CHANI.allocate(nlay, 0.0f);
  f.LAYVKA.allocate(nlay, 0);
  f.THICKSTRT_LAYER.allocate(nlay, 0);
  // The five reads follow the order of the records in the input. LAYAVG and LAYWET are not
  // allocated here, so they must have their storage before this call.
  read_list_values(input_unit, f.LAYTYP.span());
  read_list_values(input_unit, f.LAYAVG.span());
  read_list_values(input_unit, f.CHANI.span());
  read_list_values(input_unit, f.LAYVKA.span());
  read_list_values(input_unit, f.LAYWET.span());

  write_formatted(iout, "(/,3X,'LAYER FLAGS:',/,"
                        "1X,'LAYER       LAYTYP        LAYAVG         CHANI ',"
                        "'       LAYVKA        LAYWET',/,1X,75('-'))", {});
  for (int k = 1; k <= d.NLAY; ++k) {
    write_formatted(iout, "(1X,I4,2I14,1PE14.3,2I14)",
                    {k, f.LAYTYP(k), f.LAYAVG(k), f.CHANI(k), f.LAYVKA(k), f.LAYWET(k)});
    if (f.LAYAVG(k) == 4) f.FINITE_ELEMENT_LAYER(k) = 1;
    // Uses LAYTYP as read. From here on LAYCON is the field that tells the layer type, as LAYTYP
    // turns into a counter further down.
    const int type = lpf_layer_type(f.LAYTYP(k), f.THICKSTRT);
    if (type < 0) {
      // Such a layer would have no layer type at all for the flow routines.
      STOP_WITH_REPORT(iout, "(1X,I8,' IS AN INVALID LAYTYP VALUE FOR LAYER',I4,"
                            "' -- MUST BE 5 OR LESS')", {f.LAYTYP(k), k});
    }
    f.LAYCON(k) = type;
    // Any code but 0, negative ones included, counts as varying at first; the next loop takes this
    // back for layers that THICKSTRT makes confined.
    const int varies = f.LAYTYP(k) != 0 ? 1 : 0;
    cells.LAYER_TRANSMISSIVITY_VARIES(k) = varies;
    cells.LAYER_STORAGE_VARIES(k) = varies;
  }

  for (int k = 1; k <= d.NLAY; ++k) {
    // Setting LAYTYP to 0 here, before ordinals are given out, keeps the layer out of the
    // convertible count. It also means that a LAYWET other than 0 in such a layer stops the run
    // below.
    if (f.LAYTYP(k) < 0 && f.THICKSTRT != 0) {
      f.LAYTYP(k) = 0;
      cells.LAYER_TRANSMISSIVITY_VARIES(k) = 0;
      cells.LAYER_STORAGE_VARIES(k) = 0;
      f.THICKSTRT_LAYER(k) = 1;
      write_formatted(iout, "(1X,'Layer',I5,' is confined because LAYTYP<0 and THICKSTRT option is active')",
                      {k});
    } else {
      f.THICKSTRT_LAYER(k) = 0;
    }
  }

  // One layer with a ratio other than 1 turns anisotropy on for the whole grid. Zero and negative
  // CHANI count as well, since they announce per-node ratios that may differ from 1.
  f.ANISOTROPY_FLAG = 0;
  for (int k = 1; k <= d.NLAY; ++k)
    if (std::fabs(f.CHANI(k) - 1.0f) > 1.0e-6f) f.ANISOTROPY_FLAG = 1;
  if (f.ANISOTROPY_FLAG == 1) f.FACE_ANGLE.allocate(static_cast<std::size_t>(d.NJAS), 0.0f);

  write_formatted(iout, "(/,3X,'INTERPRETATION OF LAYER FLAGS:',/,"
                        "1X,'                       INTERBLOCK     HORIZONTAL','    DATA IN',/,"
                        "1X,'        LAYER TYPE   TRANSMISSIVITY   ANISOTROPY',"
                        "'   ARRAY VKA   WETTABILITY',/,"
                        "1X,'LAYER      (LAYTYP)      (LAYAVG)       (CHANI)',"
                        "'      (LAYVKA)      (LAYWET)',/,1X,75('-'))", {});
  layer_counts counts;
  for (int k = 1; k <= d.NLAY; ++k) {
    // Tested before the next line overwrites the code. Afterwards a first layer of type 5 would
    // hold 1, and the fifth convertible layer would hold 5 whatever its type.
    if (f.LAYTYP(k) == 5) counts.richards = true;
    if (f.LAYTYP(k) != 0) f.LAYTYP(k) = ++counts.convertible;
    // The ordinal is stored negative, so that CHANI <= 0 goes on meaning per-node values: 1, 0, -3
    // becomes 1, -1, -2.
    if (f.CHANI(k) <= 0.0f) f.CHANI(k) = -static_cast<float>(++counts.anisotropic);
    // Wetting needs a convertible layer. LAYTYP is already an ordinal here, but 0 still means
    // confined, so the test holds.
    if (f.LAYWET(k) != 0) {
      if (f.LAYTYP(k) == 0) {
        report_records()
            .add_list({"LAYWET is not 0 and LAYTYP is 0 for layer:", k})
            .add_list({"LAYWET must be 0 if LAYTYP is 0"})
            .stop(iout);
      }
      f.LAYWET(k) = ++counts.wettable;
    }
    // This check must come before the table of five names is indexed with LAYAVG below.
    if (f.LAYAVG(k) < 0 || f.LAYAVG(k) > 4) {
      STOP_WITH_REPORT(iout, "(1X,I8,' IS AN INVALID LAYAVG VALUE -- MUST BE 0, 1, 2, 3 or 4')", {f.LAYAVG(k)});
    }
    const char* type = f.LAYTYP(k) == 0 ? "     CONFINED " : "  CONVERTIBLE ";
    // The type is taken from LAYCON because LAYTYP no longer tells 4 and 5 from other convertible
    // layers.
    if (f.LAYCON(k) == 4 || f.LAYCON(k) == 5) type = "     UPSTREAM ";
    const char* vka = f.LAYVKA(k) == 0 ? "    VERTICAL K" : "    ANISOTROPY";
    const char* wet = f.LAYWET(k) == 0 ? "  NON-WETTABLE" : "      WETTABLE";
    const char* average = LPF_INTERBLOCK_NAMES[f.LAYAVG(k)];
    // Layers with per-node ratios print a word in place of a number, as CHANI now holds only their
    // negative ordinal.
    if (f.CHANI(k) <= 0.0f) {
      write_formatted(iout, "(1X,I4,5A)", {k, type, average, "      VARIABLE", vka, wet});
    } else {
      write_formatted(iout, "(1X,I4,2A,1PE14.3,2A)", {k, type, average, f.CHANI(k), vka, wet});
    }
  }
  return counts;
}

// Step 11.
void read_wetting(int input_unit, const layer_counts& counts) {
  const int iout = global_dimensions.LIST_UNIT;
  bcf_flow_properties_record& f = bcf_flow_properties;
  // The wetting record is in the input only if some layer has LAYWET not 0; reading it in any
  // other case would consume the record that follows.
  if (counts.wettable > 0) {
    write_formatted(iout, "(/,1X,'WETTING CAPABILITY IS ACTIVE IN',I4,' LAYERS')", {counts.wettable});
    f.WETTING_FLAG = 1;
    read_list(input_unit, {f.WETTING_FACTOR, f.WETTING_INTERVAL, f.IHDWET});
    // The interval is at least one iteration: 0 or a negative entry becomes 1.
    if (f.WETTING_INTERVAL <= 0) f.WETTING_INTERVAL = 1;
    write_list(iout, {"WETTING FACTOR=", f.WETTING_FACTOR});
    write_list(iout, {"WETTING ITERATION INTERVAL=", f.WETTING_INTERVAL});
    write_list(iout, {"IHDWET=", f.IHDWET});
  } else {
    write_formatted(iout, "(/,1X,'WETTING CAPABILITY IS NOT ACTIVE IN ANY LAYER')", {});
    f.WETTING_FLAG = 0;
  }
}

// Step 12.
void allocate_lpf_arrays(const layer_counts& counts) {
  // Arrays that a run does not need get a single element instead of one per node. Code that walks
  // such an array over all nodes must therefore test the same condition first, as the specific
  // yield scaling at the end of GWF2LPFU1AR does.
  const global_dimensions_record& d = global_dimensions;
  bcf_flow_properties_record& f = bcf_flow_properties;
  const std::size_t nodes = static_cast<std::size_t>(d.NODES);
  const bool transient = d.SIMULATION_KIND != 0;
  // Six flags per layer, one for each property that can be built from parameters: HK, HANI, VKA,
  // primary storage, secondary storage and VKCB.
  f.LAYER_PARAMETER_FLAGS.allocate(6 * static_cast<std::size_t>(d.NLAY), 0);
  f.HK.allocate(nodes, 0.0f);
  f.VKA.allocate(nodes, 0.0f);
  f.VKCB.allocate(d.CONFINING_BED_COUNT >= 1 ? nodes : 1, 0.0f);
  f.PRIMARY_STORAGE.allocate(transient ? nodes : 1, 0.0f);
  // Transport asks for the full array even in a steady run or with confined layers only, though
  // the values then stay 0, as the layer reader fills them only for transient convertible layers.
  const bool secondary = (transient && counts.convertible > 0) || global_options.TRANSPORT_FLAG != 0;
  f.SECONDARY_STORAGE.allocate(secondary ? nodes : 1, 0.0f);
  f.HANI.allocate(counts.anisotropic > 0 ? nodes : 1, 0.0f);
  f.WETDRY.allocate(counts.wettable > 0 ? nodes : 1, 0.0f);
  // Either the global flag or one layer of type 5 is enough. The flag turns convertible layers
  // into type 5 only after this call, so the layer codes alone would not show the need.
  if (global_options.RICHARDS_FLAG == 1 || counts.richards) allocate_richards_arrays();
}

// Step 14.
lpf_parameter_flags read_lpf_parameters(int input_unit, int count) {
  const int iout = global_dimensions.LIST_UNIT;
  const bcf_flow_properties_record& f = bcf_flow_properties;
  lpf_parameter_flags flags;
  // With no parameters every flag stays at its default, and the arrays are read directly.
  if (count <= 0) return flags;
  write_formatted(iout, "(/,1X,'PARAMETERS DEFINED IN THE LPF PACKAGE')", {});
  for (int i = 1; i <= count; ++i) {
    int parameter = 0;
    std::string type;
    UPARARRRP(input_unit, iout, parameter, 1, type, 1, 0, -1);
    if (same_parameter_type(type, "HK")) {
      flags.hk = 1;
    } else if (same_parameter_type(type, "HANI")) {
      // Per-node ratios are read only where CHANI is not positive, so a HANI parameter would go
      // unused in a layer with a positive ratio. All layers are checked, not just those in the
      // parameter's clusters.
      for (int k = 1; k <= global_dimensions.NLAY; ++k) {
        if (f.CHANI(k) > 0.0f) {
          STOP_WITH_REPORT(iout, "(/,1X,'ERROR: WHEN A HANI PARAMETER IS USED, CHANI FOR ALL LAYERS',/,"
                                "1X,'MUST BE LESS THAN OR EQUAL TO 0.0 -- STOP EXECUTION',"
                                "' (GWF2LPFU1AR)')", {});
        }
      }
      flags.hani = 1;
    } else if (same_parameter_type(type, "VKCB")) {
      flags.vkcb = 1;
    } else if (same_parameter_type(type, "VK")) {
      flags.vk = 1;
      // A VK or VANI parameter is checked against LAYVKA as soon as it is defined, which is why
      // the layer codes must have been read by now.
      SGWF2LPFU1CK(iout, parameter, "VK  ");
    } else if (same_parameter_type(type, "VANI")) {
      flags.vani = 1;
      SGWF2LPFU1CK(iout, parameter, "VANI");
    } else if (same_parameter_type(type, "SS")) {
      flags.ss = 1;
    } else if (same_parameter_type(type, "SY")) {
      flags.sy = 1;
    } else {
      // A type that matches none of the seven stops the run, so a misspelt type cannot leave a
      // property silently unset.
      report_records()
          .add_list({"Invalid parameter type for LPF Package"})
          .stop(iout);
    }
  }
  return flags;
}

}  // namespace

// Checks that one parameter's clusters name only layers whose LAYVKA suits its type: VK needs 0,
// VANI anything else. A type other than VK is treated as VANI. The first conflict stops the run,
// so a return means that all clusters agree.
void SGWF2LPFU1CK(int list_unit, int parameter, std::string_view type) {
  const named_parameter_table_record& t = named_parameter_table;
  const parameter_slot& s = t.slot(parameter);
  const bool vk = same_parameter_type(type, "VK");
  for (int c = s.first_location; c <= s.last_location; ++c) {
    const int layer = t.cluster(c, CLUSTER_LAYER);
    if (layer < 1 || layer > global_dimensions.NLAY) continue;  // the cluster reader refused those
    const int layvka = bcf_flow_properties.LAYVKA(layer);
    if (vk && layvka != 0) {
      STOP_WITH_REPORT(list_unit,
                       "(/,1X,'LAYVKA entered for layer ',I3,' is: ',I3,'; however,',' layer ',I3,' is',/,"
                       "' listed in a cluster for parameter \"',A,'\" of type ','VK',' and',/,"
                       "1X,'parameters of type VK can apply only to layers for which',/,"
                       "' LAYVKA is specified as zero -- STOP EXECUTION (SGWF2LPFU1CK)')",
                       {layer, layvka, layer, s.name});
    }
    if (!vk && layvka == 0) {
      STOP_WITH_REPORT(list_unit,
                       "(/,1X,'LAYVKA entered for layer ',I3,' is: ',I3,'; however,',' layer ',I3,' is',/,"
                       "' listed in a cluster for parameter \"',A,'\" of type ','VANI',' and',/,"
                       "1X,'parameters of type VANI can apply only to layers for which',/,"
                       "' LAYVKA is not specified as zero -- STOP EXECUTION',' (SGWF2LPFU1CK)')",
                       {layer, 0, layer, s.name});
    }
  }
}

// Reads the whole input in record order and prepares what stays fixed during the run. The steps
// feed one another: options decide the layer types, the codes give the counts that size the
// arrays, and parameters are checked against the codes before the arrays are filled. Elimination,
// conductances and storage scaling then work on the finished arrays, so the calls cannot be
// reordered freely.
void GWF2LPFU1AR(int input_unit, int lak_unit) {
  static_cast<void>(lak_unit);  // the lake unit plays no part in the LPF input
  const global_dimensions_record& d = global_dimensions;
  bcf_flow_properties_record& f = bcf_flow_properties;
  const int iout = d.LIST_UNIT;

  f.THICKSTRT = 0;
  write_formatted(iout, "(/,1X,'LPF -- LAYER-PROPERTY FLOW PACKAGE, VERSION 7',', 5/2/2005',/,"
                        "9X,'INPUT READ FROM UNIT ',I4)", {input_unit});

  std::string line(LPF_LINE_LENGTH, ' ');
  READ_LINE_SKIP_COMMENTS(input_unit, iout, line);
  int column = 1, start = 0, stop = 0, parameters = 0;
  float real = 0.0f;
  // The scalars share one line and the column moves along it, so the calls must keep the order
  // budget unit, dry head, parameter count. Code 2 fills the integer argument and code 3 the real
  // one; the other is scratch.
  PARSE_NEXT_WORD(line, column, start, stop, 2, f.BCF_CBC_UNIT, real, iout, input_unit);
  int integer = 0;
  PARSE_NEXT_WORD(line, column, start, stop, 3, integer, f.DRY_CELL_HEAD, iout, input_unit);
  PARSE_NEXT_WORD(line, column, start, stop, 2, parameters, real, iout, input_unit);
  // Only unstructured grids have this fourth scalar. On a layered grid the next word is already an
  // option and must be left for the option loop.
  if (d.UNSTRUCTURED_FLAG != 0)
    PARSE_NEXT_WORD(line, column, start, stop, 2, f.IKCFLAG, real, iout, input_unit);

  echo_budget_unit_and_dry_head("(1X,'CELL-BY-CELL FLOWS WILL BE SAVED ON UNIT ',I4)",
                                "(1X,'HEAD AT CELLS THAT CONVERT TO DRY=',1PG13.5)");
  if (parameters >= 1) {
    write_formatted(iout, "(1X,I5,' Named Parameters     ')", {parameters});
  } else {
    // A negative count is treated as no parameters.
    parameters = 0;
    write_formatted(iout, "(A)", {" No named parameters"});
  }
  if (d.UNSTRUCTURED_FLAG != 0)
    echo_connection_input_flag("(1X,'IKCFLAG=1, CONNECTIVITY INPUT OF HY',1X,'(OR TRAN FOR CONFINED) AND CV')");

  lpf_options options;
  // Continues on the same line from the column where the scalars ended, and has to precede the
  // layer codes because THICKSTRT changes how a negative LAYTYP is read.
  read_lpf_options(line, column, input_unit, options);

  const layer_counts counts = read_layer_codes(input_unit);
  read_wetting(input_unit, counts);
  allocate_lpf_arrays(counts);
  // The global flag makes every layer that is not confined a Richards layer. Done before the
  // arrays are read, since the layer reader looks at LAYCON to decide whether Richards arrays
  // follow.
  if (global_options.RICHARDS_FLAG == 1) {
    for (int k = 1; k <= d.NLAY; ++k)
      if (f.LAYCON(k) != 0) f.LAYCON(k) = 5;
  }
  const lpf_parameter_flags flags = read_lpf_parameters(input_unit, parameters);

  if (d.UNSTRUCTURED_FLAG == 0) {
    LPF_READ_LAYER_ARRAYS(input_unit, flags, options.primary_storage_label, options.no_check);
  } else {
    LPF_READ_NODE_ARRAYS(input_unit, flags, options.primary_storage_label, options.no_check);
  }

  check_richards_residual_saturation();
  set_starting_saturation();

  // With connection input the geometric factors already hold the final conductances, so none are
  // built from node properties. Otherwise cells without conductivity are eliminated first, so that
  // the conductances are computed for the cells that remain.
  if (f.IKCFLAG == 0) {
    LPF_ELIMINATE_ZERO_K_CELLS();
    // An eliminated cell never wets again.
    record_rewettable_nodes();
    // A single layer has no vertical connections to compute.
    if (d.NLAY > 1) LPF_VERTICAL_CONDUCTANCE();
    BCF_FIXED_CONDUCTANCES();
  }

  if (d.SIMULATION_KIND != 0) {
    // The second argument adds the thickness to the scaling. A specific storage of 0.001 in a cell
    // 10 thick with area 100 becomes 1, while a storage coefficient of 0.001 becomes 0.1.
    BCF_SCALE_BY_CELL_SIZE(f.PRIMARY_STORAGE, f.STORAGECOEFFICIENT == 0 ? 1 : 0);
    // The yield is always scaled by area alone. Without convertible layers the array may have just
    // one element, so it must not be scaled then.
    if (counts.convertible > 0) BCF_SCALE_BY_CELL_SIZE(f.SECONDARY_STORAGE, 0);
  }
}

}  // namespace sim
