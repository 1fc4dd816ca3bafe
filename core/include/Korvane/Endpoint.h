#pragma once

#include <Korvane/Collection.h>
#include <Korvane/EndpointAddress.h>
#include <Korvane/Exceptions.h>
#include <Korvane/Pointers.h>
#include <Korvane/String.h>

namespace Korvane {

// A rule model value naming a place: one combined address for both directions, or a read and a write
// address. Each side is held as identifier text until its address object is first asked for.
// An endpoint is combined exactly when it has neither a write identifier nor a write address object.
// Not thread-safe: even the const getters may create address objects.
class KORVANE_API Endpoint
{
public:
    // Which side of a split endpoint accepts incoming connections.
    enum Acceptor
    {
        ACCEPTOR_NONE = 0,
        ACCEPTOR_READER = 1,
        ACCEPTOR_WRITER = 2
    };

    Endpoint();
    Endpoint(const BasicString<wchar_t>& resourceIdentifier, bool isAcceptor);
    Endpoint(const BasicString<wchar_t>& readResourceIdentifier, const BasicString<wchar_t>& writeResourceIdentifier,
             Acceptor acceptor);
    Endpoint(UniquePtr<EndpointAddress> address, bool isAcceptor);
    Endpoint(UniquePtr<EndpointAddress> readAddress, UniquePtr<EndpointAddress> writeAddress, Acceptor acceptor);
    // Copies clone every address object, so two endpoints never share one by accident.
    Endpoint(const Endpoint& other);
    Endpoint& operator=(const Endpoint& other);
    ~Endpoint();

    void Swap(Endpoint& other);

    bool IsCombined() const;

    // Each setter replaces the whole state, and leaves the old one when it throws.
    void SetCombinedResourceIdentifier(const BasicString<wchar_t>& resourceIdentifier, bool isAcceptor);
    void SetCombinedAddress(UniquePtr<EndpointAddress> address, bool isAcceptor);
    void SetReadWriteResourceIdentifiers(const BasicString<wchar_t>& readResourceIdentifier,
                                         const BasicString<wchar_t>& writeResourceIdentifier, Acceptor acceptor);
    void SetReadWriteAddresses(UniquePtr<EndpointAddress> readAddress, UniquePtr<EndpointAddress> writeAddress,
                               Acceptor acceptor);

    // Create the address object from its identifier on first use; empty when the side has neither.
    // Throw EndpointAddressTypeMismatchException for the wrong kind of endpoint.
    SharedPtr<EndpointAddress> GetCombinedAddress();
    SharedPtr<const EndpointAddress> GetCombinedAddress() const;
    SharedPtr<EndpointAddress> GetReadAddress();
    SharedPtr<const EndpointAddress> GetReadAddress() const;
    SharedPtr<EndpointAddress> GetWriteAddress();
    SharedPtr<const EndpointAddress> GetWriteAddress() const;

    // The address object's identifier once it exists, else the stored text.
    const BasicString<wchar_t>& GetCombinedResourceIdentifier() const;
    const BasicString<wchar_t>& GetReadResourceIdentifier() const;
    const BasicString<wchar_t>& GetWriteResourceIdentifier() const;

    bool IsCombinedAcceptor() const;
    Acceptor GetReadWriteAcceptor() const;

private:
    class Implementation;
    Implementation* m_implementation;
};

extern template class KORVANE_API Collection<Endpoint>;

// An endpoint as a tunnel rule holds it: with its own UUID and the listeners bound to its connections.
class KORVANE_API RuleEndpoint : public Endpoint
{
public:
    struct ListenerInfo
    {
        BasicString<wchar_t> name;   // the name the modules factory finds the listener by
        BasicString<wchar_t> param;  // handed to the listener as is
    };

    // A null uuid generates a new one; any other is copied unchanged, even an empty one.
    explicit RuleEndpoint(const BasicString<wchar_t>* uuid = nullptr);
    RuleEndpoint(const BasicString<wchar_t>& resourceIdentifier, bool isAcceptor,
                 const BasicString<wchar_t>* uuid = nullptr);
    RuleEndpoint(const BasicString<wchar_t>& readResourceIdentifier,
                 const BasicString<wchar_t>& writeResourceIdentifier, Acceptor acceptor,
                 const BasicString<wchar_t>* uuid = nullptr);
    RuleEndpoint(UniquePtr<EndpointAddress> address, bool isAcceptor, const BasicString<wchar_t>* uuid = nullptr);
    RuleEndpoint(UniquePtr<EndpointAddress> readAddress, UniquePtr<EndpointAddress> writeAddress,
                 Acceptor acceptor, const BasicString<wchar_t>* uuid = nullptr);
    // Copies keep the UUID; MakeCopy gives a new one.
    RuleEndpoint(const RuleEndpoint& other);
    RuleEndpoint& operator=(const RuleEndpoint& other);
    virtual ~RuleEndpoint();

    void Swap(RuleEndpoint& other);

    const BasicString<wchar_t>& GetUuid() const;

    Collection<ListenerInfo>& GetPreListeners();
    const Collection<ListenerInfo>& GetPreListeners() const;
    Collection<ListenerInfo>& GetPostListeners();
    const Collection<ListenerInfo>& GetPostListeners() const;

    // Seconds a module waits while opening a connection for this endpoint.
    unsigned int GetOpenTimeout() const;

    RuleEndpoint MakeCopy() const;

private:
    class Implementation;
    Implementation* m_ruleImplementation;
};

extern template class KORVANE_API Collection<RuleEndpoint>;
extern template class KORVANE_API Collection<RuleEndpoint::ListenerInfo>;

namespace EndpointCastDetail {

[[noreturn]] inline void ThrowTypeMismatch()
{
    throw EndpointAddressTypeMismatchException(L"Endpoint address type mismatch");
}

template <typename T>
T& Cast(const SharedPtr<EndpointAddress>& address)
{
    T* result = dynamic_cast<T*>(address.Get());
    if (result == nullptr)
        ThrowTypeMismatch();
    // The endpoint keeps the object alive; the reference is not an owner.
    return *result;
}

template <typename T>
bool IsOfType(const SharedPtr<const EndpointAddress>& address)
{
    return dynamic_cast<const T*>(address.Get()) != nullptr;
}

} // namespace EndpointCastDetail

// Downcasts of an endpoint's address to a module's class. Module classes need default visibility for the
// run-time type test to work across libraries.
template <typename T>
T& CastCombinedAddress(Endpoint& endpoint)
{
    return EndpointCastDetail::Cast<T>(endpoint.GetCombinedAddress());
}

template <typename T>
T& CastReadAddress(Endpoint& endpoint)
{
    return EndpointCastDetail::Cast<T>(endpoint.GetReadAddress());
}

template <typename T>
T& CastWriteAddress(Endpoint& endpoint)
{
    return EndpointCastDetail::Cast<T>(endpoint.GetWriteAddress());
}

template <typename T>
bool IsCombinedAddressOfType(const Endpoint& endpoint)
{
    return EndpointCastDetail::IsOfType<T>(endpoint.GetCombinedAddress());
}

template <typename T>
bool IsReadAddressOfType(const Endpoint& endpoint)
{
    return EndpointCastDetail::IsOfType<T>(endpoint.GetReadAddress());
}

template <typename T>
bool IsWriteAddressOfType(const Endpoint& endpoint)
{
    return EndpointCastDetail::IsOfType<T>(endpoint.GetWriteAddress());
}

} // namespace Korvane
