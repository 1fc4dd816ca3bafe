#pragma once

// What the rule dialog decides on OK and how it keeps its templates, free of the toolkit.

#include "EditorSeams.h"

#include <Korvane/Rules.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Editors {

extern const char kTemplateIsEnabledKey[];
extern const char kTemplateErrorTreatmentKey[];
// The treatment choice's entries, in the order of their values.
extern const wchar_t* const kErrorTreatmentTexts[3];

// A heap copy of the same dynamic type (tunnel or service rule), with the same UUID.
std::unique_ptr<Korvane::Rule> CloneRule(const Korvane::Rule& rule);

// "information" 0, "warning" 1, anything else 2 (error).
Korvane::Rule::ErrorsTreatment ErrorTreatmentFromText(const std::wstring& text);
// The treatment to show: a new rule's stored template text when it is one of the three, else the
// rule's own.
Korvane::Rule::ErrorsTreatment InitialErrorTreatment(bool isNewRule, const Settings& settings,
                                                     const Korvane::Rule& rule);
// A new rule's enabled box follows the template (default true), an edited rule's its own flag.
bool InitialEnabled(bool isNewRule, const Settings& settings, const Korvane::Rule& rule);

// The shared fields as the dialog's controls hold them; no treatment text when there is no choice.
struct GeneralFields
{
    std::wstring name;
    bool enabled = true;
    std::optional<std::wstring> errorTreatment;
};

// The rule dialog's state that OK works on.
struct RuleEditState
{
    std::unique_ptr<Korvane::Rule> working;
    bool isNewRule = false;
    bool changed = false;
};

// After validation: a copy of the working rule takes the fields and then the derived dialog's save.
// When that reports a change, or the fields changed (or the rule is edited and was changed already),
// the copy becomes the working rule and the state is marked changed. Returns whether the templates are
// to be stored; the dialog then ends with OK exactly when the state is marked changed.
bool ApplyRuleOk(RuleEditState& state, const GeneralFields& fields, const std::function<bool(Korvane::Rule&)>& save);

// The enabled template for a new rule only; the treatment whenever there is a choice.
void WriteRuleTemplates(Settings& settings, bool isNewRule, const GeneralFields& fields);

} // namespace Editors
