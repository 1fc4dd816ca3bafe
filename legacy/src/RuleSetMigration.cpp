/*
 * Turns rule-set XML of an earlier format into a current RuleSet. MigrateRuleSet parses the text,
 * SelectReader picks a converter by root element and Version, and Convert runs it, writes the
 * gathered rules out as XML and loads them again. A failure on the way is logged and ends in an
 * empty set, so the caller's output is replaced whole and not left half filled.
 */
#include "LegacyLog.h"
#include "RuleSetConverters.h"
#include "RuleXmlReading.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Legacy/Exports.h>

#include <exception>
#include <map>
#include <string>
#include <vector>

namespace Korvane {
namespace Legacy {

namespace {

typedef void (*Reader)(const Helpers::Xml::Document&, ServiceRuleSet&, TunnelRuleSet&);

// The reader the root and its Version select; null for an unknown version.
Reader SelectReader(const Helpers::Xml::Document& document)
{
    // The version is looked up per root, so a known number under the other root stays unknown:
    // "RuleCollection" with "1.2" gives null.
    static const std::map<std::string, Reader> ruleSets = {
        {"1.2", &ReadVersion1_2}, {"1.3", &ReadVersion1_3}, {"2.0", &ReadVersion2_0}};
    static const std::map<std::string, Reader> ruleCollections = {{"1.0", &ReadVersion1_0}, {"1.1", &ReadVersion1_1}};
    for (const auto& root : {std::make_pair("/RuleSet", &ruleSets), std::make_pair("/RuleCollection", &ruleCollections)}) {
        std::vector<NodePtr> nodes;
        document.GetXPath()->Query(root.first, nodes);
        if (nodes.empty())
            continue;
        // A root without a Version ends the search here; the other root is not tried.
        if (nodes.size() != 1 || !nodes.front()->HasAttribute("Version"))
            return nullptr;
        const auto reader = root.second->find(nodes.front()->GetAttributeUtf8("Version"));
        return reader == root.second->end() ? nullptr : reader->second;
    }
    return nullptr;
}

// The old rules, written by the core as current rule-set XML and read back through its validating reader.
RuleSet Convert(const Helpers::Xml::Document& document, Reader reader)
{
    ServiceRuleSet services;
    TunnelRuleSet tunnels;
    try {
        reader(document, services, tunnels);
    } catch (const Helpers::Xml::Exception& error) {
        GetLog().AppendError(FormatLogText(
            std::string(kGeneralPrefix) + "rules migration could not be completed with error \"%1%\".", error.what()));
        // MigrateRuleSet catches this and adds its own warning, so one failed read leaves two
        // lines in the log.
        throw LocalException(L"Could not migrate rules.");
    }
    WideString xml;
    RuleSet(services, tunnels).GetXml(xml);
    return RuleSet(xml);
}

} // namespace

} // namespace Legacy
} // namespace Korvane

// Never throws: the restore expects "no rules" for anything it cannot convert.
extern "C" KORVANE_API void MigrateRuleSet(const Korvane::BasicString<wchar_t>& xml, Korvane::RuleSet& output)
{
    using namespace Korvane::Legacy;
    // Filled apart from output, which changes only by a swap once the outcome is known.
    Korvane::RuleSet result;
    try {
        boost::shared_ptr<Korvane::Helpers::Xml::Document> document;
        try {
            document = Korvane::Helpers::Xml::Document::LoadFromString(xml);
        } catch (const Korvane::Helpers::Xml::Document::ParseException&) {
            Korvane::GetLog().AppendWarn("File has invalid format, migration stopped.");
            Korvane::RuleSet().Swap(output);
            return;
        }
        if (const Reader reader = SelectReader(*document))
            Convert(*document, reader).Swap(result);
        else
            Korvane::GetLog().AppendWarn("Unknown version, migration failed...");
    } catch (...) {
        // Logging can throw as well, and no exception may leave this extern "C" function.
        try {
            Korvane::GetLog().AppendWarn("Migration failed...");
        } catch (...) {
        }
        Korvane::RuleSet().Swap(result);
    }
    result.Swap(output);
}
