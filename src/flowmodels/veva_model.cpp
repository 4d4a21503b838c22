#include "flowmodels/veva_model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <future>
#include <iomanip>
#include <malloc.h>
#include <sstream>
#include <system_error>

#include "cells/R-Tree/RTreeTemplate/RTree.h"
#include "cells/bhlt_velocity.h"
#include "cells/cell.h"
#include "cells/cell_block.h"
#include "cells/gsf_grid.h"
#include "flowmodels/flow_workers.h"
#include "flowmodels/framework_reader.h"
#include "flowmodels/grb_grid.h"
#include "flowmodels/path_package.h"
#include "cells/parallel_build.h"
#include "flowmodels/settings_text.h"
#include "shell/console.h"
#include "shell/switches.h"

namespace {

const char* const manual_action = "See manual for details.";
// The GSF type that names the GRB file's own grid as the cell outlines.
const char* const grb_grid_type = "VEVA_GRB_V.1.0.0";

using flow_settings::gsf_v110;
using flow_settings::lower_case;
using flow_settings::upper_case;

std::ostream& console() { return *console_handle.stream; }

}  // namespace

const std::map<std::string, std::string>& veva_package_table() {
  static const std::map<std::string, std::string> table = {
      {"CHD", "CHD"}, {"DRN", "DRAINS"},        {"EVT", "ET"},   {"GHB", "GHB"},
      {"MAW", "MAW"}, {"RCH", "RCH"},           {"RCHA", "RCHA"}, {"RIV", "RIVER LEAKAGE"},
      {"SFR", "STREAM LEAKAGE"}, {"WEL", "WELLS"}};
  return table;
}

cls_veva::cls_veva(const Json::Value& section) : cls_flowmodel(section) {
  if (error_flag) return;
  if (!section.isObject()) {
    set_error("The NARG_VEVA section must be an object holding the FRAMEWORK model's files.", manual_action);
    return;
  }

  struct file_key {
    const char* key;
    std::string* target;
  };
  for (const file_key& f : {file_key{"GRB_FILE", &grb_file}, file_key{"TDIS_FILE", &tdis_file},
                            file_key{"HDS_FILE", &hds_file}, file_key{"CBB_FILE", &cbb_file},
                            file_key{"PATH_FILE", &path_file}}) {
    std::string refusal;
    if (!input_member_text(section, f.key, "NOT_SET", *f.target, refusal)) {
      set_error(refusal, manual_action);
      return;
    }
    if (*f.target == "NOT_SET") {
      set_error(std::string(f.key) + " must be specified for FRAMEWORK models.", manual_action);
      return;
    }
    // Known as input from here on, also when a later key is refused.
    add_input_file(*f.target);
  }

  flow_settings::settings_fault fault;
  if (!flow_settings::gsf_file_member(section, gsf_type, gsf_file_name, fault)) {
    set_error(fault.message, fault.action);
    return;
  }
  add_input_file(gsf_file_name);

  std::string precision, refusal;
  if (!input_member_text(section, "OUTPUT_PRECISION", "DOUBLE", precision, refusal)) {
    set_error(refusal, manual_action);
    return;
  }
  output_precision = lower_case(precision);
  if (output_precision != "double") {
    log["Warning"]["Message"] = "SINGLE OUTPUT_PRECISION specified. Ignoring. FRAMEWORK is double.";
    output_precision = "double";
  }

  if (section.isMember("IFACE")) {
    if (!flow_settings::iface_member(section["IFACE"], veva_package_table(), iface_by_budget_text, fault)) {
      set_error(fault.message, fault.action);
      return;
    }
  }

  if (section.isMember("OPTIONS") &&
      !flow_settings::connection_options_member(section["OPTIONS"], log, provide_connection, fault)) {
    set_error(fault.message, fault.action);
    return;
  }

  log["GRB file"] = grb_file;
  log["TDIS file"] = tdis_file;
  log["HDS file"] = hds_file;
  log["CBB file"] = cbb_file;
  log["GSF file"] = gsf_file_name;
  log["Output precision"] = output_precision;
  log["Model type"] = "NARG Hydrologic Framework";

  // The boundary packages of a FRAMEWORK model write their budget text in
  // every step they save (with no entries when none is active).
  for (const auto& [package, text] : veva_package_table()) every_step_budget_texts.insert(text);
  // Storage is written in every step of the transient periods.
  every_period_step_budget_texts = {"STO-SS", "STO-SY"};

  start_workers(&flow_worker_double);
  if (!error_flag) {
    print_centred_white(console(),
                        "( " + std::to_string(worker_threads.size()) + " CBB/HDS processing threads initialized)");
  }
}

