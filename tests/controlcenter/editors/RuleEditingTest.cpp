/*
 * Tests the window-free logic of rule editing: copying a rule, choosing the first values of the
 * general fields, applying OK and writing the templates. An edit runs on a RuleEditState, whose
 * working rule ApplyRuleOk replaces by a changed copy when there is something to keep. Its return
 * value says whether the templates are to be written, while state.changed says whether the dialog
 * ends with OK, and the two can differ. WriteRuleTemplates is then called separately with the same
 * fields.
 */
#include "RuleEditing.h"

#include "EditorFakes.h"

#include <gtest/gtest.h>

using namespace Editors;
using namespace KorvaneTest;

// The rule is passed as its base type, so the copy has to find the real class itself. The endpoint
// count shows that the inputs of a tunnel are copied too, and the equal UUID keeps the copy
// recognizable as the same rule.
TEST(CloneRuleTest, KeepsTheDynamicTypeAndTheUuid)
{
    Korvane::TunnelRule tunnel;
    tunnel.SetName(L"t");
    tunnel.GetInputs().Append(Korvane::RuleEndpoint(L"tcp://127.0.0.1:1", true));
    const std::unique_ptr<Korvane::Rule> tunnelCopy = CloneRule(tunnel);
    // Stops the test on a wrong type, since the reference cast further down would throw.
    ASSERT_NE(dynamic_cast<Korvane::TunnelRule*>(tunnelCopy.get()), nullptr);
    EXPECT_EQ(tunnelCopy->GetUuid(), tunnel.GetUuid());
    EXPECT_EQ(dynamic_cast<Korvane::TunnelRule&>(*tunnelCopy).GetInputs().GetSize(), 1u);

    Korvane::ServiceRule service;
    const std::unique_ptr<Korvane::Rule> serviceCopy = CloneRule(service);
    ASSERT_NE(dynamic_cast<Korvane::ServiceRule*>(serviceCopy.get()), nullptr);
    EXPECT_EQ(serviceCopy->GetUuid(), service.GetUuid());
}

// The stored text must match exactly: "Warning" with a capital is ignored and the rule keeps its
// own treatment, as it does for an empty or absent text. An existing rule ignores the template
// altogether.
TEST(RuleTemplatesTest, ANewRuleTakesTheStoredTreatmentWhenItIsOneOfTheThree)
{
    struct Row
    {
        bool isNew;
        const wchar_t* stored;  // null: nothing stored
        Korvane::Rule::ErrorsTreatment own;
        Korvane::Rule::ErrorsTreatment shown;
    } rows[] = {
        {true, L"warning", Korvane::Rule::ERRORS_TREATMENT_ERROR, Korvane::Rule::ERRORS_TREATMENT_WARN},
        {true, L"information", Korvane::Rule::ERRORS_TREATMENT_ERROR, Korvane::Rule::ERRORS_TREATMENT_INFO},
        {true, L"Warning", Korvane::Rule::ERRORS_TREATMENT_ERROR, Korvane::Rule::ERRORS_TREATMENT_ERROR},
        {true, L"", Korvane::Rule::ERRORS_TREATMENT_WARN, Korvane::Rule::ERRORS_TREATMENT_WARN},
        {true, nullptr, Korvane::Rule::ERRORS_TREATMENT_ERROR, Korvane::Rule::ERRORS_TREATMENT_ERROR},
        {false, L"information", Korvane::Rule::ERRORS_TREATMENT_WARN, Korvane::Rule::ERRORS_TREATMENT_WARN},
    };
    for (const Row& row : rows) {
        MemorySettings settings;
        // A null row leaves the key out, which is a different case from storing an empty text.
        if (row.stored)
            settings.texts[kTemplateErrorTreatmentKey] = row.stored;
        Korvane::TunnelRule rule;
        rule.SetErrorsTreatment(row.own);
        EXPECT_EQ(InitialErrorTreatment(row.isNew, settings, rule), row.shown) << (row.stored ? row.stored : L"-");
    }
}

TEST(RuleTemplatesTest, TheEnabledBoxOfANewRuleFollowsTheTemplate)
{
    MemorySettings settings;
    Korvane::TunnelRule rule;
    // The rule is given the opposite of the expected value each time, so the result must come from
    // the default or the template. The last check passes false for isNew, and there the rule's own
    // value wins over the stored false.
    rule.Enable(false);
    EXPECT_TRUE(InitialEnabled(true, settings, rule)) << "default true";
    settings.bools[kTemplateIsEnabledKey] = false;
    rule.Enable(true);
    EXPECT_FALSE(InitialEnabled(true, settings, rule));
    EXPECT_TRUE(InitialEnabled(false, settings, rule));
}

namespace {

enum class Field { None, Name, Enabled, Treatment };

// The first four members are the input of a run. Of the expected results, ok is compared with
// state.changed and templates with the value returned by ApplyRuleOk.
struct OkRow
{
    bool isNew;
    bool changedBefore;
    Field edited;
    bool saveReports;
    bool ok;
    bool templates;
};

} // namespace

