/*
 * Turns toolkit assertions into test failures while a test runs and gives the captured log back as
 * plain texts. The assert handler and the log's time stamp are process-wide, so SetUp saves both
 * and TearDown restores them; a derived fixture that overrides either has to call the base
 * version. TearDown also fails a test whose script still holds steps.
 */
#include "EditorDialogTest.h"

#include <wx/app.h>

namespace KorvaneTest {

namespace {

void FailOnAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
                  const wxString& message)
{
    ADD_FAILURE_AT(file.utf8_string().c_str(), line)
        << "toolkit assertion in " << function.utf8_string() << ": " << condition.utf8_string() << " "
        << message.utf8_string();
}

// Without time stamps the toolkit writes the level's word, ": " and the text.
std::vector<std::string> TextsAt(const WxLogCapture& log, wxLogLevel level, const std::string& prefix)
{
    std::vector<std::string> texts;
    for (const WxLogCapture::Line& line : log.Lines()) {
        // Only the exact level counts. With the prefix "Warning: ", the line "Warning: no port"
        // becomes "no port"; a line without the prefix is kept whole.
        if (line.level == level)
            texts.push_back(line.text.compare(0, prefix.size(), prefix) == 0 ? line.text.substr(prefix.size())
                                                                             : line.text);
    }
    return texts;
}

} // namespace

void EditorDialogTest::SetUp()
{
    m_previousAssertHandler = wxSetAssertHandler(FailOnAssert);
    m_previousTimestamp = wxLog::GetTimestamp();
    wxLog::DisableTimestamp();
}

void EditorDialogTest::TearDown()
{
    EXPECT_TRUE(script.IsDone()) << "dialogs that never came";
    // Windows closed during the test are destroyed at idle time.
    wxTheApp->ProcessIdle();
    // Put back only after the idle pass, so an assertion raised while those windows are destroyed
    // still fails this test.
    wxSetAssertHandler(m_previousAssertHandler);
    wxLog::SetTimestamp(m_previousTimestamp);
}

std::vector<std::string> EditorDialogTest::Warnings() const
{
    return TextsAt(log, wxLOG_Warning, "Warning: ");
}

std::vector<std::string> EditorDialogTest::Errors() const
{
    return TextsAt(log, wxLOG_Error, "Error: ");
}

} // namespace KorvaneTest
