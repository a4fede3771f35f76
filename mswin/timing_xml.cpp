#include "mswin/timing_xml.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace mswin {

namespace {

constexpr double units_per_second = 10000000.0;

// Seconds in the shortest text that reads back exactly; count / 1e7 is the
// correctly rounded quotient, so 15000000 gives "1.5".
double to_seconds(std::uint64_t units) { return static_cast<double>(units) / units_per_second; }

// Back to 100-nanosecond units, to the nearest unit, so that a written
// figure reads back as the same count. A time outside the counter's range
// (absent, negative, too large) gives the default; a text that is not
// wholly a finite number is refused, as every number of a project is.
std::uint64_t read_units(const xml::node& element, const std::string& name, std::uint64_t default_units)
{
    const double seconds = element.read_checked_or<double>(name, -1.0);
    const double units = std::floor(seconds * units_per_second + 0.5);
    if (!(seconds >= 0.0) || !(units < 18446744073709551616.0))
        return default_units;
    return static_cast<std::uint64_t>(units);
}

} // namespace

XmlArchive& timing_node_xml(XmlArchive& ar, timing_node& n)
{
    serialize_attribute(ar, "name", n.name, "root");
    xml::node& element = ar.current;
    if (!ar.loading) {
        if (n.calls_count != 0)
            element.write_attribute("calls_count", n.calls_count);
        if (n.node_time != 0)
            element.write_attribute("node_time", to_seconds(n.node_time));
        if (n.subtree_time != n.node_time)
            element.write_attribute("subtree_time", to_seconds(n.subtree_time));
        if (n.node_count != 0)
            element.write_attribute("node_count", n.node_count);
        if (n.subtree_count != n.node_count)
            element.write_attribute("subtree_count", n.subtree_count);
        for (auto& entry : n.children) {
            xml_detail::descend guard(ar, ar.current.append_child("node"));
            timing_node_xml(ar, *entry.second);
        }
        return ar;
    }
    // Counts whole: the stream would wrap a calls count of "-1" to 4294967295.
    n.calls_count = element.read_checked_or<std::uint32_t>("calls_count", 0);
    n.node_time = read_units(element, "node_time", 0);
    n.subtree_time = read_units(element, "subtree_time", n.node_time);
    n.node_count = element.read_checked_or<std::int64_t>("node_count", 0);
    n.subtree_count = element.read_checked_or<std::int64_t>("subtree_count", n.node_count);
    for (xml::node& child_element : element.children(xml::filter("node"))) {
        timing_node* child = n.child(child_element.read_attribute<std::string>("name"));
        xml_detail::descend guard(ar, std::move(child_element));
        timing_node_xml(ar, *child);
    }
    return ar;
}

XmlArchive& timing_tree_xml(XmlArchive& ar, timing_tree& tree)
{
    if (ar.loading) {
        (void)ar.current.read_attribute_or<std::int64_t>("frequency", 0);
        return timing_node_xml(ar, *tree.root);
    }
    ar.current.write_attribute("frequency", counter_frequency());
    if (tree.current == tree.root.get())
        return timing_node_xml(ar, *tree.root);
    timing_tree saved = tree.snapshot();
    return timing_node_xml(ar, *saved.root);
}

} // namespace mswin