cls_veva::~cls_veva() = default;

namespace {

// Frees the storage of v (assigning {} would keep its capacity).
template <class T>
void release(std::vector<T>& v) {
  std::vector<T>().swap(v);
}

}  // namespace

void cls_veva::read_model() {
  error_flag = false;
  print_justified_white(console(), "- Reading and pre-processing files of NARG FRAMEWORK");
  print_justified_white(console(), "  (this can take some time if the model is large)");

  if (list_file_is_input(sim::FRAMEWORK_LIST_FILE, "FRAMEWORK")) return;
  std::int32_t nlay = 0, nodes = 0, nja = 0, nper = 0, nvert = 0, njavert = 0, ncpl = 0, status = 0;
  sim::FRAMEWORK_READ_FILES(grb_file, tdis_file, path_file, nlay, nodes, nja, nper, nvert, njavert, ncpl, status,
                            build_threads());
  if (status != 0) {
    set_error("There was a problem reading the FRAMEWORK files.", "Check files and try again.");
    log["Error(s)"]["Reason"] = sim::framework_grid.failure_message;
    // The reason keeps its own words; the file it is about stands apart.
    log["Error(s)"]["File"] = sim::framework_grid.failure_file;
    sim::FRAMEWORK_RELEASE_COPIED();
    sim::FRAMEWORK_DEALLOCATE();
    return;
  }
  this->nlay = nlay;
  log["Note(s)"].append("Successfully read NARG Framework files.");
  if (!sim::path_package.unread_warning.empty()) {
    log["Warning(s)"].append(sim::path_package.unread_warning);
    print_justified_yellow(console(), sim::path_package.unread_warning);
  }

  const bool built = build_model(nlay, nodes, nja, nper, nvert, njavert, ncpl);
  sim::FRAMEWORK_DEALLOCATE();
  // The build's arrays are gone; hand their pages back rather than keep
  // them resident through the whole run.
  malloc_trim(0);
  if (!built) return;
  open_output_files(nper);
}

bool cls_veva::gsf_cells_match(std::int32_t grid_type) {
  const sim::framework_grid_record& g = sim::framework_grid;
  // A DIS grid: DELR x DELC of the cell's column and row, in every layer.
  if (grid_type == 0) return check_gsf_layered_cells(gsf_file_name, "GRB file", grb_file, g.DELR, g.DELC);
  // DISV and DISU: the area of the cell's vertices, the same in every layer.
  // The reader has checked IAVERT and JAVERT against the vertices.
  const std::size_t per_layer = static_cast<std::size_t>(g.NCPL);
  if (per_layer == 0 || g.IAVERT.size() < per_layer + 1)
    return check_gsf_cells(gsf_file_name, "GRB file", grb_file, "", {}, {});
  // The vertex ring of plan cell j, as ring_area and ring_centroid take it.
  const auto ring_of = [](std::size_t j, const auto& use) {
    const sim::framework_grid_record& grid = sim::framework_grid;
    const std::size_t first = static_cast<std::size_t>(grid.IAVERT[j] - 1);
    std::size_t end = static_cast<std::size_t>(grid.IAVERT[j + 1] - 1);
    // A range written closed repeats its first vertex at its end.
    if (end - first > 1 && grid.JAVERT[end - 1] == grid.JAVERT[first]) --end;
    return use(end - first, [first](std::size_t i) {
      const std::size_t v = static_cast<std::size_t>(sim::framework_grid.JAVERT[first + i] - 1);
      return std::make_pair(sim::framework_grid.VERTICES[2 * v], sim::framework_grid.VERTICES[2 * v + 1]);
    });
  };
  return check_gsf_cells(
      gsf_file_name, "GRB file", grb_file, "the area of its vertices",
      [&](std::size_t n) {
        return ring_of(n % per_layer, [](std::size_t count, const auto& at) { return ring_area(count, at); });
      },
      [&](std::size_t n, double& x, double& y) {
        return ring_of(n % per_layer,
                       [&x, &y](std::size_t count, const auto& at) { return ring_centroid(count, at, x, y); });
      });
}

