#pragma once

#include "GuiTesting.h"

#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KorvaneTest {

// A message box as the user saw it.
struct ShownMessage
{
    std::string caption;
    std::string text;
    long style = 0;
};

// Expects a message box, records it and answers OK.
class ExpectMessage : public wxExpectModalBase<wxMessageDialog, ExpectMessage>
{
public:
    explicit ExpectMessage(std::vector<ShownMessage>& shown) : m_shown(&shown) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        m_shown->push_back({dialog->GetCaption().utf8_string(), dialog->GetMessage().utf8_string(),
                            dialog->GetMessageDialogStyle()});
        return wxID_OK;
    }

private:
    std::vector<ShownMessage>* m_shown;
};

// Expects a file dialog and answers with the path (or cancels). GTK's chooser takes a path in only while
// its main loop runs, so the expectation runs it until the dialog gives the path back.
class ExpectFile : public wxExpectModalBase<wxFileDialog, ExpectFile>
{
public:
    explicit ExpectFile(const std::string& path, int id = wxID_OK) : m_path(path), m_id(id) {}

protected:
    int OnInvoked(wxFileDialog* dialog) const override
    {
        dialog->SetPath(wxString::FromUTF8(m_path));
        PumpUntil([&] { return dialog->GetPath().utf8_string() == m_path; });
        EXPECT_EQ(m_path, dialog->GetPath().utf8_string());
        return m_id;
    }

private:
    std::string m_path;
    int m_id;
};

// Every modal dialog shown while it lives is recorded (a message box by its text, others by title) and
// cancelled at once, for code that must show none.
class ModalDialogRecorder : public wxModalDialogHook
{
public:
    ModalDialogRecorder() { Register(); }
    std::vector<std::string> shown;

protected:
    int Enter(wxDialog* dialog) override
    {
        wxMessageDialog* box = dynamic_cast<wxMessageDialog*>(dialog);
        shown.push_back((box != nullptr ? box->GetMessage() : dialog->GetTitle()).utf8_string());
        return wxID_CANCEL;
    }
};

// The toolkit's assertions (an unexpected or missing dialog among them) fail the test instead of opening
// a box nobody answers.
class ToolkitAssertionsFail
{
public:
    ToolkitAssertionsFail() : m_previous(wxSetAssertHandler(&Fail)) {}
    ~ToolkitAssertionsFail() { wxSetAssertHandler(m_previous); }

private:
    static void Fail(const wxString& file, int line, const wxString&, const wxString& condition, const wxString& message)
    {
        ADD_FAILURE_AT(file.utf8_string().c_str(), line) << condition.utf8_string() << ": " << message.utf8_string();
    }

    wxAssertHandler_t m_previous;
};

} // namespace KorvaneTest
