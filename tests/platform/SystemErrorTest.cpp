/*
 * Checks that known codes, 0 included, give fixed English texts, and that unknown or negative ones
 * return false and leave the caller's string as it was.
 */
#include <Korvane/Platform/SystemError.h>

#include <gtest/gtest.h>

#include <cerrno>

using Korvane::Platform::GetSystemErrorText;

TEST(SystemErrorText, GivesEnglishTextsAndRefusesUnknownCodes)
{
    std::string text = "unchanged";
    ASSERT_TRUE(GetSystemErrorText(ENOENT, text));
    EXPECT_EQ(text, "No such file or directory");
    ASSERT_TRUE(GetSystemErrorText(0, text));
    EXPECT_EQ(text, "Success");

    text = "unchanged";
    EXPECT_FALSE(GetSystemErrorText(99999, text));
    EXPECT_FALSE(GetSystemErrorText(-5, text));
    EXPECT_EQ(text, "unchanged");
}
