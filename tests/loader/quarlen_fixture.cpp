/*
 * Writes a small box model with uniform flow along its rows to a folder, both the input files and
 * the binary outputs a run would leave, so that the loader can be tested without running the
 * simulator. The flow is known in closed form: one formula gives the head at a distance along the
 * row and another the flow through a cell face, and inputs and outputs both draw on them. Inputs
 * come first, then heads and budget records are gathered step by step and saved at the end. A
 * separate function builds the JSON section that names the files written here.
 */
#include "loader/quarlen_fixture.h"

#include <cmath>
#include <sstream>

#include "support/flow_files.h"
#include "support/framework_files.h"

namespace quarlen_fixture {

namespace {

// Nine significant digits are enough for a single-precision value to survive the trip through text
// unchanged.
std::string number(double value) {
  std::ostringstream t;
  t.precision(9);
  t << value;
  return t.str();
}

// Layers share the height equally: top 10, bottom 0 and two layers give 5 each.
double thickness(const model& m) { return (m.top - m.bottom) / m.nlay; }

// Returns the codes of one layer, row by row, which the callers use for every layer. Codes given
// by the model must therefore number nrow times ncol; without them the first and last columns are
// -1 and the rest 1.
std::vector<int> boundary(const model& m) {
  if (!m.ibound.empty()) return m.ibound;
  std::vector<int> codes;
  for (int r = 0; r < m.nrow; ++r)
    for (int c = 1; c <= m.ncol; ++c) codes.push_back(c == 1 || c == m.ncol ? -1 : 1);
  return codes;
}

std::string layer_array(const std::vector<int>& values, int ncol) {
  std::ostringstream t;
  t << "INTERNAL 1 (FREE) 0\n";
  // The line breaks after every ncol values, so each grid row has its own line.
  for (std::size_t i = 0; i < values.size(); ++i) t << values[i] << ((i + 1) % ncol == 0 ? "\n" : " ");
  return t.str();
}

std::string flow_properties(const model& m) {
  std::ostringstream t;
  bool transient = false;
  // One transient period is enough to need storage arrays, which are then written for every layer.
  for (const stress_period& p : m.periods) transient = transient || !p.steady;
  if (m.flow_package == "BCF6") {
    t << m.flow_budget_unit << " -888.0 0 1.0 1 0 0\n";
    for (int k = 0; k < m.nlay; ++k) t << "0 ";
    t << "\nCONSTANT " << number(m.chani) << "\n";
    for (int k = 1; k <= m.nlay; ++k) {
      if (transient) t << "CONSTANT 1.0E-4\n";
      // Transmissivity is k times thickness and leakance k over thickness: k 3 in layers 5 thick
      // gives 15 and 0.6. The last layer has nothing beneath it and so gets no leakance.
      t << "CONSTANT " << number(m.k * thickness(m)) << "\n";
      if (k < m.nlay) t << "CONSTANT " << number(m.k / thickness(m)) << "\n";
    }
    return t.str();
  }
  t << m.flow_budget_unit << " -1.0E30 0\n";
  const auto row = [&](const std::string& value) {
    for (int k = 0; k < m.nlay; ++k) t << value << " ";
    t << "\n";
  };
  row("0");
  row("0");
  row(number(m.chani));
  row("0");
  row("0");
  for (int k = 1; k <= m.nlay; ++k) {
    t << "CONSTANT " << number(m.k) << "\n";
    // A chani of zero or less calls for an anisotropy array in each layer, here 1.0 throughout. It
    // must stand between the two k arrays, since the arrays are read by position.
    if (m.chani <= 0.0) t << "CONSTANT 1.0\n";
    t << "CONSTANT " << number(m.k) << "\n";
    if (transient) t << "CONSTANT 1.0E-5\n";
  }
  return t.str();
}

}  // namespace

// x is measured from the outer edge of column 1, where the head is 100.
double head_at(const model& m, double x) { return 100.0 - m.gradient * x; }

// Darcy's law between neighbouring cells: the head drop, gradient times delr, is divided by the
// same delr, so the column width cancels out.
double face_flow(const model& m) { return m.k * m.gradient * m.delc * thickness(m); }

void write_model(const std::filesystem::path& dir, const model& m) {
  using framework_files::write_text;
  const auto file = [&](const std::string& name) { return (dir / name).string(); };
  const std::string flow_name = m.flow_package == "BCF6" ? "model.bcf" : "model.lpf";
  std::ostringstream nam;
  nam << "# name file of a test model\nLIST 7 model.lst\nBAS6 8 model.bas\nDIS 11 model.dis\nOC 12 model.oc\n"
      << m.flow_package << " 13 " << flow_name << "\n";
  if (m.chd_package) nam << "CHD 14 model.chd\n";
  if (!m.path_type.empty()) nam << m.path_type << " 15 model." << (m.path_type == "PTH" ? "pth" : "path") << "\n";
  // Unit 51 must match the head unit in the output control file below, and a budget unit of 50
  // leads to model.cbb.
  nam << "DATA(BINARY) 50 model.cbb\nDATA(BINARY) 51 model.hds\n";
  for (const std::string& line : m.extra_name_lines) nam << line << "\n";
  write_text(file("model.nam"), nam.str());

  std::ostringstream bas;
  bas << "# basic package of a test model\n# uniform flow\nFREE\n";
  const std::vector<int> codes = boundary(m);
  for (int k = 0; k < m.nlay; ++k) bas << layer_array(codes, m.ncol);
  bas << "-999.0\n";
  for (int k = 0; k < m.nlay; ++k) bas << "CONSTANT 100.0\n";
  write_text(file("model.bas"), bas.str());

  std::ostringstream dis;
  dis << m.nlay << " " << m.nrow << " " << m.ncol << " " << m.periods.size() << " 4 2\n";
  for (int k = 0; k < m.nlay; ++k) dis << (m.laycbd.empty() ? 0 : m.laycbd[static_cast<std::size_t>(k)]) << " ";
  dis << "\nCONSTANT " << number(m.delr) << "\nCONSTANT " << number(m.delc) << "\nCONSTANT " << number(m.top)
      << "\n";
  for (int k = 1; k <= m.nlay; ++k) {
    dis << "CONSTANT " << number(m.top - k * thickness(m)) << "\n";
    // A layer with a nonzero laycbd is followed by a second bottom, a tenth of a layer thickness
    // lower: from top 10 with layers 5 thick, 5 and then 4.5.
    if (!m.laycbd.empty() && m.laycbd[static_cast<std::size_t>(k - 1)] != 0 && k < m.nlay)
      dis << "CONSTANT " << number(m.top - (k + 0.1) * thickness(m)) << "\n";
  }
  for (const stress_period& p : m.periods)
    dis << number(p.perlen) << " " << p.nstp << " " << number(p.tsmult) << (p.steady ? " SS\n" : " TR\n");
  write_text(file("model.dis"), dis.str());

  std::ostringstream oc;
  oc << (m.adaptive ? "HEAD SAVE UNIT 51 ATS\n" : "HEAD SAVE UNIT 51\n") << (m.compact_budget ? "COMPACT BUDGET\n" : "");
  oc << "PERIOD 1 STEP 1\nSAVE HEAD\nSAVE BUDGET\n";
  write_text(file("model.oc"), oc.str());

  write_text(file(flow_name), flow_properties(m));

  std::ostringstream chd;
  const std::vector<int> codes_of_layer = boundary(m);
  // Takes row and column counted from 1; the output loops below count from 0 and add one.
  const auto active = [&](int r, int c) {
    return codes_of_layer[static_cast<std::size_t>((r - 1) * m.ncol + c - 1)] != 0;
  };
  int chd_count = 0;
  // The count precedes the records in the file, so it has to skip inactive end cells just as the
  // loop below does. Five rows with both ends active give 10 a layer.
  for (int r = 1; r <= m.nrow; ++r) chd_count += (active(r, 1) ? 1 : 0) + (active(r, m.ncol) ? 1 : 0);
  chd << chd_count * m.nlay << "\n" << chd_count * m.nlay << "\n";
  for (int k = 1; k <= m.nlay; ++k)
    for (int r = 1; r <= m.nrow; ++r)
      for (int c : {1, m.ncol}) {
        if (!active(r, c)) continue;
        // The head at the cell's centre, 5 from the edge in column 1 when delr is 10. It is
        // written twice, as start and end value, so it stays constant through the period.
        const double h = head_at(m, (c - 0.5) * m.delr);
        chd << k << " " << r << " " << c << " " << number(h) << " " << number(h) << "\n";
      }
  if (m.chd_package) write_text(file("model.chd"), chd.str());

  if (!m.path_type.empty()) {
    framework_files::path_constants constants;
    constants.porosity = m.porosity;
    write_text(file(m.path_type == "PTH" ? "model.pth" : "model.path"),
               m.path_text.empty() ? framework_files::path_text(m.nlay, constants) : m.path_text);
  }
  write_text(file("model.gsf"), framework_files::gsf_rect_text(m.nlay, std::vector<double>(m.ncol, m.delr),
                                                               std::vector<double>(m.nrow, m.delc)));
  for (const auto& [name, text] : m.extra_files) write_text(file(name), text);
  // Extra files are already written here, so a model without outputs still has them.
  if (!m.outputs) return;

  // The outputs of the simulator's run: one head record per layer and the
  // compact budget records of every step.
  flow_files::writer heads(m.real_width), budget(m.real_width);
  const int per_layer = m.nrow * m.ncol;
  std::vector<double> h(static_cast<std::size_t>(per_layer));
  for (int r = 0; r < m.nrow; ++r)
    for (int c = 0; c < m.ncol; ++c) h[static_cast<std::size_t>(r * m.ncol + c)] = head_at(m, (c + 0.5) * m.delr);
  std::vector<double> right(static_cast<std::size_t>(per_layer * m.nlay), 0.0);
  std::vector<flow_files::list_entry> constant_heads;
  const double q = face_flow(m);
  for (int k = 0; k < m.nlay; ++k)
    for (int r = 0; r < m.nrow; ++r)
      for (int c = 0; c < m.ncol; ++c) {
        // Nodes count from 1 along columns, then rows, then layers: with 20 columns, row 2, column
        // 5 of layer 1 is 20 + 4 + 1 = 25.
        const int node = k * per_layer + r * m.ncol + c + 1;
        if (!active(r + 1, c + 1)) continue;
        if (c + 1 < m.ncol) right[static_cast<std::size_t>(node - 1)] = q;
        // What enters at the first column leaves at the last, so a row with both ends active
        // balances to zero.
        if (c == 0) constant_heads.push_back({node, q});
        if (c + 1 == m.ncol) constant_heads.push_back({node, -q});
      }
  // Heads do not vary between rows or layers, so the front and lower faces carry no flow.
  const std::vector<double> zero(right.size(), 0.0);
  double total = 0.0;
  for (std::size_t p = 0; p < m.periods.size(); ++p) {
    const stress_period& period = m.periods[p];
    // First step of a geometric series that sums to perlen: length 10, two steps and multiplier
    // 1.5 give 4, then 6. A multiplier of 1 would divide zero by zero, hence the plain division.
    double delt = period.tsmult == 1.0 ? period.perlen / period.nstp
                                       : period.perlen * (1.0 - period.tsmult) /
                                             (1.0 - std::pow(period.tsmult, period.nstp));
    // Restarts with each period, while total runs on through all of them.
    double pertim = 0.0;
    for (int t = 1; t <= period.nstp; ++t) {
      if (t > 1) delt *= period.tsmult;
      pertim += delt;
      total += delt;
      const int sper = static_cast<int>(p) + 1;
      for (int k = 1; k <= m.nlay; ++k) {
        flow_files::head_header hh;
        hh.tstp = t;
        hh.sper = sper;
        hh.pertim = pertim;
        hh.totim = total;
        // Record labels are 16 characters wide, padded with blanks.
        hh.text = "            HEAD";
        hh.ncol = m.ncol;
        hh.nrow = m.nrow;
        hh.ilay = k;
        heads.head_record(hh, h);
      }
      flow_files::budget_header bh;
      bh.tstp = t;
      bh.sper = sper;
      bh.ncol = m.ncol;
      bh.nrow = m.nrow;
      bh.nlay = -m.nlay;
      bh.delt = delt;
      bh.pertim = pertim;
      bh.totim = total;
      bh.imeth = 1;
      if (m.face_flow_records) {
        bh.text = "FLOW RIGHT FACE ";
        budget.budget_array(bh, right);
        bh.text = "FLOW FRONT FACE ";
        budget.budget_array(bh, zero);
        if (m.nlay > 1) {
          bh.text = "FLOW LOWER FACE ";
          budget.budget_array(bh, zero);
        }
      }
      bh.imeth = 2;
      if (m.constant_head_record) {
        bh.text = "   CONSTANT HEAD";
        budget.budget_list(bh, constant_heads);
      }
      for (const std::string& text : m.extra_budget_texts) {
        bh.text = text;
        // An empty list still puts the label in the file, which is enough for a package's header
        // to be found.
        budget.budget_list(bh, {});
      }
      for (const model::budget_list& list : m.extra_budget_lists) {
        bh.text = list.text;
        std::vector<flow_files::list_entry> entries;
        for (const auto& [node, value] : list.entries) entries.push_back({node, value});
        budget.budget_list(bh, entries);
      }
      // Copied after imeth became 2, so the network's lists keep the list form and the step's
      // times; only the dimensions differ, one row of network nodes in one layer. Node n carries
      // flow n, which would be recognisable if booked on a grid cell.
      flow_files::budget_header network = bh;
      network.ncol = m.network_list_nodes;
      network.nrow = 1;
      network.nlay = -1;
      std::vector<flow_files::list_entry> nodes;
      for (int n = 1; n <= m.network_list_nodes; ++n) nodes.push_back({n, static_cast<double>(n)});
      for (const std::string& text : m.network_list_texts) {
        network.text = text;
        budget.budget_list(network, nodes);
      }
    }
  }
  heads.save(file("model.hds"));
  budget.save(file("model.cbb"));
}

// The file names must match those write_model uses, and precision should suit the model's
// real_width.
Json::Value section(const std::string& precision) {
  Json::Value s;
  s["NAME_FILE"] = "model.nam";
  s["GSF_FILE"]["TYPE"] = "GSF_V.1.1.0";
  s["GSF_FILE"]["FILE_NAME"] = "model.gsf";
  s["OUTPUT_PRECISION"] = precision;
  Json::Value chd;
  chd["CHD"] = 2;
  s["IFACE"].append(chd);
  s["THREAD_COUNT"] = 1;
  return s;
}

}  // namespace quarlen_fixture
