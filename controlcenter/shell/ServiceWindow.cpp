/*
 * Keeps a local copy of the service's rules together with the user's unsent changes, and brings
 * the list, the state line and the parent window in line with both. New and edited rules are
 * offered to the service; what it does not take stays in m_rules with a mark in m_marks until it
 * is applied or cancelled. Adapter events come in through HandleAdapterEvent, where a changed rule
 * set is fetched and merged with the local one. Local changes end in UpdateState and
 * RefreshRuleList, which also queues an event for the parent.
 */
#include "ServiceWindow.h"

#include "HandlerGuard.h"
#include "LogDlg.h"
#include "ProgressWaitIndicator.h"
#include "RuleEditors.h"
#include "RuleModel.h"
#include "ServiceConnection.h"
#include "ServiceEndpoint.h"
#include "ServiceStateCtrl.h"

#include <Korvane/RuleSet.h>

#include <wx/evtloop.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>

#include <vector>

namespace KorvaneShell {

wxDEFINE_EVENT(SERVICE_WINDOW_EVENT, ServiceWindow::Event);

ServiceWindow::Event::Event(int id) : wxNotifyEvent(SERVICE_WINDOW_EVENT, id) {}

namespace {

const int kPanelHeight = 40;

wxString ToXml(const Korvane::RuleSet& rules)
{
    Korvane::WideString xml;
    rules.GetXml(xml);
    return wxString(xml.GetCStr());
}

} // namespace

ServiceWindow::ServiceWindow(wxWindow* parent, const wxString& name, Config& config, const Theme& theme,
                             RuleEditors& editors)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, name),
      m_config(config),
      m_editors(editors),
      m_sink(*this),
      m_waitIndicator(new ProgressWaitIndicator())
{
    // The settings hold plain pointers to members of this window, so the connection has to go
    // before them; the destructor sees to that.
    ServiceAdapter::Settings settings;
    settings.waitIndicator = m_waitIndicator.get();
    settings.errorReporter = &m_errorReporter;
    // The endpoint function itself is passed, not its result, so that a later change of the
    // setting can be noticed.
    m_connection.reset(new ServiceConnection(m_sink, m_config, GetServiceEndpoint, settings));

    m_list = new RuleListCtrl(m_rules, m_marks, this, *this, m_config, theme);
    m_panel = new ServiceStateCtrl(this, theme, *this);
    // Needs both children, so it follows their creation, and the size handler that calls it too is
    // bound only afterwards.
    PlaceChildren();
    // The handling of a failed connection tests for this kind, so it has to be shown before the
    // first adapter event is handled.
    ShowState(STATE_CONNECTING);

    Bind(SERVICE_ADAPTER_EVENT, &ServiceWindow::OnAdapterEvent, this);
    Bind(wxEVT_SIZE, &ServiceWindow::OnSize, this);
    Bind(wxEVT_LIST_ITEM_SELECTED, &ServiceWindow::OnSelectionChanged, this);
    Bind(wxEVT_LIST_ITEM_DESELECTED, &ServiceWindow::OnSelectionChanged, this);
    Bind(KORVANE_LOG_DLG_EVENT, [this](LogDlg::Event&) { DestroyLogWindow(); });

    Show();
    Enable();
    Refresh();
    Update();
    // Makes the adapter if there is none yet; by now the handlers for its events are bound and the
    // window has been drawn.
    GetService();
}

ServiceWindow::~ServiceWindow()
{
    // The adapter goes first: its polling thread posts to this window until it has ended.
    m_connection.reset();
    DestroyLogWindow();
    // The list reads the rules and marks, which go with the members before the base destroys children.
    DestroyChildren();
    m_list = nullptr;
    m_panel = nullptr;
}

ServiceAdapter& ServiceWindow::GetService()
{
    return m_connection->Get();
}

bool ServiceWindow::IsConnected()
{
    return GetService().IsConnected();
}

void ServiceWindow::OnAdapterEvent(ServiceAdapter::Event& event)
{
    RunGuarded([&] { HandleAdapterEvent(event); });
}

