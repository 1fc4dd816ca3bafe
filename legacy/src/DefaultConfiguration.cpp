/*
 * Builds the default configuration document in memory, with the paths in it derived from the
 * folder passed in.
 */
#include "DefaultConfiguration.h"

namespace Korvane {
namespace Legacy {

boost::shared_ptr<Helpers::Xml::Document> BuildDefaultConfigurationDocument(const std::wstring& folder)
{
    using Helpers::Xml::Document;
    using Helpers::Xml::Node;
    boost::shared_ptr<Document> document = Document::CreateNew("Configuration");
    boost::shared_ptr<Node> root = document->GetRoot();
    root->SetAttribute("Version", L"1.2");
    // The folder and the name are joined without a separator, so the folder must bring its own
    // final slash: "/a/" gives "/a/RuleSet.xml", but "/a" would give "/aRuleSet.xml".
    root->CreateNewChild("Rules")->SetContent((folder + L"RuleSet.xml").c_str());
    boost::shared_ptr<Node> log = root->CreateNewChild("Log");
    log->SetContent((folder + L"Service.log").c_str());
    log->SetAttribute("Level", L"information");
    // Written by hand: a locale stream could group the digits.
    log->SetAttribute("MaxSize", L"1048576");
    root->CreateNewChild("ServerState")->SetContent(L"stopped");
    root->CreateNewChild("CertificatesStorage")->SetContent((folder + L"CertificatesStorage").c_str());
    return document;
}

} // namespace Legacy
} // namespace Korvane
