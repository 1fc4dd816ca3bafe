#pragma once

// An ordered cascade of HTTP proxies (the first is contacted first): add, edit, remove and move entries.

#include "ProxySettings.h"
#include "SelectionMove.h"

#include <wx/dialog.h>

class EditorEnvironment;
class wxBitmapButton;
class wxListBox;

class ProxyCascadeDlg : public wxDialog
{
public:
    ProxyCascadeDlg(EditorEnvironment& environment, wxWindow* parent, const Editors::ProxyCascade& proxies);

    // The edited cascade, after the modal run returned OK.
    const Editors::ProxyCascade& GetProxies() const { return m_proxies; }

private:
    wxBitmapButton* AddImageButton(wxWindow* parent, wxSizer* column, const char* image, const char* disabledImage,
                                   const wchar_t* tooltip);
    std::vector<std::size_t> GetSelection() const;
    void FillList();
    void UpdateButtons();
    void Move(Editors::MoveDirection direction);
    void EditSelected();

    void OnSelect(wxCommandEvent& event);
    void OnOk(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);

    EditorEnvironment& m_environment;
    Editors::ProxyCascade m_proxies;
    wxListBox* m_list = nullptr;
    wxBitmapButton* m_up = nullptr;
    wxBitmapButton* m_down = nullptr;
    wxBitmapButton* m_edit = nullptr;
    wxBitmapButton* m_add = nullptr;
    wxBitmapButton* m_remove = nullptr;
};
