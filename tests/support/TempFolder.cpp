/*
 * Makes a uniquely named folder for a test and removes it again, and reads whole files.
 */
#include "TempFolder.h"

#include <boost/filesystem.hpp>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace KorvaneTest {

TempFolder::TempFolder()
{
    // Each % becomes a random hexadecimal digit, so tests running side by side get different
    // folders.
    const boost::filesystem::path path =
        boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("korvane-test-%%%%-%%%%-%%%%");
    boost::filesystem::create_directories(path);
    m_path = path.string();
}

TempFolder::~TempFolder()
{
    // With an error code remove_all reports a failure there instead of throwing out of the
    // destructor.
    boost::system::error_code ignored;
    boost::filesystem::remove_all(m_path, ignored);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace KorvaneTest
