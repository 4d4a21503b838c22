// The files a QUARLEN-ZEB model's read takes as input, for the shell's
// check of output paths, and the list file the read writes, which must
// never replace one of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "loader/loader_support.h"
#include "loader/model_loader.h"
#include "support/framework_files.h"

namespace {

using loader_test::bytes_of;
using loader_test::expect_simulator_released;
using loader_test::load;
using quarlen_fixture::model;

TEST(InputFiles, TheNameFileItsEntriesTheGridAndTheFlowFiles) {
  framework_dir d("quarlen_input_files");
  const auto loaded = load(model{});
  const cls_quarlen& q = *loaded.model;
  ASSERT_FALSE(q.error_flag) << q.log.toStyledString();
  std::vector<std::string> files = q.input_files;
  std::sort(files.begin(), files.end());
  // Every entry of the name file but its list file (model.lst), whose name
  // is not used: the read writes kvtxi_quarlen.lst.
  EXPECT_EQ(files, (std::vector<std::string>{"model.bas", "model.cbb", "model.chd", "model.dis", "model.gsf",
                                             "model.hds", "model.lpf", "model.nam", "model.oc", "model.path"}));
}

TEST(InputFiles, KnownBeforeALaterKeyOrTheReadFails) {
  framework_dir d("quarlen_input_files_early");
  Json::Value section = quarlen_fixture::section();
  section["IFACE"] = "WEL";
  console_capture console;
  const cls_quarlen refused(section);
  ASSERT_TRUE(refused.error_flag);
  EXPECT_EQ(refused.input_files, (std::vector<std::string>{"model.nam", "model.gsf"}));

  // A name file that cannot be read names no entries; the load says why.
  const auto loaded = load(quarlen_fixture::section());
  EXPECT_TRUE(loaded.model->error_flag);
  EXPECT_EQ(loaded.model->input_files, (std::vector<std::string>{"model.nam", "model.gsf"}));
}

TEST(InputFiles, NameFileEntriesAsTheNameFileReaderTakesThem) {
  framework_dir d("quarlen_name_entries");
  framework_files::write_text("m.nam",
                              "# comment naming x.dat 12 y\n"
                              "LIST 7 listing.lst\n"
                              "\n"
                              "bas6 8 'with blank.bas'\n"
                              "DIS,11,m.dis\n"
                              "DATA(BINARY) 50 ../out/m.cbb\n"
                              "OC 12\n");
  EXPECT_EQ(sim::name_file_entries("m.nam"),
            (std::vector<std::string>{"with blank.bas", "m.dis", "../out/m.cbb"}));
  EXPECT_TRUE(sim::name_file_entries("absent.nam").empty());
  expect_simulator_released();
}

// The read creates kvtxi_quarlen.lst in the run folder: a name file or a
// file it names that is that file (by its name, another path or a link)
// is refused before anything is opened, and stays as it was.
TEST(InputFiles, TheListFileOfTheReadIsNoneOfTheInputs) {
  struct list_case {
    const char* name;
    const char* input;  // the input that is the list file, as named
  };
  for (const list_case& c : {list_case{"name_file", "kvtxi_quarlen.lst"},
                             list_case{"path_file", "kvtxi_quarlen.lst"},
                             list_case{"path_by_another_path", "./sub/../kvtxi_quarlen.lst"},
                             list_case{"path_by_a_link", "link.path"}}) {
    SCOPED_TRACE(c.name);
    framework_dir d(std::string("quarlen_list_file_") + c.name);
    quarlen_fixture::write_model(std::filesystem::current_path(), model{});
    std::filesystem::create_directory("sub");
    Json::Value section = quarlen_fixture::section();
    const bool name_file = std::string(c.name) == "name_file";
    if (name_file) {
      std::filesystem::rename("model.nam", "kvtxi_quarlen.lst");
      section["NAME_FILE"] = c.input;
    } else {
      std::filesystem::rename("model.path", "kvtxi_quarlen.lst");
      if (std::string(c.input) == "link.path") std::filesystem::create_symlink("kvtxi_quarlen.lst", "link.path");
      std::string nam = bytes_of("model.nam");
      nam.replace(nam.find("model.path"), 10, c.input);
      framework_files::write_text("model.nam", nam);
    }
    const std::string before = bytes_of("kvtxi_quarlen.lst");
    const auto loaded = load(section);
    const cls_quarlen& q = *loaded.model;
    EXPECT_TRUE(q.error_flag);
    EXPECT_EQ(q.log["Error(s)"]["Message"].asString(),
              "The input file (" + std::string(c.input) +
                  ") of the QUARLEN model is the list file kvtxi_quarlen.lst that reading the model writes in the "
                  "run folder (" +
                  (std::filesystem::current_path() / "kvtxi_quarlen.lst").string() + "): it would be replaced.");
    EXPECT_EQ(bytes_of("kvtxi_quarlen.lst"), before);
    EXPECT_TRUE(q.cells.empty());
    expect_simulator_released();
  }
}

}  // namespace
