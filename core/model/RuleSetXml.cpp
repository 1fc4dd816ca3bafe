/*
 * Turns service and tunnel rules into an XML document and back. Writing builds the whole tree,
 * checks it against the schema and dumps it to bytes only if it fits. Reading parses, validates,
 * warns about repeated UUIDs and then builds the rules in local lists, which are swapped into the
 * caller's at the end. The read helpers test little themselves and lean on validation having
 * passed, so they must run after it. Element names, attribute names and the words for enum values
 * appear in both a write and a read helper and must change together.
 */
#include "model/RuleSetXml.h"

#include "foundation/xml/Xml.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Log.h>

#include <boost/format.hpp>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Korvane {

namespace {

namespace Xml = Helpers::Xml;
typedef boost::shared_ptr<Xml::Node> NodePtr;

const wchar_t kTrue[] = L"true";
const wchar_t kFalse[] = L"false";

// The format must refer to exactly one argument, %1%, because boost::format throws when the
// arguments do not match the string. The result is widened for the exceptions thrown here, which
// take wide text.
WideString FormatText(const char* format, const std::string& argument)
{
    return ConvertString((boost::format(format) % argument).str().c_str());
}

// Loaded on every read and write, so a replaced file takes effect without a restart.
std::unique_ptr<Xml::Schema> LoadSchema()
{
    // Found from the module's own path, so the current directory of the process has no effect.
    const std::string path = (Helpers::GetModuleFilePath().parent_path() / "RuleSet.xsd").string();
    try {
        return std::unique_ptr<Xml::Schema>(new Xml::Schema(path));
    } catch (const Xml::Schema::ParseException& error) {
        throw SystemException(FormatText("Could not load system XML-Schema file: \"%1%\".", error.what()).GetCStr());
    }
}

// ERRORS_TREATMENT_ERROR has no case of its own and reaches "error" by the default, the same
// fallback that ErrorsTreatmentFromWord has. ERRORS_TREATMENT_WARN goes out as "warning" and comes
// back as itself.
const wchar_t* ErrorsTreatmentWord(Rule::ErrorsTreatment treatment)
{
    switch (treatment) {
    case Rule::ERRORS_TREATMENT_INFO:
        return L"information";
    case Rule::ERRORS_TREATMENT_WARN:
        return L"warning";
    default:
        return L"error";
    }
}

// A new treatment needs a branch here as well as in ErrorsTreatmentWord; without it, its word
// would be read back as ERRORS_TREATMENT_ERROR.
Rule::ErrorsTreatment ErrorsTreatmentFromWord(const WideString& word)
{
    if (word == L"information")
        return Rule::ERRORS_TREATMENT_INFO;
    if (word == L"warning")
        return Rule::ERRORS_TREATMENT_WARN;
    return Rule::ERRORS_TREATMENT_ERROR;
}

const wchar_t* AcceptorWord(Endpoint::Acceptor acceptor)
{
    switch (acceptor) {
    case Endpoint::ACCEPTOR_READER:
        return L"reader";
    case Endpoint::ACCEPTOR_WRITER:
        return L"writer";
    default:
        return L"none";
    }
}

Endpoint::Acceptor AcceptorFromWord(const WideString& word)
{
    if (word == L"reader")
        return Endpoint::ACCEPTOR_READER;
    if (word == L"writer")
        return Endpoint::ACCEPTOR_WRITER;
    return Endpoint::ACCEPTOR_NONE;
}

// Only exactly "true" is true.
bool BoolFromWord(const WideString& word)
{
    return word == kTrue;
}

// ---- writing ----

void WriteCommonAttributes(const Rule& rule, Xml::Node& node)
{
    node.SetAttribute("Name", rule.GetName());
    node.SetAttribute("IsEnabled", rule.IsEnabled() ? kTrue : kFalse);
    node.SetAttribute("ErrorsTreatment", ErrorsTreatmentWord(rule.GetErrorsTreatment()));
    // ReadCommonAttributes does not take this one back: the read side passes the UUID to the
    // rule's constructor instead.
    node.SetAttribute("Uuid", rule.GetUuid());
}

// The element name is what tells the two kinds of listener apart: both go side by side under the
// endpoint with no element around them, and an empty collection leaves no trace.
void WriteListeners(const Collection<RuleEndpoint::ListenerInfo>& listeners, const char* elementName, Xml::Node& parent)
{
    for (uint32_t i = 0; i < listeners.GetSize(); ++i) {
        NodePtr node = parent.CreateNewChild(elementName);
        node->SetAttribute("Name", listeners[i].name);
        node->SetContent(listeners[i].param);
    }
}

// Only inputs carry the acceptor attributes.
void WriteEndpoint(const RuleEndpoint& endpoint, bool isInput, Xml::Node& parent)
{
    NodePtr node = parent.CreateNewChild("Endpoint");
    WriteListeners(endpoint.GetPreListeners(), "PreListener", *node);
    WriteListeners(endpoint.GetPostListeners(), "PostListener", *node);
    // An endpoint gets one address element, chosen here; ReadEndpoint picks the setter by that
    // element's name, so the form survives a round trip.
    if (endpoint.IsCombined()) {
        NodePtr address = node->CreateNewChild("CombinedAddress");
        address->SetAttribute("ResourceIdentifier", endpoint.GetCombinedResourceIdentifier());
        if (isInput)
            address->SetAttribute("IsAcceptor", endpoint.IsCombinedAcceptor() ? kTrue : kFalse);
    } else {
        NodePtr address = node->CreateNewChild("SplitAddress");
        address->SetAttribute("ReadResourceIdentifier", endpoint.GetReadResourceIdentifier());
        address->SetAttribute("WriteResourceIdentifier", endpoint.GetWriteResourceIdentifier());
        if (isInput)
            address->SetAttribute("Acceptor", AcceptorWord(endpoint.GetReadWriteAcceptor()));
    }
    node->SetAttribute("Uuid", endpoint.GetUuid());
}

// The set element is made before the loop and so exists even for an empty collection.
// ReadTunnelRule needs that, since it finds the sets by position.
void WriteEndpoints(const Collection<RuleEndpoint>& endpoints, bool isInput, const char* elementName,
                    Xml::Node& parent)
{
    NodePtr set = parent.CreateNewChild(elementName);
    for (uint32_t i = 0; i < endpoints.GetSize(); ++i)
        WriteEndpoint(endpoints[i], isInput, *set);
}

void WriteServiceRule(const ServiceRule& rule, Xml::Node& root)
{
    NodePtr node = root.CreateNewChild("ServiceRule");
    WriteCommonAttributes(rule, *node);
    const Collection<ServiceRule::Service>& services = rule.GetServices();
    for (uint32_t i = 0; i < services.GetSize(); ++i) {
        NodePtr service = node->CreateNewChild("Service");
        service->SetAttribute("Name", services[i].name);
        service->SetAttribute("Uuid", services[i].uuid);
        service->SetContent(services[i].param);
    }
}

void WriteTunnelRule(const TunnelRule& rule, Xml::Node& root)
{
    NodePtr node = root.CreateNewChild("TunnelRule");
    WriteCommonAttributes(rule, *node);
    NodePtr filters = node->CreateNewChild("FilterSet");
    for (uint32_t i = 0; i < rule.GetFilters().GetSize(); ++i)
        filters->CreateNewChild("Filter")->SetAttribute("Name", rule.GetFilters()[i]);
    WriteEndpoints(rule.GetInputs(), true, "InputSet", *node);
    WriteEndpoints(rule.GetDestinations(), false, "DestinationSet", *node);
}

// ---- reading ----

void ReadCommonAttributes(const Xml::Node& node, Rule& rule)
{
    rule.SetName(node.GetAttribute("Name"));
    rule.SetErrorsTreatment(ErrorsTreatmentFromWord(node.GetAttribute("ErrorsTreatment")));
    rule.Enable(BoolFromWord(node.GetAttribute("IsEnabled")));
}

RuleEndpoint::ListenerInfo ReadListener(const Xml::Node& node)
{
    RuleEndpoint::ListenerInfo listener;
    listener.name = node.GetAttribute("Name");
    listener.param = node.GetContent();
    return listener;
}

RuleEndpoint ReadEndpoint(const Xml::Node& node, bool isInput)
{
    const WideString uuid = node.GetAttribute("Uuid");
    RuleEndpoint endpoint(&uuid);
    for (NodePtr child = node.GetChildElement(); child; child = child->GetNextElement()) {
        const WideString name = child->GetName();
        if (name == L"CombinedAddress") {
            // IsAcceptor is not written for destinations, so for them the && skips the attribute
            // and the flag is false.
            const bool isAcceptor = isInput && BoolFromWord(child->GetAttribute("IsAcceptor"));
            endpoint.SetCombinedResourceIdentifier(child->GetAttribute("ResourceIdentifier"), isAcceptor);
        } else if (name == L"SplitAddress") {
            const Endpoint::Acceptor acceptor =
                isInput ? AcceptorFromWord(child->GetAttribute("Acceptor")) : Endpoint::ACCEPTOR_NONE;
            endpoint.SetReadWriteResourceIdentifiers(child->GetAttribute("ReadResourceIdentifier"),
                                                     child->GetAttribute("WriteResourceIdentifier"), acceptor);
        } else if (name == L"PreListener") {
            endpoint.GetPreListeners().Append(ReadListener(*child));
        } else {
            // Reached by each name other than the three above and taken to be a PostListener. A
            // further child element in the schema would need a branch of its own, or it would be
            // read as a listener.
            endpoint.GetPostListeners().Append(ReadListener(*child));
        }
    }
    return endpoint;
}

void ReadEndpoints(const NodePtr& set, bool isInput, Collection<RuleEndpoint>& out)
{
    for (NodePtr child = set->GetChildElement(); child; child = child->GetNextElement())
        out.Append(ReadEndpoint(*child, isInput));
}

ServiceRule ReadServiceRule(const Xml::Node& node)
{
    ServiceRule rule(node.GetAttribute("Uuid"));
    ReadCommonAttributes(node, rule);
    for (NodePtr child = node.GetChildElement(); child; child = child->GetNextElement()) {
        ServiceRule::Service service;
        service.uuid = child->GetAttribute("Uuid");
        service.name = child->GetAttribute("Name");
        service.param = child->GetContent();
        rule.GetServices().Append(service);
    }
    return rule;
}

// The schema fixes the order FilterSet, InputSet, DestinationSet; the children are taken by position.
TunnelRule ReadTunnelRule(const Xml::Node& node)
{
    TunnelRule rule(node.GetAttribute("Uuid"));
    ReadCommonAttributes(node, rule);
    // All three sets must be present: each pointer is dereferenced without a test, and a null
    // pointer is how the sibling loops here recognise the end. Validation therefore has to come
    // first.
    const NodePtr filters = node.GetChildElement();
    const NodePtr inputs = filters->GetNextElement();
    const NodePtr destinations = inputs->GetNextElement();
    for (NodePtr filter = filters->GetChildElement(); filter; filter = filter->GetNextElement())
        rule.GetFilters().Append(filter->GetAttribute("Name"));
    ReadEndpoints(inputs, true, rule.GetInputs());
    ReadEndpoints(destinations, false, rule.GetDestinations());
    return rule;
}

// Repeated UUIDs are reported, not refused: the rule set loads as it is.
void WarnAboutRepeatedUuids(const Xml::Document& document)
{
    std::vector<NodePtr> uuids;
    // Selects Uuid attributes at any depth, so rules, services and endpoints share one space, and
    // a service with the UUID of a tunnel rule is reported too. A value that occurs three times
    // gives two warnings, as its first occurrence only enters the set.
    document.GetXPath()->Query("//*/@Uuid", uuids);
    std::set<std::wstring> seen;
    for (const NodePtr& uuid : uuids) {
        const WideString value = uuid->GetContent();
        if (!seen.insert(value.GetCStr()).second) {
            Singletons::LogPolicy& log = GetLog();
            if (log.IsWarnsRegistrationOn())
                log.AppendWarn((boost::format("Rule set UUID \"%1%\" is not unique.") %
                                ConvertString(value).GetCStr())
                                   .str());
        }
    }
}

} // namespace

