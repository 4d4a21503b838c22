#include <gtest/gtest.h>

#include "shell/program.h"

TEST(Program, Links) { SUCCEED(); }
