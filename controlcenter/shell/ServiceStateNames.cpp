/*
 * Maps state codes to the names templates use, and link words to calls on ServiceStateActions.
 * RunStateLink cuts a target into words and hands them one by one to RunWord, which finds the
 * member function in kLinkActions.
 */
#include "ServiceStateNames.h"

#include <cstddef>

namespace KorvaneShell {

namespace {

struct LinkAction
{
    const wchar_t* word;
    void (ServiceStateActions::*run)();
};

// A word in this table must not contain "_", since the target is split there before the lookup.
const LinkAction kLinkActions[] = {
    {L"serviceStart", &ServiceStateActions::StartService},
    {L"serviceStop", &ServiceStateActions::StopService},
    {L"serviceLogShow", &ServiceStateActions::ShowLog},
    {L"applyChanges", &ServiceStateActions::ApplyChanges},
    {L"cancelChanges", &ServiceStateActions::CancelChanges},
    {L"clearState", &ServiceStateActions::ClearLogMarks},
};

void RunWord(const std::wstring& word, ServiceStateActions& actions)
{
    for (const LinkAction& action : kLinkActions)
        if (word == action.word) {
            (actions.*action.run)();
            return;
        }
}

} // namespace

std::wstring ServiceStateName(int code)
{
    switch (code) {
    case 0:
    case 6:
        return L"unknown";
    case 1:
        return L"changed";
    case 2:
        return L"started";
    case 3:
        return L"stopped";
    case 4:
        return L"error";
    case 5:
        return L"warning";
    default:
        return std::wstring();
    }
}

void RunStateLink(const std::wstring& target, ServiceStateActions& actions)
{
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = target.find(L'_', start);
        // "clearState_serviceLogShow" runs ClearLogMarks, then ShowLog. An empty piece, as after a
        // trailing "_", matches no word.
        RunWord(target.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start), actions);
        if (end == std::wstring::npos)
            return;
        start = end + 1;
    }
}

} // namespace KorvaneShell
