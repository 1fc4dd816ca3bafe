/*
 * Asks before the result dialog closes without an install or a saved key, until the user has once
 * agreed.
 */
#include "CloseConfirmation.h"

namespace KorvaneSsl {

bool CloseConfirmation::Confirm(bool install, const Ask& ask)
{
    if (m_closeConfirmed)
        return true;
    if (m_mode == ResultMode::Certificate && !install) {
        m_closeConfirmed = ask("Close", "The certificate was not installed. Are you sure you want to close?");
        return m_closeConfirmed;
    }
    // With the key saved, the || skips the question.
    m_closeConfirmed = m_keySaved ||
        ask(m_mode == ResultMode::Certificate ? "Install" : "Close",
            "The private key is not saved. Are you sure you want to close?");
    return m_closeConfirmed;
}

} // namespace KorvaneSsl
