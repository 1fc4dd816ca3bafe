/*
 * Feeds sample texts to the editors' field checks and compares the FieldCheck that comes back: the
 * verdict, the text after any trimming, and the message shown on refusal. Messages are compared
 * whole, so rewording one in the checks means changing it here as well. Pipe names also go through
 * Korvane::Endpoint, which ties the editor's rule to the module that later takes the name. The
 * tests share no state and can run in any order.
 */
#include "InputChecks.h"

#include <Korvane/Endpoint.h>
#include <Korvane/Exceptions.h>

#include <gtest/gtest.h>

#include <chrono>

using namespace Editors;

TEST(HostCheckTest, AcceptsNamesAndAddressesAndRefusesTheRest)
{
    struct Row
    {
        std::wstring text;
        bool valid;
        // Read for valid rows only; a refused row is compared with its own text instead, so three
        // blanks must come back as three blanks.
        std::wstring cleaned;
    } rows[] = {
        {L"server-1", true, L"server-1"},
        {L"a-b", true, L"a-b"},
        {L"db-a", true, L"db-a"},
        {L"a.b-c", true, L"a.b-c"},
        {L"x-12", true, L"x-12"},
        {L"host-1.example.com", true, L"host-1.example.com"},
        {L"Example.COM", true, L"Example.COM"},
        {L"127.0.0.1", true, L"127.0.0.1"},
        {L"999.1.1.1", true, L"999.1.1.1"},
        {L"localhost \t", true, L"localhost"},
        {L"a..b", false, L""},
        {L"-a", false, L""},
        {L"a-", false, L""},
        {L"a.", false, L""},
        {L".a", false, L""},
        {L" a", false, L""},
        {L"x_y", false, L""},
        {L"::1", false, L""},
        {L"fe80::1", false, L""},
        {L"h\u00f6st", false, L""},
        {L"", false, L""},
        {L"   ", false, L""},
    };
    for (const Row& row : rows) {
        const FieldCheck check = CheckHost(row.text);
        EXPECT_EQ(check.valid, row.valid) << row.text;
        if (row.valid) {
            EXPECT_EQ(check.text, row.cleaned) << row.text;
        } else {
            EXPECT_EQ(check.text, row.text) << "a refused field keeps its text: " << row.text;
            EXPECT_EQ(check.message, L"Please, provide a valid host name or IP address.\n"
                                     L"Ex.: www.example.com, localhost, 127.0.0.1, 192.168.2.24.");
        }
    }
}

// A backtracking pattern engine would not come back from this text.
TEST(HostCheckTest, ALongRefusedNameIsRefusedAtOnce)
{
    // The bad character stands last, so the 4096 letters before it all look acceptable until the
    // very end.
    const std::wstring text = std::wstring(4096, L'a') + L"!";
    // A steady clock does not jump when the system time is set, so the limit below measures
    // elapsed time alone.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(CheckHost(text).valid);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // The same length without the "!" is accepted, which shows that the refusal above comes from
    // the character and not from a length limit.
    EXPECT_TRUE(CheckHost(std::wstring(4096, L'a')).valid);
}

// This check looks at the shape of the text and not at its value, which is why 70000 is valid
// here. Unlike a host, a port may have blanks in front: " 80 " becomes "80". A blank between
// digits, a sign or a letter is refused.
TEST(PortCheckTest, TrimsBothEndsAndTakesDigitsOnly)
{
    struct Row
    {
        std::wstring text;
        bool valid;
        std::wstring cleaned;
    } rows[] = {
        {L"8080", true, L"8080"},
        {L" 80 ", true, L"80"},
        {L"70000", true, L"70000"},  // the identifier builder saves 65535 with its warning
        {L"", false, L""},
        {L"  ", false, L""},
        {L"80a", false, L""},
        {L"-1", false, L""},
        {L"+80", false, L""},
        {L"8 0", false, L""},
        {L"\u0668\u0660", false, L""},  // digits, but not ASCII ones
    };
    for (const Row& row : rows) {
        const FieldCheck check = CheckNetworkPort(row.text);
        EXPECT_EQ(check.valid, row.valid) << row.text;
        if (row.valid) {
            EXPECT_EQ(check.text, row.cleaned) << row.text;
        } else {
            // The text of a refused port is not compared, so the cleaned column of those rows has
            // no effect.
            EXPECT_EQ(check.message, L"Please, provide a valid network port.") << row.text;
        }
    }
}