void ServiceWindow::HandleAdapterEvent(ServiceAdapter::Event& event)
{
    switch (event.GetId()) {
    case ServiceAdapter::ID_LOG_NEW_ERROR:
        // An open log window lists the record itself, so no mark is set and the state line stays.
        if (m_logWindow != nullptr)
            return;
        // An error outranks a warning: it clears the warning mark here, and a later warning sets
        // none while the error mark stands.
        m_newWarning = false;
        m_newError = true;
        // The mark is set even when the current state may not be replaced, so the next UpdateState
        // still takes it into account.
        if (NewErrorMayReplace(m_stateKind)) {
            ShowState(STATE_NEW_ERROR);
            RequestAttention();
        }
        return;
    case ServiceAdapter::ID_LOG_NEW_WARNING:
        if (m_logWindow != nullptr)
            return;
        if (!m_newError)
            m_newWarning = true;
        if (NewWarningMayReplace(m_stateKind)) {
            ShowState(STATE_NEW_WARNING);
            RequestAttention();
        }
        return;
    case ServiceAdapter::ID_LOG_SIZE_CHANGED:
        if (m_logWindow != nullptr)
            m_logWindow->OnLogSizeChanged();
        return;
    case ServiceAdapter::ID_RULE_SET_CHANGED:
        if (m_stateKind == STATE_CHANGED)
            UpdateState();
        RefreshRules();
        return;
    case ServiceAdapter::ID_STARTED_CHANGED: {
        std::vector<kors__NetworkAdapterInfo> adapters;
        GetService().GetNetworkAdapters(true, adapters);
        // No rules event here: the parent is told of the started change instead.
        RefreshRuleList(false);
        Notify(ID_SERVICE_STARTED_CHANGED);
        if (StartedChangeMayReplace(m_stateKind))
            ShowState(GetService().IsStarted() ? STATE_STARTED : STATE_STOPPED);
        return;
    }
    case ServiceAdapter::ID_CONNECTION_ESTABLISHED: {
        UpdateState();
        std::vector<kors__NetworkAdapterInfo> adapters;
        GetService().GetNetworkAdapters(true, adapters);
        Notify(ID_CONNECTION_CHANGED);
        return;
    }
    case ServiceAdapter::ID_CONNECTION_LOST:
        UpdateState();
        Notify(ID_CONNECTION_CHANGED);
        RequestAttention();
        return;
    case ServiceAdapter::ID_CONNECTION_FAILED:
        // A failure that arrives in any other state leaves the state line and the rules as they
        // are.
        if (m_stateKind == STATE_CONNECTING) {
            UpdateState();
            RefreshRules();
        }
        // So that an endpoint changed while the service is unreachable is taken up.
        GetService();
        return;
    }
}

void ServiceWindow::OnSize(wxSizeEvent& event)
{
    PlaceChildren();
    // Passed on, so that the default handling of the resize still takes place.
    event.Skip();
}

// The margin counts three times in the height: above the panel, between the two children and below
// the list. With a margin of 5 and a client height of 300 the list starts at 50 and is 245 high. A
// window too small for this gives 0, since a negative size could be read as "default" by the
// toolkit.
void ServiceWindow::PlaceChildren()
{
    const wxSize client = GetClientSize();
    const int width = std::max(0, client.GetWidth() - 2 * m_margin);
    m_panel->SetSize(m_margin, m_margin, width, kPanelHeight);
    m_list->SetSize(m_margin, 2 * m_margin + kPanelHeight, width,
                    std::max(0, client.GetHeight() - 3 * m_margin - kPanelHeight));
}

void ServiceWindow::OnSelectionChanged(wxCommandEvent& event)
{
    // A changed selection is announced under the same id as changed rules.
    Notify(ID_RULES_CHANGED);
    event.Skip();
}

