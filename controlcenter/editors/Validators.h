#pragma once

// Validators of the editors' text fields. Each checks on OK (wxWindow::Validate) and moves no data: the
// transfers succeed without doing anything. A failing field gets the focus with its whole text
// selected and the warning goes to the GUI log. With skip-if-hidden, a field that is hidden, or that
// sits in a hidden window below its dialog, is accepted unchecked.

#include "InputChecks.h"

#include <wx/validate.h>

#include <string>

class wxCheckBox;

// The base of the text validators: a model check on the field's text, whose cleaned text is written back.
class FieldValidator : public wxValidator
{
public:
    explicit FieldValidator(bool skipIfHidden);
    FieldValidator(const FieldValidator& other);

    bool Validate(wxWindow* parent) override;
    bool TransferToWindow() override { return true; }
    bool TransferFromWindow() override { return true; }

protected:
    virtual Editors::FieldCheck Check(const std::wstring& text) const = 0;

private:
    bool m_skipIfHidden;
};

// Whether the window or one of its parents below the top-level window is hidden. (A field in a static
// box of a hidden panel reports itself shown.)
bool IsHiddenInDialog(const wxWindow& window);

class HostValidator : public FieldValidator
{
public:
    explicit HostValidator(bool skipIfHidden = false) : FieldValidator(skipIfHidden) {}
    wxObject* Clone() const override { return new HostValidator(*this); }

protected:
    Editors::FieldCheck Check(const std::wstring& text) const override;
};

class NetworPortValidator : public FieldValidator
{
public:
    explicit NetworPortValidator(bool skipIfHidden = false) : FieldValidator(skipIfHidden) {}
    wxObject* Clone() const override { return new NetworPortValidator(*this); }

protected:
    Editors::FieldCheck Check(const std::wstring& text) const override;
};

class PipeValidator : public FieldValidator
{
public:
    explicit PipeValidator(bool skipIfHidden = false) : FieldValidator(skipIfHidden) {}
    wxObject* Clone() const override { return new PipeValidator(*this); }

protected:
    Editors::FieldCheck Check(const std::wstring& text) const override;
};

// Digits as typed, within the field's range (Editors::kSerialSpeedRange and the like).
class NumericValidator : public FieldValidator
{
public:
    NumericValidator(const wxString& title, const Editors::NumericRange& range, bool skipIfHidden = false);
    wxObject* Clone() const override { return new NumericValidator(*this); }

protected:
    Editors::FieldCheck Check(const std::wstring& text) const override;

private:
    std::wstring m_title;
    Editors::NumericRange m_range;
};

class NotEmptyValidator : public FieldValidator
{
public:
    explicit NotEmptyValidator(const wxString& title, bool skipIfHidden = false);
    wxObject* Clone() const override { return new NotEmptyValidator(*this); }

protected:
    Editors::FieldCheck Check(const std::wstring& text) const override;

private:
    std::wstring m_title;
};

// The proxy dialog checks its user name and password itself, and only while authorization is on.
class HttpProxyAuthUserNameValidator : public FieldValidator
{
public:
    explicit HttpProxyAuthUserNameValidator(bool skipIfHidden = false) : FieldValidator(skipIfHidden) {}
    wxObject* Clone() const override { return new HttpProxyAuthUserNameValidator(*this); }

protected:
    Editors::FieldCheck Check(const std::wstring& text) const override;
};

class HttpProxyAuthPasswordValidator : public FieldValidator
{
public:
    explicit HttpProxyAuthPasswordValidator(bool skipIfHidden = false) : FieldValidator(skipIfHidden) {}
    wxObject* Clone() const override { return new HttpProxyAuthPasswordValidator(*this); }

protected:
    Editors::FieldCheck Check(const std::wstring& text) const override;
};

// The traffic log folder: checked only while its "log" check box (kept by pointer: wx hands Validate
// the field itself, not the dialog) is ticked. Moves no focus.
class LogFolderValidator : public wxValidator
{
public:
    explicit LogFolderValidator(const wxCheckBox* loggingBox) : m_loggingBox(loggingBox) {}
    LogFolderValidator(const LogFolderValidator& other) : wxValidator(other), m_loggingBox(other.m_loggingBox) {}
    wxObject* Clone() const override { return new LogFolderValidator(*this); }

    bool Validate(wxWindow* parent) override;
    bool TransferToWindow() override { return true; }
    bool TransferFromWindow() override { return true; }

private:
    const wxCheckBox* m_loggingBox;
};

// A list box that must hold an entry on OK; the message goes to the GUI log when it is empty. Other
// windows pass.
class ListNotEmptyValidator : public wxValidator
{
public:
    explicit ListNotEmptyValidator(const wxString& message) : m_message(message) {}
    ListNotEmptyValidator(const ListNotEmptyValidator& other) : wxValidator(other), m_message(other.m_message) {}
    wxObject* Clone() const override { return new ListNotEmptyValidator(*this); }

    bool Validate(wxWindow* parent) override;
    bool TransferToWindow() override { return true; }
    bool TransferFromWindow() override { return true; }

private:
    wxString m_message;
};
