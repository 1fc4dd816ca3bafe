/*
 * Holds the service configuration as an XML document and gives access to its values. A document
 * comes from the file or from a caller, and either way passes through Take, which checks it
 * against the schema before it is kept. The getters query that document on each call, the setters
 * edit it in place and mark it changed, and Save writes it to the configuration path. Construction
 * therefore either yields a validated document or throws.
 */
#include <Korvane/Legacy/ServiceConfiguration.h>

#include "ConfigurationFolder.h"
#include "DefaultConfiguration.h"
#include "LegacyLog.h"

#include <Korvane/Platform/Files.h>
#include <Korvane/Platform/Paths.h>
#include <Korvane/Platform/TextCodec.h>
#include "foundation/xml/Xml.h"

#include <boost/algorithm/string/join.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/system/error_code.hpp>

#include <sys/stat.h>

#include <cerrno>
#include <vector>

using Korvane::Helpers::Xml::Document;
using Korvane::Legacy::FormatLogText;

namespace {

// ENOTDIR too: a file below a regular file cannot exist.
bool IsMissing(const std::string& path)
{
    struct stat status;
    // errno has a meaning only after stat failed, hence the order. Other errors, such as EACCES,
    // do not count as missing; the constructor then goes on to load the file and reports what
    // comes of that.
    return stat(path.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

} // namespace

const char* ServiceConfiguration::ConfigurationException::what() const noexcept
{
    return "Service configuration exception.";
}

class ServiceConfiguration::Implementation
{
public:
    // Validation comes first: a document that fails it is never held.
    void Take(const boost::shared_ptr<Document>& document)
    {
        std::vector<std::string> messages;
        bool isValid = false;
        try {
            // The schema is read from the executable's folder on each call. If it does not parse,
            // the caller gets the same exception as for a bad document, and only the log tells the
            // two apart.
            Korvane::Helpers::Xml::Schema schema(Korvane::Platform::GetExecutableFolder() +
                                                 "/ServiceConfiguration.xsd");
            isValid = schema.Validate(*document, nullptr, &messages);
        } catch (const Document::ParseException& error) {
            Korvane::GetLog().AppendError(FormatLogText(
                "Could not load system XML-Schema file for service configuration: \"%1%\".", error.what()));
            throw ConfigurationHasInvalidFormatException();
        }
        if (!isValid) {
            Korvane::GetLog().AppendError(FormatLogText(
                "Passed XML-string has invalid format and can not be loaded as service configuration (\"%1%\").",
                boost::algorithm::join(messages, "; ")));
            throw ConfigurationHasInvalidFormatException();
        }
        m_document = document;
    }

    // The same form for every value; a validated document always has it.
    Korvane::WideString GetValue(const char* path) const
    {
        // The version is part of the query, so only a "1.2" document gives values. For
        // "Log/@Level" the node found is the attribute itself, and its content is the level.
        const boost::shared_ptr<Korvane::Helpers::Xml::Node> node =
            m_document->GetXPath()->QueryFirst(std::string("//Configuration[@Version = \"1.2\"]/") + path);
        return node ? node->GetContent() : Korvane::WideString();
    }

    // The path must find an element of the held document. A non-null attribute is set on that
    // element; with null the element's text is replaced. The caller must pass a value the schema
    // accepts, as Take does not run again.
    void SetValue(const char* path, const char* attribute, const Korvane::WideString& value)
    {
        const boost::shared_ptr<Korvane::Helpers::Xml::Node> node =
            m_document->GetXPath()->QueryFirst(std::string("//Configuration[@Version = \"1.2\"]/") + path);
        if (attribute != nullptr)
            node->SetAttribute(attribute, value);
        else
            node->SetContent(value);
        // Set even if the new value equals the old one; Save does not clear it.
        m_isChanged = true;
    }

    boost::shared_ptr<Document> m_document;
    bool m_isChanged = false;
};

ServiceConfiguration::ServiceConfiguration() : m_implementation(new Implementation())
{
    const std::string path = Korvane::Platform::WidePathToNative(Korvane::Legacy::GetConfigurationFilePath());
    // Tested before loading, so that a missing file and one that does not parse reach the caller
    // as different exceptions.
    if (IsMissing(path))
        throw ConfigurationNotFoundException();
    boost::shared_ptr<Document> document;
    try {
        document = Document::LoadFromFile(path);
    } catch (const Document::ParseException& error) {
        Korvane::GetLog().AppendError(FormatLogText("Could not parse XML-file with service configuration, file has "
                                                    "invalid format, empty or access is denied (\"%1%\").",
                                                    error.what()));
        throw ConfigurationHasInvalidFormatException();
    }
    m_implementation->Take(document);
}

ServiceConfiguration::ServiceConfiguration(const boost::shared_ptr<Document>& document)
    : m_implementation(new Implementation())
{
    m_implementation->Take(document);
    // This document was not loaded from the configuration file here, so it counts as changed from
    // the start.
    m_implementation->m_isChanged = true;
}

// Defined here, where Implementation is a complete type, which a smart pointer needs in order to
// delete it.
ServiceConfiguration::~ServiceConfiguration() = default;

std::unique_ptr<ServiceConfiguration> ServiceConfiguration::CreateDefault()
{
    return std::unique_ptr<ServiceConfiguration>(new ServiceConfiguration(
        Korvane::Legacy::BuildDefaultConfigurationDocument(Korvane::Legacy::GetConfigurationDirectory())));
}

bool ServiceConfiguration::IsChanged() const
{
    return m_implementation->m_isChanged;
}

Korvane::WideString ServiceConfiguration::GetRuleSetPath() const
{
    return m_implementation->GetValue("Rules");
}

Korvane::WideString ServiceConfiguration::GetLogPath() const
{
    return m_implementation->GetValue("Log");
}

Korvane::WideString ServiceConfiguration::GetLogLevel() const
{
    return m_implementation->GetValue("Log/@Level");
}

Korvane::WideString ServiceConfiguration::GetLogMaxSize() const
{
    return m_implementation->GetValue("Log/@MaxSize");
}

Korvane::WideString ServiceConfiguration::GetServerState() const
{
    return m_implementation->GetValue("ServerState");
}

Korvane::WideString ServiceConfiguration::GetCertificatesStoragePath() const
{
    return m_implementation->GetValue("CertificatesStorage");
}

void ServiceConfiguration::SetLogLevel(const Korvane::WideString& level)
{
    m_implementation->SetValue("Log", "Level", level);
}

void ServiceConfiguration::SetServerState(const Korvane::WideString& state)
{
    m_implementation->SetValue("ServerState", nullptr, state);
}

// Failure shows in two ways: a folder that cannot be created throws a filesystem_error built from
// the returned error number, while the outcome of writing the file is the return value.
bool ServiceConfiguration::Save() const
{
    const boost::filesystem::path path =
        Korvane::Platform::WidePathToNative(Korvane::Legacy::GetConfigurationFilePath());
    const boost::filesystem::path folder = path.parent_path();
    // An empty folder is the current one; there is nothing to create.
    if (!folder.empty())
        if (const int error = Korvane::Platform::CreateFolders(folder.string(), 0700))
            throw boost::filesystem::filesystem_error("create_directories", folder,
                                                      boost::system::error_code(error, boost::system::system_category()));
    // Mode 0600 lets only the owner read and write the file, matching 0700 for the folders.
    return m_implementation->m_document->Save(path.string(), 0600);
}
