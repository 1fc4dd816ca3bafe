#pragma once

#include <wx/confbase.h>

namespace KorvaneShell {

namespace Keys {
extern const char kRuleListSortedBy[];
} // namespace Keys

// "/RuleList/Columns/Sort/Direction/<column title>" and "/RuleList/Columns/Width/<column title>", 0-3.
wxString RuleListDirectionKey(int column);
wxString RuleListWidthKey(int column);

const int kRuleListColumns = 4;
const int kRuleListUnsorted = 4;

// The sorted column and the four directions (a set bit is ascending), kept between runs.
class RuleListSorting
{
public:
    // Missing keys leave descending and unsorted; a stored column outside 0-3 leaves it unsorted.
    void Load(const wxConfigBase& config);
    // The column only when one is sorted.
    void Save(wxConfigBase& config) const;

    int GetSortedBy() const { return m_sortedBy; }
    bool IsAscending(int column) const { return (m_directions >> column & 1) != 0; }
    // Makes the column the sorted one; toggle flips its direction only when it already was.
    void SortBy(int column, bool toggle);

private:
    unsigned m_directions = 0;
    int m_sortedBy = kRuleListUnsorted;
};

// A column fitted to its content that takes at least 0.8 of the list's width gets 0.35 of it.
int LimitFittedWidth(int fittedWidth, int clientWidth);

} // namespace KorvaneShell
