#pragma once

#include "EndpointTexts.h"

class ServiceAdapter;

namespace KorvaneShell {

// Address parts through the service adapter: "all" is "*", "loopback" "127.0.0.1" (both in any case,
// as the network module reads them), another adapter the address the service lists for it. The router's
// external address is asked for once, while the adapter has never obtained it. While the adapter is not
// connected nothing is asked: a reload would otherwise send one failing request per row.
class ServiceAddressResolver : public AddressTextResolver
{
public:
    explicit ServiceAddressResolver(ServiceAdapter& adapter);

    std::wstring GetAdapterAddress(const std::wstring& adapter) override;
    std::wstring GetUpnpExternalHost() override;

private:
    ServiceAdapter& m_adapter;
};

} // namespace KorvaneShell
