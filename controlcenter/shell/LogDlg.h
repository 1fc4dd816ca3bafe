#pragma once

#include "ServiceLog.h"

#include <wx/dialog.h>
#include <wx/event.h>

#include <memory>

class wxChoice;
class wxListCtrl;
class wxListEvent;
class wxMenu;

namespace KorvaneShell {

class Config;

// Where the viewer keeps its geometry; 0 (the default) leaves the toolkit's choice.
namespace LogKeys {
extern const char kX[];
extern const char kY[];
extern const char kWidth[];
extern const char kHeight[];
} // namespace LogKeys

// The service log viewer: non-modal, made hidden by its parent, which shows it and destroys it when the
// dialog's Event arrives. It never closes itself. Its ids overlap the main frame's commands: a dialog
// keeps command events from travelling up (wxWS_EX_BLOCK_EVENTS, never to be cleared).
class LogDlg : public wxDialog
{
public:
    // Queued to the parent whenever the dialog is being closed; identifier 0.
    class Event : public wxNotifyEvent
    {
    public:
        Event();
        wxEvent* Clone() const override { return new Event(*this); }
    };

    LogDlg(wxWindow* parent, std::unique_ptr<LogSource> source, Config& config);
    ~LogDlg() override;

    // The service reported a changed log size.
    void OnLogSizeChanged();

    wxListCtrl& GetList() { return *m_list; }
    // The menu of the Copy button, of the Save button, or both (the context menu); the "Selected" items
    // are enabled only with a selection.
    std::unique_ptr<wxMenu> MakeMenu(bool hasCopy, bool hasSave) const;

private:
    void ShowChange(const ServiceLogModel::Change& change);
    void FitColumns();
    wxString RowsText(bool isSelectedOnly) const;
    void PopUp(bool hasCopy, bool hasSave);
    void Copy(bool isSelectedOnly);
    void Save(bool isSelectedOnly);
    void QueueClosing();

    void OnLevelChosen(wxCommandEvent& event);
    void OnMenu(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnActivated(wxListEvent& event);

    std::unique_ptr<LogSource> m_source;
    ServiceLogModel m_model;
    Config& m_config;
    wxListCtrl* m_list;
    wxChoice* m_choice;
};

} // namespace KorvaneShell

wxDECLARE_EVENT(KORVANE_LOG_DLG_EVENT, KorvaneShell::LogDlg::Event);
