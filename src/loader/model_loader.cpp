#include "loader/model_loader.h"

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <tuple>

#include "shell/large_pages.h"
#include "flowmodels/path_package.h"
#include "shell/console.h"
#include "simulator/boundaries/boundary_common.h"
#include "simulator/boundaries/drt_package.h"
#include "simulator/boundaries/ets_package.h"
#include "simulator/boundaries/evt_package.h"
#include "simulator/boundaries/fhb_package.h"
#include "simulator/boundaries/list_package.h"
#include "simulator/boundaries/mnw1_input.h"
#include "simulator/boundaries/mnw2_input.h"
#include "simulator/boundaries/qrt_package.h"
#include "simulator/boundaries/recharge.h"
#include "simulator/core/bas_deallocate.h"
#include "simulator/core/basic_input.h"
#include "simulator/cln/cln_input.h"
#include "simulator/cln/cln_network.h"
#include "simulator/core/ghost_nodes.h"
#include "simulator/core/output_control.h"
#include "simulator/core/package_table.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/lakes/lak_solution.h"
#include "simulator/lakes/gage_state.h"
#include "simulator/processes/dpf_package.h"
#include "simulator/processes/sub_package.h"
#include "simulator/processes/tvm_package.h"
#include "simulator/solvers/sms.h"
#include "simulator/solvers/xmd.h"
#include "simulator/streams/sfr_input.h"
#include "simulator/streams/str_state.h"
#include "simulator/transport/bct_state.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/units.h"
#include "simulator/utilities/words.h"

