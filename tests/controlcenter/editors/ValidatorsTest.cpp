/*
 * Runs the editors' field validators inside a real wxDialog and checks what they refuse, what they
 * write back and which warning they give. The tests add fields carrying a validator to a
 * FieldsDialog and call Validate(), which goes through the nested windows. Warnings are collected
 * by the fixture, so their texts can be compared. Tests that look at the focus first wait until
 * the dialog is on screen, because focus changes arrive through the event loop. The last test
 * leaves validation aside and sends real key presses through a text handler.
 */
#include "Validators.h"

#include "EditingHelpers.h"
#include "EditorDialogTest.h"
#include "GuiTesting.h"

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <memory>

using namespace KorvaneTest;

namespace {

// A dialog with fields in a static box inside a panel, so that the panel can be hidden.
class FieldsDialog : public wxDialog
{
public:
    FieldsDialog() : wxDialog(nullptr, wxID_ANY, "Fields")
    {
        // The fields are not direct children of the dialog, so validation and data transfer have
        // to be told to descend through the panel and the static box.
        SetExtraStyle(GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);
        panel = new wxPanel(this);
        wxStaticBoxSizer* box = new wxStaticBoxSizer(wxVERTICAL, panel, "Network");
        // The static box is the parent of the fields, while its sizer, which belongs to the panel,
        // lays them out.
        boxWindow = box->GetStaticBox();
        panel->SetSizer(box);
        wxBoxSizer* main = new wxBoxSizer(wxVERTICAL);
        main->Add(panel, 0, wxEXPAND | wxALL, 10);
        SetSizer(main);
    }

    wxTextCtrl* AddField(const wxString& text, const wxValidator& validator)
    {
        // The control keeps its own clone of the validator, so callers may pass a temporary.
        wxTextCtrl* field = new wxTextCtrl(boxWindow, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0, validator);
        panel->GetSizer()->Add(field, 0, wxEXPAND | wxALL, 5);
        // Fields are also added while the dialog is already on screen, so the size is worked out
        // again after each one.
        Fit();
        return field;
    }

    // Neither pointer owns its window: wxWidgets deletes child windows together with their parent.
    wxPanel* panel;
    wxWindow* boxWindow;
};

class ValidatorsTest : public EditorDialogTest
{
};

} // namespace

TEST_F(ValidatorsTest, HiddenFieldsAreSkippedOnlyWithTheFlag)
{
    for (const bool skipIfHidden : {true, false}) {
        SCOPED_TRACE(skipIfHidden);
        std::unique_ptr<FieldsDialog> dialog(new FieldsDialog());
        // With the flag set, the hidden form passes only when none of the five fields refuses its
        // text; without the flag a single refusal is enough to fail it.
        dialog->AddField("bad host", HostValidator(skipIfHidden));
        dialog->AddField("80a", NetworPortValidator(skipIfHidden));
        dialog->AddField("a\\b", PipeValidator(skipIfHidden));
        dialog->AddField(" 9", NumericValidator("data bits", Editors::kSerialDataBitsRange, skipIfHidden));
        dialog->AddField("", NotEmptyValidator("serial line", skipIfHidden));
        dialog->Show();
        dialog->panel->Hide();
        // IsShown() reports a window's own state and ignores hidden parents, so a field in the
        // hidden panel still counts as shown. A validator that skips hidden fields has to look at
        // the parents too.
        wxTextCtrl* inBox = dynamic_cast<wxTextCtrl*>(dialog->boxWindow->GetChildren().front());
        ASSERT_NE(inBox, nullptr);
        EXPECT_TRUE(inBox->IsShown()) << "the toolkit's own test would not see the hidden panel";
        EXPECT_EQ(dialog->Validate(), skipIfHidden);
        dialog->panel->Show();
        EXPECT_FALSE(dialog->Validate()) << "shown fields are checked";
        // Destroy() puts off deleting a top-level window, so the pointer is released afterwards;
        // otherwise the dialog would be deleted twice. If the assertion above returns early, the
        // unique_ptr still deletes it.
        dialog->Destroy();
        dialog.release();
    }
}

