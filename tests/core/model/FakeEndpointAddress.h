#pragma once

#include <Korvane/EndpointAddress.h>

#include <string>

namespace KorvaneTest {

// An address of the scheme "fake": counts its clones and lives; its identifier is "fake://" plus the text
// it was made from. The text "fail" makes the factory throw.
class FakeEndpointAddress : public Korvane::EndpointAddress
{
public:
    explicit FakeEndpointAddress(const std::wstring& text);
    FakeEndpointAddress(const FakeEndpointAddress& other);
    ~FakeEndpointAddress() override;

    const Korvane::BasicString<wchar_t>& GetResourceIdentifier() const override { return m_identifier; }
    bool IsHasMultiClientsType() const override { return true; }
    Korvane::UniquePtr<Korvane::Acceptor> OpenForIncomingConnections(
        const Korvane::RuleEndpoint&, Korvane::SharedPtr<const Korvane::EndpointAddress>) const override;
    Korvane::UniquePtr<Korvane::Connection> CreateRemoteConnection(
        const Korvane::RuleEndpoint&, Korvane::SharedPtr<const Korvane::EndpointAddress>) const override;
    bool IsReadyToRecreateLocalConnection() const override { return true; }
    bool IsReadyToRecreateRemoteConnection() const override { return true; }
    Korvane::UniquePtr<Korvane::Connection> CreateLocalConnection(
        const Korvane::RuleEndpoint&, Korvane::SharedPtr<const Korvane::EndpointAddress>) const override;
    Korvane::UniquePtr<Korvane::EndpointAddress> Clone() const override;

    void SetIdentifier(const std::wstring& identifier) { m_identifier = identifier.c_str(); }

    static int cloneCount;
    static int liveCount;
    static int factoryCalls;

private:
    Korvane::BasicString<wchar_t> m_identifier;
};

class OtherEndpointAddress : public FakeEndpointAddress
{
public:
    using FakeEndpointAddress::FakeEndpointAddress;
};

// Binds "fake" for the lifetime of the object.
class FakeSchemeBinding
{
public:
    FakeSchemeBinding();
    ~FakeSchemeBinding();
};

} // namespace KorvaneTest
