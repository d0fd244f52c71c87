#pragma once
// Temporary directories and environment overrides for the platform tests.
#include "tests/common/temp_files.h"

namespace systest {

using testsupport::EnvGuard;
using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;

}  // namespace systest
