/*
 * Supplies the default behaviour of an endpoint address: it reports that no connection is ready to
 * be recreated, ignores setup completion, and treats a local connection like a remote one. Only
 * cancelling with a reason does more, as it can write to the log.
 */
#include <Korvane/EndpointAddress.h>

#include <Korvane/Connection.h>
#include <Korvane/Log.h>

namespace Korvane {

EndpointAddress::EndpointAddress() = default;
EndpointAddress::EndpointAddress(const EndpointAddress&) = default;
EndpointAddress& EndpointAddress::operator=(const EndpointAddress&) = default;
EndpointAddress::~EndpointAddress() = default;

void EndpointAddress::Swap(EndpointAddress&)
{
}

bool EndpointAddress::IsReadyToRecreateLocalConnection() const
{
    return false;
}

bool EndpointAddress::IsReadyToRecreateRemoteConnection() const
{
    return false;
}

UniquePtr<Connection> EndpointAddress::CreateLocalConnection(const RuleEndpoint& endpoint,
                                                             SharedPtr<const EndpointAddress> self) const
{
    return CreateRemoteConnection(endpoint, self);
}

void EndpointAddress::StatConnectionSetupCompleting() const
{
}

// The reason is used only for the log entry. The overload without arguments is called in either
// case, so cancellation handling does not depend on the log setting.
void EndpointAddress::StatConnectionSetupCanceling(const BasicString<wchar_t>& reason) const
{
    Singletons::LogPolicy& log = GetLog();
    if (log.IsCommonErrorsRegistrationOn())
        log.AppendError(ConvertString(reason).GetCStr());
    StatConnectionSetupCanceling();
}

void EndpointAddress::StatConnectionSetupCanceling() const
{
}

} // namespace Korvane
