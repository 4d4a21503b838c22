#include "shell/program.h"

int main(int argc, char** argv) { return kvtxi::run_tracker(argc, argv); }
