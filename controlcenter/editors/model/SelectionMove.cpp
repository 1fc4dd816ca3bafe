/*
 * Computes the order of a list after its selected entries move one place.
 */
#include "SelectionMove.h"

#include <algorithm>
#include <numeric>

namespace Editors {

std::vector<std::size_t> MoveSelection(std::size_t count, std::vector<std::size_t>& selection, MoveDirection direction)
{
    const bool up = direction == MoveDirection::Up;
    // Testing one end suffices because the selection is ascending; it keeps the neighbour indexes
    // below in range.
    if (selection.empty() || (up && selection.front() == 0) || (!up && selection.back() + 1 >= count))
        return std::vector<std::size_t>();
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t(0));
    if (up) {
        // With four entries and {1, 2}, Up gives 1,0,2,3, then 1,2,0,3, and the selection {0, 1}.
        for (std::size_t& index : selection) {
            std::swap(order[index - 1], order[index]);
            --index;
        }
    } else {
        for (auto index = selection.rbegin(); index != selection.rend(); ++index) {
            std::swap(order[*index], order[*index + 1]);
            ++*index;
        }
    }
    return order;
}

} // namespace Editors
