#include "shell/run_files.h"

#include <sys/stat.h>

namespace {

// The device and inode of the file a name opens, following links; false when
// it cannot be found. A name is taken as the system takes it, up to a zero
// byte it may hold.
bool identify(const std::string& path, unsigned long long& device, unsigned long long& inode) {
  if (path.empty()) return false;
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return false;
  device = static_cast<unsigned long long>(status.st_dev);
  inode = static_cast<unsigned long long>(status.st_ino);
  return true;
}

}  // namespace

std::string input_among(const std::string& output, const std::vector<std::string>& inputs) {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  if (!identify(output, device, inode)) return {};
  // Every name is looked up now, so that a name stands for the file it
  // leads to when the output is written.
  for (const std::string& name : inputs) {
    unsigned long long d = 0;
    unsigned long long i = 0;
    if (identify(name, d, i) && d == device && i == inode) return name;
  }
  return {};
}

void run_input_files::clear() { files_.clear(); }

void run_input_files::add(const std::string& path) {
  for (const std::string& name : files_)
    if (name == path) return;
  files_.push_back(path);
}

std::vector<std::string> run_input_files::names() const { return files_; }

std::string run_input_files::input_at(const std::string& output, const std::vector<std::string>& inputs) const {
  const std::string kept = input_among(output, files_);
  return kept.empty() ? input_among(output, inputs) : kept;
}

run_input_files& run_inputs() {
  static run_input_files files;
  return files;
}

std::string output_replaces_input_text(const std::string& what, const std::string& output,
                                       const std::string& input) {
  return what + " " + output + " is the input file " + input +
         " of this run; writing it would replace that input, so it is not written.";
}
