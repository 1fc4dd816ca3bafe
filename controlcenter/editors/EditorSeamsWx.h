#pragma once

// The real seams of the editors' logic: the toolkit's log, the configuration and the service adapter.

#include "EditorEnvironment.h"
#include "EditorSeams.h"
#include "SslManagerContext.h"
#include "SslPrompts.h"

#include <wx/confbase.h>

#include <functional>

class ServiceAdapter;
class kors__NetworkAdapterInfo;

namespace KorvaneShell {
class Config;
}

namespace Editors {

// wxLogWarning and wxLogError with the text as an argument, never as the format.
class GuiLog : public Messages
{
public:
    void Warning(const std::wstring& text) override;
    void Error(const std::wstring& text) override;
};
// The one the dialogs use.
Messages& GetGuiLog();

class ConfigSettings : public Settings
{
public:
    explicit ConfigSettings(wxConfigBase& config) : m_config(config) {}
    bool ReadBool(const std::string& key, bool fallback) const override;
    void WriteBool(const std::string& key, bool value) override;
    std::wstring ReadText(const std::string& key, const std::wstring& fallback) const override;
    void WriteText(const std::string& key, const std::wstring& value) override;

private:
    wxConfigBase& m_config;
};

// The protocol's record with its UTF-8 texts made wide.
NetworkAdapter ToNetworkAdapter(const kors__NetworkAdapterInfo& record);

// The service window's current adapter, asked for on every request (it may be replaced in between).
class AdapterService : public Service
{
public:
    explicit AdapterService(std::function<ServiceAdapter&()> adapter) : m_adapter(std::move(adapter)) {}
    std::vector<NetworkAdapter> GetNetworkAdapters(bool refresh) override;
    bool GetUpnpStatus(std::wstring& externalAddress, std::wstring& localAddress) override;
    std::optional<std::wstring> GetCachedUpnpStatus() override;

private:
    std::function<ServiceAdapter&()> m_adapter;
};

} // namespace Editors

// The program's environment: the shell's configuration, theme and help pages and the service window's
// adapter; the certificate manager's dialogs (the endpoint SSL settings) get the same.
class ShellEditorEnvironment : public EditorEnvironment, public KorvaneSsl::SslManagerContext
{
public:
    ShellEditorEnvironment(KorvaneShell::Config& config, const KorvaneShell::Theme& theme,
                           std::function<ServiceAdapter&()> adapter);
    Editors::Settings& GetSettings() override { return m_settings; }
    const KorvaneShell::Theme& GetTheme() const override { return m_theme; }
    void ShowHelp(const wxString& topic) override;
    void OpenPage(const wxString& url) override;
    Editors::Service& GetService() override { return m_service; }

    ServiceAdapter& GetAdapter() override { return m_adapter(); }
    wxConfigBase& GetConfig() override;
    KorvaneSsl::SslPrompts& GetPrompts() override { return m_prompts; }

private:
    KorvaneShell::Config& m_config;
    const KorvaneShell::Theme& m_theme;
    std::function<ServiceAdapter&()> m_adapter;
    Editors::ConfigSettings m_settings;
    Editors::AdapterService m_service;
    KorvaneSsl::StandardPrompts m_prompts;
};
