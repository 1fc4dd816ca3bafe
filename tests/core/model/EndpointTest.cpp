/*
 * Covers an endpoint that holds either one combined address or a read and write pair, starting as
 * identifier text and turning into address objects on first request. A fake scheme, bound for the
 * duration of each test, creates the addresses, and its static counters show when objects are
 * created, cloned and destroyed. The last tests add the typed casts and the identity and listeners
 * of rule endpoints.
 */
#include "FakeEndpointAddress.h"

#include <Korvane/Endpoint.h>
#include <Korvane/Exceptions.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Korvane;
using KorvaneTest::FakeEndpointAddress;
using KorvaneTest::OtherEndpointAddress;

namespace {

// Makes a standard string, so that comparisons look at the text and failures can print it.
std::wstring Text(const WideString& text)
{
    return text.GetCStr();
}

// ^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$
bool IsUuidText(const std::wstring& text)
{
    // 32 hex digits and 4 hyphens.
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The groups of 8, 4, 4 and 4 digits end at these places: 8, then 8 + 1 + 4 = 13, 18 and
        // 23.
        const bool isHyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        const wchar_t c = text[i];
        const bool isUpperHex = (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F');
        // Lower-case digits are refused too.
        if (isHyphenPlace ? c != L'-' : !isUpperHex)
            return false;
    }
    return true;
}

// Turns the expected exception into its text for a plain comparison. Other exception types pass
// through and fail the test.
template <typename F>
std::wstring ThrownText(F action)
{
    try {
        action();
    } catch (const LocalException& error) {
        return error.GetWhat();
    }
    // Differs from each expected message, so a missing exception shows as a readable mismatch.
    return L"(nothing thrown)";
}

class EndpointTest : public ::testing::Test
{
protected:
    // The counter is static and would carry over from the previous test. The clone and live
    // counters are not reset, so tests compare those with a starting value.
    void SetUp() override { FakeEndpointAddress::factoryCalls = 0; }

    // As a member it is constructed before SetUp and destroyed after TearDown, which keeps the
    // scheme bound for the whole test body.
    KorvaneTest::FakeSchemeBinding binding;
};

struct SplitCase
{
    const wchar_t* identifier;
    const wchar_t* passedText;  // null: the identifier is refused
};

TEST_F(EndpointTest, IdentifierSyntaxChoosesSchemeAndPassesTheRest)
{
    const SplitCase cases[] = {
        {L"fake://host:1", L"host:1"},  {L"fake:///host", L"host"},      {L"fake:////x", L"x"},
        {L"fake://a/b", L"a/b"},        {L"fake://x?a=b&c=d", L"x?a=b&c=d"},
        {L"fake:/host", nullptr},       {L"fake://", nullptr},           {L"fake:///", nullptr},
        {L"FAKE://host", nullptr},      {L"a:b://x", nullptr},           {L"://x", nullptr},
        {L"fakehost", nullptr},         {L"unbound://host", nullptr},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.identifier, c.identifier + wcslen(c.identifier)));
        // Construction accepts any of these texts; a bad one is refused only when the address is
        // requested.
        Endpoint endpoint(c.identifier, false);
        if (c.passedText == nullptr) {
            EXPECT_EQ(L"Could not deduce protocol for endpoint address from resource identifier.",
                      ThrownText([&] { endpoint.GetCombinedAddress(); }));
            // The refused text can still be read back.
            EXPECT_EQ(c.identifier, Text(endpoint.GetCombinedResourceIdentifier()));
        } else {
            SharedPtr<EndpointAddress> address = endpoint.GetCombinedAddress();
            ASSERT_FALSE(address.IsEmpty());
            EXPECT_EQ(std::wstring(L"fake://") + c.passedText, Text(address->GetResourceIdentifier()));
        }
    }
}

TEST_F(EndpointTest, SplitEndpointWithEmptyWriteIdentifierIsCombined)
{
    // The read and write constructor was used, yet an empty write identifier makes the endpoint a
    // combined one.
    Endpoint endpoint(L"fake://r", L"", Endpoint::ACCEPTOR_READER);
    EXPECT_TRUE(endpoint.IsCombined());
    EXPECT_FALSE(Endpoint(L"fake://r", L"fake://w", Endpoint::ACCEPTOR_NONE).IsCombined());
    EXPECT_TRUE(Endpoint().IsCombined());
}

