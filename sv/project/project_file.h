#pragma once
// Project files on disk, and the composition's Open and Save over them.
//
// Saving never loses the user's file: the document is written to memory,
// then to a new file in the target's folder, read back and compared, synced,
// and renamed over the target; on any failure the previous file is left as
// it was (the new one is removed) and the error goes to the caller.
//
// Opening reads the whole project aside (a CompositionRecord, every value
// checked) and touches the composition only when that succeeded.

#include <functional>
#include <string>
#include <string_view>

#include "sv/project/project_record.h"

class SVComp;

namespace SV {

// Writes the record's document to path (record.project_path becomes path,
// so frame paths are stored relative to path's folder).
void WriteProjectFile(const std::string& path, CompositionRecord& record);
// Reads and checks a whole project file. A file larger than
// max_project_bytes is refused before it is read.
CompositionRecord ReadProjectFile(const std::string& path, const ReadOptions& options = ReadOptions());

// The composition as a record (the overlay computes its transformations
// first) and a record put into an empty composition.
CompositionRecord MakeProjectRecord(SVComp& composition);
void ApplyProjectRecord(SVComp& composition, CompositionRecord&& record);

// The composition's Open: "opening project" on the activity list while it
// runs; the project is read aside and replaces the composition (which is
// closed first) only when it was read completely; when putting it in fails,
// the composition is closed. The shell, when the composition has one, is
// asked about an overlay that cannot be read.
void OpenProject(SVComp& composition, const std::string& path);
// The composition's Save: "saving project" while it runs; on success the
// project path is path and the undo queue's save point moves; on failure the
// composition, its project path and its save point stay as they were.
void SaveProject(SVComp& composition, const std::string& path);

namespace detail {
// Test hook: called with the name of each step of WriteProjectFile
// ("write", "check", "sync", "rename"); throwing from it makes that step
// fail. Empty in the program.
extern std::function<void(std::string_view step)> project_write_fault;
} // namespace detail

} // namespace SV
