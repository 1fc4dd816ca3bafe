/*
 * Holds the state behind Endpoint, which describes either one combined address or a separate read
 * and write pair. Each address is kept as an identifier string until an address getter needs the
 * object, and from then on as the object alone. Constructors and setters build a complete
 * Implementation through the Make functions, and the getters first check that the requested mode
 * matches the stored one. Copies clone their address objects, while the address getters hand out
 * pointers that share the stored object.
 */
#include <Korvane/Endpoint.h>

#include "model/ModulesFactory.h"

#include <memory>
#include <utility>

namespace Korvane {

namespace {

// Each text names what the caller asked for, not what the endpoint is: this one is thrown when a
// read or write property is requested from a combined endpoint.
const wchar_t* const kNotCombinedRequested = L"Wrong endpoint type requested (not combined).";
const wchar_t* const kCombinedRequested = L"Wrong endpoint type requested (combined).";

// An empty pointer stays empty, since there is no object to call Clone on. Otherwise the copy gets
// its own object, so two endpoints never share one through copying.
SharedPtr<EndpointAddress> CloneAddress(const SharedPtr<EndpointAddress>& address)
{
    if (address.IsEmpty())
        return SharedPtr<EndpointAddress>();
    return SharedPtr<EndpointAddress>(address->Clone());
}

} // namespace

// For each half, at most one of address and identifier is filled: the Make functions set one of
// them, and Realise moves from identifier to address. Both may be empty, as after default
// construction.
class Endpoint::Implementation
{
public:
    SharedPtr<EndpointAddress> firstAddress;  // combined, or the read side
    SharedPtr<EndpointAddress> writeAddress;
    BasicString<wchar_t> firstIdentifier;     // kept only while no object exists
    BasicString<wchar_t> writeIdentifier;
    int acceptor = 0;                         // combined: 0 or 1; split: an Endpoint::Acceptor

    Implementation() = default;

    Implementation(const Implementation& other)
        : firstAddress(CloneAddress(other.firstAddress)), writeAddress(CloneAddress(other.writeAddress)),
          firstIdentifier(other.firstIdentifier), writeIdentifier(other.writeIdentifier), acceptor(other.acceptor)
    {
    }

    // The mode is not stored but derived from the write half, so a default-constructed state
    // counts as combined. Both fields must be tested, because Realise empties writeIdentifier once
    // writeAddress exists, and a split endpoint has to stay split after that.
    bool IsCombined() const { return writeIdentifier.IsEmpty() && writeAddress.IsEmpty(); }

    void RequireCombined() const
    {
        if (!IsCombined())
            throw EndpointAddressTypeMismatchException(kCombinedRequested);
    }

    void RequireSplit() const
    {
        if (IsCombined())
            throw EndpointAddressTypeMismatchException(kNotCombinedRequested);
    }

    // The identifier is dropped only once the object exists, so a failed creation is retried next time.
    static SharedPtr<EndpointAddress> Realise(SharedPtr<EndpointAddress>& address, BasicString<wchar_t>& identifier)
    {
        if (address.IsEmpty() && !identifier.IsEmpty()) {
            // An exception here leaves both address and identifier untouched.
            SharedPtr<EndpointAddress> created(GetModulesFactory().CreateEndpointAddress(identifier));
            if (!created.IsEmpty()) {
                // The swap fills the stored slot itself, because address is a reference to the
                // member. Later calls then skip creation and return the same object.
                address.Swap(created);
                identifier.Clear();
            }
        }
        // Empty when there was neither an object nor an identifier, or when creation gave no
        // object, so callers have to check the result.
        return address;
    }

    // The unique_ptr owns the state while the string is copied, so a throwing copy does not leak
    // it. The write half stays empty, which is what marks the result as combined.
    static std::unique_ptr<Implementation> MakeCombined(const BasicString<wchar_t>& identifier, bool isAcceptor)
    {
        std::unique_ptr<Implementation> state(new Implementation());
        state->firstIdentifier = identifier;
        state->acceptor = isAcceptor ? 1 : 0;
        return state;
    }

