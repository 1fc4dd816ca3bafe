#pragma once

// Recording stand-ins for the editors' seams (EditorSeams.h), shared by the editors' tests.

#include "EditorSeams.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace KorvaneTest {

class RecordingMessages : public Editors::Messages
{
public:
    void Warning(const std::wstring& text) override { warnings.push_back(text); }
    void Error(const std::wstring& text) override { errors.push_back(text); }

    std::vector<std::wstring> warnings;
    std::vector<std::wstring> errors;
};

// Settings in memory; what was written is kept apart from what was read, so tests see each write.
class MemorySettings : public Editors::Settings
{
public:
    bool ReadBool(const std::string& key, bool fallback) const override;
    void WriteBool(const std::string& key, bool value) override;
    std::wstring ReadText(const std::string& key, const std::wstring& fallback) const override;
    void WriteText(const std::string& key, const std::wstring& value) override;

    std::map<std::string, bool> bools;
    std::map<std::string, std::wstring> texts;
    std::vector<std::string> written;
};

// A service with a prepared adapter list and router answer; counts what it was asked.
class FakeEditorService : public Editors::Service
{
public:
    std::vector<Editors::NetworkAdapter> GetNetworkAdapters(bool refresh) override;
    bool GetUpnpStatus(std::wstring& externalAddress, std::wstring& localAddress) override;
    std::optional<std::wstring> GetCachedUpnpStatus() override { return cachedExternalAddress; }

    std::vector<Editors::NetworkAdapter> adapters;
    bool routerFound = false;
    std::wstring externalAddress;
    std::wstring localAddress;
    std::optional<std::wstring> cachedExternalAddress;
    int adapterRequests = 0;
    int refreshedAdapterRequests = 0;
    int upnpRequests = 0;
};

// The service's usual list: the two fixed records, then an active and an inactive interface.
std::vector<Editors::NetworkAdapter> TypicalAdapters();

// The text of the exception the module that reads the identifier throws, straight from the core; empty
// when the module reads it.
std::wstring ModulesRefusal(const std::wstring& identifier);

} // namespace KorvaneTest
