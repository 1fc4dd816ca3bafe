/*
 * Builds TCP and UDP identifiers piece by piece, and the display text shown in their place. The
 * address part has to come first, because each appended parameter looks at the text so far to
 * choose its separator. Values must be encoded before they are appended, or an "&" inside one
 * would read as the start of another parameter. ParametersOf serves the opposite direction, when
 * an identifier is read back.
 */
#include "IdentifierText.h"

#include <boost/algorithm/string/join.hpp>
#include <boost/format.hpp>

namespace Korvane {
namespace Mods {
namespace Inet {

std::wstring FormatAddressPart(const wchar_t* scheme, const std::wstring& host, uint16_t port)
{
    const std::wstring portText = port == 0 ? std::wstring(L"*") : std::to_wstring(port);
    return (boost::wformat(L"%1%://%2%:%3%") % scheme % host % portText).str();
}

void AppendParameter(std::wstring& identifier, const std::wstring& parameter)
{
    identifier += identifier.find(L'?') == std::wstring::npos ? L'?' : L'&';
    identifier += parameter;
}

std::wstring EncodeParameterValue(const std::wstring& value)
{
    return BasicString<wchar_t>(value.c_str()).EncodeUrlClone().GetCStr();
}

void AppendCertificateParameters(std::wstring& identifier, const BasicString<wchar_t>& certificate,
                                 const Collection<BasicString<wchar_t>>& remoteCertificates)
{
    if (certificate.IsEmpty())
        return;
    AppendParameter(identifier, std::wstring(L"certificate=") + certificate.EncodeUrlClone().GetCStr());
    for (uint32_t index = 0; index < remoteCertificates.GetSize(); ++index) {
        // Empty entries are skipped, so a list of two certificates with an empty one between them
        // writes two parameters.
        if (!remoteCertificates[index].IsEmpty())
            AppendParameter(identifier, std::wstring(L"remote_certificate=") + remoteCertificates[index].EncodeUrlClone().GetCStr());
    }
}

void AppendAdapterParameter(std::wstring& identifier, const std::wstring& adapter)
{
    AppendParameter(identifier, L"adapter=" + EncodeParameterValue(adapter));
}

Helpers::ParameterIterator ParametersOf(const std::wstring& identifier)
{
    // A new iterator stands on the address token, so one step reaches the first parameter.
    Helpers::ParameterIterator parameters(identifier);
    return ++parameters;
}

std::wstring FormatHumanReadable(const wchar_t* scheme, const InetEndpointAddress& address,
                                 const AdapterTextResolver& adapterText, const std::vector<std::wstring>& notes)
{
    std::wstring text = address.GetAdapter().empty()
                            ? FormatAddressPart(scheme, address.GetHostName(), address.GetPort())
                            : L"> " + FormatAddressPart(scheme, adapterText(address.GetAdapter()), address.GetPort());
    if (!notes.empty())
        text += L" (" + boost::algorithm::join(notes, L", ") + L")";
    return text;
}

} // namespace Inet
} // namespace Mods
} // namespace Korvane
