/*
 * Converts between the parameter text of a port-mapping service and the fields of its dialog, and
 * tells the caller whether saving altered the rule. Reading looks at the first service only;
 * saving first brings the rule down to that one service and then lets a callback fill it. Ports
 * are text in the fields and numbers in the parameter.
 */
#include "PortMappingRule.h"

#include "PortText.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Mods/Upnp/UpnpcService.h>
#include <Korvane/Uuid.h>

#include <algorithm>

namespace Editors {

using Korvane::Mods::Upnp::Client;
using Korvane::Mods::Upnp::UpnpcService;

const wchar_t kPortMappingServiceName[] = L"Upnpc";
const wchar_t kUnreadableRuleMessage[] = L"Could not parse rule: the rule has invalid format.";

PortMappingFields ReadPortMapping(const Korvane::ServiceRule& rule, bool isNewRule, const std::wstring& localAddress,
                                  Messages& messages)
{
    PortMappingFields fields;
    if (isNewRule)
        fields.destinationHost = localAddress;
    const Korvane::Collection<Korvane::ServiceRule::Service>& services = rule.GetServices();
    if (services.GetSize() == 0 || std::wstring(services[0].name.GetCStr()) != kPortMappingServiceName)
        return fields;
    // ParseParam fills these locals, so the fields are touched only once the whole parameter was
    // read.
    Client::Proto proto = Client::PROTO_TCP;
    uint16_t externalPort = 0;
    uint16_t destinationPort = 0;
    std::wstring destinationHost;
    bool force = false;
    bool persistent = true;
    try {
        UpnpcService::ParseParam(services[0].param.GetCStr(), proto, externalPort, destinationHost, destinationPort,
                                 force, persistent);
    } catch (const Korvane::LocalException& error) {
        messages.Error(error.GetWhat());
        messages.Error(kUnreadableRuleMessage);
        // A fresh set, so a local address filled in above is not carried along.
        PortMappingFields unreadable;
        unreadable.externalPort = L"0";
        unreadable.destinationPort = L"0";
        return unreadable;
    }
    fields.protocol = proto == Client::PROTO_UDP ? L"UDP" : L"TCP";
    fields.externalPort = std::to_wstring(externalPort);
    fields.destinationHost = destinationHost;
    fields.destinationPort = std::to_wstring(destinationPort);
    fields.force = force;
    return fields;
}

bool SavePortMappingService(Korvane::ServiceRule::Service& service, const PortMappingFields& fields,
                            Messages& messages)
{
    bool changed = false;
    // An existing UUID is kept, so the record stays the same one across saves.
    if (service.uuid.IsEmpty()) {
        service.uuid = Korvane::Helpers::CreateUuid();
        changed = true;
    }
    if (std::wstring(service.name.GetCStr()) != kPortMappingServiceName) {
        service.name = kPortMappingServiceName;
        changed = true;
    }
    const Client::Proto proto = fields.protocol == L"UDP" ? Client::PROTO_UDP : Client::PROTO_TCP;
    const Korvane::BasicString<wchar_t> param =
        UpnpcService::CreateParam(proto, ParseNetworkPort(fields.externalPort, messages), fields.destinationHost,
                                  ParseNetworkPort(fields.destinationPort, messages), fields.force, true);
    // Compared as built text, so saving untouched fields reports no change if the builder gives
    // the stored text again.
    if (!(param == service.param)) {
        service.param = param;
        changed = true;
    }
    return changed;
}

bool SaveSingleService(Korvane::ServiceRule& rule,
                       const std::function<bool(Korvane::ServiceRule::Service&)>& saveService)
{
    Korvane::Collection<Korvane::ServiceRule::Service>& services = rule.GetServices();
    // Taken before the list is altered, because afterwards the size is 1 in every case.
    const uint32_t before = services.GetSize();
    if (before == 0)
        services.Append(Korvane::ServiceRule::Service());
    // Removes from the end, so the first service survives: of three, index 2 goes, then index 1.
    while (services.GetSize() > 1)
        services.Remove(services.GetSize() - 1);
    // Called in a statement of its own, so the size test below cannot short-circuit the save.
    const bool changed = saveService(services[0]);
    return changed || before != 1;
}

FieldCheck CheckMappedPort(const std::wstring& text)
{
    FieldCheck check = CheckNetworkPort(text);
    // Catches each spelling of zero, such as "000".
    if (check.valid && std::all_of(check.text.begin(), check.text.end(), [](wchar_t c) { return c == L'0'; })) {
        check.valid = false;
        // The port check has already trimmed the text, so the typed one is put back as for other
        // refusals.
        check.text = text;
        check.message = kNetworkPortMessage;
    }
    return check;
}

} // namespace Editors