TEST_F(ValidatorsTest, AFailingFieldGetsTheFocusWithItsTextSelected)
{
    struct Row
    {
        // A factory instead of a validator, so that each row creates its own just before its field
        // is added.
        std::function<wxValidator*()> validator;
        // The text has to fail for its content: in " 8 0 " it is the blank between the digits that
        // matters, since blanks around a port are only cut off, as " 70000 " shows in the next
        // test.
        const char* text;
        const char* message;
    } rows[] = {
        {[] { return new HostValidator(); }, "db_1",
         "Please, provide a valid host name or IP address.\n"
         "Ex.: www.example.com, localhost, 127.0.0.1, 192.168.2.24."},
        {[] { return new NetworPortValidator(); }, " 8 0 ", "Please, provide a valid network port."},
        {[] { return new PipeValidator(); }, "///",
         "Please, provide a valid pipe name.\nEx.: MyPipeName, "
         "MyPipeName/Test, MyPipeName_{E8971C26-CA8E-11DD-BD0D-DD6855D89593}."},
        {[] { return new NumericValidator("speed (baud)", Editors::kSerialSpeedRange); }, "99999999999",
         "Please, provide a valid speed (baud) value (from 1 to 4000000)."},
        {[] { return new NotEmptyValidator("serial line"); }, "  ",
         "Please, provide a valid serial line value (cannot be empty)."},
    };
    // The deleter calls Destroy(), so the dialog is also disposed of the wxWidgets way when an
    // assertion leaves the test early.
    std::unique_ptr<FieldsDialog, void (*)(FieldsDialog*)> dialog(new FieldsDialog(),
                                                                   [](FieldsDialog* shown) { shown->Destroy(); });
    // This field holds a valid text, so it never causes the refusal and can serve as the place
    // where the focus waits.
    wxTextCtrl* other = dialog->AddField("localhost", HostValidator());
    dialog->Show();
    ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
    for (const Row& row : rows) {
        std::unique_ptr<wxValidator> validator(row.validator());
        wxTextCtrl* field = dialog->AddField(row.text, *validator);
        // The focus is parked elsewhere first; otherwise finding it on the failing field would not
        // prove that validation moved it there.
        other->SetFocus();
        PumpUntil([&] { return wxWindow::FindFocus() == other; });
        // Warnings pile up over the rows, so each row compares with the count from just before its
        // own validation.
        const std::size_t before = Warnings().size();
        EXPECT_FALSE(dialog->Validate()) << row.text;
        EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == field; })) << row.text;
        // GetSelection() has to overwrite these values: a start left at -1 fails the check for 0.
        long from = -1;
        long to = -1;
        field->GetSelection(&from, &to);
        EXPECT_EQ(from, 0) << row.text;
        EXPECT_EQ(to, field->GetLastPosition()) << row.text;
        EXPECT_EQ(field->GetValue(), row.text) << "a refused text stays as typed";
        ASSERT_EQ(Warnings().size(), before + 1) << row.text;
        EXPECT_EQ(Warnings().back(), row.message);
        // The refused field has to go before the next row, or its text would fail validation again
        // and the next row's message would not be the only new one.
        field->Destroy();
    }
}

TEST_F(ValidatorsTest, AcceptedTextsAreCleanedAndTransfersSucceedQuietly)
{
    std::unique_ptr<FieldsDialog, void (*)(FieldsDialog*)> dialog(new FieldsDialog(),
                                                                   [](FieldsDialog* shown) { shown->Destroy(); });
    wxTextCtrl* host = dialog->AddField("Example.COM  ", HostValidator());
    wxTextCtrl* port = dialog->AddField(" 70000 ", NetworPortValidator());
    wxTextCtrl* pipe = dialog->AddField("a/b  ", PipeValidator());
    wxTextCtrl* line = dialog->AddField("ttyS0 ", NotEmptyValidator("serial line"));
    wxTextCtrl* user = dialog->AddField("", HttpProxyAuthUserNameValidator());
    wxTextCtrl* password = dialog->AddField("", HttpProxyAuthPasswordValidator());
    // The transfer methods of the wxValidator base class return false, which makes the dialog's
    // transfer fail, so these validators have to answer true although they move no data.
    EXPECT_TRUE(dialog->TransferDataToWindow());
    dialog->Show();
    EXPECT_TRUE(dialog->Validate());
    EXPECT_TRUE(dialog->TransferDataFromWindow());
    // The blanks at the ends are gone and the letter case is kept.
    EXPECT_EQ(host->GetValue(), "Example.COM");
    EXPECT_EQ(port->GetValue(), "70000");
    EXPECT_EQ(pipe->GetValue(), "a/b");
    EXPECT_EQ(line->GetValue(), "ttyS0 ") << "not-empty writes nothing back";
    EXPECT_EQ(user->GetValue(), "");
    EXPECT_EQ(password->GetValue(), "");
    // wxWidgets logs a warning when a transfer to the window fails, so the log has to be empty as
    // well.
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front().text;
}