void ServiceWindow::UpdateState()
{
    // Asking can itself reset an unconnected adapter to a changed endpoint, because IsConnected
    // goes through GetService.
    const bool connected = IsConnected();
    ShowState(ChooseState(connected, HasChanges(), m_newError, m_newWarning, GetService().IsStarted()));
}

void ServiceWindow::ShowState(StateKind kind)
{
    m_stateKind = kind;
    m_panel->SetState(kind, StateText(kind));
}

// The fetched set is merged, not simply taken over, because unsent changes exist only in m_rules
// and m_marks.
void ServiceWindow::RefreshRules()
{
    Korvane::RuleSet fetched;
    GetService().GetRuleSet(fetched);
    RuleMap merged = MergeFetchedRules(m_rules, m_marks, fetched);
    // The list reads this map directly, so it has to be reloaded as soon as the contents are
    // exchanged.
    m_rules.swap(merged);
    RefreshRuleList(true);
}

void ServiceWindow::RefreshRuleList(bool notify)
{
    const bool started = GetService().IsStarted();
    m_list->Reload(started);
    if (notify)
        Notify(ID_RULES_CHANGED);
}

void ServiceWindow::RequestAttention()
{
    // The toolkit's request yields to the running event loop: it runs from the loop after this handler,
    // not inside it, and only while a loop runs.
    CallAfter([this] {
        // Calls still pending are discarded with the window, so "this" is valid whenever this
        // runs.
        auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(this));
        if (top != nullptr && wxEventLoopBase::GetActive() != nullptr)
            top->RequestUserAttention(wxUSER_ATTENTION_ERROR);
    });
}

void ServiceWindow::Notify(EventId id)
{
    // Queued rather than sent, so the parent's handler does not run inside this call; the queue
    // takes ownership of the event.
    if (wxWindow* parent = GetParent())
        wxQueueEvent(parent, new Event(id));
}

// The rule's dynamic type picks the Append overload. False tells the caller to keep the rule as an
// unsent change.
bool ServiceWindow::SendRule(const Korvane::Rule& rule)
{
    Korvane::RuleSet set;
    if (const auto* tunnel = dynamic_cast<const Korvane::TunnelRule*>(&rule))
        set.Append(*tunnel);
    else if (const auto* service = dynamic_cast<const Korvane::ServiceRule*>(&rule))
        set.Append(*service);
    return GetService().UpdateRules(set);
}

void ServiceWindow::TakeNewRule(std::unique_ptr<Korvane::Rule> rule)
{
    // No rule from the editor means nothing to do. One the service accepts is not stored here; it
    // enters m_rules with a later RefreshRules.
    if (!rule || SendRule(*rule))
        return;
    KeepUnsentRule(m_rules, m_marks, *rule, CHANGE_ADDED);
    UpdateState();
    RefreshRuleList(true);
}

void ServiceWindow::NewRule()
{
    TakeNewRule(m_editors.NewRule(*this, RuleEditors::NewRuleKind::Wizard));
}

void ServiceWindow::NewAdvancedRule()
{
    TakeNewRule(m_editors.NewRule(*this, RuleEditors::NewRuleKind::Advanced));
}

void ServiceWindow::NewUpnpRule()
{
    TakeNewRule(m_editors.NewRule(*this, RuleEditors::NewRuleKind::Upnp));
}

void ServiceWindow::NewFtpRule()
{
    TakeNewRule(m_editors.NewRule(*this, RuleEditors::NewRuleKind::Ftp));
}

void ServiceWindow::EditRule()
{
    const Korvane::Rule* selected = m_list->GetSelectedRule();
    if (selected == nullptr)
        return;
    // A copy: a refresh while the dialog is open replaces the rules.
    const std::unique_ptr<Korvane::Rule> copy = CopyRule(*selected);
    std::unique_ptr<Korvane::Rule> result = m_editors.EditRule(*this, *copy);
    if (!result)
        return;
    const std::wstring uuid = result->GetUuid().GetCStr();
    // Looked up afresh after the dialog, since a refresh meanwhile may have removed the rule; the
    // edit is then dropped.
    const auto rule = m_rules.find(uuid);
    if (rule == m_rules.end())
        return;
    // A rule that already has an unsent change is replaced locally only and keeps its mark, so one
    // marked as added stays added until it is applied.
    if (m_marks.count(uuid) != 0) {
        rule->second = std::move(result);
    } else {
        if (SendRule(*result))
            return;
        KeepUnsentRule(m_rules, m_marks, *result, CHANGE_MODIFIED);
    }
    UpdateState();
    RefreshRuleList(true);
}