bool cls_veva::build_model(std::int32_t nlay, std::int32_t /*nodes*/, std::int32_t /*nja*/, std::int32_t nper,
                           std::int32_t nvert, std::int32_t njavert, std::int32_t ncpl) {
  sim::framework_arrays a;
  std::int32_t status = 0;
  sim::FRAMEWORK_COPY_ARRAYS(a, status);
  // Each array of the model is held once during the build: the reader's
  // copies go at once, the build's own ones as soon as their step is done.
  sim::FRAMEWORK_RELEASE_COPIED();
  release(a.connection_codes);  // no FRAMEWORK file supplies them (all 0)
  ncol = a.ncol;
  nrow = a.nrow;

  log["Note(s)"].append("Successfully copied necessary QUARLEN values/arrays.");
  Json::Value& grid_log = log["Grid"];
  grid_log["Number of layers"] = nlay;
  layer_last_node = a.last_node_in_layer;
  layer_count = nlay;
  for (std::int32_t k = 1; k <= nlay; ++k) grid_log["Last node-number in layer"].append(layer_last_node[k]);
  const std::int32_t nodes = layer_last_node[nlay] - layer_last_node[0];
  grid_log["Number of nodes"] = nodes;
  unstructured = a.unstructured_flag != 0;
  grid_log["Type"] = unstructured ? "Unstructured" : "Structured";

  // Cells. The FRAMEWORK files give no hydraulic conductivities; nothing in
  // tracking a FRAMEWORK model reads them, so they are 0.
  release_cells();
  cell_count = nodes;
  cells.assign(static_cast<std::size_t>(nodes), nullptr);
  cell_storage = std::make_unique<cell_block>(static_cast<std::size_t>(nodes), sizeof(cls_bhlt_cell));
  // The cells are independent: built in blocks on THREAD_COUNT threads,
  // each at its own index, so numbering and contents are the same for any
  // thread count.
  std::vector<std::int32_t> node_layer(static_cast<std::size_t>(nodes), 0);
  for (std::int32_t i = 1; i <= nlay; ++i)
    for (std::int32_t j = layer_last_node[i - 1] + 1; j <= layer_last_node[i]; ++j)
      node_layer[static_cast<std::size_t>(j - 1)] = i;
  for_each_block(build_threads(), static_cast<std::size_t>(nodes), [&](std::size_t begin, std::size_t end) {
    for (std::size_t n = begin; n < end; ++n) {
      const std::int32_t i = node_layer[n];
      if (i == 0) continue;
      cells[n] = cell_storage->make<cls_bhlt_cell>(
          n, static_cast<std::int32_t>(n) + 1, i, a.boundary_codes[n], a.layer_types[static_cast<std::size_t>(i - 1)],
          a.tops[n], a.bottoms[n], 0.0, 0.0, 0.0, a.porosity[n], a.retardation[n], a.dl[n], a.dth[n], a.dtv[n]);
      // Only a GSF v1.1.0 outline carries the edge links the boundary-series
      // fit needs, and that is the one grid this model reads.
      cells[n]->velocity_function = bhlt_velocity;
    }
  });
  property_source = "The PATH file (" + path_file + ")";
  property_file = path_file;
  bool pollock = false;
  bool zero_porosity = false;
  // The first active cell with a property outside its range.
  std::string property_problem;
  double highest_top = -1e12;
  double lowest_bottom = 1e12;
  for (std::size_t n = 0; n < static_cast<std::size_t>(nodes); ++n) {
    if (node_layer[n] == 0) continue;
    if (a.velocity_codes[n] == 1) pollock = true;
    if (a.boundary_codes[n] != 0 && a.porosity[n] < float_epsilon) zero_porosity = true;
    if (a.boundary_codes[n] != 0 && property_problem.empty()) {
      property_problem = porosity_problem(a.porosity[n]);
      if (!property_problem.empty())
        property_problem = "The PATH file (" + path_file + ") gives the active cell " + std::to_string(n + 1) +
                           " (layer " + std::to_string(node_layer[n]) + ") " + property_problem + ".";
    }
    highest_top = std::max(highest_top, a.tops[n]);
    lowest_bottom = std::min(lowest_bottom, a.bottoms[n]);
  }
  if (pollock) log["Note(s)"].append("The Pollock method is being used for at least one cell.");
  // The cells hold these now.
  release(a.boundary_codes);
  release(a.velocity_codes);
  release(a.tops);
  release(a.bottoms);
  release(a.porosity);
  release(a.retardation);
  release(a.dl);
  release(a.dth);
  release(a.dtv);

  // Cell outlines.
  grid = std::make_unique<gsf_grid>();
  if (gsf_type == gsf_v110) {
    read_gsf_v110(*grid, gsf_file_name, x_extent, y_extent, nodes, cells.data(), build_threads());
  } else if (gsf_type == grb_grid_type) {
    read_grb_grid(*grid, x_extent, y_extent, nvert, njavert, ncpl, nlay, nrow, ncol, cells);
  } else {
    set_error("Unknown GSF_FILE TYPE.", "Check input file and try again. See manual for details.");
    return false;
  }
  log["GSF"].append(grid->log);
  if (grid->error_flag) {
    set_grid_error(grid->log, gsf_file_name);
    return false;
  }
  if (grid->records_beyond_cells) warn_of_grid_records_beyond_cells(gsf_file_name);
  vertical_extent = highest_top - lowest_bottom;

  std::int32_t grid_type = 0;
  sim::FRAMEWORK_GRID_TYPE(grid_type);
  static const char* const type_lines[] = {" -    GRB Grid type: DIS", " -    GRB Grid type: DISV",
                                           " -    GRB Grid type: DISU"};
  console() << type_lines[grid_type] << '\n';

  // Connections in the order of each cell's row of the connection list. The
  // reader has checked every IA and JA entry against the nodes.
  if (provide_connection) {
    log["Warning(s)"].append(
        "provide_connection: the PATH file supplies no connection codes, so connections are sorted into upper, "
        "lower and side neighbours by the layers of the cells, as without the option.");
  }
  const std::vector<std::int32_t>& ia = a.row_starts;
  const std::vector<std::int32_t>& ja = a.connections;
  // Each cell's face flows go straight into its row's place in one block
  // for the whole model (the row bounds them), cells in index order.
  make_face_flow_rows(ia.data());
  const auto connect = [&](std::size_t begin, std::size_t end) {
    connect_rows(ia.data(), ja.data(), begin, end);
    vertical_link_arena links;
    for (std::size_t n = begin; n < end; ++n) {
      cells[n]->classify_connections(false, nullptr, neighbour_room(ia.data(), n), &links);
    }
    keep_vertical_links(links);
  };
  // Each cell changes only its own links, reading its neighbours' layers.
  // A DISU grid has its layers numbered by elevation between making the
  // connections and sorting them, whatever the order of its nodes. Outside
  // DISU the layers are final already, so the R-trees (which read only the
  // layers and boxes) are built on a thread of their own meanwhile.
  forget_lookup_shortcut();
  if (grid_type == 2) {
    for_each_block(build_threads(), static_cast<std::size_t>(nodes),
                   [&](std::size_t begin, std::size_t end) { connect_rows(ia.data(), ja.data(), begin, end); });
    std::size_t ring = 0;
    if (!number_layers_by_elevation(cells, ring)) {
      set_error("The cells of the DISU grid of the GRB file (" + grb_file +
                    ") cannot be put into layers by their elevations: cell " + std::to_string(ring + 1) +
                    " lies above itself, through cells each of whose bottom is the top of the cell beneath it.",
                "Check TOP and BOT of the cells in the GRB file and try again.", grb_file);
      return false;
    }
    for_each_block(build_threads(), static_cast<std::size_t>(nodes), [&](std::size_t begin, std::size_t end) {
      vertical_link_arena links;
      for (std::size_t n = begin; n < end; ++n)
        cells[n]->link_vertical_by_elevation(neighbour_room(ia.data(), n), &links);
      keep_vertical_links(links);
    });
  } else if (build_threads() > 1) {
    std::future<void> trees;
    try {
      trees = std::async(std::launch::async, [this] { build_layer_rtrees(build_threads()); });
    } catch (const std::system_error&) {
      // no thread to spare: the trees are built after the connections
    }
    for_each_block(build_threads(), static_cast<std::size_t>(nodes), connect);
    if (trees.valid()) {
      trees.get();
    } else {
      build_layer_rtrees(build_threads());
    }
  } else {
    connect(0, static_cast<std::size_t>(nodes));
    build_layer_rtrees(1);
  }
  release(a.row_starts);  // ia and ja: the cells hold their connections now
  release(a.connections);

  if (grid_type == 2) {
    std::int32_t deepest = nlay;
    for (const cls_cell* cell : cells) deepest = std::max(deepest, cell->layer);
    layer_count = deepest;
    console() << " -    updated number of layers for GRB DISU: " << layer_count << '\n';
    layer_last_node.assign(static_cast<std::size_t>(layer_count) + 1, 0);
    for (const cls_cell* cell : cells)
      layer_last_node[static_cast<std::size_t>(cell->layer)] =
          std::max(layer_last_node[static_cast<std::size_t>(cell->layer)], cell->node);
    // A layer without cells (NLAY above the layers found) ends where the
    // layer above it ends.
    for (std::int32_t k = 1; k <= layer_count; ++k)
      if (layer_last_node[static_cast<std::size_t>(k)] == 0)
        layer_last_node[static_cast<std::size_t>(k)] = layer_last_node[static_cast<std::size_t>(k - 1)];
    // A record of one layer's values (IMETH 4) books them on the first
    // nodes, taken as the first layer's cells: true only of a grid that
    // numbers its first layer first.
    const std::size_t first_layer = static_cast<std::size_t>(layer_last_node[1]);
    for (std::size_t n = 0; n < first_layer && n < cells.size(); ++n)
      if (cells[n]->layer != 1) {
        first_layer_order_fault = "the DISU grid of the GRB file (" + grb_file +
                                  ") does not number the cells of its first layer first: node " +
                                  std::to_string(n + 1) + " lies in layer " + std::to_string(cells[n]->layer) +
                                  ", node " + std::to_string(first_layer) + " in layer 1";
        first_layer_order_file = grb_file;
        break;
      }
    build_layer_rtrees(build_threads());
  }
  if (gsf_type == gsf_v110 && !gsf_cells_match(grid_type)) return false;

  // Master time steps.
  Json::Value& periods_log = log["Stress period(s)"];
  periods_log["Number of periods"] = nper;
  if (!make_master_steps(a.period_lengths, a.steps_per_period, a.step_multipliers, nullptr,
                         "the TDIS file (" + tdis_file + ")", tdis_file))
    return false;

  if (zero_porosity) {
    set_error("There are cells with zero porosity in the active part of the model domain.",
              "Ensure porosity is appropriately set and try again.", path_file);
    return false;
  }
  if (!property_problem.empty()) {
    set_error(property_problem, "Correct the value in the PATH file and try again.", path_file);
    return false;
  }
  return true;
}

