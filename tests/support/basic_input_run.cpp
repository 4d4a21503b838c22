/*
 * Runs the basic input reader on model files placed in a temporary folder and gathers what it
 * left: list file, console text, standard error text, stop message and a text dump of the global
 * model records. The entry points differ in how they fill the folder, by copying a fixture folder
 * or by writing given contents, and then hand over to one routine that opens the name file, reads,
 * closes the units and collects the result. The working directory, the console stream and the
 * buffer of std::cerr belong to the whole process and are switched during a run, so two runs must
 * not overlap in one process.
 */
#include "support/basic_input_run.h"

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <type_traits>

#include "simulator/core/basic_input.h"
#include "simulator/core/model_state.h"
#include "simulator/core/mult_zone_arrays.h"
#include "simulator/core/output_control.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/utilities/parameters.h"
#include "simulator/utilities/records.h"

namespace sim_test {

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives empty text, so a run that stops before its list file exists
// still returns a result. Binary mode keeps the line ends as they were written.
std::string read_whole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Restores the working directory, console and standard error however the
// run ends.
struct run_environment {
  // Taken when the object is built, before run_in changes the directory, so both run_in and the
  // destructor can go back to it.
  fs::path previous_directory = fs::current_path();
  std::ostringstream console;
  std::ostringstream errors;
  std::streambuf* previous_errors = nullptr;
  fs::path folder;

  // mkdtemp overwrites the six X in place and creates the folder, hence the writable string. A
  // throw here skips the destructor, so it has to come before the console and std::cerr are
  // redirected.
  run_environment() {
    std::string pattern = (fs::temp_directory_path() / "kvtxi_basic_XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    folder = pattern;
    sim::set_console_stream(&console);
    previous_errors = std::cerr.rdbuf(errors.rdbuf());
  }
  // The units are closed while the console stream and the folder still exist. Both stream
  // redirections are undone in the body because the string streams they point to are members,
  // destroyed right after it. The folder is left before it is removed, and the error_code
  // overloads keep a failed cleanup from throwing out of a destructor.
  ~run_environment() {
    sim::close_all_units();
    sim::set_list_unit(0);
    sim::set_console_stream(nullptr);
    std::cerr.rdbuf(previous_errors);
    std::error_code ec;
    fs::current_path(previous_directory, ec);
    fs::remove_all(folder, ec);
  }
};

// Expects env.folder to hold the model files already. A simulator_stop becomes part of the result;
// an exception of an unrelated type passes through, and the caller's env then restores the
// process.
basic_input_run run_in(run_environment& env, const std::string& name_file, name_file_variant variant,
                       const std::function<void()>& after = {}, const package_rows& rows = {}) {
  basic_input_run result;
  // A relative name_file, and relative names opened during the run, resolve inside the temporary
  // folder from here on.
  fs::current_path(env.folder);
  const bool loader = variant == name_file_variant::loader;
  const int unit = loader ? sim::LOADER_NAME_FILE_UNIT : sim::DRIVER_NAME_FILE_UNIT;
  try {
    sim::open_unit(unit, name_file, sim::unit_form::formatted, sim::unit_status::old_file,
                   sim::unit_action::read);
    sim::basic_headings headings;
    // With a table of its own the caller replaces the standard package names and supplies the
    // ghost node row. The variant then decides only which unit the name file is opened on.
    if (rows.names != nullptr) {
      int highest = sim::HIGHEST_NAME_FILE_UNIT;
      sim::BAS_ALLOCATE_READ(unit, *rows.names, sim::VERSION_TEXT, sim::DIS_ROW, sim::ZONE_ROW, sim::MULT_ROW, highest,
                             sim::OC_ROW, headings, sim::PVAL_ROW, sim::PROGRAM_NAME_TEXT, sim::CLN_ROW, sim::SGB_ROW,
                             sim::DPT_ROW, rows.gnc_row);
    } else {
      sim::BAS_ALLOCATE_READ_STANDARD(unit, loader ? sim::LOADER_PACKAGE_TYPES : sim::PACKAGE_NAMES,
                                      headings);
    }
    // Called inside the try block with the units still open, so it can go on reading, and a stop
    // it raises is reported like one from the reader. A stop in the reader skips it.
    if (after) after();
  } catch (const sim::simulator_stop& stop) {
    result.stopped = true;
    result.stop_text = stop.what();
  }
  // Reached after a stop as well. The units must be closed before the list file is read back, or
  // records still buffered could be absent from it.
  sim::close_all_units();
  fs::current_path(env.previous_directory);
  result.list_file = read_whole(env.folder / std::string(sim::LIST_FILE_NAME));
  result.console = env.console.str();
  result.error_output = env.errors.str();
  // Dumped after a stop too, so the text then shows the records as far as the reader had filled
  // them.
  result.state = dump_model_state();
  return result;
}

// Reals written so that they read back exactly.
std::string real_text(double value) {
  // to_chars without a format gives the shortest text that reads back to the same value. For a
  // double that is at most 24 characters, as in -2.2250738585072014e-308, so the buffer cannot
  // overflow. No terminator is written, so the string is built from the end pointer.
  char buffer[64];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, r.ptr);
}
// Kept apart from the double overload because widening would change the text: 0.1f gives 0.1 here,
// but 0.10000000149011612 once converted to double.
std::string real_text(float value) {
  char buffer[64];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, r.ptr);
}

