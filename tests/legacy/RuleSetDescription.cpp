/*
 * Turns a rule set into lines of text, so that a test can compare a whole conversion with a list
 * of strings and get a readable difference. DescribeRuleSet walks the service rules and then the
 * tunnel rules, and the local helpers render the parts they have in common. The expected strings
 * in the migration tests depend on the exact separators and spaces produced here.
 */
#include "RuleSetDescription.h"

#include <Korvane/Platform/TextCodec.h>

namespace KorvaneTest {

namespace {

std::string Text(const Korvane::WideString& text)
{
    return Korvane::Platform::WideToUtf8(text.GetCStr(), text.GetLength());
}

std::string Common(const Korvane::Rule& rule)
{
    // Indexed by the enum's value, so the order must match the enum: 0 gives "information" and 2
    // gives "error".
    static const char* const treatments[] = {"information", "warning", "error"};
    return Text(rule.GetUuid()) + " '" + Text(rule.GetName()) + "' " + (rule.IsEnabled() ? "on " : "off ") +
           treatments[rule.GetErrorsTreatment()];
}

std::string Listeners(const char* kind, const Korvane::Collection<Korvane::RuleEndpoint::ListenerInfo>& listeners)
{
    // Without listeners nothing is added, not even an empty "pre()".
    if (listeners.GetSize() == 0)
        return std::string();
    std::string text = std::string(" ") + kind + "(";
    // An empty parameter still shows its equals sign: listeners a with value 1 and b with none
    // give " pre(a=1, b=)".
    for (uint32_t i = 0; i < listeners.GetSize(); ++i)
        text += (i > 0 ? ", " : "") + Text(listeners[i].name) + "=" + Text(listeners[i].param);
    return text + ")";
}

std::string Endpoints(const Korvane::Collection<Korvane::RuleEndpoint>& endpoints)
{
    // Also indexed by an enum value, here the side of a split endpoint that accepts; the first
    // entry stands for neither.
    static const char* const acceptors[] = {"-", "reader", "writer"};
    std::string text = "[";
    for (uint32_t i = 0; i < endpoints.GetSize(); ++i) {
        const Korvane::RuleEndpoint& endpoint = endpoints[i];
        text += (i > 0 ? "; " : "") + Text(endpoint.GetUuid()) + " ";
        if (endpoint.IsCombined())
            text += Text(endpoint.GetCombinedResourceIdentifier()) + (endpoint.IsCombinedAcceptor() ? " accepts" : " -");
        else
            text += Text(endpoint.GetReadResourceIdentifier()) + "|" + Text(endpoint.GetWriteResourceIdentifier()) +
                    " " + acceptors[endpoint.GetReadWriteAcceptor()];
        text += Listeners("pre", endpoint.GetPreListeners()) + Listeners("post", endpoint.GetPostListeners());
    }
    return text + "]";
}

} // namespace

std::vector<std::string> DescribeRuleSet(const Korvane::RuleSet& rules)
{
    std::vector<std::string> lines;
    // Services and tunnels are separate collections, so the text shows the order within each but
    // not how the two were mixed in the source.
    for (uint32_t i = 0; i < rules.GetServices().GetSize(); ++i) {
        const Korvane::ServiceRule& rule = rules.GetServices()[i];
        std::string line = "S " + Common(rule) + " [";
        for (uint32_t k = 0; k < rule.GetServices().GetSize(); ++k) {
            const Korvane::ServiceRule::Service& service = rule.GetServices()[k];
            line += (k > 0 ? ", " : "") + Text(service.uuid) + " " + Text(service.name) + " '" + Text(service.param) + "'";
        }
        lines.push_back(line + "]");
    }
    for (uint32_t i = 0; i < rules.GetTunnels().GetSize(); ++i) {
        const Korvane::TunnelRule& rule = rules.GetTunnels()[i];
        std::string filters;
        // Filters are joined by a bare comma, whereas services and listeners get a comma and a
        // space.
        for (uint32_t k = 0; k < rule.GetFilters().GetSize(); ++k)
            filters += (k > 0 ? "," : "") + Text(rule.GetFilters()[k]);
        lines.push_back("T " + Common(rule) + " filters[" + filters + "] in" + Endpoints(rule.GetInputs()) + " out" +
                        Endpoints(rule.GetDestinations()));
    }
    return lines;
}

} // namespace KorvaneTest
