/*
 * Checks that registry values are looked up in the INI file named by an environment variable, and
 * that the caller's default steps in when nothing is found.
 */
#include <Korvane/Platform/Registry.h>

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace KorvaneTest;
using Korvane::Platform::ReadRegistryValue;

TEST(Registry, ReadsTheKeyOfItsSectionAndFallsBackOtherwise)
{
    TempFolder temp;
    const std::string file = temp.Child("registry.ini");
    {
        // The same key stands first in another section, so a reader that ignored sections would
        // return the wrong endpoint. Blanks around names and values and the CRLF endings must be
        // dropped.
        std::ofstream(file) << "; machine settings\n"
                               "[SOFTWARE\\Korvane\\Other]\n"
                               "InstanceEndpoint=http://wrong/\n"
                               "[ SOFTWARE\\Korvane\\Service ]\r\n"
                               "  InstanceEndpoint =  http://127.0.0.1:3001/  \r\n"
                               "Empty=\n";
    }
    setenv("KORVANE_REGISTRY_FILE", file.c_str(), 1);
    EXPECT_EQ(ReadRegistryValue("SOFTWARE\\Korvane\\Service", "InstanceEndpoint", "d"), "http://127.0.0.1:3001/");
    // A key that is present but empty gives an empty text; the default is for an absent key,
    // section or file.
    EXPECT_EQ(ReadRegistryValue("SOFTWARE\\Korvane\\Service", "Empty", "d"), "");
    EXPECT_EQ(ReadRegistryValue("SOFTWARE\\Korvane\\Service", "Missing", "d"), "d");
    EXPECT_EQ(ReadRegistryValue("SOFTWARE\\Korvane\\Nowhere", "InstanceEndpoint", "d"), "d");
    setenv("KORVANE_REGISTRY_FILE", temp.Child("absent.ini").c_str(), 1);
    EXPECT_EQ(ReadRegistryValue("SOFTWARE\\Korvane\\Service", "InstanceEndpoint", "d"), "d");
    unsetenv("KORVANE_REGISTRY_FILE");
}