// Collects the dump as lines of the form NAME = value. The scalar overloads keep float and double
// apart so that each gets its own shortest text; a long argument would be ambiguous among them and
// not compile.
struct dumper {
  std::ostringstream out;
  void scalar(const char* name, int value) { out << name << " = " << value << '\n'; }
  void scalar(const char* name, float value) { out << name << " = " << real_text(value) << '\n'; }
  void scalar(const char* name, double value) { out << name << " = " << real_text(value) << '\n'; }
  void text(const char* name, const std::string& value) { out << name << " = \"" << value << "\"\n"; }
  template <class T>
  void array(const char* name, const sim::model_array<T>& a) {
    // An array without storage leaves no line at all, whereas an allocated one of length zero
    // leaves its name and the equals sign. The dump thus tells the two apart.
    if (!a.allocated()) return;
    out << name << " =";
    for (const T& v : a) {
      out << ' ';
      // Streaming a real directly would round it to six significant digits, 1234567 becoming
      // 1.23457e+06, and hide small differences.
      if constexpr (std::is_floating_point_v<T>)
        out << real_text(v);
      else
        out << v;
    }
    out << '\n';
  }
  // A handle on another array's storage is named, not repeated.
  template <class T>
  void shared(const char* name, const sim::model_array<T>& a, const char* other_name,
              const sim::model_array<T>& other) {
    // Allocation is tested first, so an array without storage is never named as a handle; it falls
    // through to array, which writes nothing. A separate copy with equal values is written out in
    // full.
    if (a.allocated() && a.shares_storage_with(other))
      out << name << " -> " << other_name << '\n';
    else
      array(name, a);
  }
};

}  // namespace

// The run works on a copy, so files it creates under relative names do not land in the fixture
// folder. A relative folder still resolves against the caller's directory, because only run_in
// changes it, after the copying.
basic_input_run run_basic_input(const std::string& folder, const std::string& name_file,
                                name_file_variant variant) {
  run_environment env;
  for (const auto& entry : fs::directory_iterator(folder))
    fs::copy(entry.path(), env.folder / entry.path().filename(), fs::copy_options::recursive);
  return run_in(env, name_file, variant);
}

// The empty callback tests false in run_in, so the units are closed as soon as the reader returns.
basic_input_run run_basic_input_files(std::initializer_list<fixture_file> files,
                                      const std::string& name_file, name_file_variant variant) {
  return run_model_files(files, name_file, variant, {});
}

