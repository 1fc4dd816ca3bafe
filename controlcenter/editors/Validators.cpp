/*
 * Checks dialog fields when their window is validated and reports failures through the wx log.
 * FieldValidator::Validate holds the common path for text fields: find the field, skip it if
 * allowed, call the subclass's Check, then either refuse or write the cleaned text back. The
 * subclasses mostly hand the text to a model check. The log folder and list validators have their
 * own Validate and do not touch focus or content.
 */
#include "Validators.h"

#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

namespace {

// wxTextEntry is not a wxWindow but a separate base of the text controls, hence the dynamic cast.
// Null or a window without text entry gives null.
wxTextEntry* TextEntryOf(wxWindow* window)
{
    return dynamic_cast<wxTextEntry*>(window);
}

} // namespace

bool IsHiddenInDialog(const wxWindow& window)
{
    // IsShown tells only a window's own state, so the parents are walked too. The walk stops
    // before the top-level window, so a dialog not yet shown does not make its fields count as
    // hidden.
    for (const wxWindow* current = &window; current != nullptr && !current->IsTopLevel();
         current = current->GetParent()) {
        if (!current->IsShown())
            return true;
    }
    return false;
}

FieldValidator::FieldValidator(bool skipIfHidden) : m_skipIfHidden(skipIfHidden) {}

// Clone relies on this copy, so a setting left out here would be lost in the validator the control
// keeps.
FieldValidator::FieldValidator(const FieldValidator& other) : wxValidator(other), m_skipIfHidden(other.m_skipIfHidden)
{
}

bool FieldValidator::Validate(wxWindow*)
{
    wxWindow* field = GetWindow();
    wxTextEntry* entry = TextEntryOf(field);
    if (field == nullptr || entry == nullptr)
        return true;
    if (m_skipIfHidden && IsHiddenInDialog(*field))
        return true;
    const std::wstring text = entry->GetValue().ToStdWstring();
    const Editors::FieldCheck check = Check(text);
    if (!check.valid) {
        field->SetFocus();
        entry->SelectAll();
        // The message is passed as an argument, so a percent sign in it is not read as a format.
        wxLogWarning(L"%s", wxString(check.message));
        return false;
    }
    // ChangeValue sends no text event, so writing the cleaned text back does not run the field's
    // change handlers.
    if (check.text != text)
        entry->ChangeValue(check.text);
    return true;
}

Editors::FieldCheck HostValidator::Check(const std::wstring& text) const
{
    return Editors::CheckHost(text);
}

Editors::FieldCheck NetworPortValidator::Check(const std::wstring& text) const
{
    return Editors::CheckNetworkPort(text);
}

Editors::FieldCheck PipeValidator::Check(const std::wstring& text) const
{
    return Editors::CheckPipeName(text);
}

NumericValidator::NumericValidator(const wxString& title, const Editors::NumericRange& range, bool skipIfHidden)
    : FieldValidator(skipIfHidden), m_title(title.ToStdWstring()), m_range(range)
{
}

Editors::FieldCheck NumericValidator::Check(const std::wstring& text) const
{
    return Editors::CheckNumeric(text, m_title, m_range);
}

NotEmptyValidator::NotEmptyValidator(const wxString& title, bool skipIfHidden)
    : FieldValidator(skipIfHidden), m_title(title.ToStdWstring())
{
}

Editors::FieldCheck NotEmptyValidator::Check(const std::wstring& text) const
{
    return Editors::CheckNotEmpty(text, m_title);
}

Editors::FieldCheck HttpProxyAuthUserNameValidator::Check(const std::wstring& text) const
{
    // Returning the text unchanged as valid also means that nothing is written back.
    return Editors::FieldCheck{true, text, std::wstring()};
}

Editors::FieldCheck HttpProxyAuthPasswordValidator::Check(const std::wstring& text) const
{
    return Editors::FieldCheck{true, text, std::wstring()};
}

// The check box is read at validation time, so its current state counts; a null box counts as
// logging off.
bool LogFolderValidator::Validate(wxWindow*)
{
    const wxTextEntry* entry = TextEntryOf(GetWindow());
    if (entry == nullptr)
        return true;
    const bool loggingOn = m_loggingBox != nullptr && m_loggingBox->GetValue();
    const Editors::FieldCheck check = Editors::CheckLogFolder(entry->GetValue().ToStdWstring(), loggingOn);
    if (!check.valid)
        wxLogWarning(L"%s", wxString(check.message));
    return check.valid;
}

bool ListNotEmptyValidator::Validate(wxWindow*)
{
    const auto* list = dynamic_cast<const wxListBox*>(GetWindow());
    if (list == nullptr || list->GetCount() > 0)
        return true;
    wxLogWarning(L"%s", m_message);
    return false;
}