namespace sim {

namespace {

// The model the loader reads is always grid 1 of the multi-grid packages.
constexpr int LOADER_GRID = 1;

// A failure the loader detects itself: an empty console line (unless the
// message follows without one) and the message in red; the message and the
// file it is about ("" for none) are kept for the flow model's report.
void loader_failure(const std::string& message, const std::string& file, int& error,
                    bool empty_line_first = true) {
  if (empty_line_first) *console_handle.stream << '\n';
  print_simulator_error(message.data(), static_cast<int>(message.size()));
  last_loader_failure = {message, file};
  error = 1;
}

// The name file of the load, for the failures of its packages step.
std::string loaded_name_file;

std::string trimmed_right(std::string text) {
  const std::size_t end = text.find_last_not_of(' ');
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

// The name of the file on a budget or head-save unit: the file open on it,
// else the file the name file gave it that does not exist (the read of that
// file then fails naming it); "" when the name file gave the unit no file.
std::string file_on_unit(int unit) {
  if (unit <= 0) return std::string();
  if (unit_is_open(unit)) return trimmed_right(unit_file_name(unit));
  return missing_file_name(unit);
}

// The budget-file name of a package row: from units above 0 only.
void name_budget_file(budget_file_name_table& names, int row, int budget_unit) {
  if (budget_unit > 0) names[static_cast<std::size_t>(row - 1)] = file_on_unit(budget_unit);
}

// The multi-node well packages keep a negative unit for "save, but not
// every step": any unit but 0 names the file, by its absolute value.
void name_signed_budget_file(budget_file_name_table& names, int row, int budget_unit) {
  if (budget_unit != 0) names[static_cast<std::size_t>(row - 1)] = file_on_unit(std::abs(budget_unit));
}

template <class T, class U>
void copy_values(const model_array<T>& source, std::vector<U>& target, std::size_t count) {
  const std::size_t n = std::min({count, source.size(), target.size()});
  for (std::size_t i = 0; i < n; ++i) target[i] = static_cast<U>(source[i]);
}

void close_simulator_units(int highest_unit) {
  for (int unit = 1; unit <= highest_unit; ++unit)
    if (unit_is_open(unit)) close_unit(unit);
}

// Every package release the loader may need, in the order of the release
// table; `all` runs each whatever the unit table says (the end of a load
// that stopped, when the unit table may already be gone). The packages
// that the table leaves alone (EVT, ETS, DRT, QRT, SFR and both multi-node
// well packages) are released at its end: nothing of a load may outlive it.
void run_release_table(bool all) {
  const package_unit_table& u = PACKAGE_UNITS;
  const auto present = [&](int row) { return all || u(row) > 0; };
  if (present(BCF_ROW)) BCF_DEALLOCATE(u(LPF_ROW));
  if (present(WEL_ROW)) WEL_DEALLOCATE();
  if (present(SGB_ROW)) SGB_DEALLOCATE();
  if (present(DRN_ROW)) DRN_DEALLOCATE();
  if (present(RIV_ROW)) RIV_DEALLOCATE();
  if (present(GHB_ROW)) GHB_DEALLOCATE();
  if (present(RCH_ROW)) RCH_DEALLOCATE();
  if (present(FHB_ROW)) FHB_DEALLOCATE();
  if (present(STR_ROW)) STR_DEALLOCATE();
  if (present(CHD_ROW)) CHD_DEALLOCATE();
  // The gage list is never read for tracking: its release frees nothing then.
  if (present(GAGE_ROW)) GAGE_DEALLOCATE();
  // The lake record is made whenever the lake input ran (lakes or streams),
  // and also when a lake file declared no lakes and turned its row off: its
  // release frees whatever exists.
  LAK_DEALLOCATE(u(LAK_ROW));
  // Subsidence and time-variant materials are never read for tracking:
  // their releases free nothing then, but stay in the table's order.
  if (present(SUB_ROW)) SUB_DEALLOCATE();
  // Dual porosity is never read for tracking either.
  if (present(DPF_ROW)) DPF_DEALLOCATE();
  // The solver is never read for tracking; its release frees only what
  // exists.
  if (present(SMS_ROW)) SMS_DEALLOCATE();
  if (all || gnc_corrections.GNC_ACTIVE_ENTRIES > 0 || gnc_corrections.allocated) GNC_DEALLOCATE();
  if (present(TVM_ROW)) TVM_DEALLOCATE();
  if (all || u(PATH_ROW) > 0 || u(PTH_ROW) > 0) PATH_DEALLOCATE();
  EVT_DEALLOCATE(u(BCT_ROW));
  ETS_DEALLOCATE(u(BCT_ROW));
  DRT_DEALLOCATE();
  QRT_DEALLOCATE();
  // Harmless when no stream file was read, or after it turned itself off.
  SFR_DEALLOCATE();
  mnw2_release_all();
  mnw1_release_all();
  // The network's record is released with the basic state only when its
  // unit is known; a load that stopped inside the network input has it
  // partly filled all the same.
  CLN_DEALLOCATE();
}

}  // namespace

void LOAD_MODEL_BASIC(const std::string& name_file, int& NLAY, int& NCOL, int& NROW, int& NJA,
                      std::vector<int>& layer_last_node, int& NPER, int& highest_unit,
                      package_unit_table& units, int& NCLNNDS, int& error) {
  error = 0;
  last_loader_failure = {};
  loaded_name_file = name_file;
  if (!try_open_unit(LOADER_NAME_FILE_UNIT, name_file, unit_form::formatted, unit_status::old_file,
                     unit_action::read)
           .empty()) {
    loader_failure("QUARLEN name file does not exist. Terminating.", name_file, error);
    return;
  }
  int highest = LOADER_HIGHEST_UNIT;
  basic_headings headings;
  // A load reads the files an earlier run wrote and creates or empties none;
  // the simulator's own runs keep their modes, whatever way this one ends.
  struct read_only_scope {
    data_file_mode previous = set_data_file_mode(data_file_mode::read_only);
    ~read_only_scope() { set_data_file_mode(previous); }
  } read_only;
  // A network file is read with the discretization, through the core's hooks.
  install_cln_package();
  BAS_ALLOCATE_READ(LOADER_NAME_FILE_UNIT, LOADER_PACKAGE_TYPES, VERSION_TEXT, DIS_ROW, ZONE_ROW, MULT_ROW,
                    highest, OC_ROW, headings, PVAL_ROW, PROGRAM_NAME_TEXT, CLN_ROW, SGB_ROW, DPT_ROW, GNC_ROW);
  close_unit(LOADER_NAME_FILE_UNIT);

  if (output_control.COMPACT_BUDGET_FLAG != COMPACT_BUDGET_SET) {
    // Without an output control file the name file lacks it.
    const std::string oc_file = file_on_unit(PACKAGE_UNITS(OC_ROW));
    loader_failure("COMPACT BUDGET option not specified in output control file. Terminating.",
                   oc_file.empty() ? name_file : oc_file, error);
    return;
  }
  const global_dimensions_record& d = global_dimensions;
  NLAY = d.NLAY;
  NCOL = d.NCOL;
  NROW = d.NROW;
  NJA = d.NJA;
  NPER = d.NPER;
  if (NLAY > LOADER_MAX_LAYERS) {
    loader_failure("NLAY is greater than 1000. Email this message to " + std::string(LOADER_SUPPORT_ADDRESS) + ".",
                   file_on_unit(PACKAGE_UNITS(DIS_ROW)), error);
    return;
  }
  layer_last_node.assign(static_cast<std::size_t>(NLAY) + 1, 0);
  for (int k = 1; k <= NLAY; ++k)
    layer_last_node[static_cast<std::size_t>(k)] = global_connectivity.LAST_NODE_IN_LAYER(k);
  units = PACKAGE_UNITS;
  const model_array<int>& laycbd = global_cell_arrays.LAYCBD;
  for (int k = 1; k <= NLAY && laycbd.in_range(k); ++k) {
    if (laycbd(k) != 0) {
      loader_failure("Quasi-confining beds (LAYCBD not 0) are not supported.", file_on_unit(PACKAGE_UNITS(DIS_ROW)),
                     error);
      return;
    }
  }
  highest_unit = LOADER_HIGHEST_UNIT;
  // 0 when no network file was read (the record then holds no nodes).
  NCLNNDS = cln_network.NCLNNDS;
}

std::vector<std::string> name_file_entries(const std::string& name_file) {
  std::vector<std::string> files;
  if (!try_open_unit(LOADER_NAME_FILE_UNIT, name_file, unit_form::formatted, unit_status::old_file,
                     unit_action::read)
           .empty())
    return files;
  try {
    std::string record;
    while (read_record(LOADER_NAME_FILE_UNIT, record)) {
      if (!record.empty() && record[0] == '#') continue;
      // The words as the name file's reader parses them: the type, the
      // unit, the file; the last column is the parser's blank.
      std::string line = record + "  ";
      int column = 1, start = 0, end = 0, unit = 0;
      float real = 0.0f;
      PARSE_NEXT_WORD(line, column, start, end, 1, unit, real, -1, 0);
      const std::string type = trimmed_right(word_text(line, start, end));
      PARSE_NEXT_WORD(line, column, start, end, 0, unit, real, -1, 0);
      PARSE_NEXT_WORD(line, column, start, end, 0, unit, real, -1, 0);
      const std::string file = trimmed_right(word_text(line, start, end));
      if (!type.empty() && type != "LIST" && !file.empty()) files.push_back(file);
    }
  } catch (const simulator_stop&) {
    // What could not be read, the load itself reports.
  }
  close_unit(LOADER_NAME_FILE_UNIT);
  return files;
}

void LOAD_MODEL_PACKAGES(budget_file_name_table& names, int& error) {
  error = 0;
  last_loader_failure = {};
  package_unit_table& u = PACKAGE_UNITS;
  // The loader reads no transport input (the BCT and PCB files stay opened
  // and unread): no species, so that the packages that size their input by
  // the species count read none.
  bct_transport.MCOMP = 0;

  if (u(BCF_ROW) > 0 || u(LPF_ROW) > 0) {
    BCF_ALLOCATE_READ(u(BCF_ROW), u(LAK_ROW), u(LPF_ROW), u(TVM_ROW));
    const int cbc = bcf_flow_properties.BCF_CBC_UNIT;
    if (u(BCF_ROW) > 0) name_budget_file(names, BCF_ROW, cbc);
    if (u(LPF_ROW) > 0) name_budget_file(names, LPF_ROW, cbc);
  }
  if (u(WEL_ROW) > 0) {
    WEL_ALLOCATE_READ(u(WEL_ROW));
    name_budget_file(names, WEL_ROW, IWELCB());
  }
  if (u(DRN_ROW) > 0) {
    DRN_ALLOCATE_READ(u(DRN_ROW));
    name_budget_file(names, DRN_ROW, DRN_BUDGET_UNIT());
  }
  if (u(RIV_ROW) > 0) {
    RIV_ALLOCATE_READ(u(RIV_ROW));
    name_budget_file(names, RIV_ROW, RIV_BUDGET_UNIT());
  }
  if (u(EVT_ROW) > 0) {
    EVT_ALLOCATE_READ(u(EVT_ROW), u(BCT_ROW));
    name_budget_file(names, EVT_ROW, evt_state.EVT_BUDGET_UNIT);
  }
  if (u(GHB_ROW) > 0) {
    GHB_ALLOCATE_READ(u(GHB_ROW));
    name_budget_file(names, GHB_ROW, GHB_BUDGET_UNIT());
  }
  if (u(RCH_ROW) > 0) {
    RCH_ALLOCATE_READ(u(RCH_ROW), u(BCT_ROW));
    name_budget_file(names, RCH_ROW, rch_state.RCH_BUDGET_UNIT);
  }
  if (u(FHB_ROW) > 0) {
    FHB_ALLOCATE_READ(u(FHB_ROW), u(FHB_ROW));
    name_budget_file(names, FHB_ROW, fhb.FHB_BUDGET_UNIT);
  }
  // The stream leakage is saved on the first of the package's two units;
  // the second holds only the routing between reaches.
  if (u(STR_ROW) > 0) {
    STR_ALLOCATE_READ(u(STR_ROW));
    name_budget_file(names, STR_ROW, str_state.STR_BUDGET_UNITS[0]);
  }
  // The constant-head flows are written with the flow package's budget.
  if (u(CHD_ROW) > 0) {
    CHD_ALLOCATE_READ(u(CHD_ROW));
    name_budget_file(names, CHD_ROW, bcf_flow_properties.BCF_CBC_UNIT);
  }
  if (u(SGB_ROW) > 0) {
    SGB_ALLOCATE_READ(u(SGB_ROW));
    name_budget_file(names, SGB_ROW, ISGBCB());
  }
  // Streams (row 44), before the lake input that reads their segments. A
  // stream file that turns itself off names no budget file.
  if (u(SFR_ROW) > 0) {
    SFR_ALLOCATE_READ(u(SFR_ROW), u(BCF_ROW), u(LPF_ROW), u(STREAM_UNUSED_ROW), u(BCT_ROW), 1,
                      global_dimensions.LIST_UNIT);
    if (u(SFR_ROW) > 0) name_budget_file(names, SFR_ROW, sfr_state.SFR_BUDGET_UNIT);
  }
  // The lake input also runs for streams alone; a file that declares no
  // lakes turns row 22 off, and then names no budget file.
  if (u(LAK_ROW) > 0 || u(SFR_ROW) > 0) {
    // UZF is never read: the lakes get no unit for it.
    GWF2LAK7U1AR(u(LAK_ROW), u(SFR_ROW), u(BCT_ROW), 0, LOADER_GRID);
    if (u(LAK_ROW) > 0) name_budget_file(names, LAK_ROW, lak_state.LAK_BUDGET_UNIT);
  }
  if (u(ETS_ROW) > 0) {
    GWF2ETS8U1AR(u(ETS_ROW), u(BCT_ROW));
    name_budget_file(names, ETS_ROW, ets_state.ETS_BUDGET_UNIT);
  }
  if (u(DRT_ROW) > 0) {
    DRT_ALLOCATE_READ(u(DRT_ROW));
    name_budget_file(names, DRT_ROW, DRT_BUDGET_UNIT());
  }
  if (u(QRT_ROW) > 0) {
    QRT_ALLOCATE_READ(u(QRT_ROW));
    name_budget_file(names, QRT_ROW, QRT_BUDGET_UNIT());
  }
  if (u(MNW2_ROW) > 0) {
    MNW2_ALLOCATE_READ(u(MNW2_ROW), LOADER_GRID);
    name_signed_budget_file(names, MNW2_ROW, mnw2.IWL2CB);
  }
  if (u(MNW1_ROW) > 0) {
    // The files of its FILE: lines hold the run's results: left alone.
    struct input_only_scope {
      input_only_scope() { mnw1_input_only = true; }
      ~input_only_scope() { mnw1_input_only = false; }
    } input_only;
    MNW1_ALLOCATE_READ(u(MNW1_ROW), u(RTS_ROW), u(TIB_ROW), u(SMS_ROW), u(GMG_ROW), std::string(200, ' '),
                       LOADER_GRID);
    name_signed_budget_file(names, MNW1_ROW, mnw1.MNW1_BUDGET_UNIT);
  }

  // The network's input was read with the discretization. The grid's side
  // of its exchange is saved with the flow package's budget.
  if (u(CLN_ROW) > 0 && (u(BCF_ROW) > 0 || u(LPF_ROW) > 0))
    name_budget_file(names, CLN_ROW, bcf_flow_properties.BCF_CBC_UNIT);

  int path_unit = 0;
  if (u(PATH_ROW) > 0) {
    path_unit = u(PATH_ROW);
  } else if (u(PTH_ROW) > 0) {
    path_unit = u(PTH_ROW);
  } else {
    loader_failure("PATH package must be specified in QUARLEN name file; it is required. See manual for details.",
                   loaded_name_file, error);
    return;
  }
  int status = 0;
  const std::string path_file = file_on_unit(path_unit);
  try {
    PATH_ALLOCATE_READ(path_unit, status);
  } catch (const simulator_stop& stop) {
    // Many of the array readers' texts name no file (a bad control record):
    // the stop has named the line on the console, and the flow model's
    // report names the PATH file (an array it takes from another file, by
    // OPEN/CLOSE or EXTERNAL, is named in the reader's own text).
    last_loader_failure = {stop.what(), path_file};
    throw;
  }
  if (status != 0) loader_failure("Unexpected end-of-file reading PATH file.", path_file, error);
}

budget_text_table LOADED_COMPACT_STEP_TEXTS(const budget_file_name_table& names) {
  const package_unit_table& u = PACKAGE_UNITS;
  budget_text_table texts;
  const auto add = [&](const std::string& file, std::string_view label, const char* package) {
    if (!file.empty()) texts[file].emplace(trimmed(label), package);
  };
  const auto row_file = [&](int row) -> const std::string& { return names[static_cast<std::size_t>(row - 1)]; };
  using labels = budget_term_labels;
  // A list package writes its list's header in every compact step, with
  // none or many rows after it. With a network its rows may be split
  // between the grid's budget file and the network's: left out then.
  if (u(CLN_ROW) <= 0) {
    for (const auto& [row, label, package] : {std::tuple{WEL_ROW, labels::WELLS, "WEL"},
                                              std::tuple{DRN_ROW, labels::DRAINS, "DRN"},
                                              std::tuple{RIV_ROW, labels::RIVER_LEAKAGE, "RIV"},
                                              std::tuple{GHB_ROW, labels::HEAD_DEP_BOUNDS, "GHB"}})
      if (u(row) > 0) add(row_file(row), label, package);
  }
  // The recharge and evapotranspiration packages write their array of the
  // cells of their columns in every compact step.
  for (const auto& [row, label, package] : {std::tuple{RCH_ROW, labels::RECHARGE, "RCH"},
                                            std::tuple{EVT_ROW, labels::ET, "EVT"},
                                            std::tuple{ETS_ROW, labels::ET_SEGMENTS, "ETS"}})
    if (u(row) > 0) add(row_file(row), label, package);
  // The lake package's seepage list, also of a lake beside no cell.
  if (u(LAK_ROW) > 0) add(row_file(LAK_ROW), labels::LAKE_SEEPAGE, "LAK");
  // The stream packages' leakage list, and the list of the flow out of
  // each reach on its own unit: STR writes the latter only beside the
  // former, SFR where its output unit is negative.
  if (u(STR_ROW) > 0) {
    add(row_file(STR_ROW), labels::STREAM_LEAKAGE, "STR");
    if (str_state.STR_BUDGET_UNITS[0] > 0) add(file_on_unit(str_state.STR_BUDGET_UNITS[1]), labels::STR_FLOW_OUT, "STR");
  }
  if (u(SFR_ROW) > 0) {
    add(row_file(SFR_ROW), labels::STREAM_LEAKAGE, "SFR");
    if (sfr_state.SFR_OUTPUT_UNIT < 0) add(file_on_unit(-sfr_state.SFR_OUTPUT_UNIT), labels::SFR_FLOW_OUT, "SFR");
  }
  return texts;
}

namespace {

// `count` zeros in fresh storage, with large pages advised before the zeros
// are written: the per-node and per-connection arrays of a large model are
// a few hundred megabytes.
template <class T>
void zeroed(std::vector<T>& values, std::size_t count) {
  std::vector<T>().swap(values);
  reserve_large(values, count);
  values.assign(count, T{});
}

}  // namespace

void loaded_model_arrays::allocate(int nlay, int ncol, int nrow, int nja, int nper, int ncln, int nodes) {
  const auto n = [](int count) { return static_cast<std::size_t>(count < 0 ? 0 : count); };
  layer_type.assign(n(nlay), 0);
  for (auto* a : {&IBOUND, &IVELOCITY}) zeroed(*a, n(nodes));
  for (auto* a : {&TOP, &BOT, &HK, &VKA, &HANI, &POROSITY, &RETARDATION, &DL, &DTH, &DTV}) zeroed(*a, n(nodes));
  DELR.assign(n(ncol), 0.0);
  DELC.assign(n(nrow), 0.0);
  zeroed(IA, n(nodes) + 1);
  zeroed(JA, n(nja));
  zeroed(ICXNS, n(nja));
  steady_state.assign(n(nper), 0);
  NSTP.assign(n(nper), 0);
  TSMULT.assign(n(nper), 0.0);
  PERLEN.assign(n(nper), 0.0);
  cln_grid_node.assign(n(ncln), 0.0);
  cln_orientation.assign(n(ncln), 0.0);
}

void copy_network_node_arrays(const cln_network_record& network, loaded_model_arrays& a) {
  const int nodes = std::min({network.NCLNNDS, static_cast<int>(a.cln_grid_node.size()),
                              static_cast<int>(a.cln_orientation.size())});
  std::fill(a.cln_grid_node.begin(), a.cln_grid_node.end(), 0.0);
  for (int n = 1; n <= nodes && network.CLN_NODE_TABLE.in_range(n * cln_network_record::NODE_COLUMNS); ++n)
    a.cln_orientation[static_cast<std::size_t>(n - 1)] = network.node(n, 3);
  // Backwards, so that a node's first connection is the one left standing.
  for (int k = network.NCLNGWC; k >= 1; --k) {
    if (!network.CLN_GWF_TABLE.in_range(k * cln_network_record::GWF_COLUMNS)) continue;
    const int n = network.gwf_cln_node(k);
    if (n >= 1 && n <= nodes) a.cln_grid_node[static_cast<std::size_t>(n - 1)] = widen(network.gwf(k, 2));
  }
}

void COPY_MODEL_AND_RELEASE(loaded_model_arrays& a) {
  a.error = 0;
  a.head_file_name = file_on_unit(output_control.IHEDUN);
  a.path_file_name = file_on_unit(PACKAGE_UNITS(PATH_ROW) > 0 ? PACKAGE_UNITS(PATH_ROW) : PACKAGE_UNITS(PTH_ROW));
  a.dis_file_name = file_on_unit(PACKAGE_UNITS(DIS_ROW) > 0 ? PACKAGE_UNITS(DIS_ROW) : PACKAGE_UNITS(DISU_ROW));
  a.path_unread_warning = path_package.unread_warning;
  a.unstructured = global_dimensions.UNSTRUCTURED_FLAG;
  a.adaptive = ats_controls.ATS_FLAG;

  const bcf_flow_properties_record& f = bcf_flow_properties;
  if (f.LAYTYP.allocated()) {
    copy_values(f.LAYTYP, a.layer_type, a.layer_type.size());
  } else if (f.LAYCON.allocated()) {
    copy_values(f.LAYCON, a.layer_type, a.layer_type.size());
  } else {
    loader_failure("Unable to read LAYTYP or LAYCON.", "", a.error);
    return;
  }

  const std::size_t nodes = a.IBOUND.size();
  const global_cell_arrays_record& c = global_cell_arrays;
  const path_package_record& p = path_package;
  copy_values(c.IBOUND, a.IBOUND, nodes);
  copy_values(p.IVELOCITY, a.IVELOCITY, nodes);
  copy_values(c.TOP, a.TOP, nodes);
  copy_values(c.BOT, a.BOT, nodes);

  // A BCF model has no vertical conductivity: its vertical leakance takes
  // the place.
  const model_array<float>* vertical = &f.VKA;
  if (!f.VKA.allocated()) {
    if (!f.VERTICAL_LEAKANCE.allocated()) {
      loader_failure("Unable to read VERT. HK or VCONT.", "", a.error, false);
      return;
    }
    vertical = &f.VERTICAL_LEAKANCE;
  }
  // Every single-precision value is widened exactly (float to double).
  copy_values(f.HK, a.HK, nodes);
  copy_values(*vertical, a.VKA, nodes);
  copy_values(p.POROSITY, a.POROSITY, nodes);
  copy_values(p.RETARDATION, a.RETARDATION, nodes);
  copy_values(p.DL, a.DL, nodes);
  copy_values(p.DTH, a.DTH, nodes);
  copy_values(p.DTV, a.DTV, nodes);

  const model_array<int>& last = global_connectivity.LAST_NODE_IN_LAYER;
  const int nlay = static_cast<int>(a.layer_type.size());
  for (int k = 1; k <= nlay && last.in_range(k); ++k) {
    const bool layer_value = f.CHANI.in_range(k) && f.CHANI(k) > 0.0f;
    for (int n = last(k - 1) + 1; n <= last(k) && static_cast<std::size_t>(n) <= nodes; ++n) {
      float value = 1.0f;
      if (layer_value) value = f.CHANI(k);
      else if (f.HANI.in_range(n)) value = f.HANI(n);
      a.HANI[static_cast<std::size_t>(n - 1)] = widen(value);
    }
  }

  copy_values(global_connectivity.IA, a.IA, a.IA.size());
  copy_values(global_connectivity.JA, a.JA, a.JA.size());
  copy_values(p.ICXNS, a.ICXNS, a.ICXNS.size());
  if (a.unstructured == 0) {
    copy_values(c.DELC, a.DELC, a.DELC.size());
    copy_values(c.DELR, a.DELR, a.DELR.size());
  } else {
    // The cells' areas as the DISU file gives them, which the grid's
    // outlines must match.
    zeroed(a.AREA, nodes);
    copy_values(c.AREA, a.AREA, nodes);
  }
  const time_discretization_record& t = time_discretization;
  copy_values(t.STEADY_STATE_FLAGS, a.steady_state, a.steady_state.size());
  copy_values(t.NSTP, a.NSTP, a.NSTP.size());
  copy_values(t.TSMULT, a.TSMULT, a.TSMULT.size());
  copy_values(t.PERLEN, a.PERLEN, a.PERLEN.size());
  copy_network_node_arrays(cln_network, a);
  a.cln_budget_file_name = cln_network.NCLNNDS > 0 ? file_on_unit(cln_network.ICLNCB) : std::string();

  // The release.
  run_release_table(false);
  const int list = global_dimensions.LIST_UNIT;
  if (list > 0 && unit_is_open(list)) {
    write_record(list, "");
    write_list(list, {"Finished clearing memory."});
  }
  BAS_DEALLOCATE();
  XMD_DEALLOCATE();
  XMD_DEALLOCATE_WORK();
  close_simulator_units(a.highest_unit);
  forget_missing_files();
}

void release_loaded_model() {
  // Each step on its own: one that fails (memory exhausted while a unit is
  // flushed, say) must not keep the others from releasing.
  using step = void (*)();
  const step steps[] = {[] { run_release_table(true); }, [] { BAS_DEALLOCATE(); },
                        [] { XMD_DEALLOCATE(); },       [] { XMD_DEALLOCATE_WORK(); },
                        [] { set_list_unit(0); },
                        [] { close_simulator_units(LOADER_HIGHEST_UNIT); },
                        [] { forget_missing_files(); }};
  for (const step s : steps) {
    try {
      s();
    } catch (...) {
    }
  }
}

}  // namespace sim
