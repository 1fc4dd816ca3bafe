#pragma once

#include <string>
#include <vector>

namespace KorvaneTest {

// Runs the cases of `filter` in a copy of the running test program inside a fresh temporary folder, with
// only the named files of the program's folder copied beside it and KORVANE_TEST_IN_COPY=1 set: for
// code that looks beside its executable (schemas, test mode) without racing on the shared build folder.
// Libraries still load from the build folder. Returns the exit status, not 0 when no case passed there;
// `output` gets what it printed.
int RunInProgramCopy(const std::string& filter, const std::vector<std::string>& filesBeside, std::string& output);

// True inside such a copy.
bool IsInProgramCopy();

} // namespace KorvaneTest