bool cls_veva::open_output_files(std::int32_t nper) {
  const char* const nam_action = "Ensure file is specified in QUARLEN NAM file and that it exists.";
  head_reader = std::make_unique<quarlen_hds_file>(hds_file, output_precision);
  if (head_reader->error_flag) {
    set_error("There was a problem opening the QUARLEN head-save file (" + hds_file + ").", nam_action, hds_file);
    return false;
  }
  head_reader->index_heads(unstructured ? 1 : 0, nper);
  log["Head-save file"] = head_reader->log;
  if (head_reader->error_flag) {
    set_file_error("There was a problem indexing the QUARLEN head-save file (" + hds_file + ").",
                   "Ensure the head-save file was written by this model's run in double precision and is not "
                   "truncated.",
                   *head_reader);
    return false;
  }
  log["Note(s)"].append("Successfully indexed head-save file.");

  auto owned = std::make_unique<veva_cbb_file>(cbb_file);
  veva_cbb_file* reader = owned.get();
  budget_readers_by_name[cbb_file] = std::move(owned);
  if (reader->error_flag) {
    append_error("There was a problem opening the QUARLEN cell-by-cell flow file (" + cbb_file + ").", nam_action,
                 cbb_file);
    return false;
  }
  reader->index_budget(unstructured ? 1 : 0, nper, layer_last_node.size() > 1 ? layer_last_node[1] : 0);
  log["Cell-by-cell flow file"].append(reader->log);
  if (reader->error_flag) {
    set_file_error("There was a problem indexing the QUARLEN cell-by-cell flow file (" + cbb_file + ").",
                   "Ensure the OUTPUT_PRECISION specified is correct, that the COMPACT BUDGET option is specified in "
                   "the QUARLEN output-control file, and the CBB file is not empty.",
                   *reader);
    return false;
  }
  // The flows between cells are what moves the particles from cell to cell.
  if (cell_count > 1 && !holds_face_flows(*reader)) {
    set_error("The cell-by-cell flow file (" + cbb_file +
                  ") holds no flows between cells (FLOW-JA-FACE), so no particle could be moved through the model.",
              "Ensure the flow model saves its budget with the flows between cells (SAVE_FLOWS) and that CBB_FILE "
              "names that file, and try again.",
              cbb_file);
    return false;
  }
  log["Note(s)"].append("Successfully indexed cell-by-cell flow file.");
  budget_readers.push_back(reader);
  return true;
}