TEST_F(EndpointTest, KindCheckedAccessorsRefuseTheOtherKind)
{
    const Endpoint combined(L"fake://c", true);
    const Endpoint split(L"fake://r", L"fake://w", Endpoint::ACCEPTOR_WRITER);
    // The message names the kind that was asked for, not the kind the endpoint has.
    const std::wstring notCombined = L"Wrong endpoint type requested (not combined).";
    const std::wstring combinedText = L"Wrong endpoint type requested (combined).";

    struct Accessor
    {
        const char* name;
        std::function<void(const Endpoint&)> call;
        bool isCombinedAccessor;
    };
    const Accessor accessors[] = {
        {"GetCombinedAddress", [](const Endpoint& e) { e.GetCombinedAddress(); }, true},
        {"GetCombinedResourceIdentifier", [](const Endpoint& e) { e.GetCombinedResourceIdentifier(); }, true},
        {"IsCombinedAcceptor", [](const Endpoint& e) { e.IsCombinedAcceptor(); }, true},
        {"GetReadAddress", [](const Endpoint& e) { e.GetReadAddress(); }, false},
        {"GetReadResourceIdentifier", [](const Endpoint& e) { e.GetReadResourceIdentifier(); }, false},
        {"GetWriteAddress", [](const Endpoint& e) { e.GetWriteAddress(); }, false},
        {"GetWriteResourceIdentifier", [](const Endpoint& e) { e.GetWriteResourceIdentifier(); }, false},
        {"GetReadWriteAcceptor", [](const Endpoint& e) { e.GetReadWriteAcceptor(); }, false},
    };
    for (const Accessor& accessor : accessors) {
        SCOPED_TRACE(accessor.name);
        // Each accessor is called on the kind it must refuse, then on the one it must accept.
        const Endpoint& wrong = accessor.isCombinedAccessor ? split : combined;
        const Endpoint& right = accessor.isCombinedAccessor ? combined : split;
        EXPECT_EQ(accessor.isCombinedAccessor ? combinedText : notCombined, ThrownText([&] {
                      // The inner handlers check the exact class. A mismatch exception is thrown
                      // on so that its text can be compared; any other is reported here and goes
                      // no further.
                      try {
                          accessor.call(wrong);
                      } catch (const EndpointAddressTypeMismatchException&) {
                          throw;
                      } catch (...) {
                          ADD_FAILURE() << "wrong exception class";
                      }
                  }));
        EXPECT_NO_THROW(accessor.call(right));
    }
    EXPECT_TRUE(combined.IsCombinedAcceptor());
    EXPECT_EQ(Endpoint::ACCEPTOR_WRITER, split.GetReadWriteAcceptor());
    EXPECT_EQ(L"fake://w", Text(split.GetWriteResourceIdentifier()));
}

TEST_F(EndpointTest, AddressIsCreatedLazilyAndKeepsItsIdentifierText)
{
    Endpoint endpoint(L"fake://lazy", false);
    // Storing the identifier must not create an address.
    EXPECT_EQ(0, FakeEndpointAddress::factoryCalls);
    EXPECT_EQ(L"fake://lazy", Text(endpoint.GetCombinedResourceIdentifier()));

    const Endpoint& constView = endpoint;
    // Const and non-const access share one object: whichever comes first creates it, and the other
    // finds it, hence a single factory call.
    SharedPtr<const EndpointAddress> first = constView.GetCombinedAddress();
    SharedPtr<EndpointAddress> second = endpoint.GetCombinedAddress();
    EXPECT_EQ(1, FakeEndpointAddress::factoryCalls);
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(L"fake://lazy", Text(endpoint.GetCombinedResourceIdentifier()));

    // Through the object now: a change of the object shows in the endpoint's text.
    static_cast<FakeEndpointAddress*>(second.Get())->SetIdentifier(L"fake://changed");
    EXPECT_EQ(L"fake://changed", Text(endpoint.GetCombinedResourceIdentifier()));
}

TEST_F(EndpointTest, EmptyEndpointNeverCallsTheFactory)
{
    Endpoint endpoint;
    // With no identifier there is nothing to create, so the result is an empty pointer and not an
    // exception.
    EXPECT_TRUE(endpoint.GetCombinedAddress().IsEmpty());
    EXPECT_EQ(0, FakeEndpointAddress::factoryCalls);
}

