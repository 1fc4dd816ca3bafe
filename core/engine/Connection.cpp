/*
 * Forwards the connection's interface to an Implementation object that holds the state. Some calls
 * pass through other methods of Connection first: StartSetup leads to Setup, and SendToRemote
 * leads to Write and from there to WriteDirectly. The overloads for raw bytes ignore empty input,
 * copy the rest into a message block and then follow the path for blocks.
 */
#include "engine/ConnectionImplementation.h"

#include <Korvane/Endpoint.h>
#include <Korvane/Exceptions.h>

#include <ace/Message_Block.h>

#include <new>

namespace Korvane {

namespace {

// A heap block with a copy of the bytes, not marked as engine-allocated.
ACE_Message_Block* CopyBytes(const char* data, unsigned size)
{
    // A failed allocation can show up as a null block or as a block without a data buffer. Both
    // cases, and a failed copy, end in the same exception, after a block that does exist has been
    // released.
    ACE_Message_Block* block = new (std::nothrow) ACE_Message_Block(size);
    if (block == nullptr || block->base() == nullptr || block->copy(data, size) != 0) {
        if (block != nullptr)
            block->release();
        throw InsufficientMemoryException(L"Insufficient message block memory");
    }
    return block;
}

} // namespace

Connection::Connection(const RuleEndpoint& ruleEndpoint, SharedPtr<const EndpointAddress> ruleEndpointAddress)
{
    std::shared_ptr<Implementation> implementation =
        std::make_shared<Implementation>(*this, ruleEndpoint, ruleEndpointAddress);
    // The implementation holds a shared reference to itself, which keeps it alive after the local
    // pointer goes; m_implementation is only a plain pointer to it.
    implementation->m_ownerReference = implementation;
    m_implementation = implementation.get();
}

Connection::~Connection()
{
    // Gives up the self-reference. A shared pointer held elsewhere can keep the implementation
    // alive after the connection is gone.
    Implementation::Release(std::move(m_implementation->m_ownerReference));
}

bool Connection::IsOneWay() const
{
    return false;
}

void Connection::Open(SharedPtr<ConnectionSignal> signal, Mode mode)
{
    m_implementation->Open(signal, mode);
}

void Connection::StartSetup()
{
    // The watch starts before Setup, so the time spent in Setup counts towards the open timeout.
    m_implementation->WatchSetup(GetRuleEndpoint().GetOpenTimeout());
    Setup();
}

// Nothing has to be negotiated here, so the setup is complete at once.
void Connection::Setup()
{
    m_implementation->CompleteSetup();
}

void Connection::CancelSetup(const BasicString<wchar_t>& reason)
{
    m_implementation->CancelSetup(reason);
}

bool Connection::IsSetupCompleted() const
{
    return m_implementation->IsSetupCompleted();
}

bool Connection::IsIoHandleTakenOver() const
{
    return m_implementation->IsHandleTakenOver();
}

bool Connection::IsSetupFailed() const
{
    return m_implementation->IsSetupFailed();
}

void Connection::StartReadRemote()
{
    m_implementation->StartReadRemote();
}

void Connection::StopReadRemote()
{
    m_implementation->StopReadRemote();
}

DataTransferCommand Connection::SendToRemote(MessageBlock& block)
{
    return Write(block);
}

void Connection::SendToRemote(const char* data, unsigned size)
{
    if (size == 0)
        return;
    // The bytes are copied, so the caller may reuse its buffer as soon as this returns.
    UniqueMessageBlockHolder block(CopyBytes(data, size));
    Write(block);
}

void Connection::WriteDirectly(const char* data, unsigned size)
{
    if (size == 0)
        return;
    UniqueMessageBlockHolder block(CopyBytes(data, size));
    // The holder selects the overload for blocks, so this is not a recursion, and Write is
    // bypassed.
    WriteDirectly(block);
}

void Connection::SendToTunnel(MessageBlock& block)
{
    m_implementation->PassToTunnel(block);
}

void Connection::SendToTunnel(const char* data, unsigned size)
{
    if (size == 0)
        return;
    UniqueMessageBlockHolder block(CopyBytes(data, size));
    m_implementation->PassToTunnel(block);
}

// Passes the data on to the tunnel unchanged, just as SendToTunnel does.
void Connection::ReadRemote(MessageBlock& block)
{
    m_implementation->PassToTunnel(block);
}

DataTransferCommand Connection::Write(MessageBlock& block)
{
    return WriteDirectly(block);
}

DataTransferCommand Connection::WriteDirectly(MessageBlock& block)
{
    return m_implementation->WriteDirectly(block);
}

void Connection::OnMessageBlocksSent(const MessageBlock* const* blocks, std::size_t count)
{
    m_implementation->OnMessageBlocksSent(blocks, count);
}

void Connection::ResetIdleTimeout(unsigned seconds)
{
    m_implementation->ResetIdleTimeout(seconds);
}

bool Connection::OnIdleTimeout()
{
    return true;
}

void Connection::SetForceClosingMode()
{
    m_implementation->SetForceClosingMode();
}

const RuleEndpoint& Connection::GetRuleEndpoint() const
{
    return m_implementation->GetRuleEndpoint();
}

SharedPtr<const EndpointAddress> Connection::GetRuleEndpointAddress()
{
    return m_implementation->GetRuleEndpointAddress();
}

} // namespace Korvane
