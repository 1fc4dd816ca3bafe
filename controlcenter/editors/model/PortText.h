#pragma once

#include "EditorSeams.h"

#include <cstdint>
#include <string>

// The port of a port field: the text trimmed at both ends, digits only, at most 65535. Anything else
// gives 65535 and the warning "Network port value truncated from "<text>" to "65535".".
uint16_t ParseNetworkPort(const std::wstring& text, Editors::Messages& messages);

namespace Editors {

// What a port field shows after the user changed it.
struct PortTextEdit
{
    bool restore;       // the field goes back to the last valid text
    std::wstring text;  // the field's text afterwards
    long caret;         // the insertion point afterwards (only meaningful when restoring)
};

// A field whose trimmed text is empty or digits only keeps it (and a digits-only one becomes the last
// valid text); else the last valid text comes back with the caret one before where it was (not below
// 0), or at the end when the text is shorter.
PortTextEdit RestrictPortTextEdit(const std::wstring& text, long caret, std::wstring& lastValidText);

} // namespace Editors
