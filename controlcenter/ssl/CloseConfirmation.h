#pragma once

#include <wx/string.h>

#include <functional>

namespace KorvaneSsl {

enum class ResultMode
{
    Certificate = 0,
    Request = 1
};

// Whether the generation result dialog may close. A Yes sticks for the rest of the dialog's life; a No
// asks again next time. The question asker shows a Yes/No warning (caption, text) and gives Yes as true.
class CloseConfirmation
{
public:
    using Ask = std::function<bool(const wxString& caption, const wxString& text)>;

    explicit CloseConfirmation(ResultMode mode) : m_mode(mode) {}

    void SetKeySaved() { m_keySaved = true; }
    bool IsKeySaved() const { return m_keySaved; }

    // install: the user asked to install (certificate mode's "Install").
    bool Confirm(bool install, const Ask& ask);

private:
    ResultMode m_mode;
    bool m_keySaved = false;
    bool m_closeConfirmed = false;
};

} // namespace KorvaneSsl
