#pragma once

#include <Korvane/Exceptions.h>

#include <memory>
#include <string>

namespace Korvane {
namespace Mods {
namespace Upnp {

// One entry of the router's mapping table, as the library read it.
struct RouterEntry
{
    std::string externalPort;
    std::string internalClient;
    std::string internalPort;
    std::string protocol;
    std::string description;
};

// The binding to miniupnpc, loaded by file name (KORVANE_MINIUPNPC_LIBRARY, else the library of the
// API the module was built against), never linked. Each function is looked up just before its call,
// and each call runs within the router call deadline; past it, a call answers -3 like a failed HTTP
// exchange. Construction discovers the devices and chooses the gateway.
class ClientLib
{
public:
    KORVANE_DECLARE_EXCEPTION(, Exception, LocalException);

    // Throws the loader's DllException texts and Exception "No IGD UPnP device found".
    ClientLib();
    ~ClientLib();
    ClientLib(const ClientLib&) = delete;
    ClientLib& operator=(const ClientLib&) = delete;

    const std::string& GetLanAddress() const { return m_lanAddress; }

    // 0 on success; the library's or the deadline's code otherwise.
    int GetExternalIpAddress(std::string& address) const;
    int AddPortMapping(const std::string& externalPort, const std::string& internalPort,
                       const std::string& internalClient, const std::string& description,
                       const std::string& protocol) const;
    int DeletePortMapping(const std::string& externalPort, const std::string& protocol) const;
    int GetGenericPortMappingEntry(unsigned index, RouterEntry& entry) const;

    struct Library;

private:
    // Shared with the calls, which may outlive this object past their deadline.
    std::shared_ptr<Library> m_library;
    std::string m_controlUrl;
    std::string m_serviceType;
    std::string m_lanAddress;
};

} // namespace Upnp
} // namespace Mods
} // namespace Korvane
