#pragma once

#include <Korvane/Endpoint.h>
#include <Korvane/Rules.h>

#include <cstddef>
#include <functional>
#include <string>

// One-line texts of a rule's inputs and destinations, as the rule list and the tunnel rule dialog show
// them. None of them throws: what no module can read shows as stored.
namespace KorvaneShell {

// Shown where the service does not know an address.
extern const wchar_t kUnknownAddress[];

// The parts of an address text that only the service knows.
class AddressTextResolver
{
public:
    virtual ~AddressTextResolver() {}
    // The address shown for a network adapter identifier ("all", "loopback" or an adapter's id).
    virtual std::wstring GetAdapterAddress(const std::wstring& adapter) = 0;
    // The router's external address for UPnP inputs.
    virtual std::wstring GetUpnpExternalHost() = 0;
};

// Once the joined text holds this many characters and more texts follow, "..." ends it.
const std::size_t kShortenedTextLength = 76;

// The texts joined by ", "; a single text is never cut. textOf is called only for the texts shown.
std::wstring JoinShortened(std::size_t count, const std::function<std::wstring(std::size_t)>& textOf);

enum class EndpointSide
{
    Combined,
    Read,
    Write
};

// An input shows the side that accepts (the read side unless the writer accepts); a destination its write
// side; a combined endpoint its one address.
EndpointSide GetShownSide(const Korvane::Endpoint& endpoint, bool input);
const Korvane::BasicString<wchar_t>& GetShownIdentifier(const Korvane::Endpoint& endpoint, bool input);

// The human-readable text of the shown side: network, serial-line and UPnP addresses give their own,
// anything else its identifier unchanged. An identifier the modules cannot make an address of (unknown
// scheme, bad text, module missing) shows as stored.
std::wstring GetEndpointText(const Korvane::Endpoint& endpoint, bool input, AddressTextResolver& resolver);
// Both sides of a split endpoint, the shown one first: "shown (other)"; a combined endpoint as above.
std::wstring GetEndpointFullText(const Korvane::Endpoint& endpoint, bool input, AddressTextResolver& resolver);
std::wstring GetEndpointsText(const Korvane::Collection<Korvane::RuleEndpoint>& endpoints, bool input,
                              AddressTextResolver& resolver);
// A service rule's "Upnpc" records (others are skipped): their external port (input) or their destination;
// a parameter that cannot be read shows the record's name.
std::wstring GetServicesText(const Korvane::Collection<Korvane::ServiceRule::Service>& services, bool input,
                             AddressTextResolver& resolver);
// The inputs (input true) or destinations text of a tunnel rule, else of a service rule.
std::wstring GetRuleText(const Korvane::Rule& rule, bool input, AddressTextResolver& resolver);

} // namespace KorvaneShell
