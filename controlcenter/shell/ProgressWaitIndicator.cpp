/*
 * Keeps the open waits as a stack of progress dialogs: Show pushes one, while Pulse and Close act
 * on the newest, so nested waits must close in reverse order.
 */
#include "ProgressWaitIndicator.h"

#include <wx/progdlg.h>

namespace KorvaneShell {

ProgressWaitIndicator::ProgressWaitIndicator() = default;

// Defined here because deleting through unique_ptr needs the complete wxProgressDialog.
ProgressWaitIndicator::~ProgressWaitIndicator() = default;

void ProgressWaitIndicator::Show(const std::wstring& text)
{
    m_dialogs.push_back(std::make_unique<wxProgressDialog>(wxString(), wxString(text), 100, nullptr,
                                                           wxPD_APP_MODAL | wxPD_SMOOTH));
}

void ProgressWaitIndicator::Pulse()
{
    // An empty message keeps the text.
    if (!m_dialogs.empty())
        m_dialogs.back()->Pulse();
}

void ProgressWaitIndicator::Close()
{
    if (!m_dialogs.empty())
        m_dialogs.pop_back();
}

} // namespace KorvaneShell
