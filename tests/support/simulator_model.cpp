/*
 * Turns a simulator_model description into the text of the simulator's input files, and reads
 * numbers back from gage output. simulator_model_files composes each file in memory, using small
 * helpers for arrays and per-period lists, and collects the name-file lines along the way;
 * write_simulator_model then puts the results on disk. The simulator reads these files in
 * sequence, so the order of the records matters as much as their values. Optional packages appear
 * only when their member is filled in or, for PATH, switched on.
 */
#include "support/simulator_model.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <type_traits>

namespace sim_test {

std::string real_text(double value) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17G", value);
  return buffer;
}

namespace {

// A free-format array: every row of `row_length` values starts a new record
// (a layer array is read row by row, and a read that ends mid-record drops
// the rest of it).
template <class T>
std::string free_array(const std::vector<T>& values, std::size_t row_length, const std::string& control) {
  std::string out = control + "\n";
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::size_t in_row = i % row_length;
    if constexpr (std::is_floating_point_v<T>)
      out += real_text(values[i]);
    else
      out += std::to_string(values[i]);
    // Lines break after ten values and at the end of each row, where the count restarts: a row of
    // 12 takes one line of 10 and one of 2.
    out += (in_row + 1) % 10 == 0 || in_row + 1 == row_length ? "\n" : " ";
  }
  return out;
}
// The multiplier in the control line is 1.0 for reals and 1 for integers, so the simulator takes
// the values as they stand.
std::string free_array(const std::vector<double>& values, std::size_t row_length) {
  return free_array(values, row_length, "INTERNAL 1.0 (FREE) 0");
}
std::string free_array(const std::vector<int>& values, std::size_t row_length) {
  return free_array(values, row_length, "INTERNAL 1 (FREE) 0");
}

// Layer k's slice of a per-cell vector.
template <class T>
std::vector<T> layer_slice(const std::vector<T>& all, int k, int per_layer) {
  // k counts from 0 here: with 6 cells per layer, k = 1 copies elements 6 to 11. The vector must
  // cover all layers, as its length is not checked.
  return std::vector<T>(all.begin() + static_cast<std::ptrdiff_t>(k) * per_layer,
                        all.begin() + static_cast<std::ptrdiff_t>(k + 1) * per_layer);
}

// An empty vector means one constant for the whole array. Any other length than count throws,
// since a short or long array would shift what the simulator reads next.
std::string real_list(const std::vector<double>& values, int count, double fallback) {
  if (values.empty()) return "CONSTANT " + real_text(fallback) + "\n";
  if (static_cast<int>(values.size()) != count) throw std::invalid_argument("array of wrong length");
  return free_array(values, values.size());
}

// Per-period list blocks: the count, then the rows; -1 reuses the last list.
template <class Row, class Writer>
std::string period_lists(const std::vector<std::vector<Row>>& lists, std::size_t periods,
                         const Writer& write_row) {
  std::string out;
  for (std::size_t p = 0; p < periods; ++p) {
    // A period past the end of the lists reuses the last one, whereas an empty list within them
    // writes a count of 0 and so clears the stress. One list of 2 rows over 3 periods gives "2 0"
    // with its rows, then "-1 0" twice.
    if (p >= lists.size()) {
      out += "-1 0\n";
      continue;
    }
    out += std::to_string(lists[p].size()) + " 0\n";
    for (const Row& r : lists[p]) out += write_row(r) + "\n";
  }
  return out;
}

// Gives the largest row count of any period, which the package header declares as its maximum:
// lists of 2, 5 and 3 rows give 5.
template <class Row>
std::size_t longest(const std::vector<std::vector<Row>>& lists) {
  std::size_t n = 0;
  for (const auto& l : lists) n = std::max(n, l.size());
  return n;
}

std::string cell_text(int layer, int row, int column) {
  return std::to_string(layer) + " " + std::to_string(row) + " " + std::to_string(column);
}

}  // namespace

