/*
 * Lays out the notice of a newer version from the numbers and the page it is given, and keeps only
 * the checkbox for later. Nothing is stored here: the caller asks IsNoticeDeclined and acts on it.
 */
#include "NewVersionDlg.h"

#include "OpenUrl.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/hyperlink.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>

namespace KorvaneShell {

NewVersionDlg::NewVersionDlg(const VersionNumbers& version, const wxString& productPage, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "New version is available!", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX)
{
    // "Current" is the newer version passed in, while "Your version" below is the running one.
    // Numbers 2, 5 and 130 give "Current version is: 2.5.130".
    wxString current("Current version is: %1%.%2%.%3%");
    current.Replace("%1%", wxString::Format("%u", version.major));
    current.Replace("%2%", wxString::Format("%u", version.minor));
    current.Replace("%3%", wxString::Format("%u", version.build));
    // The handler does not skip the event, so the toolkit's own opening of the page does not
    // follow.
    wxHyperlinkCtrl* link =
        new wxHyperlinkCtrl(this, wxID_ANY, "Get the new version from the Korvane web site", productPage);
    // Through OpenUrl, so that $KORVANE_BROWSER applies, instead of the toolkit's own browser call.
    link->Bind(wxEVT_HYPERLINK, [](wxHyperlinkEvent& event) { OpenUrl(event.GetURL()); });
    m_decline = new wxCheckBox(this, wxID_ANY, "Do not check new versions");

    const int gap = 8;
    wxBoxSizer* bottom = new wxBoxSizer(wxHORIZONTAL);
    bottom->Add(m_decline, 0, wxALIGN_CENTER_VERTICAL);
    bottom->Add(16, 16);
    // The toolkit closes a dialog on wxID_CANCEL by itself, also for Escape, so no handler is
    // bound.
    bottom->Add(new wxButton(this, wxID_CANCEL, "Close"), 0, wxALIGN_CENTER_VERTICAL);
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(this, wxID_ANY, "A new version of Korvane is available!"), 0,
                wxALIGN_CENTER | wxLEFT | wxRIGHT | wxTOP, 16);
    column->Add(new wxStaticText(this, wxID_ANY, "Your version is: " + ShortVersionText(kProgramVersion)), 0,
                wxALIGN_CENTER | wxTOP, gap);
    column->Add(new wxStaticText(this, wxID_ANY, current), 0, wxALIGN_CENTER | wxTOP, gap);
    column->Add(link, 0, wxALIGN_CENTER | wxTOP, gap);
    column->Add(new wxStaticLine(this), 0, wxEXPAND | wxALL, gap);
    column->Add(bottom, 0, wxALIGN_CENTER | wxLEFT | wxRIGHT, 16);
    column->Add(16, 16);
    // Needs the complete layout to find the size, and centring needs that size.
    SetSizerAndFit(column);
    Centre();
}

// Reads the live control, so the dialog object must still exist.
bool NewVersionDlg::IsNoticeDeclined() const
{
    return m_decline->GetValue();
}

} // namespace KorvaneShell
