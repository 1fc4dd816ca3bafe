#pragma once

#include "CertificateGeneration.h"
#include "CertificateListSettings.h"
#include "EndpointSslSettings.h"
#include "ServiceProtocol.h"

#include <wx/dialog.h>

#include <memory>
#include <vector>

class wxButton;
class wxListCtrl;
class wxListEvent;
class wxContextMenuEvent;
class wxMenu;

namespace KorvaneSsl {

class SslManagerContext;

// The installed certificates of the service, where every certificate operation starts; also the
// certificate picker of the endpoint SSL settings. Every read and change goes through the service.
class SslCertificateListDlg : public wxDialog
{
public:
    enum Mode
    {
        MODE_MANAGER = 0,
        MODE_SELECT_SEVERAL = 1,
        MODE_SELECT_ONE = 2
    };

    enum
    {
        ID_GENERATE = 1,
        ID_REQUEST = 2,
        ID_IMPORT = 3,
        ID_VIEW = 4,
        ID_DELETE = 5
    };

    SslCertificateListDlg(int mode, SslManagerContext& context, wxWindow* parent);
    ~SslCertificateListDlg() override;

    // Preselection: clears the first selected row, then selects the first row of each id; unknown ids are
    // skipped.
    void SelectCertificate(const std::wstring& id);
    void SelectCertificates(const CertificateIds& ids);
    // In row order.
    CertificateIds GetSelectedIds() const;
    void Refresh();

    // The pop-up menu for the current selection; null without one.
    std::unique_ptr<wxMenu> MakeContextMenu() const;

    // Starts the generation on its thread behind a pulsed progress dialog; false after showing the failure.
    static bool RunGenerator(GenerationKind kind, const GenerationInput& input, GenerationOutput& output);

private:
    using Records = std::vector<std::unique_ptr<kors__SslCertificateShortInfo>>;

    void Sort(int column, bool toggle);
    void UpdateButtons();
    void ApplyColumnWidths();
    const kors__SslCertificateShortInfo& RecordOf(long row) const;
    // The new-certificate dialog, then the generation; false when cancelled or failed (the failure shown).
    bool AskAndGenerate(GenerationKind kind, GenerationOutput& output);
    void ImportX509(const std::string& certificate);
    void ImportPkcs12(const std::string& certificate);

    void OnGenerate(wxCommandEvent& event);
    void OnRequest(wxCommandEvent& event);
    void OnImport(wxCommandEvent& event);
    void OnView(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);
    void OnActivated(wxListEvent& event);
    void OnColumnClick(wxListEvent& event);
    void OnColumnEndDrag(wxListEvent& event);
    void OnSelectionChanged(wxListEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);

    const int m_mode;
    SslManagerContext& m_context;
    wxListCtrl* m_list;
    wxButton* m_delete;
    wxButton* m_select = nullptr;
    SortState m_sort;
    std::array<bool, COLUMN_COUNT> m_widthChanged{{false, false, false, false}};
    bool m_widthsApplied = false;
    Records m_records;
};

// The manager (mode 0), modal over the parent: what the service window's certificate command opens.
void ShowSslCertificateManager(SslManagerContext& context, wxWindow* parent);

} // namespace KorvaneSsl
