/*
 * Loads theme images from a folder and draws the sort arrows in memory, so the arrows need no
 * file.
 */
#include "Theme.h"

#include <Korvane/Platform/Paths.h>

namespace KorvaneShell {

namespace {

const int kArrowSize = 16;
const int kArrowColumn = 8;
const int kArrowFirstRow = 6;
const int kArrowRows = 5;

} // namespace

Theme::Theme() : Theme(Korvane::Platform::GetExecutableFolder() + "/templates")
{
}

Theme::Theme(const std::string& folder)
    : m_folder(folder), m_firstRowColour(255, 255, 255), m_secondRowColour(255, 255, 235)
{
}

wxImage Theme::LoadImage(const std::string& fileName) const
{
    wxImage image;
    image.LoadFile(wxString::FromUTF8(m_folder + "/" + fileName), wxBITMAP_TYPE_PNG);
    return image;
}

// An unreadable file clears the caller's bitmap instead of leaving its former image, and an
// invalid image is never passed to the wxBitmap conversion.
void Theme::GetImage(wxBitmap& bitmap, const std::string& fileName) const
{
    const wxImage image = LoadImage(fileName);
    bitmap = image.IsOk() ? wxBitmap(image) : wxBitmap();
}

wxImage Theme::MakeSortArrow(bool ascending)
{
    wxImage arrow(kArrowSize, kArrowSize);
    // Creates the alpha channel, which must exist before single pixels can be given an alpha
    // value.
    arrow.SetAlpha();
    for (int y = 0; y < kArrowSize; ++y)
        for (int x = 0; x < kArrowSize; ++x) {
            arrow.SetRGB(x, y, 0xAC, 0xA8, 0x99);
            arrow.SetAlpha(x, y, wxIMAGE_ALPHA_TRANSPARENT);
        }
    for (int row = 0; row < kArrowRows; ++row) {
        // Ascending widens downwards: row 0 has half-width 0 and sets one pixel at column 8, row 4
        // has half-width 4 and sets columns 4 to 12. Descending runs the same widths in reverse.
        const int halfWidth = ascending ? row : kArrowRows - 1 - row;
        for (int x = kArrowColumn - halfWidth; x <= kArrowColumn + halfWidth; ++x)
            arrow.SetAlpha(x, kArrowFirstRow + row, wxIMAGE_ALPHA_OPAQUE);
    }
    return arrow;
}

void Theme::GetSortAscImage(wxBitmap& bitmap) const
{
    bitmap = wxBitmap(MakeSortArrow(true));
}

void Theme::GetSortDescImage(wxBitmap& bitmap) const
{
    bitmap = wxBitmap(MakeSortArrow(false));
}

} // namespace KorvaneShell
