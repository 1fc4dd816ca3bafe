/*
 * Holds an IPv4 endpoint address that starts either as text (host, port, adapter) or as a resolved
 * socket address, and derives the other form when asked. Resolution waits until GetAceInetAddr is
 * first called, and its result is cached until a setter empties the cache. Two locks are involved,
 * one inside the cache and one for the host text. Resolution takes the host's lock while holding
 * the cache's, so no other method may take them in the opposite order.
 */
#include <Korvane/Mods/Inet/InetEndpointAddress.h>

#include "AddressResolution.h"
#include "IdentifierText.h"
#include "LazyCache.h"

#include <Korvane/ResourceIdentifierParameters.h>

#include <ace/INET_Addr.h>

#include <memory>
#include <mutex>
#include <utility>

#include <netdb.h>
#include <netinet/in.h>

namespace Korvane {
namespace Mods {
namespace Inet {

class InetEndpointAddress::Implementation
{
public:
    Implementation() = default;

    Implementation(const Implementation& other)
        : resolved(other.resolved), port(other.port), adapter(other.adapter), server(other.server)
    {
        std::lock_guard<std::mutex> lock(other.hostMutex);
        host = other.host;
    }

    LazyCache<ACE_INET_Addr> resolved;
    std::wstring host;
    uint16_t port = 0;
    std::wstring adapter;
    const Singletons::ServerPolicy* server = nullptr;

    // Guards the host's one late fill from the resolved address and the dotted-text buffer.
    mutable std::mutex hostMutex;
    mutable char hostAddress[INET_ADDRSTRLEN] = {};
};

InetEndpointAddress::InetEndpointAddress() : m_implementation(new Implementation())
{
}

InetEndpointAddress::InetEndpointAddress(const BasicString<wchar_t>& identifier, const Singletons::ServerPolicy* server)
    : m_implementation(new Implementation())
{
    try {
        const std::wstring text(identifier.GetCStr());
        // The first token is the address itself; the adapter is looked up among the parameters
        // behind it.
        const Helpers::ParameterIterator tokens(text);
        const Helpers::HostAndPort address = Helpers::ReadHostAndPort(tokens.GetToken(), Helpers::Wildcards::ALLOWED);
        m_implementation->host = address.host;
        m_implementation->port = address.port;
        Helpers::ReadParameter(ParametersOf(text), L"adapter", Helpers::SetTextParameter(m_implementation->adapter), false);
        m_implementation->server = server;
    } catch (...) {
        // A constructor that throws gets no destructor call, so the state must be freed here.
        delete m_implementation;
        throw;
    }
}

InetEndpointAddress::InetEndpointAddress(const wchar_t* host, uint16_t port, const Singletons::ServerPolicy* server)
    : m_implementation(new Implementation())
{
    m_implementation->host = host;
    m_implementation->port = port;
    m_implementation->server = server;
}

InetEndpointAddress::InetEndpointAddress(const ACE_INET_Addr& address) : m_implementation(new Implementation())
{
    // Host and port stay empty and 0; GetHostName and GetPort fall back on this resolved value.
    m_implementation->resolved.Set(address);
}

InetEndpointAddress::InetEndpointAddress(const InetEndpointAddress& other)
    : EndpointAddress(other), m_implementation(new Implementation(*other.m_implementation))
{
}

InetEndpointAddress& InetEndpointAddress::operator=(const InetEndpointAddress& other)
{
    // Copying comes first: if it throws, this object is unchanged, and self-assignment still reads
    // live state.
    std::unique_ptr<Implementation> copy(new Implementation(*other.m_implementation));
    EndpointAddress::operator=(other);
    delete m_implementation;
    m_implementation = copy.release();
    return *this;
}

InetEndpointAddress::~InetEndpointAddress()
{
    delete m_implementation;
}

void InetEndpointAddress::Swap(InetEndpointAddress& other)
{
    EndpointAddress::Swap(other);
    std::swap(m_implementation, other.m_implementation);
}

const Singletons::ServerPolicy* InetEndpointAddress::GetServer() const
{
    return m_implementation->server;
}

const std::wstring& InetEndpointAddress::GetAdapter() const
{
    return m_implementation->adapter;
}

const std::wstring& InetEndpointAddress::GetHostName() const
{
    // The cache's lock is never taken while the host's is held: resolution takes them the other way round.
    const ACE_INET_Addr* resolved = m_implementation->resolved.Peek();
    std::lock_guard<std::mutex> lock(m_implementation->hostMutex);
    // Filled once, for an address made from a socket address. A host given as text is never
    // replaced by its resolved form.
    if (m_implementation->host.empty() && resolved != nullptr) {
        char text[INET_ADDRSTRLEN] = {};
        if (resolved->get_host_addr(text, sizeof text) != nullptr)
            m_implementation->host.assign(text, text + std::char_traits<char>::length(text));
    }
    return m_implementation->host;
}

void InetEndpointAddress::GetResovedHostName(std::wstring& out) const
{
    const ACE_INET_Addr& address = GetAceInetAddr();
    char name[257] = {};
    // NI_NAMEREQD makes the lookup fail when the address has no name, and the dotted text is used
    // instead.
    if (getnameinfo(static_cast<const sockaddr*>(address.get_addr()), static_cast<socklen_t>(address.get_addr_size()),
                    name, sizeof name, nullptr, 0, NI_NAMEREQD) != 0) {
        address.get_host_addr(name, sizeof name);
    }
    out = ConvertString(name).GetCStr();
}

std::wstring InetEndpointAddress::GetResovedHostName() const
{
    std::wstring name;
    GetResovedHostName(name);
    return name;
}

const char* InetEndpointAddress::GetHostAddress() const
{
    // Resolved before the host's lock is taken, since resolving needs that lock itself.
    const ACE_INET_Addr& address = GetAceInetAddr();
    std::lock_guard<std::mutex> lock(m_implementation->hostMutex);
    // The text lives in this object's buffer, so the pointer must not be used after the address is
    // assigned to or destroyed.
    return address.get_host_addr(m_implementation->hostAddress, sizeof m_implementation->hostAddress);
}

uint16_t InetEndpointAddress::GetPort() const
{
    // Port 0 means not set: an address made from a socket address with port 8080 answers 8080
    // here.
    if (m_implementation->port == 0) {
        if (const ACE_INET_Addr* resolved = m_implementation->resolved.Peek())
            return resolved->get_port_number();
    }
    return m_implementation->port;
}

void InetEndpointAddress::SetHost(const wchar_t* host)
{
    m_implementation->host = host;
    // Without this, GetAceInetAddr would go on answering the old host's address. References it
    // handed out earlier end here.
    ClearResourceIdentifierCache();
}

void InetEndpointAddress::SetPort(uint16_t port)
{
    m_implementation->port = port;
    ClearResourceIdentifierCache();
}

const ACE_INET_Addr& InetEndpointAddress::GetAceInetAddr() const
{
    const Implementation& state = *m_implementation;
    // The function runs under the cache's lock, so threads that ask together resolve once and
    // share the result. If it throws, nothing is stored and the next call tries again.
    return state.resolved.Get([&state] {
        std::wstring host;
        {
            std::lock_guard<std::mutex> lock(state.hostMutex);
            // Copied so that the host's lock is not held during a resolution that may take long.
            host = state.host;
        }
        return ResolveInetAddress(state.adapter, host, state.port);
    });
}

void InetEndpointAddress::ClearResourceIdentifierCache()
{
    m_implementation->resolved.Clear();
}

} // namespace Inet
} // namespace Mods
} // namespace Korvane
