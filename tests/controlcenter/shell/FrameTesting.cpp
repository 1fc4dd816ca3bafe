/*
 * Puts rules on a running service through a short-lived adapter, and writes the registry file that
 * names the service's endpoint to the Control Center.
 */
#include "FrameTesting.h"

#include "LoopbackTcp.h"

#include <ServiceAdapter.h>

#include <gtest/gtest.h>

#include <fstream>

namespace KorvaneTest {

void Seed(const ServiceInstance& service, std::initializer_list<Korvane::TunnelRule> rules)
{
    Korvane::RuleSet set;
    for (const auto& rule : rules)
        set.Append(rule);
    ServiceAdapter adapter(wxString::FromUTF8(service.Endpoint()).ToStdWstring());
    ASSERT_TRUE(adapter.UpdateRules(set));
}

ServiceRegistryFile::ServiceRegistryFile() : m_variable("KORVANE_REGISTRY_FILE", m_temp.Child("registry.ini").c_str())
{
    PointAt("http://127.0.0.1:" + std::to_string(Http::RefusingLoopbackPort()));
}

void ServiceRegistryFile::PointAt(const std::string& endpoint)
{
    // The temporary stream truncates the file and closes it at the end of the statement, so a
    // later call replaces the endpoint.
    std::ofstream(m_temp.Child("registry.ini")) << "[SOFTWARE\\Korvane\\Service]\nInstanceEndpoint=" << endpoint << "\n";
}

} // namespace KorvaneTest
