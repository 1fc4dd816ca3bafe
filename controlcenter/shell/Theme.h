#pragma once

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/image.h>

#include <string>

namespace KorvaneShell {

// The windows' images and list-row colours. Images are PNG files of the theme folder, read again on
// every call, so that a replaced file shows in the next window that loads it. The PNG handler must be
// registered first (the application does it).
class Theme
{
public:
    // The "templates" folder beside the running program.
    Theme();
    explicit Theme(const std::string& folder);

    const std::string& GetFolder() const { return m_folder; }

    // The file's image; an invalid one, with a line in the toolkit's log, when it cannot be read.
    wxImage LoadImage(const std::string& fileName) const;
    void GetImage(wxBitmap& bitmap, const std::string& fileName) const;

    // Sort arrows for column headers: 16x16, a triangle of #ACA899 on a transparent ground.
    static wxImage MakeSortArrow(bool ascending);
    void GetSortAscImage(wxBitmap& bitmap) const;
    void GetSortDescImage(wxBitmap& bitmap) const;

    // Rows of even index take the first colour, the others the second.
    const wxColour& GetFirstRowColour() const { return m_firstRowColour; }
    const wxColour& GetSecondRowColour() const { return m_secondRowColour; }

private:
    std::string m_folder;
    wxColour m_firstRowColour;
    wxColour m_secondRowColour;
};

} // namespace KorvaneShell
