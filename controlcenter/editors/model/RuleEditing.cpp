/*
 * Carries a rule through its dialog: the starting values come from the templates or the rule, and
 * OK applies the fields to a clone that replaces the working rule only when something changed.
 * Templates are read for new rules only, but the treatment template is also written after editing
 * an existing rule.
 */
#include "RuleEditing.h"

#include <algorithm>
#include <iterator>

namespace Editors {

const char kTemplateIsEnabledKey[] = "/Rule/Template/IsEnabled";
const char kTemplateErrorTreatmentKey[] = "/Rule/Template/ErrorTreatment";
const wchar_t* const kErrorTreatmentTexts[3] = {L"information", L"warning", L"error"};

std::unique_ptr<Korvane::Rule> CloneRule(const Korvane::Rule& rule)
{
    if (const auto* tunnel = dynamic_cast<const Korvane::TunnelRule*>(&rule))
        return std::unique_ptr<Korvane::Rule>(new Korvane::TunnelRule(*tunnel));
    // The cast to a reference throws std::bad_cast for a rule that is neither type, instead of
    // copying only part of it.
    return std::unique_ptr<Korvane::Rule>(new Korvane::ServiceRule(dynamic_cast<const Korvane::ServiceRule&>(rule)));
}

Korvane::Rule::ErrorsTreatment ErrorTreatmentFromText(const std::wstring& text)
{
    if (text == kErrorTreatmentTexts[0])
        return Korvane::Rule::ERRORS_TREATMENT_INFO;
    if (text == kErrorTreatmentTexts[1])
        return Korvane::Rule::ERRORS_TREATMENT_WARN;
    return Korvane::Rule::ERRORS_TREATMENT_ERROR;
}

Korvane::Rule::ErrorsTreatment InitialErrorTreatment(bool isNewRule, const Settings& settings,
                                                     const Korvane::Rule& rule)
{
    if (isNewRule) {
        const std::wstring stored = settings.ReadText(kTemplateErrorTreatmentKey, std::wstring());
        // The text is checked first because ErrorTreatmentFromText turns unknown text into error;
        // a missing or unknown template must fall through to the rule's own treatment.
        if (std::find(std::begin(kErrorTreatmentTexts), std::end(kErrorTreatmentTexts), stored) !=
            std::end(kErrorTreatmentTexts))
            return ErrorTreatmentFromText(stored);
    }
    switch (rule.GetErrorsTreatment()) {
    case Korvane::Rule::ERRORS_TREATMENT_INFO:
    case Korvane::Rule::ERRORS_TREATMENT_WARN:
        return rule.GetErrorsTreatment();
    default:
        return Korvane::Rule::ERRORS_TREATMENT_ERROR;
    }
}

bool InitialEnabled(bool isNewRule, const Settings& settings, const Korvane::Rule& rule)
{
    return isNewRule ? settings.ReadBool(kTemplateIsEnabledKey, true) : rule.IsEnabled();
}

bool ApplyRuleOk(RuleEditState& state, const GeneralFields& fields, const std::function<bool(Korvane::Rule&)>& save)
{
    std::unique_ptr<Korvane::Rule> copy = CloneRule(*state.working);
    // An earlier change counts only for an edited rule. A new rule confirmed again without edits
    // returns false, though state.changed stays true.
    bool changed = state.changed && !state.isNewRule;
    if (fields.name != copy->GetName().GetCStr()) {
        copy->SetName(fields.name.c_str());
        changed = true;
    }
    if (fields.enabled != copy->IsEnabled()) {
        copy->Enable(fields.enabled);
        changed = true;
    }
    const Korvane::Rule::ErrorsTreatment treatment =
        fields.errorTreatment ? ErrorTreatmentFromText(*fields.errorTreatment) : Korvane::Rule::ERRORS_TREATMENT_ERROR;
    // Compared before the setter below, which would make both sides equal.
    changed = changed || treatment != copy->GetErrorsTreatment();
    copy->SetErrorsTreatment(treatment);
    // Runs even when the fields already changed, since it also writes the derived dialog's values
    // into the copy.
    const bool saved = save(*copy);
    // Leaving here discards the copy, so the working rule stays as it was.
    if (!saved && !changed)
        return false;
    state.working.swap(copy);
    state.changed = true;
    return true;
}

void WriteRuleTemplates(Settings& settings, bool isNewRule, const GeneralFields& fields)
{
    if (isNewRule)
        settings.WriteBool(kTemplateIsEnabledKey, fields.enabled);
    if (fields.errorTreatment)
        settings.WriteText(kTemplateErrorTreatmentKey, *fields.errorTreatment);
}

} // namespace Editors
