#pragma once

#include "EditorSeams.h"

#include <string>

namespace Editors {

extern const wchar_t kNoRouterMessage[];
extern const wchar_t kRouterMappingTitle[];

// "External IP address <address> will be used."
std::wstring ExternalAddressNotice(const std::wstring& address);

// The router's external address as one rule dialog uses it: the service is asked the first time and
// whenever no address is kept (a router lookup takes long); otherwise the kept address serves.
class RouterAddress
{
public:
    // Empty when no router answered. With messages, a lookup that finds no router warns there.
    std::wstring Get(Service& service, Messages* messages);

private:
    bool m_asked = false;
};

} // namespace Editors
