/*
 * Writes and reads the text that carries the six values of a port mapping, and shows either end of
 * the mapping in readable form. ReadServiceParameter fetches the keys one after another and throws
 * at the first one that is absent or not acceptable. ParseParam and both readable forms go through
 * it, so they accept the same texts.
 */
#include "ServiceParameter.h"

#include <Korvane/Mods/Upnp/UpnpcService.h>

#include <Korvane/Exceptions.h>
#include <Korvane/ResourceIdentifierParameters.h>

#include <boost/format.hpp>

namespace Korvane {
namespace Mods {
namespace Upnp {

namespace {

using Helpers::ParameterRange;

const wchar_t* ProtoWord(Client::Proto proto)
{
    // Any value other than PROTO_UDP gives "tcp".
    return proto == Client::PROTO_UDP ? L"udp" : L"tcp";
}

// A key that is absent fails with its own text: the Control Center always writes all six.
void ReadRequired(const std::wstring& param, const wchar_t* key, const Helpers::ParameterSetter& setter,
                  const wchar_t* missingText)
{
    // Set once the setter has run, which tells an absent key from one whose value equals the
    // default. If the setter throws, its own exception goes up instead of the missing text.
    bool isFound = false;
    Helpers::ReadParameter(
        Helpers::ParameterIterator(param), key,
        [&](const ParameterRange& value) {
            setter(value);
            isFound = true;
        },
        false);
    if (!isFound)
        throw InvalidLinkException(missingText);
}

std::wstring HumanReadable(Client::Proto proto, const std::wstring& host, uint16_t port)
{
    return (boost::wformat(L"> %1%://%2%:%3%") % ProtoWord(proto) % host % port).str();
}

} // namespace

// Writes the keys that ReadServiceParameter requires. UDP from port 5000 to port 53 of host "nas",
// not forced but persistent, gives
// proto=udp&ext_port=5000&dest_host=nas&dest_port=53&is_force=false&is_persistent=true. The host
// is the only free text, so it is encoded to keep a "&" inside it from starting another key.
BasicString<wchar_t> UpnpcService::CreateParam(Client::Proto proto, uint16_t externalPort,
                                               const std::wstring& destinationHost, uint16_t destinationPort,
                                               bool isForce, bool isPersistent)
{
    const std::wstring text =
        (boost::wformat(L"proto=%1%&ext_port=%2%&dest_host=%3%&dest_port=%4%&is_force=%5%&is_persistent=%6%") %
         ProtoWord(proto) % externalPort % BasicString<wchar_t>(destinationHost.c_str()).EncodeUrlClone().GetCStr() %
         destinationPort % (isForce ? L"true" : L"false") % (isPersistent ? L"true" : L"false"))
            .str();
    return BasicString<wchar_t>(text.c_str());
}

ServiceParameter ReadServiceParameter(const std::wstring& param)
{
    const wchar_t kMissing[] = L"Could not get parameter value";
    const wchar_t kUnknownProto[] = L"Unknown protocol for port mapping by UPnP";
    const wchar_t kUnknownHost[] = L"Unknown destination host for port mapping by UPnP";
    ServiceParameter read;
    ReadRequired(param, L"ext_port", Helpers::SetTypedParameter(read.externalPort), kMissing);
    ReadRequired(param, L"dest_port", Helpers::SetTypedParameter(read.destinationPort), kMissing);
    ReadRequired(
        param, L"proto",
        [&](const ParameterRange& value) {
            // The word is decoded before it is compared and its case does not matter, so "UDP" and
            // "udp" read alike.
            const std::wstring word = Helpers::DecodeUrl(value);
            if (Helpers::EqualsIgnoringAsciiCase(word, L"tcp"))
                read.proto = Client::PROTO_TCP;
            else if (Helpers::EqualsIgnoringAsciiCase(word, L"udp"))
                read.proto = Client::PROTO_UDP;
            else
                throw InvalidLinkException(kUnknownProto);
        },
        kUnknownProto);
    ReadRequired(param, L"dest_host", Helpers::SetTextParameter(read.destinationHost), kUnknownHost);
    // A key that is present with an empty value passes ReadRequired, so the empty host has to be
    // refused here.
    if (read.destinationHost.empty())
        throw InvalidLinkException(kUnknownHost);
    ReadRequired(param, L"is_force", Helpers::SetBoolParameter(read.isForce), kMissing);
    ReadRequired(param, L"is_persistent", Helpers::SetBoolParameter(read.isPersistent), kMissing);
    return read;
}

void UpnpcService::ParseParam(const std::wstring& param, Client::Proto& proto, uint16_t& externalPort,
                              std::wstring& destinationHost, uint16_t& destinationPort, bool& isForce,
                              bool& isPersistent)
{
    // The outputs are assigned only after the whole text has been read: if the reader throws, the
    // caller's variables keep their values.
    ServiceParameter read = ReadServiceParameter(param);
    proto = read.proto;
    externalPort = read.externalPort;
    destinationHost.swap(read.destinationHost);
    destinationPort = read.destinationPort;
    isForce = read.isForce;
    isPersistent = read.isPersistent;
}

std::wstring UpnpcService::GetHumanReadableExternalPort(const std::wstring& param, const std::wstring& externalHost)
{
    // The whole parameter must be valid although only two of its values are shown. The host comes
    // from the caller because the parameter has none for the external side.
    const ServiceParameter read = ReadServiceParameter(param);
    return HumanReadable(read.proto, externalHost, read.externalPort);
}

std::wstring UpnpcService::GetHumanReadableDestination(const std::wstring& param)
{
    const ServiceParameter read = ReadServiceParameter(param);
    return HumanReadable(read.proto, read.destinationHost, read.destinationPort);
}

} // namespace Upnp
} // namespace Mods
} // namespace Korvane
