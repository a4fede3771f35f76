#pragma once
// Debug output of the processing thread for the people who tune the
// tracking: the log file "Sorvane.log" (the motion estimation's progress
// lines of each job) and the table "Discrepancy.txt" (one row per tracked
// frame). Both are written only when the environment variable SV_DEBUG_DIR
// names a folder, and never stop the work: a file that cannot be made only
// loses its output.
//
// The files are made inside that folder only: an existing symbolic link or
// anything but a regular file of that name is not written through, and a new
// file is readable by its owner alone.

#include <iosfwd>
#include <memory>
#include <ostream>
#include <string>

namespace SV {

class TargetFrame;

// SV_DEBUG_DIR with a trailing '/' (file names are joined to it without a
// separator); empty when the variable is missing or empty.
std::string GetDebugDir();

// A file of the debug folder opened for writing (truncated, created with
// mode 0600); a stream in the fail state when it could not be opened.
std::unique_ptr<std::ostream> OpenDebugFile(const std::string& folder, const std::string& name);

// The Discrepancy table of the running job (the processing thread's alone).
// Open writes the header "Frame\tsqr(Discr)\tStrange\n" into a new table
// when the debug folder is set; rows written while no table is open are lost.
void OpenDiscrepancyTable();
void CloseDiscrepancyTable();
void WriteDiscrepancyRow(const std::string& frame_path, double discrepancy, bool strange);
void WriteDiscrepancyRow(const TargetFrame& target, double discrepancy, bool strange);

// Opens the table for its lifetime.
class DiscrepancyTableScope {
public:
    DiscrepancyTableScope() { OpenDiscrepancyTable(); }
    ~DiscrepancyTableScope() { CloseDiscrepancyTable(); }
    DiscrepancyTableScope(const DiscrepancyTableScope&) = delete;
    DiscrepancyTableScope& operator=(const DiscrepancyTableScope&) = delete;
};

// For its lifetime, the calling thread's tracking log lines go to
// "Sorvane.log" in the debug folder, or nowhere when it is not set.
class JobLog {
public:
    JobLog();
    ~JobLog();
    JobLog(const JobLog&) = delete;
    JobLog& operator=(const JobLog&) = delete;

private:
    std::unique_ptr<std::ostream> file_;
    struct Redirect;
    std::unique_ptr<Redirect> redirect_;
};

} // namespace SV