TEST_F(ValidatorsTest, TheLogFolderIsCheckedWhileItsBoxIsTicked)
{
    std::unique_ptr<FieldsDialog, void (*)(FieldsDialog*)> dialog(new FieldsDialog(),
                                                                   [](FieldsDialog* shown) { shown->Destroy(); });
    wxCheckBox* logging = new wxCheckBox(dialog->boxWindow, wxID_ANY, "Log data");
    dialog->panel->GetSizer()->Add(logging);
    wxTextCtrl* other = dialog->AddField("localhost", HostValidator());
    // The validator is given the check box and follows its current state: the relative path "logs"
    // passes while the box is clear and is refused once it is ticked.
    wxTextCtrl* folder = dialog->AddField("logs", LogFolderValidator(logging));
    dialog->Show();
    ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
    other->SetFocus();
    PumpUntil([&] { return wxWindow::FindFocus() == other; });
    EXPECT_TRUE(dialog->Validate()) << "any folder while logging is off";
    // SetValue() sends no event, so the validator can learn of the tick only by reading the box
    // when it validates.
    logging->SetValue(true);
    EXPECT_FALSE(dialog->Validate());
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_EQ(Warnings()[0],
              "Please, provide an absolute valid path for the log folder.\nEx.: \"/var/tmp/Korvane logs\".");
    // Pending events run first, so a focus change that was merely queued would be seen by the next
    // check.
    wxTheApp->Yield(true);
    EXPECT_EQ(wxWindow::FindFocus(), other) << "the focus stays";
    folder->ChangeValue("/var/tmp/Korvane logs");
    EXPECT_TRUE(dialog->Validate());
}

// Real key presses: the refused letter never shows and the caret stays where it was typed.
TEST_F(ValidatorsTest, APortFieldTakesDigitsOnly)
{
    std::unique_ptr<FieldsDialog, void (*)(FieldsDialog*)> dialog(new FieldsDialog(),
                                                                   [](FieldsDialog* shown) { shown->Destroy(); });
    wxTextCtrl* port = dialog->AddField("80", NetworPortValidator());
    // Shared with the handler, which takes it by reference: it holds the text to go back to when a
    // key is refused.
    wxString lastValid = "80";
    port->Bind(wxEVT_TEXT, [&](wxCommandEvent&) { RestrictPortText(port, lastValid); });
    dialog->Show();
    ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
    port->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == port; }));
    // The caret goes between the 8 and the 0, so its position shows in the result: the 5 typed
    // later gives "850", whereas a caret moved to the end would give "805".
    port->SetInsertionPoint(1);
    wxUIActionSimulator keys;
    keys.Text("a");
    // A refused letter leaves no change to wait for, so the condition is never true and events are
    // simply pumped for 0.3 seconds.
    PumpUntil([] { return false; }, 0.3);
    EXPECT_EQ(port->GetValue(), "80");
    EXPECT_EQ(port->GetInsertionPoint(), 1);
    keys.Text("5");
    EXPECT_TRUE(PumpUntil([&] { return port->GetValue() == "850"; })) << port->GetValue();
    EXPECT_EQ(lastValid, "850");
    port->SelectAll();
    keys.Char(WXK_BACK);
    EXPECT_TRUE(PumpUntil([&] { return port->GetValue().empty(); })) << "clearing is allowed";
    // An empty field is let through without becoming the text to go back to.
    EXPECT_EQ(lastValid, "850");
}