// One run of OK: the general fields as shown, one of them edited, and a derived save that does or does
// not report a change.
TEST(RuleOkTest, TheCodeTemplatesAndWorkingRuleFollowWhatChanged)
{
    // The flag set beforehand is enough for OK in both kinds of rule, but it leads to templates
    // only for an existing one. Compare {false, true, None, false}, which writes them, with {true,
    // true, None, false}, which does not: a new rule needs an edited field or a save that reports
    // a change.
    const OkRow rows[] = {
        {false, false, Field::None, false, false, false},
        {false, false, Field::Name, false, true, true},
        {false, false, Field::Enabled, false, true, true},
        {false, false, Field::Treatment, false, true, true},
        {false, false, Field::None, true, true, true},
        {false, true, Field::None, false, true, true},
        {true, false, Field::None, false, false, false},
        {true, true, Field::None, false, true, false},  // endpoints added, general fields left as shown
        {true, true, Field::Name, false, true, true},
        {true, false, Field::None, true, true, true},
        {true, false, Field::Treatment, false, true, true},
    };
    for (const OkRow& row : rows) {
        SCOPED_TRACE(testing::Message() << "new " << row.isNew << " changed " << row.changedBefore << " field "
                                        << int(row.edited) << " save " << row.saveReports);
        Korvane::TunnelRule original;
        original.SetName(L"web");
        original.SetErrorsTreatment(Korvane::Rule::ERRORS_TREATMENT_WARN);
        RuleEditState state{CloneRule(original), row.isNew, row.changedBefore};
        // Kept only to compare addresses. It must not be dereferenced after OK, because the state
        // may have replaced and freed that rule by then.
        const Korvane::Rule* before = state.working.get();

        // These equal the original rule, with its name "web", enabled and treated as a warning. A
        // row that edits nothing therefore really has no difference to find.
        GeneralFields fields{L"web", true, std::wstring(L"warning")};
        if (row.edited == Field::Name)
            fields.name = L"mail";
        if (row.edited == Field::Enabled)
            fields.enabled = false;
        if (row.edited == Field::Treatment)
            fields.errorTreatment = L"information";
        int saves = 0;
        const bool templates = ApplyRuleOk(state, fields, [&](Korvane::Rule& copy) {
            ++saves;
            EXPECT_NE(&copy, before) << "the derived save works on a copy";
            // Without a report the name is set to what it already is. With one, "saved" has to
            // reach the working rule and must not be overwritten by the name field.
            copy.SetName(row.saveReports ? L"saved" : copy.GetName());
            return row.saveReports;
        });

        // The save runs exactly once even when no field changed, because its answer is part of the
        // decision.
        EXPECT_EQ(saves, 1);
        // Spells out the rule behind the table, so a new row that contradicts it fails here even
        // if the code agrees with the row.
        EXPECT_EQ(templates, row.ok && (row.edited != Field::None || row.saveReports || !row.isNew));
        EXPECT_EQ(templates, row.templates);
        EXPECT_EQ(state.changed, row.ok);
        EXPECT_EQ(state.working.get() != before, row.templates) << "the copy is swapped in exactly with the templates";
        EXPECT_EQ(state.working->GetUuid(), original.GetUuid());
        // Otherwise the old working rule is still in place, and the fields were not applied to it.
        if (row.templates) {
            EXPECT_EQ(std::wstring(state.working->GetName().GetCStr()),
                      row.saveReports ? L"saved" : fields.name);
            EXPECT_EQ(state.working->IsEnabled(), fields.enabled);
        }
    }
}

// The wizard has no treatment choice: the rule gets "error" and only the enabled template is written.
TEST(RuleOkTest, WithoutATreatmentChoiceTheRuleGetsErrorAndOnlyTheEnabledTemplate)
{
    Korvane::TunnelRule original;
    original.SetErrorsTreatment(Korvane::Rule::ERRORS_TREATMENT_INFO);
    RuleEditState state{CloneRule(original), true, false};
    const GeneralFields fields{L"", true, std::nullopt};
    // No treatment is given and the save reports nothing, yet OK must count as a change here. The
    // rule starts with information, so the error seen next was set by this call.
    ASSERT_TRUE(ApplyRuleOk(state, fields, [](Korvane::Rule&) { return false; }));
    EXPECT_EQ(state.working->GetErrorsTreatment(), Korvane::Rule::ERRORS_TREATMENT_ERROR);
    MemorySettings settings;
    WriteRuleTemplates(settings, true, fields);
    EXPECT_EQ(settings.written, std::vector<std::string>{"/Rule/Template/IsEnabled"});
}

// The order of the record matters: enabled comes first, then the treatment. The name is left out,
// as it belongs to one rule and is no default for the next.
TEST(RuleTemplatesTest, EnabledIsWrittenForNewRulesOnlyAndTheTreatmentForBoth)
{
    const GeneralFields fields{L"x", false, std::wstring(L"warning")};
    MemorySettings created;
    WriteRuleTemplates(created, true, fields);
    EXPECT_EQ(created.written, (std::vector<std::string>{"/Rule/Template/IsEnabled", "/Rule/Template/ErrorTreatment"}));
    EXPECT_FALSE(created.bools["/Rule/Template/IsEnabled"]);
    EXPECT_EQ(created.texts["/Rule/Template/ErrorTreatment"], L"warning");
    MemorySettings edited;
    WriteRuleTemplates(edited, false, fields);
    EXPECT_EQ(edited.written, std::vector<std::string>{"/Rule/Template/ErrorTreatment"});
}