void ServiceWindow::EnableSelectedRules()
{
    const std::set<std::wstring> uuids = GetSelectedRuleUuids();
    // The request goes straight to the service and sets no mark, so nothing is left here for a
    // later Apply.
    if (!uuids.empty())
        GetService().EnableRules(uuids);
}

void ServiceWindow::DisableSelectedRules()
{
    const std::set<std::wstring> uuids = GetSelectedRuleUuids();
    if (!uuids.empty())
        GetService().DisableRules(uuids);
}

void ServiceWindow::Delete(const std::set<std::wstring>& uuids, const wxString& question)
{
    if (uuids.empty())
        return;
    // "No" is the default button, so pressing Enter at once deletes nothing.
    if (wxMessageBox(question, "Confirm delete", wxYES_NO | wxNO_DEFAULT | wxICON_WARNING | wxCENTRE, this) != wxYES)
        return;
    // The returned uuids are the ones the service has to be asked about now; the outcome for the
    // others lies in the marks alone.
    const std::set<std::wstring> sendNow = MarkForDeletion(m_marks, uuids);
    UpdateState();
    RefreshRuleList(true);
    // The request may wait for the service, so it comes last, when the marks and the list are
    // already settled.
    if (!sendNow.empty())
        GetService().DeleteRules(sendNow);
}

void ServiceWindow::DeleteSelectedRules()
{
    Delete(GetSelectedRuleUuids(), "Delete selected rules?");
}

void ServiceWindow::DeleteAllRules()
{
    // Taken from the local map, so rules the service has not received yet are included.
    std::set<std::wstring> uuids;
    for (const auto& rule : m_rules)
        uuids.insert(rule.first);
    Delete(uuids, "Delete ALL rules in the rule set?");
}

// A null selection means all changes. The changes are taken out of the local state first, and what
// could not be sent is put back, so a failed request loses no edit.
void ServiceWindow::Apply(const std::set<std::wstring>* selection)
{
    ApplyPlan plan = TakeChangesToApply(m_rules, m_marks, selection);
    // An empty half counts as sent: no request is made for it and there is nothing to put back.
    bool deletionsSent = plan.deletions.empty();
    bool updatesSent = plan.updates.GetSize() == 0;
    try {
        if (!deletionsSent)
            deletionsSent = GetService().DeleteRules(plan.deletions);
        if (!updatesSent)
            updatesSent = GetService().UpdateRules(plan.updates);
    } catch (...) {
        // The flag of the request that threw is still false. If the deletions went through and the
        // updates threw, only the updates are put back.
        KeepUnsentChanges(m_rules, m_marks, plan, deletionsSent, updatesSent);
        throw;
    }
    KeepUnsentChanges(m_rules, m_marks, plan, deletionsSent, updatesSent);
    UpdateState();
    if (!plan.IsEmpty())
        RefreshRuleList(true);
}

void ServiceWindow::ApplyChanges()
{
    Apply(nullptr);
}

void ServiceWindow::ApplySelectedChanges()
{
    const std::set<std::wstring> uuids = GetSelectedRuleUuids();
    // With nothing selected this passes an empty set, not null, and so is not taken for all
    // changes.
    Apply(&uuids);
}

void ServiceWindow::CancelChanges()
{
    // The marks go before the rules are fetched, since the merge would otherwise still see the
    // changes as unsent.
    m_marks.clear();
    UpdateState();
    RefreshRules();
}