    static std::unique_ptr<Implementation> MakeCombined(UniquePtr<EndpointAddress> address, bool isAcceptor)
    {
        std::unique_ptr<Implementation> state(new Implementation());
        state->firstAddress = std::move(address);
        state->acceptor = isAcceptor ? 1 : 0;
        return state;
    }

    static std::unique_ptr<Implementation> MakeSplit(const BasicString<wchar_t>& read,
                                                     const BasicString<wchar_t>& write, Endpoint::Acceptor acceptor)
    {
        std::unique_ptr<Implementation> state(new Implementation());
        state->firstIdentifier = read;
        state->writeIdentifier = write;
        state->acceptor = acceptor;
        return state;
    }

    static std::unique_ptr<Implementation> MakeSplit(UniquePtr<EndpointAddress> read, UniquePtr<EndpointAddress> write,
                                                     Endpoint::Acceptor acceptor)
    {
        std::unique_ptr<Implementation> state(new Implementation());
        // Ownership moves from the unique pointers into the shared ones, so no Clone is needed
        // here.
        state->firstAddress = std::move(read);
        state->writeAddress = std::move(write);
        state->acceptor = acceptor;
        return state;
    }

    // Reads the identifier without creating the address object. Once the object exists it must be
    // asked instead, because Realise has cleared the string. A reference obtained before that
    // points at the cleared string, so copy the value if it has to outlive a call to an address
    // getter.
    static const BasicString<wchar_t>& IdentifierOf(const SharedPtr<EndpointAddress>& address,
                                                    const BasicString<wchar_t>& identifier)
    {
        return address.IsEmpty() ? identifier : address->GetResourceIdentifier();
    }
};

Endpoint::Endpoint() : m_implementation(new Implementation())
{
}

// release() hands the finished state to the raw member pointer, which the destructor deletes.
// Every constructor allocates a state, so the other methods use m_implementation without a null
// check.
Endpoint::Endpoint(const BasicString<wchar_t>& resourceIdentifier, bool isAcceptor)
    : m_implementation(Implementation::MakeCombined(resourceIdentifier, isAcceptor).release())
{
}

Endpoint::Endpoint(const BasicString<wchar_t>& readResourceIdentifier,
                   const BasicString<wchar_t>& writeResourceIdentifier, Acceptor acceptor)
    : m_implementation(Implementation::MakeSplit(readResourceIdentifier, writeResourceIdentifier, acceptor).release())
{
}

Endpoint::Endpoint(UniquePtr<EndpointAddress> address, bool isAcceptor)
    : m_implementation(Implementation::MakeCombined(std::move(address), isAcceptor).release())
{
}

Endpoint::Endpoint(UniquePtr<EndpointAddress> readAddress, UniquePtr<EndpointAddress> writeAddress, Acceptor acceptor)
    : m_implementation(Implementation::MakeSplit(std::move(readAddress), std::move(writeAddress), acceptor).release())
{
}

Endpoint::Endpoint(const Endpoint& other) : m_implementation(new Implementation(*other.m_implementation))
{
}

// Copying first means that a failing clone leaves this object as it was, and that self-assignment
// works. After the swap, the local copy destroys the old state.
Endpoint& Endpoint::operator=(const Endpoint& other)
{
    Endpoint copy(other);
    Swap(copy);
    return *this;
}

Endpoint::~Endpoint()
{
    delete m_implementation;
}

void Endpoint::Swap(Endpoint& other)
{
    std::swap(m_implementation, other.m_implementation);
}

bool Endpoint::IsCombined() const
{
    return m_implementation->IsCombined();
}

// The new state is complete before the old one is deleted. This keeps the endpoint intact if
// building throws, and lets the argument be a reference returned by this endpoint's own identifier
// getter, which may point into the old state. Replacing the whole state also drops a former write
// half.
void Endpoint::SetCombinedResourceIdentifier(const BasicString<wchar_t>& resourceIdentifier, bool isAcceptor)
{
    std::unique_ptr<Implementation> state = Implementation::MakeCombined(resourceIdentifier, isAcceptor);
    delete m_implementation;
    m_implementation = state.release();
}

void Endpoint::SetCombinedAddress(UniquePtr<EndpointAddress> address, bool isAcceptor)
{
    std::unique_ptr<Implementation> state = Implementation::MakeCombined(std::move(address), isAcceptor);
    delete m_implementation;
    m_implementation = state.release();
}

void Endpoint::SetReadWriteResourceIdentifiers(const BasicString<wchar_t>& readResourceIdentifier,
                                               const BasicString<wchar_t>& writeResourceIdentifier, Acceptor acceptor)
{
    std::unique_ptr<Implementation> state = Implementation::MakeSplit(readResourceIdentifier, writeResourceIdentifier, acceptor);
    delete m_implementation;
    m_implementation = state.release();
}

void Endpoint::SetReadWriteAddresses(UniquePtr<EndpointAddress> readAddress, UniquePtr<EndpointAddress> writeAddress,
                                     Acceptor acceptor)
{
    // Same order as in the other setters: build, delete, then take over. Deleting first would
    // leave a dangling pointer if the build threw.
    std::unique_ptr<Implementation> state = Implementation::MakeSplit(std::move(readAddress), std::move(writeAddress), acceptor);
    delete m_implementation;
    m_implementation = state.release();
}

SharedPtr<EndpointAddress> Endpoint::GetCombinedAddress()
{
    m_implementation->RequireCombined();
    return Implementation::Realise(m_implementation->firstAddress, m_implementation->firstIdentifier);
}

// Constness covers the pointer, not the state it points to, so this call can still create the
// address and clear the identifier, just like the non-const overload.
SharedPtr<const EndpointAddress> Endpoint::GetCombinedAddress() const
{
    m_implementation->RequireCombined();
    return Implementation::Realise(m_implementation->firstAddress, m_implementation->firstIdentifier);
}

SharedPtr<EndpointAddress> Endpoint::GetReadAddress()
{
    m_implementation->RequireSplit();
    return Implementation::Realise(m_implementation->firstAddress, m_implementation->firstIdentifier);
}

SharedPtr<const EndpointAddress> Endpoint::GetReadAddress() const
{
    m_implementation->RequireSplit();
    return Implementation::Realise(m_implementation->firstAddress, m_implementation->firstIdentifier);
}

SharedPtr<EndpointAddress> Endpoint::GetWriteAddress()
{
    m_implementation->RequireSplit();
    return Implementation::Realise(m_implementation->writeAddress, m_implementation->writeIdentifier);
}

SharedPtr<const EndpointAddress> Endpoint::GetWriteAddress() const
{
    m_implementation->RequireSplit();
    return Implementation::Realise(m_implementation->writeAddress, m_implementation->writeIdentifier);
}

// Gives an empty string for a default-constructed endpoint, which passes the combined check.
const BasicString<wchar_t>& Endpoint::GetCombinedResourceIdentifier() const
{
    m_implementation->RequireCombined();
    return Implementation::IdentifierOf(m_implementation->firstAddress, m_implementation->firstIdentifier);
}

const BasicString<wchar_t>& Endpoint::GetReadResourceIdentifier() const
{
    m_implementation->RequireSplit();
    return Implementation::IdentifierOf(m_implementation->firstAddress, m_implementation->firstIdentifier);
}

const BasicString<wchar_t>& Endpoint::GetWriteResourceIdentifier() const
{
    m_implementation->RequireSplit();
    return Implementation::IdentifierOf(m_implementation->writeAddress, m_implementation->writeIdentifier);
}

bool Endpoint::IsCombinedAcceptor() const
{
    m_implementation->RequireCombined();
    return m_implementation->acceptor != 0;
}

Endpoint::Acceptor Endpoint::GetReadWriteAcceptor() const
{
    m_implementation->RequireSplit();
    // MakeSplit stored the enum as an int, so the cast restores it. The check above matters
    // because a combined endpoint keeps a 0 or 1 flag in the same field.
    return static_cast<Acceptor>(m_implementation->acceptor);
}

} // namespace Korvane
