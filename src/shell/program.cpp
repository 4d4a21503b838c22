#include "shell/program.h"

#include <iostream>

namespace kvtxi {

int run_tracker(int, char**) {
  std::cout << "kor-VANTEXI\n";
  return 1;
}

}  // namespace kvtxi
