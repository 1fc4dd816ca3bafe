#pragma once

#include <Korvane/Export.h>
#include <Korvane/String.h>

#include <boost/shared_ptr.hpp>

#include <exception>
#include <memory>

namespace Korvane {
namespace Helpers {
namespace Xml {
class Document;
}
} // namespace Helpers
} // namespace Korvane

// ServiceConfiguration.xml of the configuration folder, format "1.2": where the rule set, the service log
// and the certificate storage lie, the log's level and size, the engine's state. Compiled once, in
// libKorLegacy.so, and shared with the service. Every document it holds passed ServiceConfiguration.xsd
// (beside the executable), loaded anew for each document. Not synchronised.
class KORVANE_API ServiceConfiguration
{
public:
    // All three say "Service configuration exception."; the cause is in the log.
    class KORVANE_API ConfigurationException : public std::exception
    {
    public:
        const char* what() const noexcept override;
    };

    // No file at the path; nothing logged.
    class KORVANE_API ConfigurationNotFoundException : public ConfigurationException
    {
    };

    // The file does not parse, the schema cannot be loaded, or the document does not match it.
    class KORVANE_API ConfigurationHasInvalidFormatException : public ConfigurationException
    {
    };

    // Loads the file of the configuration folder; not changed.
    ServiceConfiguration();
    // Takes the document (shared, not copied) once it validates; changed.
    explicit ServiceConfiguration(const boost::shared_ptr<Korvane::Helpers::Xml::Document>& document);
    ~ServiceConfiguration();
    ServiceConfiguration(const ServiceConfiguration&) = delete;
    ServiceConfiguration& operator=(const ServiceConfiguration&) = delete;

    // The default document for the current configuration folder; changed. Throws
    // ConfigurationHasInvalidFormatException when the schema is missing.
    static std::unique_ptr<ServiceConfiguration> CreateDefault();

    // True when the configuration was made in memory and differs from the file.
    bool IsChanged() const;

    // The texts as written; what a value means is the service's to judge.
    Korvane::WideString GetRuleSetPath() const;
    Korvane::WideString GetLogPath() const;
    Korvane::WideString GetLogLevel() const;
    Korvane::WideString GetLogMaxSize() const;
    Korvane::WideString GetServerState() const;
    Korvane::WideString GetCertificatesStoragePath() const;

    // Change the document in memory and mark it changed; Save writes it.
    void SetLogLevel(const Korvane::WideString& level);
    void SetServerState(const Korvane::WideString& state);

    // Writes the file atomically (0600), creating its folder and missing parents 0700 first. False when
    // the file cannot be written, the old one then untouched; a folder that cannot be made throws
    // boost::filesystem::filesystem_error. The changed flag stays.
    bool Save() const;

private:
    class Implementation;
    std::unique_ptr<Implementation> m_implementation;
};
