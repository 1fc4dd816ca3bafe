#pragma once

#include <wx/log.h>

#include <string>
#include <vector>

// The toolkit's log lines, level and text, while it lives; the previous target comes back after.
class WxLogCapture : public wxLog
{
public:
    struct Line
    {
        wxLogLevel level;
        std::string text;
    };

    WxLogCapture() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~WxLogCapture() override { wxLog::SetActiveTarget(m_previous); }

    const std::vector<Line>& Lines() const { return m_lines; }

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& text) override
    {
        m_lines.push_back(Line{level, text.utf8_string()});
    }

private:
    wxLog* m_previous;
    std::vector<Line> m_lines;
};
