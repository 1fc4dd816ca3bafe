/*
 * Builds the toolbar and the menu bar from constant tables in which a row is either a command or a
 * separator. MakeToolBar walks kTools, while MakeMenuBar turns the item tables into menus through
 * MakeMenu and AddItems. The rows carry only command ids: nothing is bound or enabled here, so a
 * new row also needs a handler in the frame. Pictures are loaded from the theme row by row, and a
 * missing one never drops its command.
 */
#include "MainFrameBars.h"

#include "Commands.h"
#include "Theme.h"

#include <wx/frame.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

namespace KorvaneShell {

namespace {

// Marks a row that is no command, so no real command may have the id 0. The other fields of such a
// row are null, and the loops test the id before they touch them.
const int kSeparator = 0;

// The image must be given for every row but a separator, because MakeToolBar loads it without
// testing for null.
struct Tool
{
    int id;
    const char* image;
    const char* tooltip;
};

// Each of these commands also stands in a menu below under the same id, which lets the frame
// enable both places by one id.
const Tool kTools[] = {
    {ID_COMMAND_NEW_RULE, "AddRuleIconBig.png", "New Rule"},
    {ID_COMMAND_EDIT_RULE, "EditRuleIconBig.png", "Edit Rule"},
    {kSeparator, nullptr, nullptr},
    {ID_COMMAND_CUT_RULES, "CutIconBig.png", "Cut Rule(s)"},
    {ID_COMMAND_COPY_RULES, "CopyIconBig.png", "Copy Rule(s)"},
    {ID_COMMAND_PASTE_RULES, "PasteIconBig.png", "Pase Rule(s)"},
    {ID_COMMAND_DELETE_RULES, "RemoveRuleIconBig.png", "Delete Rule(s)"},
    {kSeparator, nullptr, nullptr},
    {ID_COMMAND_ENABLE_RULES, "GoRuleIconBig.png", "Enable Rule(s)"},
    {ID_COMMAND_DISABLE_RULES, "RuleIconBig.png", "Disable Rule(s)"},
    {kSeparator, nullptr, nullptr},
    {ID_COMMAND_SHOW_LOG, "LogIconBig.png", "Show/Hide Log"},
    {kSeparator, nullptr, nullptr},
    {ID_COMMAND_START_SERVICE, "PlayIconBig.png", "Start Korvane"},
    {ID_COMMAND_STOP_SERVICE, "StopIconBig.png", "Stop Korvane"},
    {kSeparator, nullptr, nullptr},
    {ID_COMMAND_HELP_TOPICS, "HelpIconBig.png", "Help Topics"},
    {ID_COMMAND_SUBMIT_ISSUE, "BugIconBig.png", "Submit Issue"},
};

// In the label, & marks the letter that picks the item from the keyboard, and the text after the
// tab is the shortcut, which the toolkit both shows and obeys. Unlike a tool's, the image may be
// null.
struct Item
{
    int id;
    const char* label;
    const char* image;
};

const Item kNewItems[] = {
    {ID_COMMAND_NEW_RULE, "&Rule...\tCtrl-N", "AddRuleIcon.png"},
    {ID_COMMAND_NEW_ADVANCED_RULE, "Advanced Rule...", nullptr},
    {ID_COMMAND_NEW_UPNP_RULE, "External Port Mapping by &UPnP...", nullptr},
    {ID_COMMAND_NEW_FTP_RULE, "Advanced Rule for &FTP Tunnel...", nullptr},
};

const Item kBackupItems[] = {
    {ID_COMMAND_BACKUP_RULE_SET, "Backup &rule set...", nullptr},
    {ID_COMMAND_BACKUP_SELECTED_RULES, "Backup &selected rules...", nullptr},
};

// Only the tail of the File menu: MakeMenuBar puts the New and Backup submenus before these rows.
const Item kFileItems[] = {
    {ID_COMMAND_RESTORE_RULES, "&Restore rules...", nullptr},
    {kSeparator, nullptr, nullptr},
    {ID_COMMAND_EXIT, "E&xit", nullptr},
};

// The toolkit reads both - and + as the joint in a shortcut, so Ctrl-X and Ctrl+Shift+DEL both
// work.
const Item kEditItems[] = {
    {ID_COMMAND_CUT_RULES, "Cu&t Rule(s)\tCtrl-X", "CutIcon.png"},
    {ID_COMMAND_COPY_RULES, "&Copy Rule(s)\tCtrl-C", "CopyIcon.png"},
    {ID_COMMAND_PASTE_RULES, "&Pase Rule(s)\tCtrl-V", "PasteIcon.png"},
    {ID_COMMAND_DELETE_RULES, "&Delete Rule(s)\tDEL", "RemoveRuleIcon.png"},
    {ID_COMMAND_DELETE_ALL_RULES, "Delete &All Rules\tCtrl+Shift+DEL", nullptr},
    {kSeparator, nullptr, nullptr},
    {ID_COMMAND_SELECT_ALL, "&Select All\tCtrl-A", nullptr},
    {kSeparator, nullptr, nullptr},
    {ID_COMMAND_EDIT_RULE, "&Edit Rule...", "EditRuleIcon.png"},
    {kSeparator, nullptr, nullptr},
    {ID_COMMAND_ENABLE_RULES, "E&nable Rule(s)", "GoRuleIcon.png"},
    {ID_COMMAND_DISABLE_RULES, "D&isable Rule(s)", "RuleIcon.png"},
    {kSeparator, nullptr, nullptr},
    {ID_COMMAND_APPLY_SELECTED_CHANGES, "App&ly Rule(s) Changes", nullptr},
    {ID_COMMAND_CANCEL_SELECTED_CHANGES, "Cancel &Rule(s) Changes", nullptr},
};

// The rows may be reordered for display, but the ids may not: the frame works out the sort
// argument from their distance to the first.
const Item kViewItems[] = {
    {ID_COMMAND_SORT_BY_NAME, "Sort Rules by &Name", nullptr},
    {ID_COMMAND_SORT_BY_INPUTS, "Sort Rules by &Inputs", nullptr},
    {ID_COMMAND_SORT_BY_DESTINATIONS, "Sort Rules by &Destintation", nullptr},
    {ID_COMMAND_SORT_BY_STATE, "Sort Rules by &State", nullptr},
};

const Item kServiceItems[] = {
    {ID_COMMAND_SHOW_LOG, "Show/Hide &Log...\tF2", "LogIcon.png"},
    {kSeparator, nullptr, nullptr},
    {ID_COMMAND_APPLY_CHANGES, "&Apply Changes\tCtrl-S", nullptr},
    {ID_COMMAND_CANCEL_CHANGES, "&Cancel Changes", nullptr},
    {kSeparator, nullptr, nullptr},
    {ID_COMMAND_START_SERVICE, "&Start Korvane\tF10", "PlayIcon.png"},
    {ID_COMMAND_STOP_SERVICE, "S&top Korvane\tCtrl+F10", "StopIcon.png"},
    {kSeparator, nullptr, nullptr},
    {ID_COMMAND_MANAGE_CERTIFICATES, "&Manage SSL Certificates...", nullptr},
};

const Item kHelpItems[] = {
    {ID_COMMAND_HELP_TOPICS, "&Help Topics", "HelpIcon.png"},
    {kSeparator, nullptr, nullptr},
    {ID_COMMAND_WEB_SITE, "&Web Site", nullptr},
    {ID_COMMAND_BLOG, "&Blog", "BloggerIcon.png"},
    {ID_COMMAND_SUBMIT_ISSUE, "&Submit Issue...", "BugIcon.png"},
    {kSeparator, nullptr, nullptr},
    {ID_COMMAND_ABOUT, "&About...", nullptr},
};

// The callers test the result with IsOk, as each deals with a missing picture in its own way.
wxBitmap LoadBitmap(const Theme& theme, const char* image)
{
    wxBitmap bitmap;
    theme.GetImage(bitmap, image);
    return bitmap;
}

// Taking the array by reference lets the compiler deduce its length, so the tables need no end
// mark. A plain pointer would not compile here.
template <size_t Count>
void AddItems(wxMenu& menu, const Item (&items)[Count], const Theme& theme)
{
    for (const Item& item : items) {
        if (item.id == kSeparator) {
            menu.AppendSeparator();
            continue;
        }
        auto* entry = new wxMenuItem(&menu, item.id, item.label);
        // GTK takes the image only while the item is not in a menu yet.
        if (item.image != nullptr) {
            const wxBitmap bitmap = LoadBitmap(theme, item.image);
            if (bitmap.IsOk())
                entry->SetBitmap(bitmap);
        }
        // From here on the menu owns the entry and deletes it.
        menu.Append(entry);
    }
}

// The menu belongs to nobody until the caller appends it to a bar or to another menu, which then
// deletes it.
template <size_t Count>
wxMenu* MakeMenu(const Item (&items)[Count], const Theme& theme)
{
    auto* menu = new wxMenu();
    AddItems(*menu, items, theme);
    return menu;
}

} // namespace

// The frame creates the bar and so keeps it as its own, which is how GetToolBar finds it later.
void MakeToolBar(wxFrame& frame, const Theme& theme)
{
    wxToolBar* bar = frame.CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER, 0, "toolbar");
    // Before the first tool: the bar's size follows the size set here.
    bar->SetToolBitmapSize(wxSize(24, 24));
    for (const Tool& tool : kTools) {
        if (tool.id == kSeparator) {
            bar->AddSeparator();
            continue;
        }
        // A tool is added with a bitmap in any case, so one of the bar's own picture size stands
        // in for a missing image and the tools stay aligned.
        wxBitmap bitmap = LoadBitmap(theme, tool.image);
        if (!bitmap.IsOk())
            bitmap = wxBitmap(24, 24);
        // The label stays empty. The tooltip is the tool's short help, which the frame also shows
        // in the status line.
        bar->AddTool(tool.id, wxString(), bitmap, tool.tooltip);
    }
    // Must follow the last tool: the toolkit lays out the added tools in this call.
    bar->Realize();
}

// Menus appear in the order in which they are appended. The caller has to give the bar to a frame,
// which then owns it and its menus.
wxMenuBar* MakeMenuBar(const Theme& theme)
{
    auto* file = new wxMenu();
    file->AppendSubMenu(MakeMenu(kNewItems, theme), "&New");
    file->AppendSeparator();
    file->AppendSubMenu(MakeMenu(kBackupItems, theme), "&Backup");
    AddItems(*file, kFileItems, theme);

    auto* bar = new wxMenuBar();
    bar->Append(file, "&File");
    bar->Append(MakeMenu(kEditItems, theme), "&Edit");
    bar->Append(MakeMenu(kViewItems, theme), "&View");
    bar->Append(MakeMenu(kServiceItems, theme), "&Service");
    bar->Append(MakeMenu(kHelpItems, theme), "&Help");
    return bar;
}

} // namespace KorvaneShell
