#pragma once

// Stand-ins around the Control Center's windows in tests: editors, the update check, the registry file
// naming the service, and the closing question answered as a user would.

#include "ClosingDialog.h"
#include "RuleEditors.h"
#include "RuleModel.h"
#include "UpdateCheckStart.h"

#include "ScopedEnvironment.h"
#include "ServiceInstance.h"
#include "TempFolder.h"

#include <wx/checkbox.h>
#include <wx/testing.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace KorvaneTest {

// Returns the prepared rule for every new rule and edit, and records what was asked.
class FakeEditors : public KorvaneShell::RuleEditors
{
public:
    std::unique_ptr<Korvane::Rule> NewRule(KorvaneShell::ServiceWindow&, NewRuleKind kind) override
    {
        kinds.push_back(kind);
        return prepared ? KorvaneShell::CopyRule(*prepared) : nullptr;
    }
    std::unique_ptr<Korvane::Rule> EditRule(KorvaneShell::ServiceWindow&, const Korvane::Rule& rule) override
    {
        edited.push_back(rule.GetUuid().GetCStr());
        return prepared ? KorvaneShell::CopyRule(*prepared) : nullptr;
    }
    void ManageSslCertificates(KorvaneShell::ServiceWindow&) override {}

    std::unique_ptr<Korvane::Rule> prepared;
    std::vector<NewRuleKind> kinds;
    std::vector<std::wstring> edited;
};

// Stands in for the update check, which never reaches the network in tests: counts the starts.
struct UpdateCheckCounter
{
    int starts = 0;

    KorvaneShell::UpdateCheckStarter Starter()
    {
        return [this](wxConfigBase&, uint32_t, wxEvtHandler&) {
            ++starts;
            return std::unique_ptr<KorvaneShell::UpdateChecker::Holder>();
        };
    }
};

// The rules, put on the service through an adapter of the test's own.
void Seed(const ServiceInstance& service, std::initializer_list<Korvane::TunnelRule> rules);

// $KORVANE_REGISTRY_FILE while it lives: the service's endpoint as the Control Center reads it, at first
// a loopback port that refuses connections.
class ServiceRegistryFile
{
public:
    ServiceRegistryFile();
    void PointAt(const std::string& endpoint);

private:
    TempFolder m_temp;
    ScopedEnvironment m_variable;
};

} // namespace KorvaneTest

// The closing question answered as a user would: the box ticked or not, then Yes or No.
template <>
class wxExpectModal<KorvaneShell::ClosingDialog> : public wxExpectModalBase<KorvaneShell::ClosingDialog>
{
public:
    wxExpectModal(bool tick, int answer) : m_tick(tick), m_answer(answer) {}

protected:
    int OnInvoked(KorvaneShell::ClosingDialog* dialog) const override
    {
        if (auto* check = dynamic_cast<wxCheckBox*>(dialog->FindWindow("check")))
            check->SetValue(m_tick);
        return m_answer;
    }

private:
    bool m_tick;
    int m_answer;
};
