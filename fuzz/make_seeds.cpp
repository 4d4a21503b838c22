// Writes the seed corpora of the fuzz targets: make_seeds <folder> fills
// <folder>/<target>/ with small valid inputs (and the reviewed faults'
// reproducers) made by the test writers, each with the option bytes its
// target reads first.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_models.h"
#include "model_folder.h"
#include "support/flow_files.h"
#include "support/framework_files.h"
#include "support/lake_files.h"
#include "support/shapefile_writer.h"
#include "support/simulator_model.h"
#include "support/vava_files.h"

namespace fs = std::filesystem;

namespace {

fs::path out_root;
fs::path work;

std::string bytes_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void seed(const std::string& target, const std::string& name, const std::string& content) {
  const fs::path folder = out_root / target;
  fs::create_directories(folder);
  std::ofstream(folder / name, std::ios::binary) << content;
}

std::string prefixed(std::initializer_list<unsigned char> options, const std::string& rest) {
  return std::string(options.begin(), options.end()) + rest;
}

flow_files::budget_header compact(const std::string& text, int imeth) {
  flow_files::budget_header h;
  h.text = text;
  h.imeth = imeth;
  h.ncol = 4;
  h.nrow = 2;
  h.nlay = -1;
  h.delt = 1.0;
  h.pertim = 1.0;
  h.totim = 1.0;
  return h;
}

void flow_output_seeds() {
  const std::string uniform = (work / "uniform").string();
  fs::create_directories(uniform);
  framework_files::write_uniform_model(uniform, {});
  const std::string grb = bytes_of(uniform + "/model.grb");
  const std::string tdis = bytes_of(uniform + "/model.tdis");
  const std::string path = bytes_of(uniform + "/model.path");
  const std::string hds = bytes_of(uniform + "/model.hds");
  const std::string cbb = bytes_of(uniform + "/model.cbb");
  const std::string gsf = bytes_of(uniform + "/model.gsf");

  seed("framework_files", "grb", prefixed({0}, grb));
  seed("framework_files", "tdis", prefixed({1}, tdis));
  seed("framework_files", "path", prefixed({2}, path));
  seed("framework_files", "grb-dis-size-overflow",
       prefixed({0}, bytes_of(KVTXI_TEST_DATA_DIR "/flowmodels/grb-dis-size-overflow.grb")));
  seed("step_loading", "hds", prefixed({0}, hds));
  seed("step_loading", "cbb", prefixed({1}, cbb));
  seed("head_file", "uniform", prefixed({0}, hds));
  seed("budget_file", "framework", prefixed({0, 0, 2}, cbb));
  seed("budget_file", "budget-header-int64-min",
       prefixed({1, 1, 1}, bytes_of(KVTXI_TEST_DATA_DIR "/flowmodels/budget-header-int64-min.cbb")));
  seed("gsf", "uniform", prefixed({9}, gsf));

  const fs::path quarlen = work / "quarlen";
  fs::create_directories(quarlen);
  quarlen_fixture::write_model(quarlen, fuzz::quarlen_timing_model());
  seed("quarlen_timing", "model", bytes_of((quarlen / "model.cbb").string()));
  seed("gsf", "two_cells", prefixed({1}, bytes_of(KVTXI_TEST_DATA_DIR "/cells/two_cells_v110.gsf")));

  // Every storage method of a budget file, single precision, 8 cells per layer.
  flow_files::writer methods(4);
  methods.budget_list(compact("WELLS", 2), {{1, 0.5}, {2, 1.5}});
  methods.budget_aux_list(compact("DRAINS", 5), {"IFACE"}, {{1, {1, 6}}, {2, {2, 5}}});
  methods.budget_layer(compact("RECHARGE", 3), std::vector<std::int32_t>(8, 1), std::vector<double>(8, 0.25));
  methods.budget_array(compact("ET", 4), std::vector<double>(8, 0.5));
  methods.budget_id_list(compact("SFR", 6), {"GWF", "MODEL", "SFR", "PACKAGE"}, {"FLOW-AREA"},
                         {{1, 3, {0.5, 1}}, {2, 4, {1.5, 2}}});
  methods.budget_array(compact("STORAGE", 1), std::vector<double>(8, 2.0));
  seed("budget_file", "methods", prefixed({8 << 1, 1, 0}, methods.bytes()));

  flow_files::writer heads(4);
  for (int step = 1; step <= 2; ++step) {
    flow_files::head_header h;
    h.tstp = step;
    h.totim = step;
    h.pertim = step;
    h.ncol = 4;
    h.nrow = 2;
    heads.head_record(h, std::vector<double>(8, 10.0 - step));
  }
  seed("head_file", "single", prefixed({2}, heads.bytes()));
}

void cells_seeds() {
  seed("drift_file", "wells",
       prefixed({0}, "\"x\",\"y\",\"val\",\"event\",\"term\",\"name\"\n100.5,200.25,-3.5,E1,9,W2\n110,210,1.25,E1,10,W1\n"
                     "130,230,7,E2,A,W9\n"));
  seed("drift_file", "noflow",
       prefixed({1}, "event,name,x,y,x2,y2,term,val\nE1,wall,0,0,10,0,B,0.5\nE1,wall,10,0,10,10,B,0.75\n"
                     "E2,other,5,5,6,6,A,2\n"));
  seed("drift_file", "linesink",
       prefixed({2}, "x,y,x2,y2,val,event,term,name\n0,0,4,0,0.1,E1,t1,river\n4,0,4,3,0.2,E1,t1,river\n"
                     "0,9,9,9,0.3,E2,t1,canal\n"));

  vava_files::rect_grid grid;
  grid.ncols = 3;
  grid.nrows = 2;
  const std::string gsf = (work / "vava.gsf").string();
  vava_files::write_gsf(gsf, grid);
  seed("gsf", "vava", prefixed({5}, bytes_of(gsf)));
  const std::vector<double> values = {1, 2, 3, 4.5, 5e-1, 6E2};
  const std::string property = (work / "property.txt").string();
  vava_files::write_values(property, 0, values, 3);
  seed("vava_grids", "property", prefixed({0, 2, 1}, bytes_of(property)));
  const std::string grd = (work / "heads.grd").string();
  vava_files::write_values(grd, 5, values, 0);
  seed("vava_grids", "grd", prefixed({3, 2, 1}, bytes_of(grd)));
  const std::string asc = (work / "heads.asc").string();
  vava_files::write_values(asc, 6, values, 2);
  seed("vava_grids", "asc", prefixed({1, 2, 1}, bytes_of(asc)));
}

void record_layer_seeds() {
  seed("format", "integers", "(2I5,F10.3,E12.4,A4,I3,G12.5)\n   12  -34    1.250  0.1234E+02ABCD  7  3.5\n");
  seed("format", "groups", "(1X,2(I3,1X),/,1P,3D12.4,T5,'lit',TR2,TL1,SP,BZ,F8.0)\n  1  2\n 1.5D+00 2.5 3\n");
  seed("format", "general", "(G10.3E2,:,A,3X,I0,F0.2,'it''s',5HHELLO,S,SS,BN)\n 0.5e1    word\n");
  seed("list_input", "mixed", "12, 3.5 'a text' 2*7.25 /\n");
  seed("list_input", "repeats", "1 2 3*4 , , 5\n6 \"q\" 7.5E-3 8 9 10\n/\n");
  seed("array_control", "constant", prefixed({0}, "CONSTANT 1.5\n"));
  seed("array_control", "internal", prefixed({0}, "INTERNAL 1.0 (FREE) 3\n1 2 3\n"));
  seed("array_control", "fixed", prefixed({2}, "        15         1(10I5)                   1\n"));
  seed("array_control", "open_close", prefixed({1}, "OPEN/CLOSE missing.txt 1.0 (FREE) 0\n"));
  const std::vector<sim_test::fixture_file>& model = fuzz::small_model_files();
  for (std::size_t k = 0; k < model.size(); ++k) {
    seed("model_input", model[k].name, prefixed({static_cast<unsigned char>(k)}, model[k].content));
  }
  seed("list_readers", "free_lrc", prefixed({2, 1}, "SFAC 2.0\n1 2 3 -5.5 1.0 6\n2 3 4 7.5 2.0 5\n"));
  seed("list_readers", "fixed_node", prefixed({5, 1}, "         7     -12.5       3.0 2\n        24       1.5       0.5 0\n"));
  seed("list_readers", "open_close", prefixed({3, 0}, "OPEN/CLOSE missing.txt\n"));
  seed("array_readers", "real_layer", prefixed({0, 1, 2}, "INTERNAL 2.0 (FREE) 1\n1.5 2.5 3.5 4.5\n"));
  seed("array_readers", "integer_layer", prefixed({1, 1, 1}, "INTERNAL 1 (2I3) 1\n  1  2\n  3  4\n"));
  seed("array_readers", "double_1d", prefixed({5, 2, 2}, "CONSTANT 4.25\n"));
  seed("array_readers", "external", prefixed({3, 0, 2}, "EXTERNAL 15 1.0 (FREE) -1\n7 8 9\n"));
}

// Whole model folders for the targets that read a model as a run does: a
// 3 x 3 model with LPF, output control (compact budgets), SMS with PCGU,
// CHD, WEL, RIV, RCH and PATH in two periods, alone and with one more input
// file each; and an unstructured three-node chain with BCF.
void model_folder_seeds() {
  sim_test::simulator_model m;
  m.rows = 3;
  m.columns = 3;
  m.periods = {sim_test::simulator_period{}, sim_test::simulator_period{10.0, 2, 1.5, false}};
  m.chd = {{{1, 1, 1, 10.0, 10.0}}};
  m.wel = {{{1, 3, 3, -2.0}}};
  m.riv = {{{1, 2, 3, 6.0, 2.0, 4.0}}};
  m.recharge = {0.001};
  m.path = true;
  std::vector<fuzz::packed_file> base;
  for (const sim_test::written_file& f : sim_test::simulator_model_files(m)) base.push_back({f.name, f.content});

  struct extra {
    const char* seed;
    const char* name_line;
    fuzz::packed_file file;
  };
  const std::vector<extra> extras = {
      {"ghb", "GHB 30 m.ghb", {"m.ghb", "3 50\n1\n1 2 2 5.0 2.0\n-1\n"}},
      {"drn", "DRN 31 m.drn", {"m.drn", "3 50\n1\n1 2 1 2.0 3.0\n-1\n"}},
      {"evt", "EVT 32 m.evt", {"m.evt", "1 50\n0 0 0\nCONSTANT 10\nCONSTANT 0.002\nCONSTANT 4\n-1 -1 -1\n"}},
      {"ets", "ETS 33 m.ets",
       {"m.ets", "1 50 0 2\n0 0 0 0\nCONSTANT 10\nCONSTANT 0.002\nCONSTANT 4\nCONSTANT 0.5\nCONSTANT 0.25\n"
                 "-1 -1 -1 -1\n"}},
      {"drt", "DRT 34 m.drt", {"m.drt", "2 50 0 0 RETURNFLOW\n1\n1 1 2 1.0 5.0 1 3 3 0.4\n-1\n"}},
      {"qrt", "QRT 35 m.qrt",
       {"m.qrt", "2 5 50 0 0 RETURNFLOW\n2\n1 1 2 100.0 2 0.5\n1 3 2 -20.0 1 0.25\nINTERNAL 1 (FREE) -1\n4 6\n"
                 "INTERNAL 1 (FREE) -1\n2\n-1\n"}},
      // Species concentrations in auxiliary columns: in species order, after
      // a face code, and behind the return-flow columns of a drain.
      {"ghb_species", "GHB 30 m.ghb", {"m.ghb", "3 50 AUX C01 AUX C02\n1\n1 2 2 5.0 2.0 10.0 0.5\n-1\n"}},
      {"drn_species", "DRN 31 m.drn", {"m.drn", "3 50 AUX IFACE AUX C01\n1\n1 2 1 2.0 3.0 6 4.0\n-1\n"}},
      {"drt_species", "DRT 34 m.drt",
       {"m.drt", "2 50 0 0 RETURNFLOW AUX C01\n1\n1 1 2 1.0 5.0 1 3 3 0.4 2.5\n-1\n"}},
      {"fhb", "FHB 36 m.fhb", {"m.fhb", "3 1 0 0 50 0 0\n36 1.0 0\n0 5 11\n36 1.0 0\n1 2 2 0 0 -1 -2\n"}},
      {"sgb", "SGB 37 m.sgb", {"m.sgb", "3 50\n1 0\n5 0.5\n-1 0\n"}},
      {"hfb", "HFB6 38 m.hfb", {"m.hfb", "0 0 1\n1 1 2 1 3 1.0\n"}},
      // Simple streams: given stages, then Manning stages with a tributary
      // and a diversion over two periods (the second reuses the first).
      {"str", "STR 42 m.str", {"m.str", "2 1 0 0 0 0.0 50 0\n2 0 0\n1 2 1 1 1 4.0 6.0 1.0 4.0 5.0\n"
                                         "1 2 2 1 2 0.0 5.5 1.0 3.5 4.5\n-1 0 0\n"}},
      {"str_routing", "STR 42 m.str",
       {"m.str", "3 3 1 1 1 1.0 50 50\n3 0 0\n1 1 2 1 1 20.0 0.0 1.0 5.0 6.0\n"
                 "1 2 2 2 1 0.0 0.0 1.0 4.0 5.0\n1 3 2 3 1 4.0 0.0 1.0 3.0 4.0\n"
                 "10.0 0.0001 0.03\n10.0 0.0001 0.03\n10.0 0.0001 0.03\n0\n1\n0\n0\n0\n1\n-1 0 0\n"}},
      // Simple streams from a time-varying list parameter of two instances
      // with an auxiliary variable, activated in turn by the two periods.
      {"str_parameters", "STR 42 m.str",
       {"m.str", "PARAMETER 1 4\n2 1 0 0 0 0.0 50 50 AUX DEPTH\nSP STR 2.0 2 INSTANCES 2\nWET\n"
                 "1 2 1 1 1 4.0 6.0 1.0 4.0 5.0 0.5\n1 2 2 1 2 0.0 5.5 1.0 3.5 4.5 0.5\nDRY\n"
                 "1 2 1 1 1 1.0 5.0 0.5 4.0 4.5 0.1\n1 2 2 1 2 0.0 4.8 0.5 3.5 4.3 0.1\n"
                 "1 0 0\nSP WET\n1 0 0\nSP DRY\n"}},
      {"tib", "TIB 39 m.tib", {"m.tib", "0 0 0\n1 0 0\nCONSTANT 3\n"}},
      {"mult_zone", "MULT 40 m.mlt\nZONE 41 m.zon",
       {"m.mlt", "1\nM1\nCONSTANT 2.0\n"}},
      {"mnw1", "MNW1 42 m.mnw1", {"m.mnw1", "# wells\n10 50 2 0\nLINEAR:2\nPREFIX:mnw\n"}},
      {"mnw2", "MNW2 43 m.mnw2", {"m.mnw2", "# wells\n10 -50 1 AUX A1\n"}},
      {"gnc", "GNCT 44 m.gnc", {"m.gnc", "0 0 1 1 0 0 0\n2 3 1 0.5\n"}},
      // The centre cell a lake, read through the table's "LAKT" row.
      {"lake", "LAKT 47 m.lak", {"m.lak", sim_test::layered_lake_file()}},
      // A two-node well bore in cell (1, 2, 2) given as IA/JA, its flows on
      // the grid's budget unit; the flow input (boundary codes, starting
      // heads) follows the section type.
      {"cln_well", "CLN 45 m.cln",
       {"m.cln", "# well bore\n0 2 50 0 0 0 2 1\n4\nINTERNAL 1 (FREE) -1\n2 2\nINTERNAL 1 (FREE) -1\n1 2 2 1\n"
                 "1 1 0 5.0 5.0 0.0 1 0\n2 1 0 5.0 0.0 0.0 1 0\n1 1 2 2 0 0.0 5.0 1.0 0\n"
                 "2 1 2 2 0 0.0 5.0 1.0 0\n1 0.1 1.0\nCONSTANT 1\nCONSTANT 8.0\n"}},
      // Two segments of 3 and 2 horizontal nodes, turbulent and Manning laws,
      // one rectangular section, joined to cells 1 and 9.
      {"cln_segments", "CLN 45 m.cln",
       {"m.cln", "OPTIONS PRINTIAJA\n2 -1 0 0 0 0 2 1 GRAVITY 9.81 VISCOSITY 1.0E-6 RECTANGULAR 1\n"
                 "INTERNAL 1 (FREE) -1\n3 2\n"
                 "1 1 1 10.0 2.0 0.0 2 0\n2 1 1 10.0 2.0 0.0 -2 0\n3 2 1 10.0 2.0 0.0 4 0\n"
                 "4 2 2 10.0 2.0 0.5 -4 0\n5 1 1 10.0 2.0 0.0 1 0\n"
                 "1 1 1 1 1 0.0 5.0 1.0 0\n5 1 3 3 2 0.5 5.0 1.0 0\n1 0.25 0.01\n1 1.0 0.5 0.013\n"
                 "INTERNAL 1 (FREE) -1\n1 1 1 1 -1\nCONSTANT 6.0\n"}},
  };
  const auto with = [&](const extra& e) {
    std::vector<fuzz::packed_file> files = base;
    files.front().content += std::string(e.name_line) + "\n";
    files.push_back(e.file);
    if (std::string(e.seed) == "mult_zone") files.push_back({"m.zon", "1\nZ1\nINTERNAL 1 (FREE) -1\n1 2 2\n2 1 1\n1 1 2\n"});
    if (std::string(e.seed) == "gnc")
      for (fuzz::packed_file& f : files)
        if (f.name == "m.sms") f.content = f.content.substr(0, f.content.find('\n') + 1) + "BCGS 2 0 0 1.0E-11\n";
    return fuzz::pack_folder(files);
  };

  // The chain 1 - 2 - 3: nodes 1 and 2 in layer 1, node 3 beneath.
  const std::vector<fuzz::packed_file> chain = {
      {"c.nam", "LIST 7 c.lst\nBAS6 8 c.bas\nDISU 11 c.dis\nBCF6 13 c.bcf\nOC 12 c.oc\nSMS 16 c.sms\n"
                "PATH 15 c.path\nDATA(BINARY) 50 c.cbb\nDATA(BINARY) 51 c.hds\n"},
      {"c.bas", "# chain\n# model\nFREE\nCONSTANT 1\nCONSTANT 1\n-999.0\nCONSTANT 8.0\nCONSTANT 3.0\n"},
      {"c.dis", "3 2 7 0 1 4 2 0\n0 0\nINTERNAL 1 (FREE) -1\n2 1\nINTERNAL 1 (FREE) -1\n10 10\nCONSTANT 4.0\n"
                "INTERNAL 1 (FREE) -1\n6 4\nCONSTANT 0.0\nCONSTANT 1.0\nCONSTANT 1.0\n"
                "INTERNAL 1 (FREE) -1\n2 3 2\nINTERNAL 1 (FREE) -1\n1 2 2 -1 3 3 2\n"
                "INTERNAL 1 (FREE) -1\n0 5 0 5 1 0 3\nINTERNAL 1 (FREE) -1\n0 20 0 20 20 0 20\n1.0 1 1.0 SS\n"},
      {"c.bcf", "50 -1.0 0 0 0 0 0 0\n0 0\nCONSTANT 1.0\nINTERNAL 1.0 (FREE) -1\n8.0 12.0\nCONSTANT 0.1\n"
                "CONSTANT 8.0\n"},
      {"c.oc", "HEAD SAVE UNIT 51\nCOMPACT BUDGET\nPERIOD 1 STEP 1\nSAVE HEAD\nSAVE BUDGET\n"},
      {"c.sms", "1.0E-9 1.0E-11 100 500 0 0 2\nCG 2 0 0 1.0E-11\n"},
      {"c.path", framework_files::path_text(2, framework_files::path_constants{})},
  };

  for (const char* target : {"model_read", "model_loader"}) {
    seed(target, "base", fuzz::pack_folder(base));
    for (const extra& e : extras) seed(target, e.seed, with(e));
    seed(target, "disu_bcf", fuzz::pack_folder(chain));
    seed(target, "sub", fuzz::pack_folder(fuzz::subsidence_model_files()));
    seed(target, "sub_restart", fuzz::pack_folder(fuzz::subsidence_restart_model_files()));
    seed(target, "tvm", fuzz::pack_folder(fuzz::time_variant_model_files()));
    seed(target, "dpf", fuzz::pack_folder(fuzz::dual_porosity_model_files()));
  }
  // An unstructured lake model of two equal layers.
  std::vector<fuzz::packed_file> disu_lake;
  for (const sim_test::fixture_file& f : sim_test::disu_lake_model()) disu_lake.push_back({f.name, f.content});
  seed("model_read", "disu_lake", fuzz::pack_folder(disu_lake));
  // Transport input: two species with sorption, both decay phases,
  // dispersion and the flow correction; with the areal packages' transport
  // shares; and with prescribed concentrations (a list parameter of type
  // "Q" and a reused period) beside wells whose "C01" and "C02" columns give
  // the injected concentrations. The last is a loader seed too (the loader
  // opens the transport files and reads none).
  const std::string bct =
      "1 0 2 0 2 1 0 0 0 1 1 0.01 3 1 1\n0 0 0 0\nCONSTANT 1\nCONSTANT 0.25\nCONSTANT 1.6\nCONSTANT 10\n"
      "CONSTANT 1\nCONSTANT 0.5\nCONSTANT 0.1\nCONSTANT 0.2\nCONSTANT 0.3\nCONSTANT 1.0\n"
      "CONSTANT 0.7\nCONSTANT 0.4\nCONSTANT 0.6\nCONSTANT 0.9\nCONSTANT 2.0\n";
  const struct {
    const char* seed;
    std::vector<fuzz::packed_file> more;
    std::string name_lines;
  } transport_seeds[] = {
      {"bct", {}, ""},
      {"bct_areal",
       {{"m.evt", "1 50 -1\n0 0 0\nCONSTANT 10\nCONSTANT 0.002\nCONSTANT 4\n-1 -1 -1\n"},
        {"m.ets", "1 50 0 2 1\n0.5 0.25\n0 0 0 0\nCONSTANT 10\nCONSTANT 0.002\nCONSTANT 4\nCONSTANT 0.5\n"
                  "CONSTANT 0.25\n-1 -1 -1 -1\n"}},
       "EVT 32 m.evt\nETS 33 m.ets\n"},
      {"bct_pcb_wel_columns",
       {{"m.pcb", "PARAMETER 1 1\n2 50 NOPRINT\nPC1 Q 2.0 1\n1 2 2 2 0.5\n1 1\n1 1 1 1 1.0\nPC1\n-1 0\n"},
        {"m.twl", "2 50 AUX C01 AUX C02\n1 0\n1 3 3 2.0 10.0 0.0\n-1 0\n"}},
       "PCB 47 m.pcb\nWEL 48 m.twl\n"},
  };
  for (const auto& t : transport_seeds) {
    std::vector<fuzz::packed_file> files = base;
    files.front().content += "BCT 46 m.bct\n" + t.name_lines;
    files.push_back({"m.bct", bct});
    for (const fuzz::packed_file& f : t.more) files.push_back(f);
    // The base model's own wells give way to the wells with columns.
    if (!t.more.empty() && t.more.back().name == "m.twl") {
      std::string& name_file = files.front().content;
      name_file.erase(name_file.find("WEL 20 m.wel\n"), 13);
    }
    seed("model_read", t.seed, fuzz::pack_folder(files));
    if (std::string(t.seed) == "bct_pcb_wel_columns") seed("model_loader", t.seed, fuzz::pack_folder(files));
  }
  // Density-dependent flow over the first transported species.
  {
    std::vector<fuzz::packed_file> files = base;
    files.front().content += "BCT 46 m.bct\nDDF 47 m.ddf\n";
    files.push_back({"m.bct", bct});
    files.push_back({"m.ddf", "# density\n1000.0 1025.0 35.0\n"});
    seed("model_read", "ddf", fuzz::pack_folder(files));
  }
  // Dual-porosity transport of both species: its own boundary array,
  // Freundlich sorption, both zero-order phases and first-order decay of the
  // dissolved phase, conductances for the fracture volume and the mobile
  // saturation.
  {
    std::vector<fuzz::packed_file> files = base;
    files.front().content += "BCT 46 m.bct\nDPT 47 m.dpt\n";
    files.push_back({"m.bct", bct});
    const std::string species = "CONSTANT 0.2\nCONSTANT 0.8\nCONSTANT 0.01\nCONSTANT 0.02\nCONSTANT 0.1\nCONSTANT 1.0\n";
    files.push_back({"m.dpt", "# dual porosity transport\n50 0 0 2 0 3 1 FRAHK MOBILESAT\n"
                              "INTERNAL 1 (FREE) -1\n1 1 1\n1 0 1\n1 1 1\n"
                              "CONSTANT 0.3\nCONSTANT 0.4\nCONSTANT 1.6\nCONSTANT 0.05\n" +
                                  species + species});
    seed("model_read", "dpt", fuzz::pack_folder(files));
  }
  // Stream input through the spare row (only the driver's read has it), and
  // the same files under their own type "SFR": the driver's stream rows
  // (input, periods, release) and the loader's stream step read them.
  for (const fuzz::stream_seed& e : fuzz::stream_input_seeds()) {
    std::vector<fuzz::packed_file> files = base;
    files.front().content += e.name_lines;
    for (const sim_test::fixture_file& f : e.files) files.push_back({f.name, f.content});
    seed("model_read", e.name, fuzz::pack_folder(files));
    std::string& name_file = files.front().content;
    name_file.replace(name_file.find("SFRT "), 5, "SFR ");
    for (const char* target : {"model_read", "model_loader"})
      seed(target, std::string(e.name) + "_own_type", fuzz::pack_folder(files));
  }
  // A lake over the middle of three columns on two BCF layers, between
  // constant heads, named "LAK" as a user's model names it: the driver reads
  // its header and periods, the loader its header and budget unit.
  sim_test::simulator_model lake;
  lake.flow_package = "BCF6";
  lake.layers = 2;
  lake.columns = 3;
  lake.top = 20.0;
  lake.bottoms = {10.0, 0.0};
  lake.ibound = {0, 0, 0, -1, 1, -1};
  lake.start = {0.0, 0.0, 0.0, 12.0, 12.0, 12.0};
  lake.vcont = 0.01;
  lake.periods = {sim_test::simulator_period{}, sim_test::simulator_period{10.0, 2, 1.0, false}};
  lake.lak = "1 50\n1.0 100 1.0E-6\n12.0 10.0 50.0\n1 1 0\nINTERNAL 1 (FREE) 0\n0 1 0\nCONSTANT 0\n"
             "INTERNAL 1.0 (FREE) 0\n0.0 0.1 0.0\nCONSTANT 0.0\n1\n1 1\n0.001 0.0 0.0 0.0\n-1 1 0\n"
             "0.0 0.001 5.0 1.0\n";
  lake.path = true;
  std::vector<fuzz::packed_file> lake_files;
  for (const sim_test::written_file& f : sim_test::simulator_model_files(lake)) lake_files.push_back({f.name, f.content});
  for (const char* target : {"model_read", "model_loader"}) seed(target, "lak_bcf", fuzz::pack_folder(lake_files));
  // The same lake with gages: one given plainly, one whose record gives
  // OUTTYPE after a negative unit on the next line, one on a lake that does
  // not exist.
  lake.gage = "3\n-1 71\n-1\n-72 3\n-2 73 1\n";
  lake.gage_units = {71, 72, 73};
  std::vector<fuzz::packed_file> gaged_lake;
  for (const sim_test::written_file& f : sim_test::simulator_model_files(lake))
    gaged_lake.push_back({f.name, f.content});
  seed("model_read", "lak_gage", fuzz::pack_folder(gaged_lake));
  // Stream gages on the routed stream seed's first reach (channel and
  // exchange values; the unsaturated profile) and one on a missing reach.
  {
    const fuzz::stream_seed& e = fuzz::stream_input_seeds()[1];  // routed, unsaturated zone
    std::vector<fuzz::packed_file> files = base;
    files.front().content += e.name_lines + "GAGE 62 m.gage\nDATA 74 m.gage74\nDATA 75 m.gage75\n";
    for (const sim_test::fixture_file& f : e.files) files.push_back({f.name, f.content});
    files.push_back({"m.gage", "3\n1 1 74 4\n1 1 75\n7\n1 99 75 0\n"});
    std::string& name_file = files.front().content;
    name_file.replace(name_file.find("SFRT "), 5, "SFR ");
    seed("model_read", "sfr_gage", fuzz::pack_folder(files));
  }

  // The base model with the XMD solver: settings lines (each accelerator,
  // ordering, reduced system, drop tolerance) and the three presets.
  struct xmd_case {
    const char* seed;
    const char* sms;
  };
  const xmd_case xmd_cases[] = {
      {"xmd_cg", "1.0E-6 1.0E-8 100 50 0 0 1\n0 0 0 0 0 0.0 0 0.0\n"},
      {"xmd_orthomin_rcm_reduced", "1.0E-6 1.0E-8 100 50 1 0 1\n1 1 1 5 1 0.01 0 0.001\n"},
      {"xmd_bicgstab_mindegree_drop", "1.0E-6 1.0E-8 100 50 2 -1 1\n0.9 1.0E-4 0.0 0.0 0\n2 2 2 0 0 0.0 1 1.0E-3\n"},
      {"xmd_simple", "SIMPLE\n1.0E-6 1.0E-8 100 50 0 1 1\n"},
      {"xmd_moderate", "MODERATE\n1.0E-6 1.0E-8 100 50 0 0 1\n"},
      {"xmd_complex", "COMPLEX\n1.0E-6 1.0E-8 100 50 0 1 1\n"},
  };
  for (const xmd_case& c : xmd_cases) {
    std::vector<fuzz::packed_file> files = base;
    for (fuzz::packed_file& f : files)
      if (f.name == "m.sms") f.content = c.sms;
    seed("model_read", c.seed, fuzz::pack_folder(files));
  }
}

void program_seeds() {
  const std::string flow_model = R"({ "FLOW_MODEL_TYPE": { "NARG_VEVA": {
      "GRB_FILE": "uniform/model.grb", "TDIS_FILE": "uniform/model.tdis", "HDS_FILE": "uniform/model.hds",
      "CBB_FILE": "uniform/model.cbb", "PATH_FILE": "uniform/model.path",
      "GSF_FILE": { "TYPE": "GSF_V.1.1.0", "FILE_NAME": "uniform/model.gsf" }, "THREAD_COUNT": 1 } },)";
  const std::string starts = R"("PARTICLE_START_LOCATIONS": { "REPEAT": 1, "SHAPEFILE": { "FILE_NAME": "uniform/starts",
      "CELLID_ATTR": "CELLID", "TIME_ATTR": "TIME", "ZLOC_ATTR": "ZLOC" } })";
  seed("program", "pathline",
       flow_model + R"( "SIMULATIONS": [ { "PATHLINE": { "NAME": "p", "DIRECTION": "FORWARD", "INITIAL_STEPSIZE": 0.5,
      "ADAPTIVE_STEP_ERROR": 1e-4, "CAPTURE_RADIUS": 1.0, "OPTIONS": ["dopri"], )" + starts + " } } ] }");
  seed("program", "endpoint_backward",
       flow_model + R"( "SIMULATIONS": [ { "ENDPOINT": { "NAME": "e", "DIRECTION": "BACKWARD",
      "INITIAL_STEPSIZE": 0.5, "ADAPTIVE_STEP_ERROR": 1e-4, )" + starts + " } } ] }");
  seed("program", "velocity", flow_model + R"( "SIMULATIONS": [ { "VELOCITY": { "NAME": "v", )" + starts + " } } ] }");
  seed("program", "errors", R"({ "FLOW_MODEL_TYPE": { "VAVA": {} }, "SIMULATIONS": [] })");

  const std::string base = (work / "starts").string();
  write_start_locations(base, {{5.0, 15.0, 1, 0.0, 0.5}, {25.0, 5.0, 6, 12.0, 0.25}});
  seed("start_locations", "shp", prefixed({0}, bytes_of(base + ".shp")));
  seed("start_locations", "shx", prefixed({1}, bytes_of(base + ".shx")));
  seed("start_locations", "dbf", prefixed({2}, bytes_of(base + ".dbf")));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_seeds <corpus folder>\n";
    return 2;
  }
  out_root = argv[1];
  work = out_root / ".work";
  fs::create_directories(work);
  flow_output_seeds();
  cells_seeds();
  record_layer_seeds();
  program_seeds();
  model_folder_seeds();
  fs::remove_all(work);
  return 0;
}
