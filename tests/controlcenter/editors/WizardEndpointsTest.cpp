/*
 * Checks how the wizard's two identifiers are written into a tunnel rule, leaving it with one
 * input and one destination. The tests build a rule, call WriteWizardEndpoints() and read the
 * endpoints back. Its result tells whether the rule changed, so repeating a call with the same
 * arguments has to return false. A usable endpoint is changed in place and keeps its UUID and
 * listeners, while extra or unfit ones go. The FTP mark lives in listeners on both sides, so
 * switching it is a change even when both identifiers stay the same.
 */
#include "RuleListeners.h"
#include "WizardEndpoints.h"

#include "WizardTesting.h"

#include <gtest/gtest.h>

using namespace Editors;
using namespace KorvaneTest;

namespace {

const wchar_t kInput[] = L"tcp://127.0.0.1:2526";
const wchar_t kDestination[] = L"tcp://127.0.0.1:80";


// Returns a std::wstring so that EXPECT_EQ compares the characters; two plain wchar_t pointers
// would be compared by address.
std::wstring Identifier(const Korvane::RuleEndpoint& endpoint)
{
    return endpoint.GetCombinedResourceIdentifier().GetCStr();
}

} // namespace

TEST(WizardEndpointsTest, TheSameIdentifiersChangeNothing)
{
    // Three forms of input are covered: a fixed host, a wildcard host with an adapter, and a pipe.
    for (const auto& pair : {std::make_pair(kInput, kDestination),
                             std::make_pair(L"udp://*:53?adapter=all", L"udp://127.0.0.1:53"),
                             std::make_pair(L"pipe://in", L"pipe://out")}) {
        Korvane::TunnelRule rule = OneToOneRule(pair.first, pair.second);
        EXPECT_FALSE(WriteWizardEndpoints(rule, pair.first, pair.second, false)) << pair.first;
        EXPECT_EQ(Identifier(rule.GetInputs()[0]), pair.first);
    }
    // The rule is already marked as FTP and the flag asks for the same, so there is nothing to
    // write.
    Korvane::TunnelRule ftp = OneToOneRule(kInput, kDestination);
    SetFtpTunnel(ftp, true);
    EXPECT_FALSE(WriteWizardEndpoints(ftp, kInput, kDestination, true));
}

TEST(WizardEndpointsTest, NewIdentifiersKeepTheEndpointsUuidsAndListeners)
{
    Korvane::TunnelRule rule = OneToOneRule(kInput, L"tcp://127.0.0.1:443?certificate=anonymous");
    // A listener that has nothing to do with the FTP mark; it has to survive the rewriting of its
    // endpoint.
    rule.GetInputs()[0].GetPreListeners().Append({L"Custom/Listener", L"p"});
    // The UUIDs are copied before the call, so the later comparison does not depend on the rule's
    // own strings.
    const std::wstring inputUuid = rule.GetInputs()[0].GetUuid().GetCStr();
    const std::wstring destinationUuid = rule.GetDestinations()[0].GetUuid().GetCStr();

    // Scheme and certificate change here, yet both endpoints keep their roles: the input accepts
    // and the destination is opened.
    EXPECT_TRUE(WriteWizardEndpoints(rule, L"udp://127.0.0.1:2526", L"udp://127.0.0.1:443", false));
    ASSERT_EQ(rule.GetInputs().GetSize(), 1u);
    ASSERT_EQ(rule.GetDestinations().GetSize(), 1u);
    EXPECT_EQ(Identifier(rule.GetInputs()[0]), L"udp://127.0.0.1:2526");
    EXPECT_EQ(Identifier(rule.GetDestinations()[0]), L"udp://127.0.0.1:443");
    EXPECT_TRUE(rule.GetInputs()[0].IsCombinedAcceptor());
    EXPECT_FALSE(rule.GetDestinations()[0].IsCombinedAcceptor());
    EXPECT_EQ(rule.GetInputs()[0].GetUuid().GetCStr(), inputUuid);
    EXPECT_EQ(rule.GetDestinations()[0].GetUuid().GetCStr(), destinationUuid);
    EXPECT_TRUE(HasListenerWithPrefix(rule.GetInputs()[0].GetPreListeners(), L"Custom/"));
}

