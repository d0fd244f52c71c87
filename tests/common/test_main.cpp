// The main of every test program.
#include <gtest/gtest.h>

#include "tests/common/program_environment.h"

int main(int argc, char** argv) {
  testsupport::ClearProgramEnvironment();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
