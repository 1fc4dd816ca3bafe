/*
 * Keeps the rule list's sort state in a wxConfig store and limits fitted column widths. The
 * directions share one unsigned, a bit per column, but are stored as one boolean per column title,
 * so changing a title loses what was stored under it.
 */
#include "RuleListSettings.h"

namespace KorvaneShell {

namespace Keys {
const char kRuleListSortedBy[] = "/RuleList/Columns/Sort/SortedBy";
} // namespace Keys

namespace {

const char* const kColumnTitles[kRuleListColumns] = {"Name", "Inputs", "Destinations", "State"};

} // namespace

wxString RuleListDirectionKey(int column)
{
    return wxString("/RuleList/Columns/Sort/Direction/") + kColumnTitles[column];
}

wxString RuleListWidthKey(int column)
{
    return wxString("/RuleList/Columns/Width/") + kColumnTitles[column];
}

void RuleListSorting::Load(const wxConfigBase& config)
{
    m_directions = 0;
    for (int column = 0; column < kRuleListColumns; ++column) {
        bool ascending = false;
        if (config.Read(RuleListDirectionKey(column), &ascending, false) && ascending)
            m_directions |= 1u << column;
    }
    // The range is checked on the long, before the cast, so a large stored value cannot turn into
    // a valid column.
    const long sortedBy = config.ReadLong(Keys::kRuleListSortedBy, kRuleListUnsorted);
    m_sortedBy = sortedBy >= 0 && sortedBy < kRuleListColumns ? static_cast<int>(sortedBy) : kRuleListUnsorted;
}

void RuleListSorting::Save(wxConfigBase& config) const
{
    for (int column = 0; column < kRuleListColumns; ++column)
        config.Write(RuleListDirectionKey(column), IsAscending(column));
    if (m_sortedBy != kRuleListUnsorted)
        config.Write(Keys::kRuleListSortedBy, static_cast<long>(m_sortedBy));
}

void RuleListSorting::SortBy(int column, bool toggle)
{
    if (column < 0 || column >= kRuleListColumns)
        return;
    // Tested before m_sortedBy changes, so moving to another column keeps that column's own
    // direction.
    if (toggle && column == m_sortedBy)
        m_directions ^= 1u << column;
    m_sortedBy = column;
}

int LimitFittedWidth(int fittedWidth, int clientWidth)
{
    // With a client width of 1000, a fit of 800 becomes 350 and one of 799 stays.
    if (fittedWidth >= 0.8 * clientWidth)
        return static_cast<int>(0.35 * clientWidth);
    return fittedWidth;
}

} // namespace KorvaneShell