TEST(WizardEndpointsTest, ExtraAndUnfitEndpointsAreReplacedByOneEach)
{
    Korvane::TunnelRule rule = OneToOneRule(kInput, kDestination);
    // The extras are appended behind the fitting endpoints, so it is the first input that should
    // stay, which its UUID proves.
    rule.GetInputs().Append(Korvane::RuleEndpoint(L"tcp://127.0.0.1:2527", true));
    rule.GetDestinations().Append(Korvane::RuleEndpoint(L"tcp://127.0.0.1:81", false));
    const std::wstring firstInputUuid = rule.GetInputs()[0].GetUuid().GetCStr();
    // The identifiers equal those of the first endpoints, so true can only come from dropping the
    // extras.
    EXPECT_TRUE(WriteWizardEndpoints(rule, kInput, kDestination, false));
    ASSERT_EQ(rule.GetInputs().GetSize(), 1u);
    ASSERT_EQ(rule.GetDestinations().GetSize(), 1u);
    EXPECT_EQ(rule.GetInputs()[0].GetUuid().GetCStr(), firstInputUuid);

    // A destination that accepts and a split input go; new ones come with new UUIDs.
    Korvane::TunnelRule unfit;
    // Split means separate identifiers for reading and writing, so this input has no single
    // combined one to replace.
    unfit.GetInputs().Append(Korvane::RuleEndpoint(L"pipe://a", L"pipe://b", Korvane::Endpoint::ACCEPTOR_READER));
    unfit.GetDestinations().Append(Korvane::RuleEndpoint(kDestination, true));
    const std::wstring oldDestinationUuid = unfit.GetDestinations()[0].GetUuid().GetCStr();
    EXPECT_TRUE(WriteWizardEndpoints(unfit, kInput, kDestination, false));
    ASSERT_EQ(unfit.GetInputs().GetSize(), 1u);
    EXPECT_TRUE(unfit.GetInputs()[0].IsCombined());
    EXPECT_TRUE(unfit.GetInputs()[0].IsCombinedAcceptor());
    EXPECT_FALSE(unfit.GetDestinations()[0].IsCombinedAcceptor());
    EXPECT_NE(unfit.GetDestinations()[0].GetUuid().GetCStr(), oldDestinationUuid);

    // A rule without endpoints gets both of them created, which also counts as a change.
    Korvane::TunnelRule empty;
    EXPECT_TRUE(WriteWizardEndpoints(empty, kInput, kDestination, false));
    EXPECT_EQ(Identifier(empty.GetInputs()[0]), kInput);
    EXPECT_EQ(Identifier(empty.GetDestinations()[0]), kDestination);
}

