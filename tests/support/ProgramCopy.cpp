/*
 * Copies the running executable and the named files into a temporary folder, runs the chosen cases
 * there through the shell, and turns the outcome into one number. The environment variable set on
 * the command line is what IsInProgramCopy looks for; its value does not matter.
 */
#include "ProgramCopy.h"

#include "TempFolder.h"

#include <Korvane/Platform/Paths.h>

#include <boost/filesystem.hpp>

#include <cstdlib>
#include <sys/wait.h>

namespace KorvaneTest {

namespace {

const int kNothingRan = 125;

} // namespace

int RunInProgramCopy(const std::string& filter, const std::vector<std::string>& filesBeside, std::string& output)
{
    TempFolder folder;
    const boost::filesystem::path self(Korvane::Platform::GetExecutablePath());
    const boost::filesystem::path copy = boost::filesystem::path(folder.GetPath()) / self.filename();
    boost::filesystem::copy_file(self, copy);
    for (const std::string& name : filesBeside)
        boost::filesystem::copy_file(self.parent_path() / name, boost::filesystem::path(folder.GetPath()) / name);
    const std::string log = folder.Child("output.txt");
    // The quotes keep the shell from expanding a * in the filter.
    const std::string command = "KORVANE_TEST_IN_COPY=1 LD_LIBRARY_PATH='" + self.parent_path().string() + "' '" +
                                copy.string() + "' --gtest_filter='" + filter + "' >'" + log + "' 2>&1";
    const int status = std::system(command.c_str());
    // Read while `folder` is still in scope, since the log lies inside it.
    output = ReadFile(log);
    // Follows the shell's convention for a death by signal: signal 11 gives 139.
    const int result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // A filter that matches nothing, or cases that skip themselves, pass without checking anything.
    if (result == 0 && output.find("[       OK ] ") == std::string::npos)
        return kNothingRan;
    return result;
}

bool IsInProgramCopy()
{
    return std::getenv("KORVANE_TEST_IN_COPY") != nullptr;
}

} // namespace KorvaneTest
