/*
 * Derives the status line's texts and its rule count from plain values, keeping no state.
 */
#include "StatusTexts.h"

namespace KorvaneShell {

unsigned CountServiceRules(const RuleMap& rules, const ChangeMarks& marks)
{
    unsigned count = 0;
    for (const auto& rule : rules) {
        const auto mark = marks.find(rule.first);
        // A rule marked modified still counts, since the service holds its earlier form. With five
        // rules, one added, one deleted and one modified, the count is 3.
        if (mark == marks.end() || (mark->second != CHANGE_ADDED && mark->second != CHANGE_DELETED))
            ++count;
    }
    return count;
}

wxString RulesStatusText(bool connected, unsigned serviceRules)
{
    return connected ? wxString::Format("rules: %u", serviceRules) : wxString();
}

wxString ConnectionStatusText(bool connected)
{
    return wxString("control center status: ") + (connected ? "connected" : "disconnected");
}

wxString ServiceStatusText(bool connected, bool started)
{
    return wxString("service status: ") + (!connected ? "unknown" : started ? "started" : "stopped");
}

std::vector<wxString> AllConnectionStatusTexts()
{
    return {ConnectionStatusText(true), ConnectionStatusText(false)};
}

// Three calls cover four input pairs, because the started flag is ignored while not connected.
std::vector<wxString> AllServiceStatusTexts()
{
    return {ServiceStatusText(false, false), ServiceStatusText(true, true), ServiceStatusText(true, false)};
}

} // namespace KorvaneShell
