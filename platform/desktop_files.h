#pragma once
// The program's file types in the desktop's own mechanism, beside the ties
// kept in the settings key tree (mswin/association.h):
//
// - a shared-mime-info package, $XDG_DATA_HOME/mime/packages/kavenor-sorvane.xml,
//   defining the project type (*.svp) and the image-sequence list (*.ais) and
//   the name patterns of the image types the program reads;
// - a desktop entry, $XDG_DATA_HOME/applications/kavenor-sorvane.desktop,
//   that opens one file with the program;
// - entries in $XDG_CONFIG_HOME/mimeapps.list: the project type is taken
//   over as the default, the other types only when no program holds them
//   (otherwise the program is offered as an added association).
//
// Registration is repeated at every start and changes nothing the second
// time. Only our own files and our own entries are touched; what a
// registration displaced is kept in the key tree (HKEY_CURRENT_USER
// "Software\Kavenor\Sorvane\Desktop") and put back by unregistration, which
// also removes the derived databases again when ours were the only entries
// they held.

#include <string>
#include <vector>

namespace platform {

extern const char* const desktop_file_id;         // "kavenor-sorvane.desktop"
extern const char* const mime_package_name;       // "kavenor-sorvane.xml"
extern const char* const project_mime_type;       // "application/x-sorvane-project"
extern const char* const sequence_mime_type;      // "application/x-sorvane-image-sequence"

struct desktop_registration {
    std::string program;  // the program file's full path
    std::string icon;     // an icon name or file; empty for none
    std::vector<std::string> image_extensions;  // of the image reader (".BMP", ...)
};

// Writes the package, the entry and the default-application entries, then
// updates the desktop's databases (update-mime-database,
// update-desktop-database, where installed). Throws xtd::exception naming
// the file that could not be written.
void register_desktop_file_types(const desktop_registration& what);
// Removes what registration added and restores what it displaced.
void unregister_desktop_file_types(const std::vector<std::string>& image_extensions);

// Both sides at once, as the application does at every start: the ties in
// the key tree (mswin::register_file_types), then the desktop's files.
void register_all_file_types(const desktop_registration& what);
void unregister_all_file_types(const std::vector<std::string>& image_extensions);

// The MIME type of an image extension (any case, with or without the
// point), "" for one the desktop has no type for here.
std::string image_mime_type(std::string extension);
// The MIME types of the registration: project, sequence, then the images'
// (each once).
std::vector<std::string> registered_mime_types(const std::vector<std::string>& image_extensions);

// The texts of the two files.
std::string mime_package_xml(const std::vector<std::string>& image_extensions);
std::string desktop_entry_text(const desktop_registration& what);
// One argument of an Exec line, quoted as desktop entries
// require (before the file's own string escaping). Throws for control
// characters, which an Exec line cannot carry.
std::string quote_exec_argument(const std::string& argument);

// The folders used ($XDG_DATA_HOME, $XDG_CONFIG_HOME and their fallbacks).
std::string xdg_data_home();
std::string xdg_config_home();

} // namespace platform
