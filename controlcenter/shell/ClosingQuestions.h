#pragma once

#include <wx/confbase.h>
#include <wx/string.h>

#include <vector>

namespace KorvaneShell {

// A question before the main frame closes; the user may tick it off for good under its key.
struct ClosingQuestion
{
    const char* key;
    const char* message;
};

extern const ClosingQuestion kClosingWithUnsavedRules;
extern const ClosingQuestion kClosingWhileServiceActive;

// The questions to ask in turn (the first "No" keeps the frame): none for a close that cannot be refused,
// else the unsaved-rules one while changes are pending, then the service one while the engine runs.
// Questions the user ticked off are left out.
std::vector<ClosingQuestion> ChooseClosingQuestions(const wxConfigBase& config, bool canVeto, bool hasChanges,
                                                    bool serviceStarted);

// The dialog's whole text.
wxString ClosingQuestionText(const ClosingQuestion& question);

// Written after every showing, whatever the answer.
void RememberClosingAnswer(wxConfigBase& config, const ClosingQuestion& question, bool doNotShowAgain);

} // namespace KorvaneShell
