#pragma once
// The stored form of an image sequence's frame list: the directory of the
// first frame is kept relative to the document's own directory where that is
// possible, and every frame relative to that directory, so that a document
// moved together with its frames stays readable. Paths are checked for
// existence when read.

#include <string>
#include <vector>

struct XmlArchive;

// One path as stored.
struct StoredPath {
    std::string text;      // the path as stored
    bool absolute = false; // true: text is absolute; false: relative to a base

    // Stores the target absolute when there is no base or it lies on another
    // drive, otherwise relative to the base.
    void Set(const std::string& target, const std::string& base);
    // The absolute path. Throws std::runtime_error "absolute path expected"
    // for a relative path without base, and "path does not exist - " with the
    // path (and for a relative one "\n(base path is ", the base, ", relative
    // path is ", the text and ")") when nothing is there.
    std::string Resolve(const std::string& base) const;
};

struct FrameRecord {
    // Full paths of the frame files, in frame order; not owned. Read when
    // writing, replaced when reading.
    std::vector<std::string>* files;
    // The directory stored paths are relative to; empty for none.
    std::string base;

    // base = the directory of the document file (empty for no document).
    FrameRecord(std::vector<std::string>* frame_files, const std::string& document_file_name);
};

// "path" (left out when empty) and "abs" ("1", only when absolute) of the
// archive's current element.
XmlArchive& stored_path_xml(XmlArchive& ar, StoredPath& path);

// Writing: nothing for an empty list; otherwise the first frame's directory
// as "path"/"abs" of the current element and one "Frame" child per file.
// Reading: a record with no base and no stored directory leaves the list as
// it was; otherwise every frame is resolved, and the caller's list is
// replaced only when all of them were (the first that fails throws, and the
// list is untouched).
XmlArchive& frames_xml(XmlArchive& ar, FrameRecord& record);

// The record forms for serialize_child and serialize_children.
void serialize_fields(XmlArchive& ar, StoredPath& path);
void serialize_fields(XmlArchive& ar, FrameRecord& record);
