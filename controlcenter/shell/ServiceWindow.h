#pragma once

#include "EditedRules.h"
#include "RuleListCtrl.h"
#include "ServiceAdapterToolkit.h"
#include "ServiceStateNames.h"
#include "StateKinds.h"

#include <ServiceAdapter.h>

#include <wx/window.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace Korvane {
class RuleSet;
}

namespace KorvaneShell {

class Config;
class LogDlg;
class RuleEditors;
class ServiceConnection;
class ServiceStateCtrl;
class Theme;

// The controller between the user and the Korvane service: the state panel above the rule list, the
// service adapter (the only way to the service), and the edited rules with their change marks. Everything
// runs on the GUI thread; the adapter's events arrive queued.
class ServiceWindow : public wxWindow, public RuleListOwner, public ServiceStateActions
{
public:
    // Always queued to the parent, never handled inside the sender.
    class Event;
    enum EventId
    {
        ID_SERVICE_STARTED_CHANGED = 1,
        ID_RULES_CHANGED = 2,   // the rules or the selection changed: commands need updating
        ID_CONNECTION_CHANGED = 3
    };

    // The configuration keeps the last known log times; the editors make and change rules. Both outlive
    // the window. The adapter is made here, so polling starts at once.
    ServiceWindow(wxWindow* parent, const wxString& name, Config& config, const Theme& theme, RuleEditors& editors);
    ~ServiceWindow() override;

    // The adapter, made on first use. While it is not connected the endpoint is read again, and a changed
    // one renews the adapter in place, but never while one of its requests is waiting.
    ServiceAdapter& GetService() override;

    // Rules of the editors, sent at once; one the service did not take stays in the model, marked added.
    void NewRule();
    void NewAdvancedRule();
    void NewUpnpRule();
    void NewFtpRule();
    // The selected rule: an unmarked one is sent at once (kept marked modified when that fails), a marked
    // one changes locally and keeps its mark.
    void EditRule();

    // Sent at once, whatever the marks.
    void EnableSelectedRules();
    void DisableSelectedRules();
    // After the user's Yes: unmarked rules are deleted on the service at once, added ones lose their
    // mark, the others are marked deleted.
    void DeleteSelectedRules();
    void DeleteAllRules();

    // Deletions first, then updates; the marks of what did not reach the service stay.
    void ApplyChanges() override;
    void ApplySelectedChanges();
    void CancelChanges() override;
    void CancelSelectedChanges();

    // Rule-set XML as pasted; the rules come in under new UUIDs and unique names, marked added. Invalid
    // XML is reported in the toolkit's log and changes nothing. The number of pasted rules.
    unsigned PasteRules(const wxString& xml);
    // keepUuids (restore): a rule of a known UUID replaces the local one, marked modified; others come in
    // marked added, under unique names. The number of rules in the set.
    unsigned ImportRules(const Korvane::RuleSet& rules, bool keepUuids);
    // Rule-set XML of every rule in the model, those marked deleted included, in UUID order.
    wxString GetRuleSet() const;
    wxString GetSelectedRuleSet() const;

    // Forgets the new-error and new-warning marks and chooses the state again.
    void ClearLogMarks() override;
    void ShowLog() override;
    void ManageSslCertificates();
    // The engine, through the adapter; the polling reports the change.
    void StartService() override;
    void StopService() override;

    // Counts over the given UUIDs, for the enabling of commands.
    unsigned CountSelectedNotDeleted(const std::set<std::wstring>& uuids) const override;
    unsigned CountSelectedChanged(const std::set<std::wstring>& uuids) const override;
    unsigned CountSelectedDisabled(const std::set<std::wstring>& uuids) const override;
    unsigned CountSelectedEnabled(const std::set<std::wstring>& uuids) const override;
    // Whether the main frame holds copied rules, as the check it set says (none: false).
    bool HasCopiedRules() const override { return m_copiedRulesCheck && m_copiedRulesCheck(); }
    void SetCopiedRulesCheck(std::function<bool()> check) { m_copiedRulesCheck = std::move(check); }

    std::set<std::wstring> GetSelectedRuleUuids() const;
    // For the main frame's select-all command.
    void SelectAllRules();
    RuleListCtrl& GetRuleList() { return *m_list; }
    ServiceStateCtrl& GetStatePanel() { return *m_panel; }
    const RuleMap& GetRules() const { return m_rules; }
    const ChangeMarks& GetChangeMarks() const { return m_marks; }
    bool HasChanges() const { return !m_marks.empty(); }
    // The kind the state panel shows.
    StateKind GetStateKind() const { return m_stateKind; }

    // The service log viewer (owned, not modal; null while none is open). It asks to go by its event.
    LogDlg* GetLogWindow() const { return m_logWindow; }
    void DestroyLogWindow();

private:
    void OnAdapterEvent(ServiceAdapter::Event& event);
    void OnSize(wxSizeEvent& event);
    void PlaceChildren();
    void OnSelectionChanged(wxCommandEvent& event);

    void UpdateState();
    void ShowState(StateKind kind);
    void RefreshRules();
    void RefreshRuleList(bool notify);
    void RequestAttention();
    void Notify(EventId id);
    // The rule as a one-rule set through update-rules; false when the service did not take it.
    bool SendRule(const Korvane::Rule& rule);
    void TakeNewRule(std::unique_ptr<Korvane::Rule> rule);
    void Apply(const std::set<std::wstring>* selection);
    void Delete(const std::set<std::wstring>& uuids, const wxString& question);
    bool IsConnected();
    void HandleAdapterEvent(ServiceAdapter::Event& event);

    Config& m_config;
    RuleEditors& m_editors;
    // Before the connection: the adapter's threads use them until the adapter is gone.
    QueuedEventSink m_sink;
    LogErrorReporter m_errorReporter;
    std::unique_ptr<ServiceAdapter::WaitIndicator> m_waitIndicator;
    std::unique_ptr<ServiceConnection> m_connection;
    RuleMap m_rules;
    ChangeMarks m_marks;
    const unsigned char m_margin = 10;
    bool m_newError = false;
    bool m_newWarning = false;
    LogDlg* m_logWindow = nullptr;
    StateKind m_stateKind = STATE_CONNECTING;
    std::function<bool()> m_copiedRulesCheck;
    RuleListCtrl* m_list = nullptr;
    ServiceStateCtrl* m_panel = nullptr;
};

class ServiceWindow::Event : public wxNotifyEvent
{
public:
    explicit Event(int id);
    wxEvent* Clone() const override { return new Event(*this); }
};

wxDECLARE_EVENT(SERVICE_WINDOW_EVENT, ServiceWindow::Event);

} // namespace KorvaneShell
