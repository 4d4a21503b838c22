#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "shell/run_files.h"
#include "shell/temp_folder.h"

namespace {

// An output is an input when both names lead to the same file: the same
// name, another spelling of its path, a link to it; never a file that is
// merely alike, or one that does not exist yet.
TEST(RunInputFiles, AnOutputIsAnInputWhenBothNamesLeadToOneFile) {
  temp_folder folder;
  const std::string input = folder.write("model/heads.bin", "heads");
  folder.write("model/copy.bin", "heads");
  std::filesystem::create_directories(folder.file("out"));
  std::filesystem::create_symlink(input, folder.file("out/link_PATHLINE.bin"));
  run_input_files files;
  files.add(input);
  files.add(input);  // kept once
  EXPECT_EQ(files.names(), std::vector<std::string>{input});

  std::string cut = input;
  cut.append("\0_PATHLINE.bin", 14);
  struct output_case {
    const char* label;
    std::string output;
    std::string input;  // "" when it is no input
  };
  const output_case cases[] = {
      {"the same name", input, input},
      {"another spelling", folder.file("model/../model/./heads.bin"), input},
      {"a link to it", folder.file("out/link_PATHLINE.bin"), input},
      {"a hard link to it", folder.file("model/hard.bin"), input},
      {"a file with the same bytes", folder.file("model/copy.bin"), ""},
      {"a file not there", folder.file("out/new_ENDPOINT.bin"), ""},
      {"a name cut by a zero byte", cut, input},
      {"an empty name", "", ""},
  };
  std::filesystem::create_hard_link(input, folder.file("model/hard.bin"));
  for (const output_case& c : cases) EXPECT_EQ(files.input_at(c.output), c.input) << c.label;

  // Further inputs (the flow model's files) are looked up as given.
  EXPECT_EQ(files.input_at(folder.file("model/copy.bin"), {folder.file("model/copy.bin")}),
            folder.file("model/copy.bin"));
  // A name kept before its file exists stands for the file made later.
  files.add(folder.file("late.txt"));
  EXPECT_EQ(files.input_at(folder.file("late.txt")), "");
  folder.write("late.txt", "now");
  EXPECT_EQ(files.input_at(folder.file("late.txt")), folder.file("late.txt"));
  files.clear();
  EXPECT_EQ(files.input_at(input), "");
}

// A relative name is taken from the folder the run works in.
TEST(RunInputFiles, RelativeNamesFromTheWorkingFolder) {
  temp_folder folder;
  const std::string input = folder.write("run/example.json", "{}");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder.file("run"));
  run_input_files files;
  files.add("example.json");
  EXPECT_EQ(files.input_at(input), "example.json");
  EXPECT_EQ(files.input_at("../run/example.json"), "example.json");
  std::filesystem::current_path(before);
}

}  // namespace
