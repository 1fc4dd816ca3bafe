/*
 * Reads format "1.0", where an endpoint is given as host and port, into tunnel rules. Each child
 * of the root is read as one rule: its addresses are matched against an expression and a set of
 * plain host characters, then rebuilt as TCP identifiers, and its listeners are sorted into pre
 * and post. A std::logic_error costs only the rule being read; other exceptions end the whole
 * reading.
 */
#include "LegacyLog.h"
#include "RuleSetConverters.h"
#include "RuleXmlReading.h"

#include <boost/regex.hpp>

#include <stdexcept>

namespace Korvane {
namespace Legacy {

namespace {

const unsigned kHighestPort = 65535;

bool IsPlainHost(const std::wstring& host)
{
    if (host == L"*")
        return true;
    for (wchar_t c : host) {
        const bool isPlain = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                             c == L'.' || c == L'-' || c == L'_';
        if (!isPlain)
            return false;
    }
    return true;
}

// Saturating: any number of digits, at most 65535, never an exception (that would drop the rule).
unsigned ParsePort(const std::wstring& digits)
{
    unsigned port = 0;
    for (wchar_t digit : digits) {
        // The check after each digit keeps the product small: port is at most 65535 before this
        // line, so it cannot pass 655359 and wrap. For "70000" the fifth digit gives 70000, the
        // loop stops and 65535 is returned.
        port = port * 10 + static_cast<unsigned>(digit - L'0');
        if (port > kHighestPort)
            break;
    }
    if (port <= kHighestPort)
        return port;
    Singletons::LogPolicy& log = GetLog();
    if (log.IsWarnsRegistrationOn())
        log.AppendWarn(FormatLogText(std::string(kRulesPrefix) + "Network port value truncated from \"%1%\" to \"%2%\".",
                                     digits, kHighestPort));
    return kHighestPort;
}

// "host:port" or "*:port" into a TCP identifier. A host outside the plain set could add parameters or a
// path to the identifier, so it is refused like an address that does not match at all.
std::wstring ReadAddress(const std::wstring& address, const boost::wregex& expression)
{
    boost::wsmatch match;
    if (!boost::regex_match(address, match, expression) ||
        !IsPlainHost(match[2].matched ? match[1].str() : std::wstring(L"*")))
        throw std::invalid_argument(
            FormatLogText("The address \"%1%\" is not a host name or \"*\", a colon and a port.", address));
    const std::wstring host = match[2].matched ? match[1].str() : std::wstring(L"*");
    return L"tcp://" + host + L":" + std::to_wstring(ParsePort(match[4].str()));
}

RuleEndpoint ReadEndpoint(const Helpers::Xml::Node& node, bool isInput, const boost::wregex& expression)
{
    const std::wstring identifier = ReadAddress(Attribute(node, "Address"), expression);
    const WideString uuid(Attribute(node, "Uuid").c_str());
    RuleEndpoint endpoint(WideString(identifier.c_str()), isInput, &uuid);
    for (const NodePtr& listener : ChildElements(node)) {
        const std::wstring name = Attribute(*listener, "Name");
        const std::wstring param = Content(*listener);
        // Listeners of the "in" stream come first and have active and passive FTP swapped; with
        // another Stream value the name stays as it is.
        if (Attribute(*listener, "Stream") == L"in")
            endpoint.GetPreListeners().Append(MakeListener(RenameFtpListener(name, true), param));
        else
            endpoint.GetPostListeners().Append(MakeListener(name, param));
    }
    return endpoint;
}

void ReadEndpoints(const NodePtr& list, bool isInput, const boost::wregex& expression,
                   Collection<RuleEndpoint>& endpoints)
{
    if (!list)
        return;
    for (const NodePtr& node : ChildElements(*list))
        endpoints.Append(ReadEndpoint(*node, isInput, expression));
}

} // namespace

void ReadVersion1_0(const Helpers::Xml::Document& document, ServiceRuleSet&, TunnelRuleSet& tunnels)
{
    // Compiled once for the document and handed down to the endpoints.
    const boost::wregex expression(L"(([^*:]+)|(\\*)):(\\d+)");
    for (const NodePtr& node : ChildElements(*document.GetRoot())) {
        try {
            TunnelRule rule(WideString(Attribute(*node, "Uuid").c_str()));
            ReadRuleAttributes(*node, false, rule);
            const RuleLists lists = GetRuleLists(*node);
            ReadFilters(lists.filters, rule);
            ReadEndpoints(lists.inputs, true, expression, rule.GetInputs());
            ReadEndpoints(lists.destinations, false, expression, rule.GetDestinations());
            // Appended last, so a rule that failed part way is never in the set.
            tunnels.Append(rule);
        } catch (const std::logic_error& error) {
            // The Uuid may be the very attribute that was missing, and reading it untested would
            // throw out of this handler.
            const std::wstring uuid = node->HasAttribute("Uuid") ? Attribute(*node, "Uuid") : std::wstring();
            GetLog().AppendError(FormatLogText(std::string(kRulesPrefix) +
                                                   "rule with UUID \"%1%\" could not be migratedwith error \"%2%\".",
                                               uuid, error.what()));
        }
    }
}

} // namespace Legacy
} // namespace Korvane