void cls_veva::set_master_timing() {
  error_flag = false;
  std::vector<const quarlen_binary_file*> budgets(budget_readers.begin(), budget_readers.end());
  set_master_timing_from_files(head_reader.get(), budgets, false);
}

void cls_veva::print_summary(std::ostream& os) {
  const std::string* names[] = {&grb_file, &tdis_file, &path_file, &hds_file, &cbb_file, &gsf_file_name};
  std::size_t width = 9;
  for (const std::string* name : names) width = std::max(width, name->size());
  std::string rule(width + 43, '-');
  rule[0] = ' ';
  print_centred_white(os, "NARG Hydrologic Framework");
  os << rule << '\n';
  if (colour_enabled) os << apply_console_colour(attr_grey);
  const auto row = [&](const char* label, const std::string& value) {
    os << std::left << std::setw(40) << label << ": " << std::right << std::setw(static_cast<int>(width)) << value
       << '\n';
  };
  const char* const labels[] = {" - GRB file", " - TDIS file", " - KVTXI VTX file", " - HDS file", " - CBB file"};
  const std::string* values[] = {&grb_file, &tdis_file, &path_file, &hds_file, &cbb_file};
  for (int i = 0; i < 5; ++i)
    if (*values[i] != "NOT_SET") row(labels[i], *values[i]);
  row(" - CBB and HDS Precision", output_precision);
  if (colour_enabled) os << apply_console_colour(attr_white);
  os << rule << '\n';
}
