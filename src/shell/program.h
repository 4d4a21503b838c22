#pragma once

namespace kvtxi {

// Runs one complete tracker job and returns the process exit status.
int run_tracker(int argc, char** argv);

}  // namespace kvtxi
