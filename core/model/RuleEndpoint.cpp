/*
 * Adds a uuid and two listener lists to an endpoint, kept in a second heap object beside the data
 * of the base class. The constructors pass the addressing part to the base and settle the uuid
 * through UuidOrNew. Ordinary copying preserves the uuid, while MakeCopy produces an endpoint with
 * an identity of its own.
 */
#include <Korvane/Endpoint.h>

#include <Korvane/Uuid.h>

#include <utility>

namespace Korvane {

namespace {

BasicString<wchar_t> UuidOrNew(const BasicString<wchar_t>* uuid)
{
    // Null means that the caller has no uuid. An empty string is not null and is taken as it is.
    return uuid == nullptr ? Helpers::GenerateUuid() : *uuid;
}

} // namespace

class RuleEndpoint::Implementation
{
public:
    explicit Implementation(const BasicString<wchar_t>& uuid) : uuid(uuid) {}

    Collection<ListenerInfo> preListeners;
    Collection<ListenerInfo> postListeners;
    BasicString<wchar_t> uuid;
};

RuleEndpoint::RuleEndpoint(const BasicString<wchar_t>* uuid) : m_ruleImplementation(new Implementation(UuidOrNew(uuid)))
{
}

RuleEndpoint::RuleEndpoint(const BasicString<wchar_t>& resourceIdentifier, bool isAcceptor,
                           const BasicString<wchar_t>* uuid)
    : Endpoint(resourceIdentifier, isAcceptor), m_ruleImplementation(new Implementation(UuidOrNew(uuid)))
{
}

RuleEndpoint::RuleEndpoint(const BasicString<wchar_t>& readResourceIdentifier,
                           const BasicString<wchar_t>& writeResourceIdentifier, Acceptor acceptor,
                           const BasicString<wchar_t>* uuid)
    : Endpoint(readResourceIdentifier, writeResourceIdentifier, acceptor),
      m_ruleImplementation(new Implementation(UuidOrNew(uuid)))
{
}

// The address is moved into the base, so the endpoint takes over its ownership.
RuleEndpoint::RuleEndpoint(UniquePtr<EndpointAddress> address, bool isAcceptor, const BasicString<wchar_t>* uuid)
    : Endpoint(std::move(address), isAcceptor), m_ruleImplementation(new Implementation(UuidOrNew(uuid)))
{
}

RuleEndpoint::RuleEndpoint(UniquePtr<EndpointAddress> readAddress, UniquePtr<EndpointAddress> writeAddress,
                           Acceptor acceptor, const BasicString<wchar_t>* uuid)
    : Endpoint(std::move(readAddress), std::move(writeAddress), acceptor),
      m_ruleImplementation(new Implementation(UuidOrNew(uuid)))
{
}

RuleEndpoint::RuleEndpoint(const RuleEndpoint& other)
    : Endpoint(other), m_ruleImplementation(new Implementation(*other.m_ruleImplementation))
{
}

RuleEndpoint& RuleEndpoint::operator=(const RuleEndpoint& other)
{
    // If copying throws, this endpoint keeps both its base part and its listeners; otherwise the
    // temporary takes the old data away.
    RuleEndpoint copy(other);
    Swap(copy);
    return *this;
}

RuleEndpoint::~RuleEndpoint()
{
    delete m_ruleImplementation;
}

void RuleEndpoint::Swap(RuleEndpoint& other)
{
    // Both halves must be swapped together, or the uuid and listeners would end up with the other
    // endpoint's addresses.
    Endpoint::Swap(other);
    std::swap(m_ruleImplementation, other.m_ruleImplementation);
}

const BasicString<wchar_t>& RuleEndpoint::GetUuid() const
{
    return m_ruleImplementation->uuid;
}

// Callers edit the list in place. The reference ends when the endpoint is destroyed or assigned
// to, since assignment replaces the object behind it.
Collection<RuleEndpoint::ListenerInfo>& RuleEndpoint::GetPreListeners()
{
    return m_ruleImplementation->preListeners;
}

const Collection<RuleEndpoint::ListenerInfo>& RuleEndpoint::GetPreListeners() const
{
    return m_ruleImplementation->preListeners;
}

Collection<RuleEndpoint::ListenerInfo>& RuleEndpoint::GetPostListeners()
{
    return m_ruleImplementation->postListeners;
}

const Collection<RuleEndpoint::ListenerInfo>& RuleEndpoint::GetPostListeners() const
{
    return m_ruleImplementation->postListeners;
}

unsigned int RuleEndpoint::GetOpenTimeout() const
{
    return 30;
}

RuleEndpoint RuleEndpoint::MakeCopy() const
{
    RuleEndpoint copy(*this);
    // Written straight into the copy's own object, so the source keeps its uuid while addresses
    // and listeners carry over.
    copy.m_ruleImplementation->uuid = Helpers::GenerateUuid();
    return copy;
}

} // namespace Korvane
