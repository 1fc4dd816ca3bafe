// The texts of failed requests.

#include "ServiceErrorTexts.h"

#include <gtest/gtest.h>

using std::chrono::milliseconds;

// Limits given in milliseconds are written in seconds without padding: 30000 becomes 30, 600
// becomes 0.6 and 1250 becomes 1.25. The description loses the blanks, tab and line ends around
// it. Its inner line break is dropped with no blank in its place, so %1% and the quote before café
// meet. The quote that ends the description is kept beside the closing one of the message.
TEST(ServiceErrorTexts, LimitsInSecondsAndDescriptionsOnOneLine)
{
    struct Row
    {
        milliseconds limit;
        const wchar_t* text;
    } rows[] = {
        {milliseconds(30000), L"Korvane service did not answer within 30 seconds."},
        {milliseconds(120000), L"Korvane service did not answer within 120 seconds."},
        {milliseconds(600), L"Korvane service did not answer within 0.6 seconds."},
        {milliseconds(1250), L"Korvane service did not answer within 1.25 seconds."},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ServiceErrorTexts::NoAnswer(row.limit), row.text) << row.limit.count();

    // Placeholders inside the description stay as they are; broken UTF-8 becomes U+FFFD.
    EXPECT_EQ(ServiceErrorTexts::CommunicationError("  \tError 404 fault: %2% %1%\n\"caf\xC3\xA9 \xFF\"\r\n  ", 404),
              L"Server communication error: \"Error 404 fault: %2% %1%\"café \uFFFD\"\" (code: 404).");
    // The line breaks are part of the expected text, so rewrapping the message fails here. The
    // number passed in appears in the brackets.
    EXPECT_EQ(ServiceErrorTexts::ConnectionFailure(27),
              L"Could not connect to Korvane service (27).\n"
              L"Re-installing the application may fix this problem.\n"
              L"Local firewall can be the reason of it. Check your\n"
              L"firewall manual to give access for Korvane.\n"
              L"Also you can check that Korvane service is started:\n"
              L"run \"systemctl status korvane\" in a terminal\n"
              L"and start it with \"sudo systemctl start korvane\"\n"
              L"if it is stopped.");
}