TEST_F(EndpointTest, FailedCreationKeepsTheIdentifierAndIsRetried)
{
    Endpoint endpoint(L"fake://r", L"fake://fail", Endpoint::ACCEPTOR_NONE);
    // Here the scheme is known and the creation itself fails, so its own message must reach the
    // caller.
    EXPECT_EQ(L"Format is invalid", ThrownText([&] { endpoint.GetWriteAddress(); }));
    EXPECT_EQ(L"fake://fail", Text(endpoint.GetWriteResourceIdentifier()));
    EXPECT_FALSE(endpoint.IsCombined());
    // A failure is not remembered: the second request calls the factory again, which makes two
    // calls.
    EXPECT_EQ(L"Format is invalid", ThrownText([&] { endpoint.GetWriteAddress(); }));
    EXPECT_EQ(2, FakeEndpointAddress::factoryCalls);
    // The failed write side does not stop the read side from being created.
    EXPECT_FALSE(endpoint.GetReadAddress().IsEmpty());
}

TEST_F(EndpointTest, CopiesCloneAddressesWithIndependentLifetimes)
{
    const int clonesBefore = FakeEndpointAddress::cloneCount;
    const int liveBefore = FakeEndpointAddress::liveCount;
    {
        Endpoint original(UniquePtr<EndpointAddress>(new FakeEndpointAddress(L"r")),
                          UniquePtr<EndpointAddress>(new FakeEndpointAddress(L"w")), Endpoint::ACCEPTOR_READER);
        Endpoint copy(original);
        // Copying a pair clones both sides, and the assignment below does so again, which makes
        // four clones.
        EXPECT_EQ(clonesBefore + 2, FakeEndpointAddress::cloneCount);
        EXPECT_NE(original.GetReadAddress().Get(), copy.GetReadAddress().Get());

        Endpoint assigned;
        assigned = copy;
        EXPECT_EQ(clonesBefore + 4, FakeEndpointAddress::cloneCount);

        // Changing and then replacing the original must not show in the copies, which would happen
        // if they shared its addresses.
        static_cast<FakeEndpointAddress&>(*original.GetReadAddress()).SetIdentifier(L"fake://moved");
        original = Endpoint();
        EXPECT_EQ(L"fake://r", Text(copy.GetReadResourceIdentifier()));
        EXPECT_EQ(L"fake://w", Text(assigned.GetWriteResourceIdentifier()));
        EXPECT_EQ(Endpoint::ACCEPTOR_READER, assigned.GetReadWriteAcceptor());
        // The original's two addresses are gone with its replacement; "copy" and "assigned" hold
        // two each.
        EXPECT_EQ(liveBefore + 4, FakeEndpointAddress::liveCount);
    }
    EXPECT_EQ(liveBefore, FakeEndpointAddress::liveCount);
}

TEST_F(EndpointTest, SettersReplaceTheWholeState)
{
    Endpoint endpoint(L"fake://r", L"fake://w", Endpoint::ACCEPTOR_WRITER);
    // Goes from a pair to a combined endpoint, so both earlier identifiers and the acceptor choice
    // must be dropped.
    endpoint.SetCombinedAddress(UniquePtr<EndpointAddress>(new FakeEndpointAddress(L"c")), true);
    EXPECT_TRUE(endpoint.IsCombined());
    EXPECT_TRUE(endpoint.IsCombinedAcceptor());
    EXPECT_EQ(L"fake://c", Text(endpoint.GetCombinedResourceIdentifier()));

    // The way back: the combined address set above must not survive beside the new pair.
    endpoint.SetReadWriteResourceIdentifiers(L"fake://a", L"fake://b", Endpoint::ACCEPTOR_NONE);
    EXPECT_FALSE(endpoint.IsCombined());
    EXPECT_EQ(L"fake://a", Text(endpoint.GetReadResourceIdentifier()));

    endpoint.SetCombinedResourceIdentifier(L"fake://only", false);
    EXPECT_TRUE(endpoint.IsCombined());
    EXPECT_FALSE(endpoint.IsCombinedAcceptor());
}