void ServiceWindow::CancelSelectedChanges()
{
    // Erasing a uuid that has no mark does nothing, so unchanged rules may be in the selection.
    for (const std::wstring& uuid : GetSelectedRuleUuids())
        m_marks.erase(uuid);
    // Else the line would still say changed when the last marks went.
    UpdateState();
    RefreshRules();
}

unsigned ServiceWindow::PasteRules(const wxString& xml)
{
    std::unique_ptr<Korvane::RuleSet> rules;
    // Text that is not a valid rule set makes the constructor throw; it is logged and counts as no
    // rules, with the local ones untouched.
    try {
        rules.reset(new Korvane::RuleSet(Korvane::WideString(xml.wc_str())));
    } catch (const Korvane::LocalException& error) {
        wxLogError("%s", wxString(error.GetWhat()));
        return 0;
    }
    // The uuids in the text are not kept, so a rule can be pasted beside the one it was copied
    // from.
    ImportRules(*rules, false);
    return rules->GetSize();
}

// Nothing is sent from here: imported rules wait as local changes. When none came in, the state
// line, the list and the parent are left alone.
unsigned ServiceWindow::ImportRules(const Korvane::RuleSet& rules, bool keepUuids)
{
    const unsigned count = ImportRuleSet(m_rules, m_marks, rules, keepUuids);
    if (count == 0)
        return 0;
    UpdateState();
    RefreshRuleList(true);
    return count;
}

// Built from the local map without asking the service, so edits not yet sent are part of the text.
wxString ServiceWindow::GetRuleSet() const
{
    return ToXml(CollectRules(m_rules, nullptr));
}

wxString ServiceWindow::GetSelectedRuleSet() const
{
    const std::set<std::wstring> uuids = GetSelectedRuleUuids();
    return ToXml(CollectRules(m_rules, &uuids));
}

void ServiceWindow::ClearLogMarks()
{
    m_newError = false;
    m_newWarning = false;
    UpdateState();
}

void ServiceWindow::ShowLog()
{
    if (m_logWindow != nullptr)
        return;
    // Opening the log settles the marks set so far, and no new ones are set while it is open.
    ClearLogMarks();
    m_logWindow = new LogDlg(this, std::make_unique<AdapterLogSource>(GetService()), m_config);
    m_logWindow->Show();
}

void ServiceWindow::DestroyLogWindow()
{
    if (m_logWindow != nullptr) {
        m_logWindow->Destroy();
        // Cleared at once, because ShowLog and the adapter event handling take a non-null pointer
        // for an open log.
        m_logWindow = nullptr;
    }
}

void ServiceWindow::ManageSslCertificates()
{
    m_editors.ManageSslCertificates(*this);
}

// The state line is not touched here; it follows when the adapter reports ID_STARTED_CHANGED.
void ServiceWindow::StartService()
{
    GetService().Start();
}

void ServiceWindow::StopService()
{
    GetService().Stop();
}

// Works on the uuids passed in, so a caller can fetch the selection once and use it for several
// counts.
unsigned ServiceWindow::CountSelectedNotDeleted(const std::set<std::wstring>& uuids) const
{
    return CountNotDeleted(m_marks, uuids);
}

unsigned ServiceWindow::CountSelectedChanged(const std::set<std::wstring>& uuids) const
{
    return CountChanged(m_marks, uuids);
}

unsigned ServiceWindow::CountSelectedDisabled(const std::set<std::wstring>& uuids) const
{
    return CountWithEnabled(m_rules, m_marks, uuids, false);
}

unsigned ServiceWindow::CountSelectedEnabled(const std::set<std::wstring>& uuids) const
{
    return CountWithEnabled(m_rules, m_marks, uuids, true);
}

// Returns a copy, which stays usable when a reload changes the list or its selection.
std::set<std::wstring> ServiceWindow::GetSelectedRuleUuids() const
{
    std::set<std::wstring> uuids;
    m_list->GetSelectedRuleUuids(uuids);
    return uuids;
}

void ServiceWindow::SelectAllRules()
{
    m_list->SelectAll();
}

} // namespace KorvaneShell
