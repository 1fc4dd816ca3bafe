#pragma once

#include "LogCapture.h"
#include "ScopedEnvironment.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KorvaneTest {

// Every expected line must match, in order, and no other line may appear; an expectation ending in "*"
// matches any line that starts with what comes before it.
void ExpectLines(const std::vector<std::string>& expected, const std::vector<std::string>& actual);

void WriteBytes(const std::string& path, const std::string& bytes);
// A file of tests/legacy/fixtures.
std::string FixturePath(const std::string& name);
// The mode bits of a file or folder.
unsigned ModeOf(const std::string& path);

// xmllint's exit status for the file against a schema beside the running program.
int RunXmllint(const std::string& schemaName, const std::string& file);

// A common data folder of its own (<temp>/data) and a log capture, for one test or one row of a table.
class LegacyScope
{
public:
    LegacyScope();

    std::string DataFolder() const { return m_folder.Child("data"); }
    // <temp>/data/Korvane/, as the library computes it.
    std::string ConfigurationFolder() const { return DataFolder() + "/Korvane/"; }
    std::string ConfigurationFile() const { return ConfigurationFolder() + "ServiceConfiguration.xml"; }

    TempFolder m_folder;
    ScopedEnvironment m_dataFolder;
    LogCapture m_log;
};

class LegacyTest : public ::testing::Test, public LegacyScope
{
};

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);

} // namespace KorvaneTest
