#pragma once

#include <Korvane/EndpointAddress.h>
#include <Korvane/Exceptions.h>
#include <Korvane/Pointers.h>

#include <string>

namespace Korvane {

// A source or destination connection that could not be opened: the address, the module's own error and
// the text the engine logs for it. `Base` is the engine class that callers catch.
template <typename Base>
class ConnectionOpeningFailure : public Base
{
public:
    ConnectionOpeningFailure(SharedPtr<const EndpointAddress> address, UniquePtr<LocalException> cause,
                             std::wstring message)
        : m_address(std::move(address)), m_cause(std::move(cause)), m_message(std::move(message))
    {
    }

    ConnectionOpeningFailure(const ConnectionOpeningFailure& other)
        : Base(other), m_address(other.m_address), m_cause(other.m_cause->Clone()), m_message(other.m_message)
    {
    }

    const wchar_t* GetWhat() const override { return m_message.c_str(); }
    UniquePtr<LocalException> Clone() const override
    {
        return UniquePtr<LocalException>(new ConnectionOpeningFailure(*this));
    }

    const SharedPtr<const EndpointAddress>& GetAddress() const { return m_address; }
    const LocalException& GetCause() const { return *m_cause; }

private:
    SharedPtr<const EndpointAddress> m_address;
    UniquePtr<LocalException> m_cause;
    std::wstring m_message;
};

} // namespace Korvane
