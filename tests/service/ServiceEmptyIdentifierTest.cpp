#include "LoopbackServers.h"
#include "ServiceProcess.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <fstream>
#include <string>

using namespace KorvaneTest;

namespace {

const char kUnreadable[] = "Could not deduce protocol for endpoint address from resource identifier.";

std::string RuleSet(const std::string& rules)
{
    return "<?xml version=\"1.0\"?><RuleSet Version=\"2.1\">" + rules + "</RuleSet>";
}

// One rule whose only input and only destination are the given address elements.
std::string RuleWith(const std::string& uuidTail, const std::string& input, const std::string& destination)
{
    return "<TunnelRule Name=\"Rule " + uuidTail + "\" IsEnabled=\"true\" ErrorsTreatment=\"error\" "
           "Uuid=\"3A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B" + uuidTail + "\"><FilterSet/><InputSet><Endpoint "
           "Uuid=\"3A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2C" + uuidTail + "\">" + input + "</Endpoint></InputSet>"
           "<DestinationSet><Endpoint Uuid=\"3A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2D" + uuidTail + "\">" + destination +
           "</Endpoint></DestinationSet></TunnelRule>";
}

std::string Input(const std::string& identifier, bool isAcceptor)
{
    return "<CombinedAddress ResourceIdentifier=\"" + identifier + "\" IsAcceptor=\"" +
           (isAcceptor ? "true" : "false") + "\"/>";
}

std::string Destination(const std::string& identifier)
{
    return "<CombinedAddress ResourceIdentifier=\"" + identifier + "\"/>";
}

// A destination's split address names no acceptor.
std::string Split(const std::string& read, const std::string& write, const std::string& acceptor = "")
{
    return "<SplitAddress ReadResourceIdentifier=\"" + read + "\" WriteResourceIdentifier=\"" + write + "\"" +
           (acceptor.empty() ? "" : " Acceptor=\"" + acceptor + "\"") + "/>";
}

std::string Listening(int port)
{
    return "tcp://127.0.0.1:" + std::to_string(port) + "?adapter=loopback";
}

// Whether the connection ends (or fails) before any byte comes back.
bool EndsWithoutAnswer(int client)
{
    if (!WriteAll(client, "hello"))
        return true;
    return ReadExactly(client, 5).empty();
}

} // namespace

// An input whose identifier is empty or blank, on either half of a split address, stops the engine's start with the
// text an unreadable identifier gets: one clean failure, no crash.
TEST(ServiceEmptyIdentifier, AnEmptyOrBlankInputFailsTheStart)
{
    EchoServer echo;
    const std::string destination = Destination("tcp://127.0.0.1:" + std::to_string(echo.Port()));
    const struct
    {
        const char* name;
        std::string input;
    } rows[] = {
        {"empty accepting", Input("", true)},
        {"blank accepting", Input(" ", true)},
        {"empty opened", Input("", false)},
        {"split, empty read accepts", Split("", Listening(FreePort()), "reader")},
        {"split, blank write accepts", Split(Listening(FreePort()), " ", "writer")},
        {"split, both empty", Split("", "", "reader")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder temp;
        const std::string rules = temp.Child("rules.xml");
        std::ofstream(rules) << RuleSet(RuleWith("0001", row.input, destination));
        const std::string out = temp.Child("out.txt");
        // The service keeps serving with the engine stopped, so that the rules can be mended.
        ServiceProcess service({"--data-dir", temp.GetPath(), "--rules", rules}, out);
        EXPECT_TRUE(WaitForText(out, "Error: The engine did not start: ")) << ReadFile(out);
        EXPECT_NE(ReadFile(out).find(kUnreadable), std::string::npos) << ReadFile(out);
        service.Signal(SIGTERM);
        EXPECT_EQ(service.WaitForExit(5.0), 0) << ReadFile(out);
    }
}

// A destination whose identifier is empty or blank, and the empty half of an input that the engine opens
// for each accepted client, fail each tunnel of their rule with that text; the service stays up and its
// other rules forward.
TEST(ServiceEmptyIdentifier, AnEmptyOrBlankDestinationFailsOnlyItsTunnels)
{
    TempFolder temp;
    EchoServer echo;
    const std::string echoIdentifier = "tcp://127.0.0.1:" + std::to_string(echo.Port());
    const int emptyInput = FreePort();
    const int blankInput = FreePort();
    const int splitInput = FreePort();
    const int openedHalfInput = FreePort();
    const int goodInput = FreePort();
    const std::string rules = temp.Child("rules.xml");
    std::ofstream(rules) << RuleSet(RuleWith("0001", Input(Listening(emptyInput), true), Destination("")) +
                                    RuleWith("0002", Input(Listening(blankInput), true), Destination("  ")) +
                                    RuleWith("0003", Input(Listening(splitInput), true),
                                             Split("", echoIdentifier)) +
                                    RuleWith("0004", Split("", Listening(openedHalfInput), "writer"),
                                             Destination(echoIdentifier)) +
                                    RuleWith("0005", Input(Listening(goodInput), true), Destination(echoIdentifier)));
    const std::string out = temp.Child("out.txt");
    ServiceProcess service({"--data-dir", temp.GetPath(), "--rules", rules, "--log-level", "information"}, out);
    ASSERT_TRUE(WaitForText(out, "Server successfully started.")) << ReadFile(out);

    for (int port : {emptyInput, blankInput, splitInput, openedHalfInput}) {
        SCOPED_TRACE(port);
        const int client = Connect(port);
        ASSERT_GE(client, 0) << ReadFile(out);
        EXPECT_TRUE(EndsWithoutAnswer(client));
        close(client);
    }
    EXPECT_TRUE(WaitForText(out, std::string("Could not open tunnel: ") + kUnreadable)) << ReadFile(out);
    const int client = Connect(goodInput);
    ASSERT_GE(client, 0);
    ASSERT_TRUE(WriteAll(client, "still forwarding"));
    EXPECT_EQ(ReadExactly(client, 16), "still forwarding");
    close(client);

    service.Signal(SIGTERM);
    EXPECT_EQ(service.WaitForExit(5.0), 0) << ReadFile(out);
}
