/*
 * Brings the stored service configuration to the current format.
 * MigrateCurrentServiceConfiguration first tries to load the file as it is; if the file is
 * refused, it is parsed again, and ConvertOrDefault lets Convert copy the values of the older
 * versions onto a default document. Missing, unparsable, unknown or unconvertible files lead to
 * the default configuration. Nothing is saved here: converted and default results answer true to
 * IsChanged, a loaded one false.
 */
#include "ConfigurationFolder.h"
#include "DefaultConfiguration.h"
#include "ImportedPath.h"
#include "LegacyLog.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Legacy/Exports.h>
#include <Korvane/Platform/TextCodec.h>
#include "foundation/xml/Xml.h"

#include <boost/filesystem/operations.hpp>

#include <vector>

using Korvane::Helpers::Xml::Document;
using Korvane::Helpers::Xml::Node;

namespace Korvane {
namespace Legacy {

namespace {

typedef boost::shared_ptr<ServiceConfiguration> ConfigurationPtr;
typedef std::vector<boost::shared_ptr<Node>> Nodes;

ConfigurationPtr CreateDefault()
{
    return ConfigurationPtr(ServiceConfiguration::CreateDefault());
}

ConfigurationPtr CreateDefaultForMissingFile()
{
    GetLog().AppendInfo("File not found, creating default configuration...");
    ConfigurationPtr configuration = CreateDefault();
    GetLog().AppendInfo("Migration stopped.");
    return configuration;
}

// Gives an empty vector if nothing matches, so results from the old document are tested before
// front() is taken.
Nodes Query(const Document& document, const char* expression)
{
    Nodes nodes;
    document.GetXPath()->Query(expression, nodes);
    return nodes;
}

void LogImport(const char* what)
{
    GetLog().AppendInfo(FormatLogText(std::string(kServiceConfigurationPrefix) + "Importing \"%1%\"...", what));
}

std::wstring Text(const Node& node)
{
    return node.GetContent().GetCStr();
}

// Versions "1.0" and "1.1" into a default document of the current folder; "1.1" adds the server state.
ConfigurationPtr Convert(const Document& old, bool takesServerState)
{
    const std::wstring folder = GetConfigurationDirectory();
    // Starting from a default means that a value the old file lacks keeps its default. The queries
    // on this document rely on it holding Rules, Log and ServerState.
    const boost::shared_ptr<Document> converted = BuildDefaultConfigurationDocument(folder);
    const Nodes rules = Query(old, "/Configuration/Rules");
    if (!rules.empty()) {
        LogImport("Rules");
        const std::wstring path = MapImportedPath("Rules", Text(*rules.front()), folder, L"RuleSet.xml");
        Query(*converted, "/Configuration/Rules").front()->SetContent(path.c_str());
    }
    const Nodes logs = Query(old, "/Configuration/Log");
    if (!logs.empty()) {
        LogImport("Log");
        const boost::shared_ptr<Node> log = Query(*converted, "/Configuration/Log").front();
        log->SetContent(MapImportedPath("Log", Text(*logs.front()), folder, L"Service.log").c_str());
        // Each attribute is carried over on its own: an old Log with only Level keeps the default
        // MaxSize.
        for (const char* attribute : {"Level", "MaxSize"}) {
            if (!logs.front()->HasAttribute(attribute))
                continue;
            LogImport((std::string("Log/") + attribute).c_str());
            log->SetAttribute(attribute, logs.front()->GetAttribute(attribute));
        }
    }
    if (takesServerState) {
        const Nodes states = Query(old, "/Configuration/ServerState");
        if (!states.empty()) {
            LogImport("ServerState");
            Query(*converted, "/Configuration/ServerState").front()->SetContent(states.front()->GetContent());
        }
    }
    // The constructor checks the result against the schema, so an imported value it refuses throws
    // here and no half-converted configuration gets out.
    return boost::make_shared<ServiceConfiguration>(converted);
}

ConfigurationPtr ConvertOrDefault(const Document& old)
{
    const Nodes roots = Query(old, "/Configuration");
    if (roots.size() == 1 && roots.front()->HasAttribute("Version")) {
        const std::string version = roots.front()->GetAttributeUtf8("Version");
        // A "1.2" file comes here only after the constructor refused it; it matches neither
        // version and is answered with the default.
        if (version == "1.0" || version == "1.1")
            return Convert(old, version == "1.1");
    }
    GetLog().AppendWarn("Unknown version, migration failed...");
    return CreateDefault();
}

} // namespace

} // namespace Legacy
} // namespace Korvane

extern "C" KORVANE_API boost::shared_ptr<ServiceConfiguration> MigrateCurrentServiceConfiguration()
{
    using namespace Korvane::Legacy;
    Korvane::Singletons::LogPolicy& log = Korvane::GetLog();
    log.AppendInfo("Starting service migration...");
    log.AppendInfo("Opening current configuration file...");
    try {
        // Loads and validates the file; success means it already has the current format.
        const ConfigurationPtr current = boost::make_shared<ServiceConfiguration>();
        log.AppendInfo("Migration is not required, migration stopped.");
        return current;
    } catch (const ServiceConfiguration::ConfigurationNotFoundException&) {
        return CreateDefaultForMissingFile();
    } catch (const ServiceConfiguration::ConfigurationException&) {
    }

    // Reached when the configuration was refused for a reason other than a missing file.
    const std::string path = Korvane::Platform::WidePathToNative(GetConfigurationFilePath());
    boost::system::error_code ignored;
    // Asked again because the file may have gone since the constructor looked. This overload
    // reports errors through its argument, and a failed query that answers false also counts as a
    // missing file.
    if (!boost::filesystem::exists(path, ignored))
        return CreateDefaultForMissingFile();
    boost::shared_ptr<Document> old;
    try {
        old = Document::LoadFromFile(path);
    } catch (const Document::ParseException&) {
        log.AppendWarn("File has invalid format, stopping migration and creating default configuration...");
        const ConfigurationPtr configuration = CreateDefault();
        log.AppendInfo("Migration stopped.");
        return configuration;
    }

    // Stays empty if the conversion throws. The fallback is built after the handlers, so an
    // exception from building it there reaches the caller.
    ConfigurationPtr result;
    try {
        result = ConvertOrDefault(*old);
    } catch (const std::exception&) {
        log.AppendWarn("Migration failed, creating default configuration...");
    } catch (const Korvane::LocalException&) {
        log.AppendWarn("Migration failed, creating default configuration...");
    }
    if (!result)
        result = CreateDefault();
    log.AppendInfo("Service migration finished.");
    return result;
}
