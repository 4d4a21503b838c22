#pragma once

#include <string>
#include <vector>

// The first of `inputs` that is the file `output` names (the same device
// and inode, all looked up now); "" when none is, or when `output` does not
// exist. Names are taken as the system takes them: up to a zero byte they
// may hold.
std::string input_among(const std::string& output, const std::vector<std::string>& inputs);

// The files a run reads, kept so that nothing the run writes (a particle
// file, the run log) replaces one of them. Files are compared by what they
// are, not by how they are named: two names are the same file when they
// lead to the same device and inode, through links and "../" alike.
class run_input_files {
 public:
  // Forgets every file: a new run begins.
  void clear();
  // Keeps a file the run reads, under the name the run opened it by.
  void add(const std::string& path);
  // Every file kept, by name, in the order they were added.
  std::vector<std::string> names() const;

  // The name of the input file that `output` is, among those kept and the
  // further `inputs`, all looked up now; "" when it is none of them or does
  // not exist. Names are taken as the system takes them: up to a zero byte
  // they may hold.
  std::string input_at(const std::string& output, const std::vector<std::string>& inputs = {}) const;

 private:
  std::vector<std::string> files_;
};

// The register of the run in progress. One run at a time uses it: the shell
// clears it at the start and adds the JSON input; each simulation adds the
// starting-locations files it reads.
run_input_files& run_inputs();

// The refusal of an output that is an input: names both files.
std::string output_replaces_input_text(const std::string& what, const std::string& output,
                                       const std::string& input);
