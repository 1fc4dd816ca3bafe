#include "SerialLines.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

// The tty class folder as the kernel lays it out: each entry a link to its device folder, where only
// lines on real hardware (or a driver's device) have a "device" link.
TEST(SerialLinesTest, OffersTheEntriesWithADeviceSorted)
{
    KorvaneTest::TempFolder sys;
    const fs::path devices = sys.Child("devices");
    const fs::path tty = sys.Child("tty");
    fs::create_directories(tty);
    struct Row
    {
        const char* name;
        bool hasDevice;
    } rows[] = {{"ttyUSB0", true}, {"tty1", false}, {"ttyS1", true}, {"ttyS0", true}, {"console", false},
                {"ttyACM0", true}};
    for (const Row& row : rows) {
        const fs::path folder = devices / row.name;
        fs::create_directories(folder);
        if (row.hasDevice)
            fs::create_directory_symlink(devices, folder / "device");
        fs::create_directory_symlink(folder, tty / row.name);
    }
    // A device link whose target is gone still marks a line.
    fs::create_directories(tty / "ttyS9");
    fs::create_symlink(sys.Child("gone"), tty / "ttyS9" / "device");

    EXPECT_EQ(Editors::ListLocalSerialLines(tty.string()),
              (std::vector<std::wstring>{L"/dev/ttyACM0", L"/dev/ttyS0", L"/dev/ttyS1", L"/dev/ttyS9",
                                         L"/dev/ttyUSB0"}));
}

TEST(SerialLinesTest, AFolderThatCannotBeReadGivesNoLines)
{
    KorvaneTest::TempFolder sys;
    EXPECT_TRUE(Editors::ListLocalSerialLines(sys.Child("missing")).empty());
    EXPECT_TRUE(Editors::ListLocalSerialLines(sys.GetPath()).empty());
}
