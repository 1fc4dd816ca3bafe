/*
 * MoveSelection turns a list size, a selection and a direction into a new order and updates the
 * selection in place; Reorder applies that order to the list, and an empty order means nothing
 * moves.
 */
#include "SelectionMove.h"

#include <gtest/gtest.h>

#include <string>

using namespace Editors;

TEST(SelectionMoveTest, MovesSelectedEntriesOnePlaceAndKeepsThemSelected)
{
    struct Row
    {
        std::string list;
        std::vector<std::size_t> selection;
        MoveDirection direction;
        std::string moved;  // empty: nothing moves
        std::vector<std::size_t> selectionAfter;
    } rows[] = {
        {"1234", {1, 2}, MoveDirection::Down, "1423", {2, 3}},
        {"ABCDE", {2, 3}, MoveDirection::Up, "ACDBE", {1, 2}},
        {"ABCDE", {1, 3}, MoveDirection::Up, "BADCE", {0, 2}},
        {"ABCDE", {0, 3}, MoveDirection::Up, "", {0, 3}},
        {"ABCDE", {2, 4}, MoveDirection::Down, "", {2, 4}},
        {"ABCDE", {4}, MoveDirection::Up, "ABCED", {3}},
        {"ABCDE", {}, MoveDirection::Up, "", {}},
        {"AB", {0, 1}, MoveDirection::Down, "", {0, 1}},
    };
    // With 1 and 3 selected in ABCDE, moving up gives BADCE; with 0 and 3, A is already first, so
    // D stays too.
    for (const Row& row : rows) {
        std::vector<std::size_t> selection = row.selection;
        const std::vector<std::size_t> order = MoveSelection(row.list.size(), selection, row.direction);
        std::string list = row.list;
        if (!order.empty())
            Reorder(list, order);
        EXPECT_EQ(order.empty() ? std::string() : list, row.moved) << row.list;
        EXPECT_EQ(selection, row.selectionAfter) << row.list;
    }
}
