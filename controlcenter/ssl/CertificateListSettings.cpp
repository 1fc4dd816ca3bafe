/*
 * Keeps the certificate list's sort order and column widths in the configuration, compares rows
 * for sorting and picks the import format from a file name. ReadSortState gives a SortState,
 * SortBy changes it and WriteSortState stores it; CompareRows takes its column and direction. The
 * tables are indexed by CertificateColumn, so their order must follow that enum.
 */
#include "CertificateListSettings.h"

namespace KorvaneSsl {

namespace {

// The paths identify values already stored: after a rename the old value is no longer found and
// the default applies.
const char* const kDirectionKeys[COLUMN_COUNT] = {
    "/CertificateList/Columns/Sort/Direction/SubjectCommonName",
    "/CertificateList/Columns/Sort/Direction/IssuerCommonName",
    "/CertificateList/Columns/Sort/Direction/ExpirationData",
    "/CertificateList/Columns/Sort/Direction/Private"};
const char kSortedByKey[] = "/CertificateList/Columns/Sort/SortedBy";
// There is no entry for COLUMN_PRIVATE, whose width is fixed, so loops over the width tables must
// stop before it.
const char* const kWidthKeys[COLUMN_PRIVATE] = {
    "/CertificateList/Columns/Width/SubjectCommonName",
    "/CertificateList/Columns/Width/IssuerCommonName",
    "/CertificateList/Columns/Width/ExpirationData"};
const int kDefaultWidths[COLUMN_PRIVATE] = {200, 200, 210};
const int kEmptyListWidths[COLUMN_PRIVATE] = {200, 200, 120};
const int kPrivateColumnWidth = 100;

// std::string compares its bytes as unsigned characters, case-sensitively: "B" before "a".
template <typename T>
int Order(const T& a, const T& b)
{
    // Compares instead of subtracting, as the difference of two 64-bit times could overflow.
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

bool SortState::SortBy(int column, bool toggle)
{
    if (column < 0 || column >= COLUMN_COUNT)
        return false;
    // With column 0 sorted, SortBy(2, true) moves to column 2 and keeps its direction; a second
    // SortBy(2, true) inverts it.
    if (toggle && column == sortedBy)
        ascending[column] = !ascending[column];
    sortedBy = column;
    return true;
}

int CompareRows(const kors__SslCertificateShortInfo& a, const kors__SslCertificateShortInfo& b, int column,
                bool ascending)
{
    // Swapping the operands reverses every case below: "a" against "b" gives -1 ascending and 1
    // descending, while equal values give 0 both ways.
    const kors__SslCertificateShortInfo& first = ascending ? a : b;
    const kors__SslCertificateShortInfo& second = ascending ? b : a;
    switch (column) {
    case COLUMN_SUBJECT:
        return Order(first.subjectCommonName, second.subjectCommonName);
    case COLUMN_ISSUER:
        return Order(first.issuerCommonName, second.issuerCommonName);
    case COLUMN_EXPIRATION:
        return Order<int64_t>(first.validBeforeTimeUtc, second.validBeforeTimeUtc);
    case COLUMN_PRIVATE:
        return Order<int>(first.isPrivate ? 1 : 0, second.isPrivate ? 1 : 0);
    default:
        return 0;
    }
}

SortState ReadSortState(const wxConfigBase& config)
{
    SortState state;
    for (int column = 0; column < COLUMN_COUNT; ++column)
        state.ascending[column] = config.ReadBool(kDirectionKeys[column], false);
    const long sortedBy = config.ReadLong(kSortedByKey, NOT_SORTED);
    // The range is checked while the value is still a long, since a cast first could turn a huge
    // stored number into a valid column.
    state.sortedBy = sortedBy >= 0 && sortedBy < COLUMN_COUNT ? static_cast<int>(sortedBy) : NOT_SORTED;
    return state;
}

void WriteSortState(wxConfigBase& config, const SortState& state)
{
    for (int column = 0; column < COLUMN_COUNT; ++column)
        config.Write(kDirectionKeys[column], state.ascending[column]);
    // When nothing is sorted the key is not touched, so a column stored earlier stays in the
    // configuration.
    if (state.sortedBy != NOT_SORTED)
        config.Write(kSortedByKey, static_cast<long>(state.sortedBy));
}

ColumnWidths ChooseColumnWidths(const wxConfigBase& config, bool hasRows)
{
    ColumnWidths widths{};
    for (int column = 0; column < COLUMN_PRIVATE; ++column)
        widths[column] = hasRows ? static_cast<int>(config.ReadLong(kWidthKeys[column], kDefaultWidths[column]))
                                 : kEmptyListWidths[column];
    widths[COLUMN_PRIVATE] = kPrivateColumnWidth;
    return widths;
}

void WriteColumnWidths(wxConfigBase& config, const ColumnWidths& widths, const std::array<bool, COLUMN_COUNT>& dragged)
{
    for (int column = 0; column < COLUMN_PRIVATE; ++column) {
        if (dragged[column])
            config.Write(kWidthKeys[column], static_cast<long>(widths[column]));
    }
}

ImportKind RouteImport(const wxString& path)
{
    const wxString upper = path.Upper();
    // Only the end of the name decides, not the content: "ca.Cer" is X509, "ca.crt.bak" is Pkcs12.
    return upper.EndsWith(".CRT") || upper.EndsWith(".CER") ? ImportKind::X509 : ImportKind::Pkcs12;
}

wxString PrivateKeyText(bool isPrivate)
{
    return isPrivate ? "yes" : "no";
}

} // namespace KorvaneSsl
