/*
 * Decides which closing questions apply and supplies their text and the storing of the answer.
 * Each question's key links one close to the next: ChooseClosingQuestions reads the flag under it,
 * and RememberClosingAnswer writes that flag after the dialog.
 */
#include "ClosingQuestions.h"

#include "Config.h"

namespace KorvaneShell {

const ClosingQuestion kClosingWithUnsavedRules = {
    Keys::kAskWhenRulesNotSaved,
    "You are closing Control Center, but one or more rules still modified and not saved. If you do not want "
    "to lose these changes, please apply it first."};

const ClosingQuestion kClosingWhileServiceActive = {
    Keys::kAskWhenServiceActive,
    "After Control Center will be closed, the Korvane service will continue working in the  background. If you "
    "want to stop it, you should choose \"Stop Korvane\" into \"Service\" menu."};

std::vector<ClosingQuestion> ChooseClosingQuestions(const wxConfigBase& config, bool canVeto, bool hasChanges,
                                                    bool serviceStarted)
{
    std::vector<ClosingQuestion> questions;
    const auto ask = [&](const ClosingQuestion& question) {
        // A key that was never written reads as true, so a question is asked until a ticked box
        // stores false.
        if (config.ReadBool(question.key, true))
            questions.push_back(question);
    };
    if (canVeto && hasChanges)
        ask(kClosingWithUnsavedRules);
    if (canVeto && serviceStarted)
        ask(kClosingWhileServiceActive);
    return questions;
}

wxString ClosingQuestionText(const ClosingQuestion& question)
{
    return wxString(question.message) + "\n\nDo you want to close Control Center?";
}

void RememberClosingAnswer(wxConfigBase& config, const ClosingQuestion& question, bool doNotShowAgain)
{
    // Inverted, because the key says whether to ask: a ticked box writes false.
    config.Write(question.key, !doNotShowAgain);
}

} // namespace KorvaneShell
