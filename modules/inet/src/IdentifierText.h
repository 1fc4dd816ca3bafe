#pragma once

#include <Korvane/Collection.h>
#include <Korvane/Mods/Inet/InetEndpointAddress.h>
#include <Korvane/ResourceIdentifierParameters.h>
#include <Korvane/String.h>

#include <cstdint>
#include <string>
#include <vector>

// The pieces TCP and UDP identifiers and display texts are written from.
namespace Korvane {
namespace Mods {
namespace Inet {

// "scheme://host:port", the host unencoded, the port 0 written as "*".
std::wstring FormatAddressPart(const wchar_t* scheme, const std::wstring& host, uint16_t port);
// "?" before the first parameter, "&" before the others.
void AppendParameter(std::wstring& identifier, const std::wstring& parameter);
std::wstring EncodeParameterValue(const std::wstring& value);
// Nothing without a certificate: remote certificates are never written alone.
void AppendCertificateParameters(std::wstring& identifier, const BasicString<wchar_t>& certificate,
                                 const Collection<BasicString<wchar_t>>& remoteCertificates);
void AppendAdapterParameter(std::wstring& identifier, const std::wstring& adapter);

// The parameters after the address token of the caller's copy of an identifier.
Helpers::ParameterIterator ParametersOf(const std::wstring& identifier);

// "> " and the adapter's text in place of the host for an address with an adapter; notes in brackets.
std::wstring FormatHumanReadable(const wchar_t* scheme, const InetEndpointAddress& address,
                                 const AdapterTextResolver& adapterText, const std::vector<std::wstring>& notes);

} // namespace Inet
} // namespace Mods
} // namespace Korvane
