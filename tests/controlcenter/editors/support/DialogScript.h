#pragma once

// Driving modal dialogs in a test. Our own dialogs really run (so validators see shown fields and
// screenshots show them): the hook lets the modal run start and the step's action runs from the
// dialog's event queue, ending it, usually with a button click. Message boxes and other native dialogs
// are answered without being shown. Nested dialogs take the next step. A dialog without a step fails
// the test and is cancelled.

#include <wx/dialog.h>
#include <wx/modalhook.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace KorvaneTest {

class DialogScript : public wxModalDialogHook
{
public:
    using Action = std::function<void(wxDialog& dialog)>;

    DialogScript() { Register(); }
    ~DialogScript() override { Unregister(); }

    // The next dialog, titled so, runs and the action drives it.
    void Drive(const wxString& title, Action action);
    // The next dialog, titled so, is not shown and returns the code (wxID_YES for wxMessageBox's wxYES).
    void Answer(const wxString& title, int code);

    bool IsDone() const { return m_steps.empty(); }
    // Title and, for message boxes, "title: message" of every dialog met, in order.
    const std::vector<std::string>& Seen() const { return m_seen; }

protected:
    int Enter(wxDialog* dialog) override;

private:
    struct Step
    {
        wxString title;
        Action action;
        int code;
    };
    std::deque<Step> m_steps;
    std::vector<std::string> m_seen;
};

// Every window below this one, depth first in creation order.
void VisitDescendants(wxWindow& window, const std::function<void(wxWindow&)>& visit);

// The windows below this one that are of that class, in that order.
template <typename Control>
std::vector<Control*> DescendantsOfType(wxWindow& window)
{
    std::vector<Control*> found;
    VisitDescendants(window, [&found](wxWindow& candidate) {
        if (auto* control = dynamic_cast<Control*>(&candidate))
            found.push_back(control);
    });
    return found;
}

// A click on the button of that id (found anywhere in the window), as the toolkit sends it.
void ClickButton(wxWindow& window, int id);
// A click on the button that carries the label.
void ClickButtonLabelled(wxWindow& window, const wxString& label);
// The child window whose label is that text (check boxes, static texts, boxes).
wxWindow* FindLabelled(wxWindow& window, const wxString& label);

// Waits until the dialog is on the screen, then saves it as build/test-artifacts/screens/<name>.png.
void SaveDialogScreenshot(wxWindow& dialog, const std::string& name);

} // namespace KorvaneTest
