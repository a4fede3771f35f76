#pragma once
// The program's file types: at every start the program records where it lives
// (the machine-wide value "Path", read by the After Effects plug-in to start
// it) and ties its project files, image-sequence lists and the raster images
// it reads to itself, in the settings key tree and in the desktop's own files
// (a MIME package and a desktop entry whose command line is an argument
// vector: no shell, no editor verb). Unregistering takes the ties away again
// and leaves "Path" in place.

#include <string>
#include <vector>

namespace SV {

// The full path of the running program file; empty when the system cannot
// tell it.
std::string ProgramPath();
// The extensions of every format the image reader takes, with their dots.
std::vector<std::string> ImageExtensions();

// Throws Win32Error "GetModuleFileName" without a program path and
// "RegSetValueEx(Path)" when the value cannot be written, before any tie is
// made; passes on the association code's failures.
void RegisterFileTypes();
void UnregisterFileTypes();

// With the program path given (tests).
void RegisterFileTypes(const std::string& program);

}  // namespace SV
