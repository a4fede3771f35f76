#pragma once
// File-type associations in the settings key tree, laid out as the Windows
// shell has them under HKEY_CLASSES_ROOT (here the per-user Software\Classes):
// a ProgID key with its description, icon and verbs; an extension key whose
// default value names the ProgID it is tied to, with further ProgIDs as empty
// subkeys of "OpenWithProgids". The desktop's own mechanism (MIME package,
// desktop entry, default applications) mirrors this in platform/desktop_files.
//
// Extensions: empty does nothing; a missing leading "." is added. Failures
// throw Win32Error from the key tree and leave what was written so far.

#include <functional>
#include <string>
#include <vector>

namespace mswin {

void register_progid(const std::string& progid, const std::string& description,
                     const std::string& icon);
void register_verb(const std::string& progid, const std::string& command, const std::string& verb,
                   const std::string& label, bool make_default);
// Ties the extension to the ProgID; a previous tie becomes a further ProgID.
void associate_extension(std::string extension, const std::string& progid,
                         const std::string& content_type);
// Ties the extension to the ProgID when nothing holds it, else offers the
// ProgID as a further choice.
void add_extension_handler(std::string extension, const std::string& progid);
// The ProgID the extension is tied to, or "".
std::string extension_progid(std::string extension);
// Undoes associate_extension and add_extension_handler for that ProgID.
void remove_extension_handler(std::string extension, const std::string& progid);

// Called after a change to an extension's ties (where the shell was told of
// changed associations). Default: nothing. Returns the previous hook.
using association_hook = std::function<void()>;
association_hook set_association_change_hook(association_hook hook);

// The program's own file types, in the order the application registers them
// at every start: the project type ".svp" (taken over), image-sequence lists
// ".ais" and the raster image extensions of the image reader (each taken only
// when nothing holds it). program is the program file's full path.
void register_file_types(const std::string& program, const std::vector<std::string>& image_extensions);
// Removes the ties made by register_file_types; the ProgID keys stay.
void unregister_file_types(const std::vector<std::string>& image_extensions);

} // namespace mswin
