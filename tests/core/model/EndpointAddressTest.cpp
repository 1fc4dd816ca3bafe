/*
 * Pins what an address class inherits when it overrides only the required methods. It never
 * reports itself ready to recreate a connection, and a request for a local connection is passed on
 * to the remote one with the same endpoint and the same shared pointer. The test class records
 * those arguments so that they can be compared by identity.
 */
#include <Korvane/Connection.h>
#include <Korvane/Endpoint.h>
#include <Korvane/EndpointAddress.h>

#include <gtest/gtest.h>

using namespace Korvane;

namespace {

// Overrides only what every address must answer itself; remembers what its remote connection was asked with.
class MinimalAddress : public EndpointAddress
{
public:
    const BasicString<wchar_t>& GetResourceIdentifier() const override { return m_identifier; }
    bool IsHasMultiClientsType() const override { return true; }
    UniquePtr<Acceptor> OpenForIncomingConnections(const RuleEndpoint&, SharedPtr<const EndpointAddress>) const override
    {
        return UniquePtr<Acceptor>();
    }
    UniquePtr<Connection> CreateRemoteConnection(const RuleEndpoint& endpoint,
                                                 SharedPtr<const EndpointAddress> self) const override
    {
        ++remoteCalls;
        // Plain pointers kept for comparison only; they hold no ownership.
        askedEndpoint = &endpoint;
        askedSelf = self.Get();
        return UniquePtr<Connection>();
    }
    UniquePtr<EndpointAddress> Clone() const override { return UniquePtr<EndpointAddress>(new MinimalAddress(*this)); }

    // Mutable because the recording method is const.
    mutable int remoteCalls = 0;
    mutable const RuleEndpoint* askedEndpoint = nullptr;
    mutable const EndpointAddress* askedSelf = nullptr;

private:
    BasicString<wchar_t> m_identifier{L"minimal://"};
};

TEST(EndpointAddressDefaults, NeverRecreatesAndOpensLocalConnectionsAsRemoteOnes)
{
    // Create calls take the address's own shared pointer as an argument, so the object must be
    // held by one from the start.
    SharedPtr<const EndpointAddress> held(UniquePtr<EndpointAddress>(new MinimalAddress));
    const MinimalAddress& address = static_cast<const MinimalAddress&>(*held);
    EXPECT_FALSE(address.IsReadyToRecreateLocalConnection());
    EXPECT_FALSE(address.IsReadyToRecreateRemoteConnection());

    const RuleEndpoint endpoint;
    // Empty because the remote method above returns an empty pointer.
    EXPECT_FALSE(address.CreateLocalConnection(endpoint, held).Get());
    EXPECT_EQ(address.remoteCalls, 1);
    EXPECT_EQ(address.askedEndpoint, &endpoint);
    EXPECT_EQ(address.askedSelf, held.Get());
}

} // namespace