// The editors must accept exactly the names the pipe module takes.
TEST(PipeCheckTest, AgreesWithThePipeModule)
{
    // The euro sign is accepted while the accented and the Greek letter are refused, so the rule
    // is not simply ASCII or not. A slash may divide a name, but a name made of slashes alone is
    // refused.
    struct Row
    {
        std::wstring name;
        bool valid;
    } rows[] = {
        {L"MyPipeName", true},
        {L"MyPipeName/Test", true},
        {L"MyPipeName_{E8971C26-CA8E-11DD-BD0D-DD6855D89593}", true},
        {L"my pipe 1", true},
        {L"price \u20ac", true},
        {L"a\\b", false},
        {L"/", false},
        {L"///", false},
        {L"", false},
        {L"caf\u00e9", false},
        {L"\u03a9x", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(CheckPipeName(row.name).valid, row.valid) << row.name;
        // Stays true unless the link is refused. Only InvalidLinkException counts as a refusal;
        // another exception type leaves the test and fails it.
        bool parsed = true;
        try {
            Korvane::Endpoint endpoint((L"pipe://" + row.name).c_str(), false);
            // Called inside the try block so that a name refused here counts the same as one
            // refused by the constructor.
            endpoint.GetCombinedAddress();
        } catch (const Korvane::InvalidLinkException&) {
            parsed = false;
        }
        EXPECT_EQ(parsed, row.valid) << "pipe module: " << row.name;
    }
}

// Trimming comes before the verdict: "a/b  " is returned as "a/b", and three blanks are refused as
// an empty name is.
TEST(PipeCheckTest, TrailingBlanksAreRemovedAndMessageNamesExamples)
{
    const FieldCheck kept = CheckPipeName(L"a/b  ");
    EXPECT_TRUE(kept.valid);
    EXPECT_EQ(kept.text, L"a/b");
    const FieldCheck blanks = CheckPipeName(L"   ");
    EXPECT_FALSE(blanks.valid);
    EXPECT_EQ(blanks.message, L"Please, provide a valid pipe name.\nEx.: MyPipeName, MyPipeName/Test, "
                              L"MyPipeName_{E8971C26-CA8E-11DD-BD0D-DD6855D89593}.");
}

// Both ends of a range belong to it: speeds 1 and 4000000 pass, 0 and 4000001 do not. The digit
// test comes before the range test, because " 9" is also outside 5 to 8 yet gets the numeric
// message. 99999999999 does not fit in 32 bits and must still be reported as out of range, not
// wrapped or called non-numeric.
TEST(NumericCheckTest, DigitsAsTheyStandWithinTheRange)
{
    struct Row
    {
        std::wstring text;
        NumericRange range;
        std::wstring message;  // empty: valid
    } rows[] = {
        {L"9600", kSerialSpeedRange, L""},
        {L"4000000", kSerialSpeedRange, L""},
        {L"1", kSerialSpeedRange, L""},
        {L"0", kSerialSpeedRange, L"Please, provide a valid field value (from 1 to 4000000)."},
        {L"4000001", kSerialSpeedRange, L"Please, provide a valid field value (from 1 to 4000000)."},
        {L"99999999999", kSerialSpeedRange, L"Please, provide a valid field value (from 1 to 4000000)."},
        {L"300", kSerialDataBitsRange, L"Please, provide a valid field value (from 5 to 8)."},
        {L"4", kSerialDataBitsRange, L"Please, provide a valid field value (from 5 to 8)."},
        {L"3", kSerialStopBitsRange, L"Please, provide a valid field value (from 1 to 2)."},
        {L"2", kSerialStopBitsRange, L""},
        {L" 9", kSerialDataBitsRange, L"Please, provide a valid field value (should be numeric)."},
        {L"8 ", kSerialDataBitsRange, L"Please, provide a valid field value (should be numeric)."},
        {L"", kSerialDataBitsRange, L"Please, provide a valid field value (should be numeric)."},
        {L"-8", kSerialDataBitsRange, L"Please, provide a valid field value (should be numeric)."},
    };
    for (const Row& row : rows) {
        const FieldCheck check = CheckNumeric(row.text, L"field", row.range);
        EXPECT_EQ(check.valid, row.message.empty()) << row.text;
        EXPECT_EQ(check.message, row.message) << row.text;
        EXPECT_EQ(check.text, row.text) << "nothing is written back";
    }
    // The field label goes into the message as given, parentheses included.
    EXPECT_EQ(CheckNumeric(L"x", L"speed (baud)", kSerialSpeedRange).message,
              L"Please, provide a valid speed (baud) value (should be numeric).");
}

// Blanks are ignored for the verdict but kept in the text: " ttyS0 " is valid and comes back with
// both of its blanks, while "  \t" counts as empty.
TEST(NotEmptyCheckTest, TrailingBlanksDoNotCountAndNothingIsWrittenBack)
{
    EXPECT_TRUE(CheckNotEmpty(L"COM1", L"serial line").valid);
    const FieldCheck kept = CheckNotEmpty(L" ttyS0 ", L"serial line");
    EXPECT_TRUE(kept.valid);
    EXPECT_EQ(kept.text, L" ttyS0 ");
    for (const std::wstring text : {L"", L"  \t"}) {
        const FieldCheck check = CheckNotEmpty(text, L"serial line");
        EXPECT_FALSE(check.valid) << text;
        EXPECT_EQ(check.message, L"Please, provide a valid serial line value (cannot be empty).");
    }
}

// With logging off the folder is not judged, so even an empty text passes. With logging on it must
// begin with a slash, which rules out a drive letter, a relative name and a leading blank. Blanks
// inside the path are fine, but an asterisk, a quote or a bar is refused.
TEST(LogFolderCheckTest, AbsolutePathsWhileLoggingIsOn)
{
    struct Row
    {
        std::wstring text;
        bool loggingOn;
        bool valid;
    } rows[] = {
        {L"/var/tmp/Korvane logs", true, true},
        {L"/", true, true},
        {L"logs", true, false},
        {L"", true, false},
        {L"C:\\Temp files\\Korvane logs", true, false},
        {L" /var/tmp", true, false},
        {L"/tmp/a*b", true, false},
        {L"/tmp/\"x\"", true, false},
        {L"/tmp/a|b", true, false},
        {L"logs", false, true},
        {L"", false, true},
        {L"C:\\anything?", false, true},
    };
    for (const Row& row : rows) {
        const FieldCheck check = CheckLogFolder(row.text, row.loggingOn);
        EXPECT_EQ(check.valid, row.valid) << row.text << " logging " << row.loggingOn;
        if (!row.valid) {
            EXPECT_EQ(check.message, L"Please, provide an absolute valid path for the log folder.\n"
                                     L"Ex.: \"/var/tmp/Korvane logs\".");
        }
    }
}
