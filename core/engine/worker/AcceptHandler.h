#pragma once

#include <Korvane/Acceptor.h>
#include <Korvane/Pointers.h>

namespace Korvane {

// Owns one opened acceptor while the rule table lists it; dropping the last reference closes it.
class AcceptHandler
{
public:
    explicit AcceptHandler(UniquePtr<Acceptor> acceptor) : m_acceptor(std::move(acceptor)) {}

    Acceptor& GetAcceptor() const { return *m_acceptor; }

private:
    SharedPtr<Acceptor> m_acceptor;
};

} // namespace Korvane