basic_input_run run_model_files(const std::vector<fixture_file>& files, const std::string& name_file,
                                name_file_variant variant, const std::function<void()>& after,
                                const package_rows& rows) {
  run_environment env;
  // The temporary stream is destroyed at the end of the statement, so each file is closed before
  // run_in opens it. No folders are created, so a name must lie directly in the temporary folder.
  for (const fixture_file& f : files) std::ofstream(env.folder / f.name, std::ios::binary) << f.content;
  return run_in(env, name_file, variant, after, rows);
}

// Row numbers count from 1 and the table from 0, hence the subtraction. The table is built on the
// first call and lives until the program ends, so a pointer to it stays valid in package_rows.
const sim::package_name_table& driver_table_with_ghost_row() {
  static const sim::package_name_table table = [] {
    sim::package_name_table t = sim::PACKAGE_NAMES;
    t[GHOST_NODE_ROW - 1] = "GNCT";
    t[STREAM_INPUT_ROW - 1] = "SFRT";
    return t;
  }();
  return table;
}

// Starts from a copy of the table with the ghost row, so it holds the GNCT and SFRT entries as
// well as LAKT, and the other table stays as it was.
const sim::package_name_table& driver_table_with_test_rows() {
  static const sim::package_name_table table = [] {
    sim::package_name_table t = driver_table_with_ghost_row();
    t[LAKE_ROW - 1] = "LAKT";
    return t;
  }();
  return table;
}