// A line serves one peer: the engine opens it and never accepts on it. Switching to or from a line
// changes the input's mode in place, so its UUID and listeners stay.
TEST(WizardEndpointsTest, ASerialInputIsWrittenOpenedAndEveryOtherAccepting)
{
    const wchar_t line[] =
        L"serial://%2Fdev%2Fpts%2F7?baudrate=9600&databits=8&stopbits=1&parity=none&flowcontrol=none";
    const wchar_t otherLine[] = L"serial://COM2?baudrate=9600&databits=8&stopbits=1&parity=none&flowcontrol=none";

    Korvane::TunnelRule fresh;
    EXPECT_TRUE(WriteWizardEndpoints(fresh, line, otherLine, false));
    EXPECT_FALSE(fresh.GetInputs()[0].IsCombinedAcceptor());
    EXPECT_FALSE(fresh.GetDestinations()[0].IsCombinedAcceptor());
    // The line is already stored as opened, so the same call again finds nothing to do.
    EXPECT_FALSE(WriteWizardEndpoints(fresh, line, otherLine, false));

    Korvane::TunnelRule rule = OneToOneRule(kInput, kDestination);
    rule.GetInputs()[0].GetPreListeners().Append({L"Custom/Listener", L"p"});
    const std::wstring inputUuid = rule.GetInputs()[0].GetUuid().GetCStr();
    // Each row differs from the state the row before left behind, and the first differs from the
    // starting TCP rule, so each first call has to report a change. The rows go from TCP to a
    // line, a pipe, a line and back to TCP, with the same UUID and custom listener throughout.
    const struct
    {
        const wchar_t* input;
        const wchar_t* destination;
        bool accepting;
    } switches[] = {
        {line, otherLine, false},
        {L"pipe://in", L"pipe://out", true},
        {line, otherLine, false},
        {kInput, kDestination, true},
    };
    for (const auto& row : switches) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.input)));
        EXPECT_TRUE(WriteWizardEndpoints(rule, row.input, row.destination, false));
        ASSERT_EQ(rule.GetInputs().GetSize(), 1u);
        EXPECT_EQ(Identifier(rule.GetInputs()[0]), row.input);
        EXPECT_EQ(rule.GetInputs()[0].IsCombinedAcceptor(), row.accepting);
        EXPECT_EQ(rule.GetInputs()[0].GetUuid().GetCStr(), inputUuid);
        EXPECT_TRUE(HasListenerWithPrefix(rule.GetInputs()[0].GetPreListeners(), L"Custom/"));
        // The repeated call shows that the first one wrote the mode as well as the identifier: a
        // wrong mode would be corrected here and reported as a change.
        EXPECT_FALSE(WriteWizardEndpoints(rule, row.input, row.destination, false));
    }

    // A line stored accepting (it never opened) is written back opened with the same identifier: a change.
    Korvane::TunnelRule older = OneToOneRule(line, otherLine);
    const std::wstring olderUuid = older.GetInputs()[0].GetUuid().GetCStr();
    // Both identifiers are the same as before, so the result rests on the input's mode alone.
    EXPECT_TRUE(WriteWizardEndpoints(older, line, otherLine, false));
    EXPECT_FALSE(older.GetInputs()[0].IsCombinedAcceptor());
    EXPECT_EQ(Identifier(older.GetInputs()[0]), line);
    EXPECT_EQ(older.GetInputs()[0].GetUuid().GetCStr(), olderUuid);
}

TEST(WizardEndpointsTest, EveryFtpSwitchMarksOrUnmarksBothSides)
{
    Korvane::TunnelRule rule = OneToOneRule(kInput, kDestination);
    // The rule starts unmarked, so true, false, true is a real switch each time, and the last step
    // shows that a mark can be set again after its removal. The identifiers never change, so the
    // result reflects the flag alone.
    for (const bool isFtp : {true, false, true}) {
        SCOPED_TRACE(isFtp);
        EXPECT_TRUE(WriteWizardEndpoints(rule, kInput, kDestination, isFtp));
        EXPECT_EQ(IsFtpTunnel(rule), isFtp);
        EXPECT_EQ(HasListenerWithPrefix(rule.GetInputs()[0].GetPreListeners(), kFtpListenerPrefix), isFtp);
        EXPECT_EQ(HasListenerWithPrefix(rule.GetDestinations()[0].GetPreListeners(), kFtpListenerPrefix), isFtp);
    }

    // An FTP rule whose input had to be replaced: the new input gets its listener too.
    Korvane::TunnelRule ftp = OneToOneRule(kInput, kDestination);
    SetFtpTunnel(ftp, true);
    // The input is split only after the rule was marked, so the FTP mark sits on an endpoint that
    // cannot be kept. Its replacement starts without listeners and has to be marked anew.
    ftp.GetInputs()[0].SetReadWriteResourceIdentifiers(L"pipe://a", L"pipe://b", Korvane::Endpoint::ACCEPTOR_READER);
    EXPECT_TRUE(WriteWizardEndpoints(ftp, kInput, kDestination, true));
    EXPECT_TRUE(HasListenerWithPrefix(ftp.GetInputs()[0].GetPreListeners(), kFtpListenerPrefix));
}