// A LogicalException here means that the rules hold something the schema does not allow, or that
// the write helpers and the schema disagree. The output is touched only by the final Dump, so it
// keeps its contents when validation fails.
void WriteRuleSetXml(const ServiceRuleSet& services, const TunnelRuleSet& tunnels, BasicString<unsigned char>& out)
{
    boost::shared_ptr<Xml::Document> document = Xml::Document::CreateNew("RuleSet");
    NodePtr root = document->GetRoot();
    // ReadRuleSetXml does not look at this value itself; if it is checked on reading, the schema
    // does it.
    root->SetAttribute("Version", L"2.1");
    for (uint32_t i = 0; i < services.GetSize(); ++i)
        WriteServiceRule(services[i], *root);
    for (uint32_t i = 0; i < tunnels.GetSize(); ++i)
        WriteTunnelRule(tunnels[i], *root);

    std::string error;
    if (!LoadSchema()->Validate(*document, &error))
        throw LogicalException(FormatText("Could not save rule set, internal error with XML (\"%1%\").", error).GetCStr());
    document->Dump(out);
}

// The exception type tells the failures apart: InvalidXmlException for text that does not parse,
// XmlDoesNotMatchException for a document the schema refuses, SystemException for a schema that
// could not be loaded.
void ReadRuleSetXml(const BasicString<wchar_t>& xml, ServiceRuleSet& services, TunnelRuleSet& tunnels)
{
    boost::shared_ptr<Xml::Document> document;
    try {
        document = Xml::Document::LoadFromString(xml);
    } catch (const Xml::Document::ParseException& error) {
        std::wstring text =
            L"Could not parse XML-string with rule set, string has invalid format, invalid text encoding or empty.";
        // The parser gives the place as UTF-8 bytes, which must be converted before they can join
        // the wide message. Without a place the parentheses are left out.
        if (!error.GetPlace().empty()) {
            WideString place;
            ConvertString(Utf8String(reinterpret_cast<const unsigned char*>(error.GetPlace().c_str())), place);
            text += L" (" + std::wstring(place.GetCStr()) + L")";
        }
        throw InvalidXmlException(text.c_str());
    }
    std::string error;
    if (!LoadSchema()->Validate(*document, &error))
        throw XmlDoesNotMatchException(
            FormatText("Passed XML-string has invalid format and can not be loaded by rule (\"%1%\").", error).GetCStr());

    WarnAboutRepeatedUuids(*document);

    ServiceRuleSet readServices;
    std::vector<NodePtr> nodes;
    // The absolute paths take only rules directly under the root. Each kind is read in a pass of
    // its own, so the order within a kind is kept, but not how the two kinds were mixed.
    document->GetXPath()->Query("/RuleSet/ServiceRule", nodes);
    for (const NodePtr& node : nodes)
        readServices.Append(ReadServiceRule(*node));

    TunnelRuleSet readTunnels;
    document->GetXPath()->Query("/RuleSet/TunnelRule", nodes);
    for (const NodePtr& node : nodes)
        readTunnels.Append(ReadTunnelRule(*node));

    // Both lists are complete by now, so an exception from either loop above leaves the caller's
    // lists as they were. Their former contents are dropped, not merged.
    services.Swap(readServices);
    tunnels.Swap(readTunnels);
}

} // namespace Korvane
