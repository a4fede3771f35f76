#pragma once
// The XML form of a profiling tree: the element the caller supplies carries
// "frequency" (the counter ticks per second of the machine that wrote it)
// and the root's figures; every other node is an element "node" below its
// parent's element, in name order. A node's attributes are "name" (left out
// for "root"), "calls_count", "node_time" and "subtree_time" (seconds),
// "node_count" and "subtree_count" (counter ticks); zero figures are left out,
// and so are subtree figures equal to the node's own.

#include "mswin/timing.h"
#include "xml/archive.h"

namespace mswin {

// Writes or reads one node's figures on the archive's current element, then
// its children. Reading adds to the node it is given: a child named in the
// XML is found or made and its figures overwritten; a "node" element without
// "name" throws xml::attribute_not_found. Absent or unreadable figures read
// as 0 (the subtree figures as the node's own).
XmlArchive& timing_node_xml(XmlArchive& ar, timing_node& n);

// Writes or reads a whole tree on the archive's current element, "frequency"
// first. Writing a tree whose scopes are still running stores its figures as
// they would stand if those scopes ended now (timing_tree::snapshot). The
// "frequency" read back is not used: counts stay in the writer's ticks.
XmlArchive& timing_tree_xml(XmlArchive& ar, timing_tree& tree);

} // namespace mswin
