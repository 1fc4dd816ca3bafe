#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace Editors {

enum class MoveDirection { Up, Down };

// Moving the selected entries of a list one place: the new order as indexes into the old list, or an
// empty order when nothing moves (no selection, or a selected entry already first for Up or last for
// Down). The selection (ascending, no repeats) is updated to the entries' new places. An unselected
// entry that is passed takes the freed place.
std::vector<std::size_t> MoveSelection(std::size_t count, std::vector<std::size_t>& selection, MoveDirection direction);

// The list in that order.
template <typename List>
void Reorder(List& list, const std::vector<std::size_t>& order)
{
    List reordered;
    for (const std::size_t index : order)
        reordered.push_back(std::move(list[index]));
    list.swap(reordered);
}

} // namespace Editors