std::vector<written_file> simulator_model_files(const simulator_model& m) {
  const int per_layer = m.rows * m.columns;
  const std::size_t nper = m.periods.size();
  const std::string& n = m.name;
  // The folder prefix is joined as is, so it needs its own trailing separator. It goes only into
  // the name file's input entries; the returned file names and the output entries stay bare.
  const std::string in = m.input_folder + n;
  bool transient = false;
  // One transient period is enough to require storage arrays in the flow file, even if the others
  // are steady.
  for (const simulator_period& p : m.periods) transient = transient || !p.steady;

  const std::string flow_line =
      m.flow_package == "BCF6" ? "BCF6 14 " + in + ".bcf\n" : "LPF 14 " + in + ".lpf\n";
  std::string nam = "LIST 7 " + n + ".lst\nBAS6 8 " + in + ".bas\nDIS 11 " + in + ".dis\n" + flow_line + "OC 15 " + in + ".oc\nSMS 16 " + in + ".sms\nDATA(BINARY) 51 " + n +
                    ".hds\nDATA(BINARY) 50 " + n + ".cbb\n";
  // The name file takes the first place now but gets its text last, because the packages below
  // still add lines to it.
  std::vector<written_file> files = {{n + ".nam", ""}};

  // Basic file: headings, FREE, IBOUND and starting heads per layer.
  std::string bas = "# " + n + ": a model written by the test support\n# \nFREE\n";
  for (int k = 0; k < m.layers; ++k)
    bas += m.ibound.empty() ? std::string("CONSTANT 1\n") : free_array(layer_slice(m.ibound, k, per_layer), static_cast<std::size_t>(m.columns));
  bas += "-999.0\n";
  for (int k = 0; k < m.layers; ++k)
    bas += m.start.empty() ? "CONSTANT " + real_text(m.start_head) + "\n"
                           : free_array(layer_slice(m.start, k, per_layer), static_cast<std::size_t>(m.columns));
  files.push_back({n + ".bas", bas});

  std::string dis = std::to_string(m.layers) + " " + std::to_string(m.rows) + " " +
                    std::to_string(m.columns) + " " + std::to_string(nper) + " 4 2\n";
  for (int k = 0; k < m.layers; ++k) dis += k + 1 == m.layers ? "0\n" : "0 ";
  dis += real_list(m.delr, m.columns, 1.0);
  dis += real_list(m.delc, m.rows, 1.0);
  dis += "CONSTANT " + real_text(m.top) + "\n";
  for (int k = 0; k < m.layers; ++k) {
    // Default bottoms lie 10 apart: with top 10, three layers end at 0, -10 and -20. The thickness
    // helper below repeats this rule and must change with it.
    const double bottom = m.bottoms.empty() ? m.top - 10.0 * (k + 1) : m.bottoms[static_cast<std::size_t>(k)];
    dis += "CONSTANT " + real_text(bottom) + "\n";
  }
  for (const simulator_period& p : m.periods)
    dis += real_text(p.length) + " " + std::to_string(p.steps) + " " + real_text(p.multiplier) +
           (p.steady ? " SS\n" : " TR\n");
  files.push_back({n + ".dis", dis});

  // Flow properties, budgets on unit 50.
  const auto per_layer_line = [&](const std::string& value) {
    std::string line;
    for (int k = 0; k < m.layers; ++k) line += value + (k + 1 == m.layers ? "\n" : " ");
    return line;
  };
  // Thickness of layer k, counted from 0, from the same elevations as the discretization. With top
  // 10 and bottoms 4 and -2, layer k = 1 gives 4 - (-2) = 6.
  const auto thickness = [&](int k) {
    const double above = k == 0 ? m.top : m.bottoms.empty() ? m.top - 10.0 * k : m.bottoms[static_cast<std::size_t>(k - 1)];
    const double below = m.bottoms.empty() ? m.top - 10.0 * (k + 1) : m.bottoms[static_cast<std::size_t>(k)];
    return above - below;
  };
  // Any flow_package other than exactly "BCF6" is written as LPF, here and in the name file.
  const bool bcf = m.flow_package == "BCF6";
  std::string flow;
  if (bcf) {
    // IBCFCB HDRY IWDFLG WETFCT IWETIT IHDWET IKVFLAG; LAYCON; TRPY.
    flow = "50 -888.0 0 1.0 1 0 0\n" + per_layer_line("0") + "CONSTANT 1.0\n";
    for (int k = 0; k < m.layers; ++k) {
      // BCF takes layer totals, so the properties are multiplied by thickness: hk 2 over a
      // thickness of 10 is written as 20. Storage comes before transmissivity within a layer.
      if (transient) flow += "CONSTANT " + real_text(m.ss * thickness(k)) + "\n";
      flow += "CONSTANT " + real_text(m.hk * thickness(k)) + "\n";
      // Leakance links a layer to the one below, so the last layer has none: three layers get two
      // of these arrays.
      if (k + 1 < m.layers) flow += "CONSTANT " + real_text(m.vcont) + "\n";
    }
  } else {
    // LPF: per layer HK and VKA, with SS and SY when a period is transient.
    flow = "50 -1.0E30 0\n";
    if (m.layer_types.empty()) {
      flow += per_layer_line(std::to_string(m.layer_type));  // LAYTYP
    } else {
      for (int k = 0; k < m.layers; ++k)
        flow += std::to_string(m.layer_types[static_cast<std::size_t>(k)]) + (k + 1 == m.layers ? "\n" : " ");
    }
    flow += per_layer_line("0");                           // LAYAVG
    flow += per_layer_line("1.0");                         // CHANI
    flow += per_layer_line("0");                           // LAYVKA
    flow += per_layer_line("0");                           // LAYWET
    for (int k = 0; k < m.layers; ++k) {
      flow += "CONSTANT " + real_text(m.hk) + "\nCONSTANT " + real_text(m.vk) + "\n";
      if (transient) {
        flow += "CONSTANT " + real_text(m.ss) + "\n";
        // The type must be the one written in the LAYTYP line above. The simulator expects
        // specific yield only for layers of non-zero type, and a surplus or absent array would
        // misalign all that follows.
        const int type = m.layer_types.empty() ? m.layer_type : m.layer_types[static_cast<std::size_t>(k)];
        if (type != 0) flow += "CONSTANT " + real_text(m.sy) + "\n";
      }
    }
  }
  files.push_back({n + (bcf ? ".bcf" : ".lpf"), flow});

  std::string oc = "HEAD SAVE UNIT 51\nCOMPACT BUDGET\n";
  // Each step gets its own block, with steps counted anew in every period: periods of 2 and 1
  // steps give 1/1, 1/2 and 2/1.
  for (std::size_t p = 0; p < nper; ++p)
    for (int s = 1; s <= m.periods[p].steps; ++s) {
      oc += "PERIOD " + std::to_string(p + 1) + " STEP " + std::to_string(s) + "\n";
      if (m.print_budget) oc += "PRINT BUDGET\n";
      oc += "SAVE HEAD\nSAVE BUDGET\n";
    }
  // A given output-control text replaces the generated one entirely, so print_budget then has no
  // effect.
  files.push_back({n + ".oc", m.oc.empty() ? oc : m.oc});

  // The generated solver file sets the inner closure a hundred times tighter than the outer one:
  // hclose 1e-9 gives 1e-11. A given SMS text makes hclose, mxiter, inner_iterations and pcgu
  // irrelevant.
  if (!m.sms.empty()) files.push_back({n + ".sms", m.sms});
  else files.push_back({n + ".sms", real_text(m.hclose) + " " + real_text(m.hclose / 100.0) + " " +
                                   std::to_string(m.mxiter) + " " +
                                   std::to_string(m.inner_iterations) + " 0 0 2\n" + m.pcgu + "\n"});

  // The name-file line and the file are added together, here and for the packages below, so the
  // name file lists no package input without its file.
  if (!m.chd.empty()) {
    nam += "CHD 19 " + in + ".chd\n";
    files.push_back({n + ".chd", std::to_string(longest(m.chd)) + " 0\n" +
                                     period_lists(m.chd, nper, [](const chd_cell& c) {
                                       return cell_text(c.layer, c.row, c.column) + " " +
                                              real_text(c.start_head) + " " + real_text(c.end_head);
                                     })});
  }
  if (!m.wel.empty()) {
    nam += "WEL 20 " + in + ".wel\n";
    files.push_back({n + ".wel", std::to_string(longest(m.wel)) + " 50\n" +
                                     period_lists(m.wel, nper, [](const well_cell& c) {
                                       return cell_text(c.layer, c.row, c.column) + " " + real_text(c.rate);
                                     })});
  }
  if (!m.riv.empty()) {
    nam += "RIV 21 " + in + ".riv\n";
    files.push_back({n + ".riv", std::to_string(longest(m.riv)) + " 50\n" +
                                     period_lists(m.riv, nper, [](const river_cell& c) {
                                       return cell_text(c.layer, c.row, c.column) + " " + real_text(c.stage) +
                                              " " + real_text(c.conductance) + " " + real_text(c.bottom);
                                     })});
  }
  if (!m.recharge.empty()) {
    nam += "RCH 22 " + in + ".rch\n";
    std::string rch = "1 50\n";  // recharge to layer 1, budgets on unit 50
    // Each period with a rate writes flag 1 and the array; later ones write -1 to keep the last
    // rate. One rate over two periods gives "1", its constant, then "-1".
    for (std::size_t p = 0; p < nper; ++p)
      rch += p < m.recharge.size() ? "1\nCONSTANT " + real_text(m.recharge[p]) + "\n" : "-1\n";
    files.push_back({n + ".rch", rch});
  }
  if (m.path) {
    nam += "PATH 23 " + in + ".path\n";
    std::string path = "# particle-tracking properties\n0\n";
    const std::string values[6] = {"CONSTANT 0\n", "CONSTANT " + real_text(m.porosity) + "\n",
                                   "CONSTANT 1.0\n", "CONSTANT 0.0\n", "CONSTANT 0.0\n",
                                   "CONSTANT 0.0\n"};
    // Each property is written for all layers before the next one starts, so two layers give
    // twelve lines, with porosity on the third and fourth.
    for (const std::string& v : values)
      for (int k = 0; k < m.layers; ++k) path += v;
    files.push_back({n + ".path", path});
  }
  // From here on, the package texts are copied unaltered, so any unit numbers inside them must
  // match the name-file lines.
  if (!m.cln.empty()) {
    nam += "CLN 24 " + in + ".cln\n";
    files.push_back({n + ".cln", m.cln});
  }
  if (!m.lak.empty()) {
    nam += "LAK 25 " + in + ".lak\n";
    files.push_back({n + ".lak", m.lak});
  }
  if (!m.sfr.empty()) {
    nam += "SFR 60 " + in + ".sfr\n";
    files.push_back({n + ".sfr", m.sfr});
  }
  if (!m.bct.empty()) {
    nam += "BCT 26 " + in + ".bct\n";
    files.push_back({n + ".bct", m.bct});
  }
  if (!m.dpf.empty()) {
    nam += "DPF 62 " + in + ".dpf\n";
    files.push_back({n + ".dpf", m.dpf});
  }
  if (!m.ddf.empty()) {
    nam += "DDF 63 " + in + ".ddf\n";
    files.push_back({n + ".ddf", m.ddf});
  }
  if (!m.dpt.empty()) {
    nam += "DPT 65 " + in + ".dpt\n";
    files.push_back({n + ".dpt", m.dpt});
  }
  if (!m.pcb.empty()) {
    nam += "PCB 27 " + in + ".pcb\n";
    files.push_back({n + ".pcb", m.pcb});
  }
  if (!m.gage.empty()) {
    nam += "GAGE 64 " + in + ".gage\n";
    files.push_back({n + ".gage", m.gage});
    // Each gage unit needs its own output entry: unit 70 of model m becomes "DATA 70 m.gage70".
    // The units are ignored when there is no gage text.
    for (int unit : m.gage_units)
      nam += "DATA " + std::to_string(unit) + " " + n + ".gage" + std::to_string(unit) + "\n";
  }
  nam += m.extra_name_lines;
  files.front().content = nam;
  return files;
}

void write_simulator_model(const simulator_model& m, const std::string& folder) {
  for (const written_file& f : simulator_model_files(m)) {
    // Binary mode keeps the line ends as "\n" on every platform. An existing file of the same name
    // is overwritten.
    std::ofstream out(folder + "/" + f.name, std::ios::binary);
    out << f.content;
    // A file that could not be opened is caught here too, since the insertion leaves the stream in
    // a failed state.
    if (!out) throw std::runtime_error("cannot write " + folder + "/" + f.name);
  }
}

// Rows may differ in length: each line is read up to its first word that is not a number, and a
// blank line gives an empty row. A file that cannot be opened gives no rows instead of an error.
std::vector<std::vector<double>> gage_file_values(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::vector<double>> rows;
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos && line[first] == '"') continue;
    std::istringstream words(line);
    std::vector<double> row;
    for (double v; words >> v;) row.push_back(v);
    rows.push_back(row);
  }
  return rows;
}

}  // namespace sim_test
