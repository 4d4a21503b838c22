// The stand-alone simulator: runs a model from its name file (first argument,
// else asked for on the console). Exit status 0 after a normal termination,
// 1 otherwise.
#include "simulator/driver/driver.h"

int main(int argc, char** argv) { return sim::SIMULATOR_MAIN(argc, argv); }
