/*
 * Represents a UDP endpoint address and makes the objects that use it: acceptors for incoming
 * traffic and outgoing connections. The resource identifier is built from the host, port and
 * adapter kept by the base class and is held in a cache inside Implementation, which
 * ClearResourceIdentifierCache empties so that the text is built anew. Each address owns its
 * Implementation, so copying and assignment must treat it together with the base part.
 */
#include <Korvane/Mods/Inet/UdpEndpointAddress.h>

#include <Korvane/Mods/Inet/UdpConnectionAcceptor.h>

#include "IdentifierText.h"
#include "LazyCache.h"
#include "OutcomingUdpConnection.h"

#include <utility>
#include <vector>

namespace Korvane {
namespace Mods {
namespace Inet {

namespace {
const wchar_t kScheme[] = L"udp";
}

class UdpEndpointAddress::Implementation
{
public:
    LazyCache<BasicString<wchar_t>> identifier;
};

UdpEndpointAddress::UdpEndpointAddress() : m_implementation(new Implementation())
{
}

UdpEndpointAddress::UdpEndpointAddress(const BasicString<wchar_t>& identifier, const Singletons::ServerPolicy* server)
    : Clonable(identifier, server), m_implementation(new Implementation())
{
}

UdpEndpointAddress::UdpEndpointAddress(const wchar_t* host, uint16_t port)
    : Clonable(host, port, nullptr), m_implementation(new Implementation())
{
}

UdpEndpointAddress::UdpEndpointAddress(const ACE_INET_Addr& address)
    : Clonable(address), m_implementation(new Implementation())
{
}

// Copies the Implementation object and not the pointer: each destructor deletes its own, and a
// shared one would be deleted twice.
UdpEndpointAddress::UdpEndpointAddress(const UdpEndpointAddress& other)
    : Clonable(other), m_implementation(new Implementation(*other.m_implementation))
{
}

// The copy is made first, so a failure while copying leaves this address as it was. Base part and
// pointer are swapped together, which keeps a cached identifier with the address it describes; the
// old Implementation is deleted with the local copy.
UdpEndpointAddress& UdpEndpointAddress::operator=(const UdpEndpointAddress& other)
{
    UdpEndpointAddress copy(other);
    InetEndpointAddress::Swap(copy);
    std::swap(m_implementation, copy.m_implementation);
    return *this;
}

UdpEndpointAddress::~UdpEndpointAddress()
{
    delete m_implementation;
}

const BasicString<wchar_t>& UdpEndpointAddress::GetResourceIdentifier() const
{
    return m_implementation->identifier.Get([this] {
        // With no adapter the parameter is left out of the identifier altogether, not written with
        // an empty value.
        return GetAdapter().empty() ? CreateResourceIdentifier(GetHostName(), GetPort())
                                    : CreateResourceIdentifier(GetHostName(), GetPort(), GetAdapter());
    });
}

bool UdpEndpointAddress::IsHasMultiClientsType() const
{
    return true;
}

UniquePtr<Acceptor> UdpEndpointAddress::OpenForIncomingConnections(const RuleEndpoint& endpoint,
                                                                   SharedPtr<const EndpointAddress> self) const
{
    // The address itself gives the acceptor the place to bind, while self is passed on as the rule
    // endpoint's address.
    return UniquePtr<Acceptor>(new UdpConnectionAcceptor<0>(*this, endpoint, self));
}

UniquePtr<Connection> UdpEndpointAddress::CreateRemoteConnection(const RuleEndpoint& endpoint,
                                                                 SharedPtr<const EndpointAddress> self) const
{
    return CreateConnection(endpoint, self);
}

std::wstring UdpEndpointAddress::GetHumanReadable(const AdapterTextResolver& adapterText) const
{
    return FormatHumanReadable(kScheme, *this, adapterText, std::vector<std::wstring>());
}

BasicString<wchar_t> UdpEndpointAddress::CreateResourceIdentifier(const std::wstring& host, uint16_t port)
{
    return FormatAddressPart(kScheme, host, port).c_str();
}

BasicString<wchar_t> UdpEndpointAddress::CreateResourceIdentifier(const std::wstring& host, uint16_t port,
                                                                  const std::wstring& adapter)
{
    std::wstring identifier = FormatAddressPart(kScheme, host, port);
    AppendAdapterParameter(identifier, adapter);
    return identifier.c_str();
}

const wchar_t* UdpEndpointAddress::GetProto()
{
    return kScheme;
}

void UdpEndpointAddress::ClearResourceIdentifierCache()
{
    // This version replaces the base's one, so the base has to be called for its own part to be
    // cleared too.
    InetEndpointAddress::ClearResourceIdentifierCache();
    m_implementation->identifier.Clear();
}

UniquePtr<Connection> UdpEndpointAddress::CreateConnection(const RuleEndpoint& endpoint,
                                                           SharedPtr<const EndpointAddress> self) const
{
    return UniquePtr<Connection>(new OutcomingUdpConnection(endpoint, self, *this));
}

} // namespace Inet
} // namespace Mods
} // namespace Korvane
