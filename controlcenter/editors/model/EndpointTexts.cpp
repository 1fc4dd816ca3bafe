/*
 * Turns the endpoints or service records of a rule into the short texts shown for them. A call for
 * a whole rule picks its list by the rule's type, joins the item texts up to a length limit, and
 * for each endpoint chooses a side whose address type decides the wording. Korvane exceptions are
 * caught per item, so one unreadable address or parameter falls back to stored text while its
 * neighbours keep theirs. Nothing is kept between calls; the caller's resolver is passed down to
 * the point where an address needs it.
 */
#include "EndpointTexts.h"

#include <Korvane/Mods/Inet/InetEndpointAddress.h>
#include <Korvane/Mods/Serial/SerialEndpointAddress.h>
#include <Korvane/Mods/Upnp/UpnpEndpointAddress.h>
#include <Korvane/Mods/Upnp/UpnpcService.h>

#include <cwchar>
#include <vector>

namespace KorvaneShell {

const wchar_t kUnknownAddress[] = L"<unknown>";

namespace {

const wchar_t kUpnpServiceName[] = L"Upnpc";

Korvane::SharedPtr<const Korvane::EndpointAddress> GetSideAddress(const Korvane::Endpoint& endpoint, EndpointSide side)
{
    switch (side) {
    case EndpointSide::Combined:
        return endpoint.GetCombinedAddress();
    case EndpointSide::Read:
        return endpoint.GetReadAddress();
    default:
        return endpoint.GetWriteAddress();
    }
}

const Korvane::BasicString<wchar_t>& GetSideIdentifier(const Korvane::Endpoint& endpoint, EndpointSide side)
{
    switch (side) {
    case EndpointSide::Combined:
        return endpoint.GetCombinedResourceIdentifier();
    case EndpointSide::Read:
        return endpoint.GetReadResourceIdentifier();
    default:
        return endpoint.GetWriteResourceIdentifier();
    }
}

// Can throw when the address is made or formatted; GetSideText is the wrapper that turns this into
// the stored text.
std::wstring GetAddressText(const Korvane::Endpoint& endpoint, EndpointSide side, AddressTextResolver& resolver)
{
    // This shared pointer holds the address for as long as the raw pointer below is used by the
    // casts.
    const Korvane::SharedPtr<const Korvane::EndpointAddress> address = GetSideAddress(endpoint, side);
    // A null pointer would fail each cast, so it too would end at the stored identifier.
    const Korvane::EndpointAddress* shown = address.Get();
    // Relay destinations derive from the TCP address and read like it.
    if (const auto* inet = dynamic_cast<const Korvane::Mods::Inet::InetEndpointAddress*>(shown))
        return inet->GetHumanReadable(
            [&resolver](const std::wstring& adapter) { return resolver.GetAdapterAddress(adapter); });
    if (const auto* serial = dynamic_cast<const Korvane::Mods::Serial::SerialEndpointAddress*>(shown))
        return serial->GetHumanReadable();
    // The external host is requested only for this address type, so other endpoints cost no such
    // request.
    if (const auto* upnp = dynamic_cast<const Korvane::Mods::Upnp::UpnpEndpointAddress*>(shown))
        return upnp->GetHumanReadable(resolver.GetUpnpExternalHost());
    return GetSideIdentifier(endpoint, side).GetCStr();
}

std::wstring GetSideText(const Korvane::Endpoint& endpoint, EndpointSide side, AddressTextResolver& resolver)
{
    try {
        return GetAddressText(endpoint, side, resolver);
    } catch (const Korvane::LocalException&) {
        // One odd rule must not take the list down: the user still sees what is stored.
        return GetSideIdentifier(endpoint, side).GetCStr();
    }
}

std::wstring GetServiceText(const Korvane::ServiceRule::Service& service, bool input, AddressTextResolver& resolver)
{
    try {
        if (input)
            return Korvane::Mods::Upnp::UpnpcService::GetHumanReadableExternalPort(service.param.GetCStr(),
                                                                                   resolver.GetUpnpExternalHost());
        return Korvane::Mods::Upnp::UpnpcService::GetHumanReadableDestination(service.param.GetCStr());
    } catch (const Korvane::InvalidLinkException&) {
        return service.name.GetCStr();
    }
}

} // namespace

// With three texts of 40 characters, the first leaves 40 and the separator makes 42; the second
// brings 82, which is past the limit with one still to come, so "..." follows and the third is not
// requested.
std::wstring JoinShortened(std::size_t count, const std::function<std::wstring(std::size_t)>& textOf)
{
    std::wstring text;
    for (std::size_t index = 0; index < count; ++index) {
        text += textOf(index);
        // Tested before the length, so the last text gets neither a separator nor "...", however
        // long the result is.
        if (index + 1 == count)
            break;
        if (text.size() >= kShortenedTextLength) {
            text += L"...";
            break;
        }
        text += L", ";
    }
    return text;
}

EndpointSide GetShownSide(const Korvane::Endpoint& endpoint, bool input)
{
    if (endpoint.IsCombined())
        return EndpointSide::Combined;
    // The combined case has returned already, so the acceptor only matters for a split input.
    if (input && endpoint.GetReadWriteAcceptor() != Korvane::Endpoint::ACCEPTOR_WRITER)
        return EndpointSide::Read;
    return EndpointSide::Write;
}

const Korvane::BasicString<wchar_t>& GetShownIdentifier(const Korvane::Endpoint& endpoint, bool input)
{
    return GetSideIdentifier(endpoint, GetShownSide(endpoint, input));
}

std::wstring GetEndpointText(const Korvane::Endpoint& endpoint, bool input, AddressTextResolver& resolver)
{
    return GetSideText(endpoint, GetShownSide(endpoint, input), resolver);
}

std::wstring GetEndpointFullText(const Korvane::Endpoint& endpoint, bool input, AddressTextResolver& resolver)
{
    const EndpointSide shown = GetShownSide(endpoint, input);
    if (shown == EndpointSide::Combined)
        return GetSideText(endpoint, shown, resolver);
    // Shown is Read or Write here, so this is the opposite one. Each side falls back on its own:
    // an unreadable one shows as stored beside the readable other.
    const EndpointSide other = shown == EndpointSide::Read ? EndpointSide::Write : EndpointSide::Read;
    return GetSideText(endpoint, shown, resolver) + L" (" + GetSideText(endpoint, other, resolver) + L")";
}

std::wstring GetEndpointsText(const Korvane::Collection<Korvane::RuleEndpoint>& endpoints, bool input,
                              AddressTextResolver& resolver)
{
    return JoinShortened(endpoints.GetSize(), [&](std::size_t index) {
        // The index stays below GetSize(), so narrowing it loses nothing.
        return GetEndpointText(endpoints[static_cast<uint32_t>(index)], input, resolver);
    });
}

std::wstring GetServicesText(const Korvane::Collection<Korvane::ServiceRule::Service>& services, bool input,
                             AddressTextResolver& resolver)
{
    // Filtered before joining so that the count covers shown records only: of "Upnpc", another
    // name and "Upnpc", two are joined and no separator is left for the skipped one. The pointers
    // refer into the caller's collection, which must stay unchanged until the join is done.
    std::vector<const Korvane::ServiceRule::Service*> shown;
    for (uint32_t index = 0; index < services.GetSize(); ++index)
        if (std::wcscmp(services[index].name.GetCStr(), kUpnpServiceName) == 0)
            shown.push_back(&services[index]);
    return JoinShortened(shown.size(),
                         [&](std::size_t index) { return GetServiceText(*shown[index], input, resolver); });
}

std::wstring GetRuleText(const Korvane::Rule& rule, bool input, AddressTextResolver& resolver)
{
    if (const auto* tunnel = dynamic_cast<const Korvane::TunnelRule*>(&rule))
        return GetEndpointsText(input ? tunnel->GetInputs() : tunnel->GetDestinations(), input, resolver);
    if (const auto* service = dynamic_cast<const Korvane::ServiceRule*>(&rule))
        return GetServicesText(service->GetServices(), input, resolver);
    // A rule of neither type has no text, which is not an error.
    return std::wstring();
}

} // namespace KorvaneShell
