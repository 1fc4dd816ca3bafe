#pragma once

#include "ServiceProtocol.h"

#include <wx/confbase.h>
#include <wx/string.h>

#include <array>

namespace KorvaneSsl {

enum CertificateColumn
{
    COLUMN_SUBJECT = 0,
    COLUMN_ISSUER = 1,
    COLUMN_EXPIRATION = 2,
    COLUMN_PRIVATE = 3,
    COLUMN_COUNT = 4,
    NOT_SORTED = 4
};

// Per-column directions (true: ascending) and the sorted column, NOT_SORTED for none.
struct SortState
{
    std::array<bool, COLUMN_COUNT> ascending{{false, false, false, false}};
    int sortedBy = NOT_SORTED;

    // Sorting by the column again inverts its direction when toggling; false for a column outside 0 to 3.
    bool SortBy(int column, bool toggle);
};

// Below zero when a sorts before b in the column's direction: names byte by byte, times as signed 64-bit
// numbers, certificates without a private key before those with one.
int CompareRows(const kors__SslCertificateShortInfo& a, const kors__SslCertificateShortInfo& b, int column,
                bool ascending);

// A stored sorted-by above 4 is ignored.
SortState ReadSortState(const wxConfigBase& config);
// All four directions; the sorted-by column only when one is sorted.
void WriteSortState(wxConfigBase& config, const SortState& state);

using ColumnWidths = std::array<int, COLUMN_COUNT>;

// An empty list: 200, 200, 120; otherwise the stored widths (200, 200, 210 by default). Column 3 is
// always 100.
ColumnWidths ChooseColumnWidths(const wxConfigBase& config, bool hasRows);
// Only the widths of the dragged columns are written; column 3 never.
void WriteColumnWidths(wxConfigBase& config, const ColumnWidths& widths, const std::array<bool, COLUMN_COUNT>& dragged);

enum class ImportKind
{
    X509,
    Pkcs12
};

// ".crt" and ".cer" in any case are X.509; everything else, ".pem" and no extension included, PKCS#12.
ImportKind RouteImport(const wxString& path);

// "yes" or "no".
wxString PrivateKeyText(bool isPrivate);

} // namespace KorvaneSsl
