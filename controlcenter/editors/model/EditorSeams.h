#pragma once

// How the editors' logic reaches the rest of the Control Center without the GUI toolkit: the GUI log,
// the per-user settings and the service. The dialogs pass the real ones; tests pass recording fakes.

#include <optional>
#include <string>
#include <vector>

namespace Editors {

// The GUI log: each text is shown as it is, never used as a format.
class Messages
{
public:
    virtual ~Messages() {}
    virtual void Warning(const std::wstring& text) = 0;
    virtual void Error(const std::wstring& text) = 0;
};

// The Control Center's configuration; keys are absolute paths ("/Rule/Template/IsEnabled").
class Settings
{
public:
    virtual ~Settings() {}
    virtual bool ReadBool(const std::string& key, bool fallback) const = 0;
    virtual void WriteBool(const std::string& key, bool value) = 0;
    virtual std::wstring ReadText(const std::string& key, const std::wstring& fallback) const = 0;
    virtual void WriteText(const std::string& key, const std::wstring& value) = 0;
};

// One network adapter of the service's machine; an empty address means an inactive adapter.
struct NetworkAdapter
{
    std::wstring id;
    std::wstring name;
    std::wstring ipAddress;
};

inline bool operator==(const NetworkAdapter& left, const NetworkAdapter& right)
{
    return left.id == right.id && left.name == right.name && left.ipAddress == right.ipAddress;
}

// What the editors ask of the service. Failures have been shown to the user already and give neutral
// answers (an empty list, no router).
class Service
{
public:
    virtual ~Service() {}
    // Asks the service only when refresh is true or nothing is kept yet.
    virtual std::vector<NetworkAdapter> GetNetworkAdapters(bool refresh) = 0;
    // Whether a router was found; the addresses change only on success.
    virtual bool GetUpnpStatus(std::wstring& externalAddress, std::wstring& localAddress) = 0;
    // The external address of the last GetUpnpStatus; none before the first.
    virtual std::optional<std::wstring> GetCachedUpnpStatus() = 0;
};

} // namespace Editors
