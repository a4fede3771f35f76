#pragma once
// The element record behind every id that xml::spirit hands out. Internal to
// the library.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "xml/spirit/spirit.h"

namespace xml::detail {

struct element {
    element(element* parent_element, std::string tag)
        : parent(parent_element), name(std::move(tag))
    {
    }
    // Tears the subtree down without recursion, so that however deep a tree
    // was built its deletion cannot exhaust the stack.
    ~element();
    element(const element&) = delete;
    element& operator=(const element&) = delete;

    element* parent;
    std::string name;
    std::map<std::string, std::string> attributes; // ascending byte order
    std::vector<std::unique_ptr<element>> children; // document order
};

inline element* to_element(node_id id) noexcept
{
    return static_cast<element*>(id);
}

inline node_id to_id(element* e) noexcept
{
    return static_cast<node_id>(e);
}

// Deletes every child of e with its subtree; e keeps an empty child list.
void delete_children(element& e) noexcept;

} // namespace xml::detail
