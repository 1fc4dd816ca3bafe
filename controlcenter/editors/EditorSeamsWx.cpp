/*
 * Connects the toolkit-free interfaces of the editors to wxWidgets logging, the configuration and
 * the service adapter. Most of the work is text conversion: keys and record fields arrive as
 * UTF-8, and values cross as wide strings. ShellEditorEnvironment builds its settings and service
 * objects from the same configuration and adapter callback that it uses itself.
 */
#include "EditorSeamsWx.h"

#include "Config.h"
#include "OpenUrl.h"
#include "ServiceAdapter.h"
#include "WebPages.h"

#include <wx/log.h>

namespace Editors {

void GuiLog::Warning(const std::wstring& text)
{
    // A percent sign in the text would otherwise be read as a format specifier with no argument
    // behind it.
    wxLogWarning(L"%s", wxString(text));
}

void GuiLog::Error(const std::wstring& text)
{
    wxLogError(L"%s", wxString(text));
}

Messages& GetGuiLog()
{
    // Created on the first call and alive until the program exits, so the reference can be kept.
    static GuiLog log;
    return log;
}

bool ConfigSettings::ReadBool(const std::string& key, bool fallback) const
{
    return m_config.ReadBool(wxString::FromUTF8(key), fallback);
}

void ConfigSettings::WriteBool(const std::string& key, bool value)
{
    m_config.Write(wxString::FromUTF8(key), value);
}

std::wstring ConfigSettings::ReadText(const std::string& key, const std::wstring& fallback) const
{
    return m_config.Read(wxString::FromUTF8(key), wxString(fallback)).ToStdWstring();
}

void ConfigSettings::WriteText(const std::string& key, const std::wstring& value)
{
    m_config.Write(wxString::FromUTF8(key), wxString(value));
}

NetworkAdapter ToNetworkAdapter(const kors__NetworkAdapterInfo& record)
{
    // The values are matched by position, so they must follow the field order of NetworkAdapter.
    // FromUTF8 gives an empty string for invalid UTF-8.
    return NetworkAdapter{wxString::FromUTF8(record.id).ToStdWstring(), wxString::FromUTF8(record.name).ToStdWstring(),
                          wxString::FromUTF8(record.ipAddress).ToStdWstring()};
}

std::vector<NetworkAdapter> AdapterService::GetNetworkAdapters(bool refresh)
{
    std::vector<kors__NetworkAdapterInfo> records;
    m_adapter().GetNetworkAdapters(refresh, records);
    std::vector<NetworkAdapter> adapters;
    for (const kors__NetworkAdapterInfo& record : records)
        adapters.push_back(ToNetworkAdapter(record));
    return adapters;
}

bool AdapterService::GetUpnpStatus(std::wstring& externalAddress, std::wstring& localAddress)
{
    return m_adapter().GetUpnpStatus(externalAddress, localAddress);
}

std::optional<std::wstring> AdapterService::GetCachedUpnpStatus()
{
    return m_adapter().GetCachedUpnpStatus();
}

} // namespace Editors

// The callback is copied into m_adapter before it is moved into m_service. Members are initialized
// in declaration order, so m_adapter must stay declared before m_service, or it would copy an
// emptied function. The configuration and theme are held by reference and must outlive this
// object.
ShellEditorEnvironment::ShellEditorEnvironment(KorvaneShell::Config& config, const KorvaneShell::Theme& theme,
                                               std::function<ServiceAdapter&()> adapter)
    : m_config(config), m_theme(theme), m_adapter(adapter), m_settings(config), m_service(std::move(adapter))
{
}

wxConfigBase& ShellEditorEnvironment::GetConfig()
{
    return m_config;
}

void ShellEditorEnvironment::ShowHelp(const wxString& topic)
{
    // The addresses are taken from the configuration at each call rather than kept.
    KorvaneShell::OpenUrl(KorvaneShell::HelpPage(KorvaneShell::ReadWebAddresses(m_config), topic));
}

void ShellEditorEnvironment::OpenPage(const wxString& url)
{
    KorvaneShell::OpenUrl(url);
}
