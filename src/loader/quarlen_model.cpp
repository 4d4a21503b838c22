#include "loader/quarlen_model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <set>
#include <sstream>

#include "cells/R-Tree/RTreeTemplate/RTree.h"
#include "cells/bhlt_velocity.h"
#include "cells/cell.h"
#include "cells/cell_block.h"
#include "cells/gsf_grid.h"
#include "cells/parallel_build.h"
#include "flowmodels/flow_workers.h"
#include "flowmodels/flowmodel_factory.h"
#include "flowmodels/settings_text.h"
#include "loader/model_loader.h"
#include "shell/console.h"
#include "shell/switches.h"
#include "simulator/core/package_table.h"
#include "simulator/utilities/stop.h"
#include "simulator/flow/flow_properties.h"

namespace {

const char* const manual_action = "See manual for details.";
const char* const check_action = "Check console and kvtxi_quarlen.lst for details.";
const char* const nam_action = "Ensure file is specified in QUARLEN NAM file and that it exists.";

using flow_settings::gsf_v110;
using flow_settings::lower_case;
using flow_settings::upper_case;

std::ostream& console() { return *console_handle.stream; }

// The name after its last backslash.
std::string after_last_backslash(const std::string& name) {
  const std::size_t slash = name.rfind('\\');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

// What the simulator handed over, kept while the cells are built.
struct quarlen_load {
  int nlay = 0, ncol = 0, nrow = 0, nja = 0, nper = 0, highest_unit = 0, ncln = 0;
  std::vector<int> layer_last_node;
  sim::package_unit_table units;
  sim::budget_file_name_table budget_names;
  // Rows of the packages the tracker books, present in the name file.
  std::vector<int> package_rows;
  std::set<std::string> budget_file_names;
  // The flow package ("BCF6" or "LPF"), the name of its budget unit's
  // variable and the file on that unit ("" when none).
  std::string flow_package;
  std::string flow_budget_variable;
  std::string flow_budget_file;
  sim::loaded_model_arrays arrays;
};

const std::vector<quarlen_package_row>& quarlen_package_table() {
  static const std::vector<quarlen_package_row> table = {
      {2, "WEL", "WELLS"},           {3, "DRN", "DRAINS"},          {4, "RIV", "RIVER LEAKAGE"},
      {5, "EVT", "ET"},              {7, "GHB", "HEAD DEP BOUNDS"}, {8, "RCH", "RECHARGE"},
      {16, "FHB", "SPECIFIED FLOWS"}, {18, "STR", "STREAM LEAKAGE"}, {20, "CHD", "CONSTANT HEAD"},
      {22, "LAK", "LAKE  SEEPAGE"},  {27, "SGB", "SGB CELLS"},      {29, "CLN", "CLN"},
      {39, "ETS", "ET SEGMENTS"},    {40, "DRT", "DRAINS (DRT)"},   {41, "QRT", "SINKS (QRT)"},
      {44, "SFR", "STREAM LEAKAGE"}, {50, "MNW2", "MNW2"},          {52, "MNW1", "MNW"}};
  return table;
}

cls_quarlen::cls_quarlen(const Json::Value& section) : cls_flowmodel(section) {
  if (error_flag) return;
  for (const quarlen_package_row& r : quarlen_package_table()) {
    package_names[r.row] = r.keyword;
    package_budget_texts[r.keyword] = r.budget_text;
  }
  iface_descriptions = {{6, "6 - top face"},
                        {5, "5 - bottom face"},
                        {0, "0 - internal sink/source, with well correction"},
                        {7, "7 - internal sink/source, no well correction"},
                        {2, "2 - side face, determined by kor-VANTEXI"}};

  if (!section.isObject()) {
    set_error("The QUARLEN section must be an object holding the model's files.", manual_action);
    return;
  }
  std::string refusal;
  if (!input_member_text(section, "NAME_FILE", "NOT_SET", name_file, refusal)) {
    set_error(refusal, manual_action);
    return;
  }
  if (name_file == "NOT_SET") {
    set_error("NAME_FILE must be specified.", manual_action);
    return;
  }
  model_base_name = name_file.substr(0, name_file.find('.'));
  // Known as input from here on, also when a later key is refused.
  add_input_file(name_file);

  flow_settings::settings_fault fault;
  if (!flow_settings::gsf_file_member(section, gsf_type, gsf_file_name, fault)) {
    set_error(fault.message, fault.action);
    return;
  }
  add_input_file(gsf_file_name);

  // A number is no precision text: 4 or 32 would read as double precision.
  const Json::Value& precision_value = section["OUTPUT_PRECISION"];
  if (!precision_value.isNull() && !precision_value.isString()) {
    set_error("OUTPUT_PRECISION must be a text naming the precision of the model's head-save and budget files: "
              "SINGLE or DOUBLE.",
              manual_action);
    return;
  }
  std::string precision;
  if (!input_member_text(section, "OUTPUT_PRECISION", "SINGLE", precision, refusal)) {
    set_error(refusal, manual_action);
    return;
  }
  // A text containing "single" selects single precision, any other double;
  // the readers and the loader threads take the width by this one rule.
  output_precision = lower_case(precision);
  const flow_worker_procedure worker = flow_worker_for_precision(output_precision);

  if (section.isMember("IFACE") && !section["IFACE"].isNull()) {
    if (!flow_settings::iface_member(section["IFACE"], package_budget_texts, iface_by_budget_text, fault)) {
      set_error(fault.message, fault.action);
      return;
    }
  }

  if (section.isMember("OPTIONS") && !section["OPTIONS"].isNull() &&
      !flow_settings::connection_options_member(section["OPTIONS"], log, provide_connection, fault)) {
    set_error(fault.message, fault.action);
    return;
  }

  head_file.reset();
  model_type = quarlen_model_type;
  log["NAME file"] = name_file;
  log["GSF file"] = gsf_file_name;
  log["Output precision"] = output_precision;
  log["Model type"] = "QUARLEN";

  start_workers(worker);
  if (!error_flag) {
    print_centred_white(console(),
                        "( " + std::to_string(worker_threads.size()) + " CBB/HDS processing threads initialized)");
  }
}

cls_quarlen::~cls_quarlen() = default;

void cls_quarlen::print_summary(std::ostream& os) {
  print_centred_white(os, "QUARLEN");
  os << '\n';
  const std::size_t width = std::max<std::size_t>({9, name_file.size(), gsf_file_name.size()});
  const std::string rule = " " + std::string(width + 42, '-');
  os << rule << '\n';
  if (colour_enabled) os << apply_console_colour(attr_grey);
  const auto row = [&](const char* label, const std::string& value) {
    os << std::left << std::setw(40) << label << ": " << std::right << std::setw(static_cast<int>(width + 1))
       << value << '\n';
  };
  if (name_file != "NOT_SET") row(" - NAM file", name_file);
  row(" - CBB and HDS Precision", lower_case(output_precision));
  if (colour_enabled) os << apply_console_colour(attr_white);
  os << rule << '\n';
}

namespace {

// Releases the simulator when a load ends before the copy's own release:
// after a detected failure, a stop of the simulator's input or memory
// exhaustion. Nothing of the simulator outlives a load.
struct simulator_release_guard {
  bool armed = true;
  ~simulator_release_guard() {
    if (!armed) return;
    try {
      sim::release_loaded_model();
    } catch (...) {
      // A unit that cannot be flushed while closing: the state is released
      // already, and the load's own failure is the one to report.
    }
  }
};

}  // namespace

void cls_quarlen::read_model() {
  error_flag = false;
  print_justified_white(console(), "- Reading and pre-processing QUARLEN files");
  print_justified_white(console(), "  (this can take some time if the model is large)");
  if (name_file.find("NOT_SET") != std::string::npos) {
    set_error("NAME_FILE not specified in QUARLEN section of kor-VANTEXI input file.",
              "Add it. See manual for details.");
    return;
  }

  // Every file the name file names is read (the model's outputs too, the
  // head and budget files); reading the name file creates the list file in
  // the run folder, which must be none of them.
  for (const std::string& entry : sim::name_file_entries(name_file)) add_input_file(entry);
  if (list_file_is_input(std::string(sim::LIST_FILE_NAME), "QUARLEN")) return;

  quarlen_load load;
  try {
    simulator_release_guard guard;
    int error = 0;
    sim::LOAD_MODEL_BASIC(name_file, load.nlay, load.ncol, load.nrow, load.nja, load.layer_last_node, load.nper,
                          load.highest_unit, load.units, load.ncln, error);
    if (error != 0) {
      set_loader_error(
          "There was a problem initializing QUARLEN variables: unable to read QUARLEN NAM/DIS/BAS files.");
      return;
    }
    nlay = load.nlay;
    ncol = load.ncol;
    nrow = load.nrow;
    log["Note(s)"].append("Successfully initialized QUARLEN.");

    sim::LOAD_MODEL_PACKAGES(load.budget_names, error);
    if (error != 0) {
      set_loader_error("There was a problem reading the QUARLEN input files.");
      return;
    }
    log["Note(s)"].append("Successfully read QUARLEN input files.");
    // The flow package may have moved its unit into the BCF row: which one
    // the name file gave is told by the units read before the packages.
    const bool lpf = load.units(sim::LPF_ROW) > 0;
    load.units = sim::PACKAGE_UNITS;
    // The subsidence package is never read for tracking, and its own budget
    // unit is not indexed: its interbed storage reaches the cells only where
    // it shares a budget file with a package that is.
    if (load.units(sim::SUB_ROW) > 0)
      log["Note(s)"].append(
          "The SUB package is not read: its interbed storage (INST. IB STORAGE, DELAY IB STORAGE) reaches the "
          "cells only from the budget files that other packages name.");

    // The flow package saves the flows between cells, and those of the
    // constant-head cells and of the network's exchange, in its budget
    // file: without it no particle moves but by the boundary terms.
    load.flow_package = lpf ? "LPF" : "BCF6";
    load.flow_budget_variable = lpf ? "ILPFCB" : "IBCFCB";
    const bool flow_package = load.units(sim::BCF_ROW) > 0 || load.units(sim::LPF_ROW) > 0;
    for (const int row : {sim::BCF_ROW, sim::LPF_ROW})
      if (load.flow_budget_file.empty()) load.flow_budget_file = load.budget_names[static_cast<std::size_t>(row - 1)];
    if (flow_package && load.flow_budget_file.empty()) {
      const int unit = sim::bcf_flow_properties.BCF_CBC_UNIT;
      const std::string message =
          "The " + load.flow_package + " package saves no cell-by-cell flows: its budget unit " +
          load.flow_budget_variable +
          (unit > 0 ? " (" + std::to_string(unit) + ") is not connected to a file in the QUARLEN NAM file (" +
                          name_file + ")"
                    : " is 0") +
          ", so the flows between cells (and those of constant heads) are in no file and no particle could be "
          "moved through the model.";
      log["Flow_Package"]["Error(s)"] = message;
      set_error(message,
                "Give the " + load.flow_package + " package a budget unit (" + load.flow_budget_variable +
                    ") that the NAM file connects to a DATA(BINARY) file, rerun QUARLEN-ZEB with the COMPACT BUDGET "
                    "option and try again.",
                name_file);
      return;
    }
    if (!load.flow_budget_file.empty()) {
      // The flow package lists its constant-head cells in every step it
      // saves, none or many.
      every_step_budget_texts.insert("CONSTANT HEAD");
      // and its storage in every step of a transient period.
      every_period_step_budget_texts.insert("STORAGE");
      load.budget_file_names.insert(load.flow_budget_file);
      log["Flow_Package"]["Binary_File"] = after_last_backslash(load.flow_budget_file);
    }

    for (int row = 1; row <= sim::PACKAGE_ROW_COUNT; ++row) {
      const auto keyword = package_names.find(row);
      if (load.units(row) <= 0 || keyword == package_names.end()) continue;
      const std::string& name = load.budget_names[static_cast<std::size_t>(row - 1)];
      Json::Value& entry = log["Boundary_Packages"][keyword->second];
      if (name.empty()) {
        // A package whose flows are in no file cannot be tracked through.
        const std::string message = "The " + keyword->second +
                                    " package saves no cell-by-cell flows: its budget unit is 0 or is not "
                                    "connected to a file in the QUARLEN NAM file.";
        entry["Error(s)"] = message;
        set_error(message,
                  "Give the package a budget unit that the NAM file connects to a DATA(BINARY) file, rerun "
                  "QUARLEN-ZEB and try again.",
                  name_file);
        return;
      }
      load.package_rows.push_back(row);
      every_step_budget_texts.insert(package_budget_texts[keyword->second]);
      load.budget_file_names.insert(name);
      entry["Binary_File"] = after_last_backslash(name);
      entry["Binary_Header"] = package_budget_texts[keyword->second];
    }
    compact_step_budget_texts = sim::LOADED_COMPACT_STEP_TEXTS(load.budget_names);
    // The subsidence package books its interbed storage in every step it
    // saves; it is not read, so where it saves is not known, but a step of
    // a file without a text its other steps hold has lost a record.
    if (load.units(sim::SUB_ROW) > 0)
      every_step_budget_texts.insert({"INST. IB STORAGE", "DELAY IB STORAGE"});
    if (load.budget_file_names.empty()) {
      set_error("The QUARLEN NAM file (" + name_file +
                    ") names no cell-by-cell flow file: neither the flow package nor a boundary package saves its "
                    "flows on a unit that the NAM file connects to a file, so there are no flows to track "
                    "particles through.",
                "Give the flow package (BCF6 or LPF) a budget unit (IBCFCB or ILPFCB) that the NAM file connects "
                "to a DATA(BINARY) file, rerun QUARLEN-ZEB with the COMPACT BUDGET option and try again.",
                name_file);
      return;
    }

    Json::Value& grid_log = log["Grid"];
    grid_log["Number of layers"] = load.nlay;
    layer_last_node = load.layer_last_node;
    layer_count = load.nlay;
    for (int k = 1; k <= load.nlay; ++k) grid_log["Last node-number in layer"].append(layer_last_node[k]);
    int nodes = 0;
    for (int k = 1; k <= load.nlay; ++k) nodes += layer_last_node[k] - layer_last_node[k - 1];
    grid_log["Number of nodes"] = nodes;

    load.arrays.allocate(load.nlay, load.ncol, load.nrow, load.nja, load.nper, load.ncln, nodes);
    load.arrays.highest_unit = load.highest_unit;
    sim::COPY_MODEL_AND_RELEASE(load.arrays);
    if (load.arrays.error != 0) {
      set_error("Unable to map QUARLEN memory to KVTXI.", "");
      Json::Value actions(Json::arrayValue);
      actions.append("There may be insufficient memory or a problem freeing other memory. Try again.");
      actions.append("- If the problem persists, reboot computer.");
      actions.append(
          "- If after smacking your computer a half-dozen times (your choice = your responsibility) there is still "
          "a problem, email " +
          std::string(sim::LOADER_SUPPORT_ADDRESS) + ".");
      log["Error(s)"]["Possible Action(s)"] = actions;
      return;
    }
    // The copy has released the simulator itself.
    guard.armed = false;
  } catch (const sim::simulator_stop& stop) {
    // A stop while the PATH file was read: its text (which names no file)
    // with the file. Any other stop of the simulator's input is the shell's
    // to report, as the stop's own text and console lines tell it.
    if (sim::last_loader_failure.file.empty()) {
      if (!sim::last_stop_file().empty()) throw;
      // A stop that names no line of any file (the name file gives no
      // discretization file, say) is about the files the name file lists.
      const std::string text = trim(stop.what());
      set_error(text.empty() ? "The simulator stopped while reading the flow model's input files." : text,
                "Check console and kvtxi_quarlen.lst for details.", name_file);
      return;
    }
    set_error(trim(stop.what()), check_action, sim::last_loader_failure.file);
    return;
  }
  log["Note(s)"].append("Successfully copied necessary QUARLEN values/arrays.");
  adaptive_time_stepping = load.arrays.adaptive;
  unstructured = load.arrays.unstructured != 0;
  log["Grid"]["Type"] = unstructured ? "Unstructured" : "Structured";

  if (!build_model(load)) return;
  open_output_files(load);
}

void cls_quarlen::set_loader_error(const std::string& message) {
  set_error(message, check_action);
  // The loader's own words (its console line) and the file they are about.
  const sim::loader_failure_report& failure = sim::last_loader_failure;
  if (!failure.message.empty()) log["Error(s)"]["Reason"] = failure.message;
  if (!failure.file.empty()) log["Error(s)"]["File"] = failure.file;
}

bool cls_quarlen::gsf_cells_match(const sim::loaded_model_arrays& a) {
  if (a.unstructured != 0) {
    // The file gives no outlines: the areas and the contacts are checked,
    // not the cells' places among each other.
    if (a.AREA.size() < cells.size()) return check_gsf_cells(gsf_file_name, "DISU file", a.dis_file_name, "", {}, {});
    return check_gsf_cells(gsf_file_name, "DISU file", a.dis_file_name, "AREA",
                           [&a](std::size_t n) { return given_area(a.AREA[n]); }, {});
  }
  // A layered grid: DELR x DELC of the cell's column and row, in every layer.
  return check_gsf_layered_cells(gsf_file_name, "DIS file", a.dis_file_name, a.DELR, a.DELC);
}

bool cls_quarlen::build_model(const quarlen_load& load) {
  const sim::loaded_model_arrays& a = load.arrays;
  const int nodes = static_cast<int>(a.IBOUND.size());
  release_cells();
  cell_count = nodes;
  cells.assign(static_cast<std::size_t>(nodes), nullptr);
  cell_storage = std::make_unique<cell_block>(static_cast<std::size_t>(nodes), sizeof(cls_bhlt_cell));
  property_source = "The PATH file (" + a.path_file_name + ")";
  property_file = a.path_file_name;
  bool pollock = false;
  bool zero_porosity = false;
  // The first active cell with a property outside its range.
  std::string property_problem;
  double highest_top = -1e12;
  double lowest_bottom = 1e12;
  const bool gsf_exact = gsf_type == gsf_v110;
  std::vector<int> node_layer(static_cast<std::size_t>(nodes), 0);
  for (int k = 1; k <= load.nlay; ++k)
    for (int node = layer_last_node[k - 1] + 1; node <= std::min(layer_last_node[k], nodes); ++node)
      node_layer[static_cast<std::size_t>(node - 1)] = k;
  // The cells are independent: built in blocks on THREAD_COUNT threads,
  // each at its own index, so numbering and contents are the same for any
  // thread count.
  for_each_block(build_threads(), static_cast<std::size_t>(nodes), [&](std::size_t begin, std::size_t end) {
    for (std::size_t n = begin; n < end; ++n) {
      const int k = node_layer[n];
      if (k == 0) continue;
      cells[n] = cell_storage->make<cls_bhlt_cell>(n, static_cast<int>(n) + 1, k, a.IBOUND[n],
                                                   a.layer_type[static_cast<std::size_t>(k - 1)], a.TOP[n], a.BOT[n],
                                                   a.HK[n], a.VKA[n], a.HANI[n], a.POROSITY[n], a.RETARDATION[n],
                                                   a.DL[n], a.DTH[n], a.DTV[n]);
      if (gsf_exact) cells[n]->velocity_function = bhlt_velocity;
    }
  });
  for (std::size_t n = 0; n < static_cast<std::size_t>(nodes); ++n) {
    if (node_layer[n] == 0) continue;
    if (a.POROSITY[n] < float_epsilon && a.IBOUND[n] != 0) zero_porosity = true;
    if (a.IBOUND[n] != 0 && property_problem.empty()) {
      property_problem = porosity_problem(a.POROSITY[n]);
      if (!property_problem.empty())
        property_problem = "The PATH file (" + a.path_file_name + ") gives the active cell " + std::to_string(n + 1) +
                           " (layer " + std::to_string(node_layer[n]) + ") " + property_problem + ".";
    }
    if (a.IVELOCITY[n] == 1) pollock = true;
    highest_top = std::max(highest_top, a.TOP[n]);
    lowest_bottom = std::min(lowest_bottom, a.BOT[n]);
  }
  if (pollock) log["Note(s)"].append("The Pollock method is being used for at least one cell.");
  if (!a.path_unread_warning.empty()) {
    log["Warning(s)"].append(a.path_unread_warning);
    print_justified_yellow(console(), a.path_unread_warning);
  }
  // One entry per network node, in node order (the network's arrays are
  // read by node number): the cell it is joined to, none when it has no
  // connection to the grid. Network nodes are not cells; their exchange
  // reaches the joined cell through the grid's "CLN" records.
  for (std::size_t i = 0; i < a.cln_grid_node.size(); ++i) {
    const int node = static_cast<int>(a.cln_grid_node[i]);
    cls_cell* cell = node >= 1 && node <= nodes ? cells[static_cast<std::size_t>(node - 1)] : nullptr;
    cln_cells.push_back(cell);
    if (cell) cln_orientation[cell] = a.cln_orientation[i];
  }

  if (!gsf_exact) {
    set_error("Unknown GSF_FILE TYPE.", "Check input file and try again. See manual for details.");
    return false;
  }
  grid = std::make_unique<gsf_grid>();
  read_gsf_v110(*grid, gsf_file_name, x_extent, y_extent, cell_count, cells.data(), build_threads());
  log["GSF"].append(grid->log);
  if (grid->error_flag) {
    set_grid_error(grid->log, gsf_file_name);
    return false;
  }
  // The records of the network's nodes may follow those of the cells.
  if (grid->records_beyond_cells && a.cln_grid_node.empty()) warn_of_grid_records_beyond_cells(gsf_file_name);
  vertical_extent = highest_top - lowest_bottom;

  // Connections to grid nodes, in the order of each node's row. No file of
  // this version supplies connection codes, so the layers of the cells
  // decide which neighbours lie above and below, with the option or without.
  if (provide_connection) {
    log["Warning(s)"].append(
        "provide_connection: the PATH file supplies no connection codes, so connections are sorted into upper, "
        "lower and side neighbours by the layers of the cells, as without the option.");
  }
  // Each cell's face flows go straight into its row's place in one block
  // for the whole model; each cell changes only its own links (reading its
  // neighbours' layers, which are final), so blocks of cells are connected
  // on threads of their own, and the layers' R-trees after them.
  make_face_flow_rows(a.IA.data());
  std::vector<char> connection_issue(static_cast<std::size_t>(nodes), 0);
  for_each_block(build_threads(), static_cast<std::size_t>(nodes), [&](std::size_t begin, std::size_t end) {
    connect_rows(a.IA.data(), a.JA.data(), begin, end);
    vertical_link_arena links;
    for (std::size_t n = begin; n < end; ++n)
      if (cells[n] && node_layer[n] <= layer_count &&
          !cells[n]->classify_connections(false, nullptr, neighbour_room(a.IA.data(), n), &links))
        connection_issue[n] = 1;
    keep_vertical_links(links);
  });
  for (std::size_t n = 0; n < static_cast<std::size_t>(nodes); ++n)
    if (connection_issue[n]) log["Cells with GSF:DISU Connection Issue"].append(static_cast<int>(n) + 1);
  if (!gsf_cells_match(a)) return false;
  build_layer_rtrees(build_threads());

  Json::Value& periods_log = log["Stress period(s)"];
  periods_log["Number of periods"] = load.nper;
  if (adaptive_time_stepping != 0) {
    periods_log["Note(s)"].append("Adaptive timestepping used.");
  } else {
    if (!make_master_steps(a.PERLEN, a.NSTP, a.TSMULT, &a.steady_state,
                           a.dis_file_name.empty() ? "the QUARLEN model (" + name_file + ")"
                                                   : "the discretization file (" + a.dis_file_name + ")",
                           a.dis_file_name.empty() ? name_file : a.dis_file_name))
      return false;
  }

  if (zero_porosity) {
    set_error("There are cells with zero porosity in the active part of the model domain.",
              "Ensure porosity is appropriately set and try again.", a.path_file_name);
    return false;
  }
  if (!property_problem.empty()) {
    set_error(property_problem, "Correct the value in the PATH file and try again.", a.path_file_name);
    return false;
  }
  return true;
}

bool cls_quarlen::open_output_files(const quarlen_load& load) {
  head_file_name = load.arrays.head_file_name;
  add_input_file(head_file_name);
  for (const std::string& name : load.budget_file_names) add_input_file(name);
  head_file = std::make_unique<quarlen_hds_file>(head_file_name, output_precision);
  if (head_file->error_flag) {
    set_error("There was a problem opening the QUARLEN head-save file (" + head_file_name + ").", nam_action,
              head_file_name);
    return false;
  }
  head_file->index_heads(unstructured ? 1 : 0, load.nper);
  log["Head-save file"] = head_file->log;
  // The reader flags a file without a record too: it holds no heads.
  if (head_file->error_flag) {
    set_file_error("There was a problem indexing the QUARLEN head-save file (" + head_file_name + ").",
                   "Ensure the OUTPUT_PRECISION specified is correct and that the HDS file is not empty.", *head_file);
    return false;
  }
  log["Note(s)"].append("Successfully indexed head-save file.");

  const int first_layer_nodes = layer_last_node.size() > 1 ? layer_last_node[1] : 0;
  for (const std::string& name : load.budget_file_names) {
    auto owned = std::make_unique<quarlen_cbb_file>(name, output_precision);
    quarlen_cbb_file* reader = owned.get();
    budget_file_by_name[name] = std::move(owned);
    if (reader->error_flag) {
      set_error("There was a problem opening the QUARLEN cell-by-cell flow file (" + name + ").", nam_action, name);
      return false;
    }
    // The network's budget unit may write into this file too.
    if (load.ncln > 0 && name == load.arrays.cln_budget_file_name)
      reader->set_network_lists(load.ncln, unstructured, cell_count, load.ncol, load.nrow, load.nlay);
    reader->index_budget(unstructured ? 1 : 0, load.nper, first_layer_nodes);
    log["Cell-by-cell flow file"].append(reader->log);
    // The reader flags a file without a record too: every particle would
    // stay put.
    if (reader->error_flag) {
      set_file_error("There was a problem indexing the QUARLEN cell-by-cell flow file (" + name + ").",
                     "Ensure the OUTPUT_PRECISION specified is correct, that the COMPACT BUDGET option is specified "
                     "in the QUARLEN output-control file, and the CBB file is not empty.",
                     *reader);
      return false;
    }
    log["Note(s)"].append("Successfully indexed cell-by-cell flow file.");
    budget_files.push_back(reader);
    if (!reader->index.empty()) max_budget_time = std::max(max_budget_time, reader->index.back()->TOTIM);
  }

  // The flows between cells are what moves the particles from cell to cell.
  if (!load.flow_budget_file.empty() && cell_count > 1) {
    const quarlen_cbb_file* reader = budget_file_by_name[load.flow_budget_file].get();
    if (reader && !holds_face_flows(*reader)) {
      set_error("The cell-by-cell flow file (" + load.flow_budget_file + ") of the " + load.flow_package +
                    " package holds no flows between cells (FLOW RIGHT FACE, FLOW FRONT FACE, FLOW LOWER FACE or "
                    "FLOW JA FACE), so no particle could be moved through the model.",
                "Ensure the " + load.flow_package + " package's budget unit (" + load.flow_budget_variable +
                    ") is that file's unit and that the OUTPUT CONTROL saves the budget, rerun QUARLEN-ZEB and "
                    "try again.",
                load.flow_budget_file);
      return false;
    }
  }

  for (const int row : load.package_rows) {
    const std::string& keyword = package_names[row];
    const std::string& text = package_budget_texts[keyword];
    Json::Value& entry = log["Boundary_Packages"][keyword];
    const auto code = iface_by_budget_text.find(text);
    entry["IFACE"] = code != iface_by_budget_text.end()
                         ? iface_descriptions[code->second]
                         : "Not specified. Defaulting to 7, unless specified through AUX IFACE in QUARLEN input file.";
    const quarlen_cbb_file* reader = budget_file_by_name[load.budget_names[static_cast<std::size_t>(row - 1)]].get();
    if (reader == nullptr || reader->item_texts.count(text) == 0) {
      const std::string message = "Unable to find Binary_Header (" + text +
                                  ") in QUARLEN output file. Check files. If this is the CLN package - ensure you are "
                                  "running at least v.1.4.00 of QUARLEN-ZEB.";
      entry["Error(s)"] = message;
      // The model's own error names the file, which the package's entry
      // gives only without its folder; a second package missing from its
      // file makes the texts a list.
      const std::string action = "Ensure the file is the one this model's run wrote (its OUTPUT CONTROL saving the "
                                 "budget of " + keyword + "), rerun QUARLEN-ZEB if need be, and try again.";
      const std::string& file = load.budget_names[static_cast<std::size_t>(row - 1)];
      if (error_flag) append_error(message, action, file);
      else set_error(message, action, file);
    }
  }
  return !error_flag;
}

void cls_quarlen::set_master_timing() {
  error_flag = false;
  std::vector<const quarlen_binary_file*> budgets(budget_files.begin(), budget_files.end());
  set_master_timing_from_files(head_file.get(), budgets, adaptive_time_stepping != 0);
}

void register_quarlen_flow_model() {
  set_flow_model_kind("QUARLEN", [](const Json::Value& section) { return std::make_unique<cls_quarlen>(section); });
}
