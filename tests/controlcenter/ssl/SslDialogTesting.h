#pragma once

#include "SslManagerContext.h"
#include "SslPrompts.h"

#include "Config.h"
#include "ServiceAdapter.h"
#include "Theme.h"

#include <wx/dialog.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace KorvaneTest {

// Answers the certificate dialogs' questions from queues and records what was asked. An empty queue
// answers as a cancel (empty path or password, No).
class ScriptedPrompts : public KorvaneSsl::SslPrompts
{
public:
    struct Asked
    {
        std::string kind;   // "open", "save", "yesno", "password", "warning", "error"
        std::string caption;
        std::string text;
        bool defaultNo = false;
    };

    std::deque<wxString> paths;
    std::deque<bool> answers;
    std::deque<wxString> passwords;
    std::vector<Asked> asked;

    wxString ChooseFileToOpen(wxWindow* parent, const wxString& message, const wxString& wildcard) override;
    wxString ChooseFileToSave(wxWindow* parent, const wxString& message, const wxString& wildcard) override;
    bool AskYesNo(wxWindow* parent, const wxString& caption, const wxString& text, bool warning,
                  bool defaultNo) override;
    wxString AskPassword(wxWindow* parent, const wxString& caption, const wxString& text) override;
    void ShowWarningBox(wxWindow* parent, const wxString& caption, const wxString& text) override;
    void ShowErrorBox(wxWindow* parent, const wxString& caption, const wxString& text) override;

    std::vector<std::string> Kinds() const;
};

// The dialogs' program around them: a requests-only adapter to the endpoint, settings in memory, the
// theme beside the test program, help topics and service errors recorded.
class SslTestContext : public KorvaneSsl::SslManagerContext, private ServiceAdapter::ErrorReporter
{
public:
    explicit SslTestContext(const std::wstring& endpoint);
    ~SslTestContext() override;

    ServiceAdapter& GetAdapter() override { return *m_service; }
    wxConfigBase& GetConfig() override { return config; }
    const KorvaneShell::Theme& GetTheme() const override { return m_theme; }
    void ShowHelp(const wxString& topic) override { helpTopics.push_back(topic.utf8_string()); }
    KorvaneSsl::SslPrompts& GetPrompts() override { return prompts; }

    KorvaneShell::Config config{std::string()};
    ScriptedPrompts prompts;
    std::vector<std::string> helpTopics;
    std::vector<std::wstring> serviceErrors;

private:
    void ShowError(const std::wstring& text) override { serviceErrors.push_back(text); }

    KorvaneShell::Theme m_theme;
    std::unique_ptr<ServiceAdapter> m_service;
};

// Runs the action on the next shown modal dialog of that title (looked for every 20 ms for 60 s); the
// action ends it, or leaves it for a later one.
void WhenModal(const wxString& title, std::function<void(wxDialog&)> action);

// A button's click as the toolkit delivers it.
void Click(wxWindow& window, int id);
// The dialog's child of that id and class, null when there is none.
template <typename T>
T* Child(wxWindow& window, int id)
{
    return dynamic_cast<T*>(window.FindWindow(id));
}

// Bytes as the fake service records a byte array: decimal numbers joined by blanks.
std::wstring DecimalBytes(const std::string& bytes);

// The picture of a shown dialog, saved for people under the name.
void SaveDialogScreenshot(wxWindow& dialog, const std::string& name);

} // namespace KorvaneTest
