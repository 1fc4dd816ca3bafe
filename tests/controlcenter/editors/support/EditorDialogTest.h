#pragma once

// The fixture of every editor dialog test: a toolkit assertion fails the test, the GUI log is captured,
// modal dialogs follow a script, and the dialogs get an environment of fakes.

#include "DialogScript.h"
#include "EditorEnvironment.h"
#include "EditorFakes.h"
#include "Theme.h"
#include "WxLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KorvaneTest {

// Settings, service, help and web pages of fakes; the theme of the program's folder.
class FakeEditorEnvironment : public EditorEnvironment
{
public:
    Editors::Settings& GetSettings() override { return settings; }
    const KorvaneShell::Theme& GetTheme() const override { return theme; }
    void ShowHelp(const wxString& topic) override { helpTopics.push_back(topic.utf8_string()); }
    void OpenPage(const wxString& url) override { pages.push_back(url.utf8_string()); }
    Editors::Service& GetService() override { return service; }

    MemorySettings settings;
    KorvaneShell::Theme theme;
    FakeEditorService service;
    std::vector<std::string> helpTopics;
    std::vector<std::string> pages;
};

class EditorDialogTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The texts of the captured warnings and errors, in order.
    std::vector<std::string> Warnings() const;
    std::vector<std::string> Errors() const;

    FakeEditorEnvironment environment;
    WxLogCapture log;
    DialogScript script;

private:
    wxAssertHandler_t m_previousAssertHandler = nullptr;
    wxString m_previousTimestamp;
};

} // namespace KorvaneTest
