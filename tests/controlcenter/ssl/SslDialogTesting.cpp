/*
 * Lets a test drive modal dialogs without a user. A test arms WhenModal before it opens a dialog,
 * because showing one modally blocks the caller; a timer fired by the dialog's own event loop then
 * runs the action. Questions the dialogs ask go to ScriptedPrompts, which records each in `asked`
 * and answers from its queues. SslTestContext hands those prompts to the dialogs and collects the
 * service errors reported to it.
 */
#include "SslDialogTesting.h"

#include "GuiTesting.h"

#include <wx/app.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <gtest/gtest.h>

#include <chrono>

namespace KorvaneTest {

namespace {

// Takes the front answer out of the queue, so each scripted answer serves one question; an empty
// queue gives `none` and stays empty.
template <typename T>
T Next(std::deque<T>& queue, const T& none)
{
    if (queue.empty())
        return none;
    T value = queue.front();
    queue.pop_front();
    return value;
}

// Owns itself: it is created with new and deletes itself in Notify, after the action or at the
// deadline, so nobody may keep a pointer to it. Without a running event loop neither happens,
// since both depend on timer events.
class ModalWatcher : public wxTimer
{
public:
    ModalWatcher(const wxString& title, std::function<void(wxDialog&)> action)
        : m_title(title), m_action(std::move(action)), m_end(std::chrono::steady_clock::now() + std::chrono::seconds(60))
    {
        Start(20);
    }

    void Notify() override
    {
        for (wxWindow* window : wxTopLevelWindows) {
            wxDialog* dialog = dynamic_cast<wxDialog*>(window);
            if (dialog != nullptr && dialog->IsModal() && dialog->IsShownOnScreen() && dialog->GetTitle() == m_title) {
                // Stopped before the action, which may run an event loop of its own; a further
                // tick there would start the action again.
                Stop();
                m_action(*dialog);
                delete this;
                return;
            }
        }
        if (std::chrono::steady_clock::now() > m_end) {
            Stop();
            ADD_FAILURE() << "no modal dialog \"" << m_title.utf8_string() << "\" showed";
            delete this;
        }
    }

private:
    wxString m_title;
    std::function<void(wxDialog&)> m_action;
    std::chrono::steady_clock::time_point m_end;
};

} // namespace

wxString ScriptedPrompts::ChooseFileToOpen(wxWindow*, const wxString& message, const wxString&)
{
    asked.push_back({"open", message.utf8_string(), std::string()});
    // Opening and saving draw on the same queue, so a test lists its paths in the order the
    // dialogs ask for them.
    return Next(paths, wxString());
}

wxString ScriptedPrompts::ChooseFileToSave(wxWindow*, const wxString& message, const wxString&)
{
    asked.push_back({"save", message.utf8_string(), std::string()});
    return Next(paths, wxString());
}

bool ScriptedPrompts::AskYesNo(wxWindow*, const wxString& caption, const wxString& text, bool, bool defaultNo)
{
    asked.push_back({"yesno", caption.utf8_string(), text.utf8_string(), defaultNo});
    return Next(answers, false);
}

wxString ScriptedPrompts::AskPassword(wxWindow*, const wxString& caption, const wxString& text)
{
    asked.push_back({"password", caption.utf8_string(), text.utf8_string()});
    return Next(passwords, wxString());
}

void ScriptedPrompts::ShowWarningBox(wxWindow*, const wxString& caption, const wxString& text)
{
    asked.push_back({"warning", caption.utf8_string(), text.utf8_string()});
}

void ScriptedPrompts::ShowErrorBox(wxWindow*, const wxString& caption, const wxString& text)
{
    asked.push_back({"error", caption.utf8_string(), text.utf8_string()});
}

std::vector<std::string> ScriptedPrompts::Kinds() const
{
    std::vector<std::string> kinds;
    for (const Asked& question : asked)
        kinds.push_back(question.kind);
    return kinds;
}

SslTestContext::SslTestContext(const std::wstring& endpoint)
{
    ServiceAdapter::Settings settings;
    // Set in the body, when `serviceErrors` already exists. The adapter is the last member, so it
    // is destroyed before the list its errors go to.
    settings.errorReporter = this;
    m_service.reset(new ServiceAdapter(endpoint, settings));
}

SslTestContext::~SslTestContext() = default;

void WhenModal(const wxString& title, std::function<void(wxDialog&)> action)
{
    new ModalWatcher(title, std::move(action));
}

void Click(wxWindow& window, int id)
{
    // Sent straight to the window's handler and not through the button, so a disabled button's
    // handler would run as well.
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(window.FindWindow(id));
    window.GetEventHandler()->ProcessEvent(click);
}

std::wstring DecimalBytes(const std::string& bytes)
{
    std::wstring text;
    // Unsigned, so that bytes from 128 up do not turn negative: the bytes 0x01 0xFF give "1 255".
    for (const unsigned char byte : bytes)
        text += (text.empty() ? L"" : L" ") + std::to_wstring(byte);
    return text;
}

void SaveDialogScreenshot(wxWindow& dialog, const std::string& name)
{
    dialog.Raise();
    // The condition is never true, so this only gives the raised dialog time to be painted before
    // the picture is taken.
    PumpUntil([] { return false; }, 0.2);
    const wxImage shot = ScreenshotOfWindow(dialog);
    EXPECT_TRUE(shot.IsOk()) << name;
    if (shot.IsOk())
        SaveScreenshot(shot, name);
}

} // namespace KorvaneTest