TEST_F(EndpointTest, CastsReachTheModuleClass)
{
    Endpoint endpoint(L"fake://x", false);
    // Only the identifier is stored so far, so the type question has to create the address before
    // it can answer.
    EXPECT_TRUE(IsCombinedAddressOfType<FakeEndpointAddress>(endpoint));
    EXPECT_FALSE(IsCombinedAddressOfType<OtherEndpointAddress>(endpoint));
    EXPECT_EQ(L"fake://x", Text(CastCombinedAddress<FakeEndpointAddress>(endpoint).GetResourceIdentifier()));
    EXPECT_EQ(L"Endpoint address type mismatch",
              ThrownText([&] { CastCombinedAddress<OtherEndpointAddress>(endpoint); }));

    Endpoint empty;
    // For an endpoint without an address the question answers no, while the cast throws the same
    // mismatch as for a wrong class.
    EXPECT_FALSE(IsCombinedAddressOfType<FakeEndpointAddress>(empty));
    EXPECT_EQ(L"Endpoint address type mismatch", ThrownText([&] { CastCombinedAddress<FakeEndpointAddress>(empty); }));

    Endpoint split(L"fake://r", L"fake://w", Endpoint::ACCEPTOR_NONE);
    EXPECT_TRUE(IsWriteAddressOfType<FakeEndpointAddress>(split));
    EXPECT_EQ(L"fake://r", Text(CastReadAddress<FakeEndpointAddress>(split).GetResourceIdentifier()));
    EXPECT_EQ(L"fake://w", Text(CastWriteAddress<FakeEndpointAddress>(split).GetResourceIdentifier()));
    // The endpoint kind is checked before the address class, so the message is about the kind
    // although the class would fit.
    EXPECT_EQ(L"Wrong endpoint type requested (combined).",
              ThrownText([&] { CastCombinedAddress<FakeEndpointAddress>(split); }));
}

TEST_F(EndpointTest, RuleEndpointIdentity)
{
    RuleEndpoint generated(L"fake://x", true);
    // Without a given id the constructor generates one.
    EXPECT_TRUE(IsUuidText(Text(generated.GetUuid()))) << generated.GetUuid().GetCStr();
    EXPECT_NE(Text(generated.GetUuid()), Text(RuleEndpoint().GetUuid()));

    const WideString empty;
    // A pointer to an empty string counts as a given id and is kept; only leaving the argument out
    // has one generated.
    EXPECT_EQ(L"", Text(RuleEndpoint(&empty).GetUuid()));
    const WideString given(L"given");
    EXPECT_EQ(L"given", Text(RuleEndpoint(L"r", L"w", Endpoint::ACCEPTOR_NONE, &given).GetUuid()));

    // Added before the copies are made, so that the loop below can find them there.
    generated.GetPreListeners().Append(RuleEndpoint::ListenerInfo{L"TrafficLogger/File", L"/tmp/dumps"});
    generated.GetPostListeners().Append(RuleEndpoint::ListenerInfo{L"Post", L""});

    RuleEndpoint copy(generated);
    RuleEndpoint assigned;
    assigned = generated;
    // Unlike copying and assignment, which keep the id, MakeCopy gives the result a new one.
    RuleEndpoint renewed = generated.MakeCopy();
    for (const RuleEndpoint* kept : {&copy, &assigned})
        EXPECT_EQ(Text(generated.GetUuid()), Text(kept->GetUuid()));
    EXPECT_NE(Text(generated.GetUuid()), Text(renewed.GetUuid()));
    EXPECT_TRUE(IsUuidText(Text(renewed.GetUuid())));
    // Apart from the id, all three ways must carry over the identifier, the acceptor flag, both
    // listener lists and the timeout.
    for (const RuleEndpoint* other : {&copy, &assigned, &renewed}) {
        EXPECT_EQ(L"fake://x", Text(other->GetCombinedResourceIdentifier()));
        EXPECT_TRUE(other->IsCombinedAcceptor());
        ASSERT_EQ(1u, other->GetPreListeners().GetSize());
        EXPECT_EQ(L"/tmp/dumps", Text(other->GetPreListeners()[0].param));
        EXPECT_EQ(1u, other->GetPostListeners().GetSize());
        // The test never sets this, so 30 is the value from construction.
        EXPECT_EQ(30u, other->GetOpenTimeout());
    }
}

} // namespace
