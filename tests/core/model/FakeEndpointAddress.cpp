/*
 * Stands in for a real endpoint address in tests and registers a factory that makes such
 * addresses. While a FakeSchemeBinding exists, the scheme "fake" leads to CreateFake, which counts
 * the call and then builds an address or throws. The three counters are static and plain integers,
 * shared by all tests in the process; nothing here resets them, so a test has to zero them or
 * compare differences.
 */
#include "FakeEndpointAddress.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Testing/ModuleBindings.h>

namespace KorvaneTest {

int FakeEndpointAddress::cloneCount = 0;
int FakeEndpointAddress::liveCount = 0;
int FakeEndpointAddress::factoryCalls = 0;

FakeEndpointAddress::FakeEndpointAddress(const std::wstring& text) : m_identifier((L"fake://" + text).c_str())
{
    ++liveCount;
}

// Written out so that copies raise liveCount too. The destructor lowers it for every object, so a
// defaulted copy constructor would let the count fall below the real number.
FakeEndpointAddress::FakeEndpointAddress(const FakeEndpointAddress& other)
    : Korvane::EndpointAddress(other), m_identifier(other.m_identifier)
{
    ++liveCount;
}

FakeEndpointAddress::~FakeEndpointAddress()
{
    --liveCount;
}

Korvane::UniquePtr<Korvane::Acceptor> FakeEndpointAddress::OpenForIncomingConnections(
    const Korvane::RuleEndpoint&, Korvane::SharedPtr<const Korvane::EndpointAddress>) const
{
    return Korvane::UniquePtr<Korvane::Acceptor>();
}

Korvane::UniquePtr<Korvane::Connection> FakeEndpointAddress::CreateRemoteConnection(
    const Korvane::RuleEndpoint&, Korvane::SharedPtr<const Korvane::EndpointAddress>) const
{
    return Korvane::UniquePtr<Korvane::Connection>();
}

Korvane::UniquePtr<Korvane::Connection> FakeEndpointAddress::CreateLocalConnection(
    const Korvane::RuleEndpoint&, Korvane::SharedPtr<const Korvane::EndpointAddress>) const
{
    return Korvane::UniquePtr<Korvane::Connection>();
}

Korvane::UniquePtr<Korvane::EndpointAddress> FakeEndpointAddress::Clone() const
{
    // Counts only copies made through Clone; direct use of the copy constructor changes liveCount
    // alone.
    ++cloneCount;
    return Korvane::UniquePtr<Korvane::EndpointAddress>(new FakeEndpointAddress(*this));
}

namespace {

Korvane::UniquePtr<Korvane::EndpointAddress> CreateFake(const Korvane::Singletons::ServerPolicy*,
                                                        const Korvane::BasicString<wchar_t>& text)
{
    // Counted before the check, so a refused "fail" is a factory call as well.
    ++FakeEndpointAddress::factoryCalls;
    if (std::wstring(text.GetCStr()) == L"fail")
        throw Korvane::InvalidLinkException(L"Format is invalid");
    return Korvane::UniquePtr<Korvane::EndpointAddress>(new FakeEndpointAddress(text.GetCStr()));
}

} // namespace

FakeSchemeBinding::FakeSchemeBinding()
{
    Korvane::Testing::BindEndpointAddressFactory(L"fake", &CreateFake);
}

FakeSchemeBinding::~FakeSchemeBinding()
{
    Korvane::Testing::BindEndpointAddressFactory(L"fake", nullptr);
}

} // namespace KorvaneTest
