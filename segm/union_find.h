#pragma once
// The find of the union-find tables of the labelling and the merging: every
// entry has a parent field, -1 for a root.

#include <cstdint>

namespace segm {

// The root of i; every entry on the way gets the root as its parent.
template <class Table>
std::int32_t find_root(Table& table, std::int32_t i)
{
    std::int32_t root = i;
    while (table[std::size_t(root)].parent >= 0)
        root = table[std::size_t(root)].parent;
    while (table[std::size_t(i)].parent >= 0) {
        const std::int32_t next = table[std::size_t(i)].parent;
        table[std::size_t(i)].parent = root;
        i = next;
    }
    return root;
}

} // namespace segm
