#include "ServiceStateCtrl.h"

#include "Theme.h"

#include <wx/filename.h>
#include <wx/html/m_templ.h>
#include <wx/stattext.h>
#include <wx/wupdlock.h>

namespace {

const char kTemplateFile[] = "ServiceState.html";
// Shown when the template cannot be read: the previous state's page would tell the wrong state.
const char kBuiltInPage[] = "<html><body><DESCRIPTION></body></html>";

// The panel a page is parsed for; none when another HTML window parses one.
KorvaneShell::ServiceStateCtrl* PanelOf(wxHtmlWinParser& parser)
{
    wxHtmlWindowInterface* window = parser.GetWindowInterface();
    return window == nullptr ? nullptr : dynamic_cast<KorvaneShell::ServiceStateCtrl*>(window->GetHTMLWindow());
}

wxColour NearestBackground(wxHtmlContainerCell* container)
{
    for (; container != nullptr; container = container->GetParent()) {
        const wxColour colour = container->GetBackgroundColour();
        if (colour.IsOk())
            return colour;
    }
    return wxNullColour;
}

} // namespace

// STATE NAME="...": its content only in the state of that name (exact case); without NAME it is plain.
TAG_HANDLER_BEGIN(ServiceStateChoosing, "STATE")
TAG_HANDLER_PROC(tag)
{
    KorvaneShell::ServiceStateCtrl* panel = PanelOf(*m_WParser);
    if (panel == nullptr || !tag.HasParam("NAME"))
        return false;
    const wxString current = panel->GetStateName();
    if (!current.empty() && current == tag.GetParam("NAME"))
        ParseInner(tag);
    return true;
}
TAG_HANDLER_END(ServiceStateChoosing)

// DESCRIPTION: the description as a text control in the parser's colour, face and background. Reported
// as not handled, so that content inside the tag still renders.
TAG_HANDLER_BEGIN(ServiceStateDescription, "DESCRIPTION")
TAG_HANDLER_PROC(WXUNUSED(tag))
{
    KorvaneShell::ServiceStateCtrl* panel = PanelOf(*m_WParser);
    if (panel == nullptr)
        return false;
    wxStaticText* text = new wxStaticText(panel, wxID_ANY, panel->GetDescription(), wxDefaultPosition,
                                          wxDefaultSize, wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
    text->SetForegroundColour(m_WParser->GetActualColor());
    const wxString face = m_WParser->GetFontFace();
    if (!face.empty()) {
        wxFont font = text->GetFont();
        font.SetFaceName(face);
        text->SetFont(font);
    }
    const wxColour background = NearestBackground(m_WParser->GetContainer());
    if (background.IsOk())
        text->SetBackgroundColour(background);
    m_WParser->GetContainer()->InsertCell(new wxHtmlWidgetCell(text, 100));
    return false;
}
TAG_HANDLER_END(ServiceStateDescription)

TAGS_MODULE_BEGIN(ServiceState)
TAGS_MODULE_ADD(ServiceStateChoosing)
TAGS_MODULE_ADD(ServiceStateDescription)
TAGS_MODULE_END(ServiceState)

namespace KorvaneShell {

ServiceStateCtrl::ServiceStateCtrl(wxWindow* parent, const Theme& theme, ServiceStateActions& actions, wxWindowID id,
                                   const wxPoint& position, const wxSize& size, long style, const wxString& name)
    : wxHtmlWindow(parent, id, position, size, style, name), m_theme(theme), m_actions(actions)
{
    SetState(0, wxString());
}

wxString ServiceStateCtrl::GetStateName() const
{
    return ServiceStateName(m_code);
}

void ServiceStateCtrl::SetState(int code, const wxString& description)
{
    m_code = code;
    m_description = description;
    const wxFileName path(wxString::FromUTF8(m_theme.GetFolder()), kTemplateFile);
    const wxWindowUpdateLocker frozen(this);
    // Read afresh every time, so an edited template shows at the next state.
    if (!path.IsFileReadable() || !LoadFile(path))
        SetPage(kBuiltInPage);
}

void ServiceStateCtrl::OnLinkClicked(const wxHtmlLinkInfo& link)
{
    RunStateLink(link.GetHref().ToStdWstring(), m_actions);
}

} // namespace KorvaneShell