// Only reads the global records. Labels and order are fixed, so two dumps can be compared as plain
// text; renaming or moving a line changes what such a comparison sees.
std::string dump_model_state() {
  using namespace sim;
  dumper d;
  const global_dimensions_record& g = global_dimensions;
  d.scalar("NLAY", g.NLAY);
  d.scalar("NROW", g.NROW);
  d.scalar("NCOL", g.NCOL);
  d.scalar("NODES", g.NODES);
  d.scalar("NEQS", g.NEQS);
  d.scalar("NJA", g.NJA);
  d.scalar("NJAS", g.NJAS);
  d.scalar("NJAG", g.NJAG);
  d.scalar("IVSD", g.IVSD);
  d.scalar("IDSYMRD", g.IDSYMRD);
  d.scalar("NPER", g.NPER);
  d.scalar("TIME_UNIT", g.TIME_UNIT);
  d.scalar("LENGTH_UNIT", g.LENGTH_UNIT);
  d.scalar("CONFINING_BED_COUNT", g.CONFINING_BED_COUNT);
  d.scalar("BOTTOM_SURFACE_COUNT", g.BOTTOM_SURFACE_COUNT);
  d.scalar("MAX_NODES_PER_LAYER", g.MAX_NODES_PER_LAYER);
  d.scalar("UNSTRUCTURED_FLAG", g.UNSTRUCTURED_FLAG);
  d.scalar("LIST_UNIT", g.LIST_UNIT);
  d.scalar("BAS_UNIT", g.BAS_UNIT);
  d.scalar("SIMULATION_KIND", g.SIMULATION_KIND);

  const global_options_record& o = global_options;
  d.scalar("XSECTION_FLAG", o.XSECTION_FLAG);
  d.scalar("CHTOCH_FLAG", o.CHTOCH_FLAG);
  d.scalar("FREE_FORMAT_FLAG", o.FREE_FORMAT_FLAG);
  d.scalar("PRINTTIME_FLAG", o.PRINTTIME_FLAG);
  d.scalar("PRINTFV_FLAG", o.PRINTFV_FLAG);
  d.scalar("CONVERGE_FLAG", o.CONVERGE_FLAG);
  d.scalar("RICHARDS_FLAG", o.RICHARDS_FLAG);
  d.scalar("TRANSPORT_FLAG", o.TRANSPORT_FLAG);
  d.scalar("SGB_FLAG", o.SGB_FLAG);
  d.scalar("CLN_UNIT", o.CLN_UNIT);
  d.scalar("SGB_UNIT", o.SGB_UNIT);
  d.scalar("DPT_UNIT", o.DPT_UNIT);
  d.scalar("GNC_UNIT", o.GNC_UNIT);
  d.scalar("NO_FLOW_HEAD", o.NO_FLOW_HEAD);
  d.scalar("CONSTANTCV", o.CONSTANTCV);
  d.scalar("NOCVCORRECTION", o.NOCVCORRECTION);
  d.scalar("NOVFC", o.NOVFC);
  d.scalar("ISYMFLG", o.ISYMFLG);
  d.scalar("RICHARDS_LAYER_FLAG", o.RICHARDS_LAYER_FLAG);
  d.scalar("CONDUCTIVITY_RELEASE_MODE", o.CONDUCTIVITY_RELEASE_MODE);
  d.scalar("DPF_FLAG", o.DPF_FLAG);
  d.scalar("DPT_FLAG", o.DPT_FLAG);
  d.scalar("CLN_NODE_OPTION_FLAG", o.CLN_NODE_OPTION_FLAG);
  d.scalar("DDF_UNIT", o.DDF_UNIT);
  d.scalar("FMBE_FLAG", o.FMBE_FLAG);

  const global_connectivity_record& c = global_connectivity;
  d.array("IA", c.IA);
  d.array("JA", c.JA);
  d.array("TRANSPOSE_POSITION", c.TRANSPOSE_POSITION);
  d.array("SYMMETRIC_INDEX", c.SYMMETRIC_INDEX);
  d.array("VERT_CONNECT_INDEX", c.VERT_CONNECT_INDEX);
  d.array("GEOMETRIC_FACTOR", c.GEOMETRIC_FACTOR);
  d.array("FAHL", c.FAHL);
  d.array("CL1", c.CL1);
  d.array("CL2", c.CL2);
  // Where the grid arrays are handles on the whole-model arrays, the line reads GRID_IA -> IA. A
  // change from sharing to an equal copy therefore shows in the dump.
  d.shared("GRID_IA", c.GRID_IA, "IA", c.IA);
  d.shared("GRID_JA", c.GRID_JA, "JA", c.JA);
  d.scalar("GRID_NJA", c.GRID_NJA);
  d.array("NODE_LAYER", c.NODE_LAYER);
  d.array("LAST_NODE_IN_LAYER", c.LAST_NODE_IN_LAYER);

  const global_cell_arrays_record& a = global_cell_arrays;
  d.array("IBOUND", a.IBOUND);
  d.array("HNEW", a.HNEW);
  d.array("HEAD_OLD", a.HEAD_OLD);
  d.array("STRT", a.STRT);
  d.shared("DRAWDOWN_REFERENCE", a.DRAWDOWN_REFERENCE, "STRT", a.STRT);
  d.array("TOP", a.TOP);
  d.array("BOT", a.BOT);
  d.array("AREA", a.AREA);
  d.array("DELR", a.DELR);
  d.array("DELC", a.DELC);
  d.array("LAYCBD", a.LAYCBD);
  d.array("LAYER_TRANSMISSIVITY_VARIES", a.LAYER_TRANSMISSIVITY_VARIES);
  d.array("LAYER_STORAGE_VARIES", a.LAYER_STORAGE_VARIES);
  d.array("CELL_SATURATION", a.CELL_SATURATION);
  d.array("CELL_SATURATION_OLD", a.CELL_SATURATION_OLD);
  d.array("RIGHT_HAND_SIDE", a.RIGHT_HAND_SIDE);
  d.array("MATRIX_COEFFICIENTS", a.MATRIX_COEFFICIENTS);
  d.array("WORK_BUFFER", a.WORK_BUFFER);
  d.array("NODE_FLOW_BALANCE", a.NODE_FLOW_BALANCE);
  d.array("CONNECTION_FACTORS", a.CONNECTION_FACTORS);
  d.array("CONNECTION_FLOW", a.CONNECTION_FLOW);

  const time_discretization_record& t = time_discretization;
  d.array("PERLEN", t.PERLEN);
  d.array("NSTP", t.NSTP);
  d.array("TSMULT", t.TSMULT);
  d.array("STEADY_STATE_FLAGS", t.STEADY_STATE_FLAGS);
  d.scalar("DELT", t.DELT);
  d.scalar("PERTIM", t.PERTIM);
  d.scalar("TOTIM", t.TOTIM);

  d.out << "PACKAGE_UNITS =";
  // Rows are numbered from 1, so the last row is included in the loop.
  for (int row = 1; row <= PACKAGE_ROW_COUNT; ++row) d.out << ' ' << PACKAGE_UNITS(row);
  d.out << '\n';
  d.scalar("BUDGET_TERM_COUNT", budget_accumulators.BUDGET_TERM_COUNT);

  const named_parameter_table_record& p = named_parameter_table;
  d.scalar("NPVAL", p.NPVAL);
  d.scalar("PARAMETER_COUNT", p.PARAMETER_COUNT);
  // Bounded by the number of slots as well as by the count: a count of 5 with 3 slots prints 3
  // lines and reads nothing past the end.
  for (int i = 1; i <= p.PARAMETER_COUNT && i <= static_cast<int>(p.slots.size()); ++i)
    d.out << "PARAMETER " << i << " = \"" << p.slot(i).name << "\" \"" << p.slot(i).type << "\" "
          << real_text(p.slot(i).value) << '\n';

  const output_control_record& oc = output_control;
  d.scalar("HEAD_PRINT_CODE", oc.HEAD_PRINT_CODE);
  d.scalar("DRAWDOWN_PRINT_CODE", oc.DRAWDOWN_PRINT_CODE);
  d.scalar("CONC_PRINT_CODE", oc.CONC_PRINT_CODE);
  d.scalar("IHEDUN", oc.IHEDUN);
  d.scalar("IDDNUN", oc.IDDNUN);
  d.scalar("CONC_SAVE_UNIT", oc.CONC_SAVE_UNIT);
  d.scalar("IBOUUN", oc.IBOUUN);
  // The quotes make an empty format and trailing blanks visible.
  d.text("HEAD_SAVE_FORMAT", oc.HEAD_SAVE_FORMAT);
  d.text("DRAWDOWN_SAVE_FORMAT", oc.DRAWDOWN_SAVE_FORMAT);
  d.text("CONC_SAVE_FORMAT", oc.CONC_SAVE_FORMAT);
  d.text("IBOUND_SAVE_FORMAT", oc.IBOUND_SAVE_FORMAT);
  d.scalar("HEAD_SAVE_LABEL_FLAG", oc.HEAD_SAVE_LABEL_FLAG);
  d.scalar("DRAWDOWN_SAVE_LABEL_FLAG", oc.DRAWDOWN_SAVE_LABEL_FLAG);
  d.scalar("IBOUND_SAVE_LABEL_FLAG", oc.IBOUND_SAVE_LABEL_FLAG);
  d.scalar("COMPACT_BUDGET_FLAG", oc.COMPACT_BUDGET_FLAG);
  d.scalar("AUX_SAVE_FLAG", oc.AUX_SAVE_FLAG);
  // One line for each layer, and none while the flags hold no layers.
  for (int layer = 1; layer <= oc.LAYER_OUTPUT_FLAGS.layers(); ++layer) {
    d.out << "LAYER_OUTPUT_FLAGS " << layer << " =";
    for (int column = 1; column <= OC_FLAG_COLUMNS; ++column) d.out << ' ' << oc.LAYER_OUTPUT_FLAGS(layer, column);
    d.out << '\n';
  }
  d.scalar("OC_RECORD_PERIOD", oc.OC_RECORD_PERIOD);
  d.scalar("OC_RECORD_STEP", oc.OC_RECORD_STEP);
  d.scalar("DDREFERENCE_NEXT", oc.DDREFERENCE_NEXT);
  d.scalar("DDREFERENCE_FLAG", oc.DDREFERENCE_FLAG);
  d.scalar("ATS_FLAG", ats_controls.ATS_FLAG);
  d.scalar("NPTIMES", ats_controls.NPTIMES);
  d.scalar("NPSTPS", ats_controls.NPSTPS);
  d.scalar("FST_FLAG", fst_controls.FST_FLAG);

  const mult_zone_arrays_record& mz = mult_zone_arrays;
  d.scalar("MULTIPLIER_COUNT", mz.MULTIPLIER_COUNT);
  for (int m = 1; m <= mz.MULTIPLIER_COUNT; ++m) {
    // The array is fetched by its number from 1, the name from a container that starts at 0:
    // multiplier 1 has its name at index 0. The zones below follow the same rule.
    d.out << "MULTIPLIER " << m << " \"" << mz.MULTIPLIER_NAMES[static_cast<std::size_t>(m - 1)] << "\" =";
    for (float v : mz.multiplier(m)) d.out << ' ' << real_text(v);
    d.out << '\n';
  }
  d.scalar("ZONE_COUNT", mz.ZONE_COUNT);
  for (int z = 1; z <= mz.ZONE_COUNT; ++z) {
    d.out << "ZONE " << z << " \"" << mz.ZONE_NAMES[static_cast<std::size_t>(z - 1)] << "\" =";
    for (int v : mz.zone(z)) d.out << ' ' << v;
    d.out << '\n';
  }

  // The scalars are written whether or not the run read any flow properties; the arrays appear
  // only once allocated.
  const bcf_flow_properties_record& f = bcf_flow_properties;
  d.scalar("BCF_CBC_UNIT", f.BCF_CBC_UNIT);
  d.scalar("DRY_CELL_HEAD", f.DRY_CELL_HEAD);
  d.scalar("WETTING_FLAG", f.WETTING_FLAG);
  d.scalar("WETTING_FACTOR", f.WETTING_FACTOR);
  d.scalar("WETTING_INTERVAL", f.WETTING_INTERVAL);
  d.scalar("IHDWET", f.IHDWET);
  d.scalar("IKVFLAG", f.IKVFLAG);
  d.scalar("IKCFLAG", f.IKCFLAG);
  d.scalar("BUBBLEPT", f.BUBBLEPT);
  d.scalar("STORAGECOEFFICIENT", f.STORAGECOEFFICIENT);
  d.scalar("THICKSTRT", f.THICKSTRT);
  d.scalar("ANISOTROPY_FLAG", f.ANISOTROPY_FLAG);
  d.array("LAYCON", f.LAYCON);
  d.array("LAYAVG", f.LAYAVG);
  d.array("LAYWET", f.LAYWET);
  d.array("FINITE_ELEMENT_LAYER", f.FINITE_ELEMENT_LAYER);
  d.array("CHANI", f.CHANI);
  d.array("LAYTYP", f.LAYTYP);
  d.array("LAYVKA", f.LAYVKA);
  d.array("THICKSTRT_LAYER", f.THICKSTRT_LAYER);
  d.array("LAYER_PARAMETER_FLAGS", f.LAYER_PARAMETER_FLAGS);
  d.array("HK", f.HK);
  d.array("HANI", f.HANI);
  d.array("VKA", f.VKA);
  d.array("VKCB", f.VKCB);
  d.array("VERTICAL_LEAKANCE", f.VERTICAL_LEAKANCE);
  d.array("PRIMARY_STORAGE", f.PRIMARY_STORAGE);
  d.array("SECONDARY_STORAGE", f.SECONDARY_STORAGE);
  d.array("WETDRY", f.WETDRY);
  d.array("alpha", f.alpha);
  d.array("beta", f.beta);
  d.array("sr", f.sr);
  d.array("brook", f.brook);
  d.array("BUBBLING_POINT_HEAD", f.BUBBLING_POINT_HEAD);
  d.array("VFC_HEAD", f.VFC_HEAD);
  d.array("FACE_ANGLE", f.FACE_ANGLE);
  return d.out.str();
}

}  // namespace sim_test
