#pragma once
// Free functions over file paths held in strings of 8-bit characters:
// existence tests, splitting a path into drive, directory, name and extension
// and joining them again with length checks, extensions, the current
// directory, full paths, the directory part of a path, and paths relative to
// a base directory.
//
// Paths are written with '/'. A '\' is taken as a separator too, because
// documents made on Windows store their paths with it. Names are compared
// byte for byte and never change case. A drive ("C:") is recognised only as
// a letter and a colon at the start, which only paths made on Windows have;
// two paths without a drive are on the same drive.
//
// The part limits of the Windows run-time are kept (drive 3, directory 256,
// name 256, extension 256 characters), so that a document stays readable
// where it was made. A path holding a NUL byte names nothing: the existence
// tests give false, full_path gives an empty string, and the joining
// functions throw.

#include <string>

namespace mswin {

inline constexpr char path_separator = '/';

inline constexpr bool is_path_separator(char c) { return c == '/' || c == '\\'; }

// True if the path names an existing regular file (a directory gives false).
bool file_exists(const std::string& path);
// True if the path names anything that exists, file or directory.
bool path_exists(const std::string& path);

// Splits the path into drive ("C:" or empty), directory (with its leading
// and trailing separators), name, and extension (with its dot); fills each
// output that is given. Nothing is cut short.
void split_path_parts(const std::string& path, std::string* drive, std::string* directory,
                      std::string* name, std::string* extension);
// The name part alone: "take" for "/data/take.svp".
std::string split_path(const std::string& path);

// Joins the given parts (null counts as empty), supplying the colon after a
// drive letter, the separator after a directory and the dot before an
// extension. Throws std::runtime_error at the first part that is too long:
// "drive too long" (over 3), "path too long" (directory over 256), "file
// name too long" (over 256), "extension too long" (over 256).
std::string make_path(const std::string* drive, const std::string* directory,
                      const std::string* name, const std::string* extension);

// Replaces the extension (an empty one removes it; a missing dot is
// supplied). Throws std::runtime_error "too long extension" for an extension
// of 256 characters or more, leaving the path unchanged.
void set_extension(std::string& path, const std::string& extension);
// True if the path has that extension, ignoring the case of ASCII letters:
// ".svp" and "svp" both match "a.SVP"; an empty extension matches only a name
// that ends with a dot.
bool has_extension(const std::string& path, const std::string& extension);

// The absolute path with "." and ".." resolved and separators made '/',
// worked out from the text alone (the path need not exist). Empty when the
// current directory cannot be read or the path is not valid.
std::string full_path(const std::string& path);
// The process's current directory; empty when it cannot be read.
std::string current_directory();

// Drive and directory of the path, with a trailing separator; a directory
// path with a trailing separator yields its parent. Empty for an empty path
// and for a bare name.
std::string directory_of(const std::string& path);

// In place: every '\' becomes '/'.
void normalize_path(std::string& path);
// True if the path starts at a root or names a drive.
bool is_absolute_path(const std::string& path);

// The target as seen from the base directory ("../shots/a.tga"), in
// normalised form. A target that has nothing in common with an absolute base
// (another drive) is returned normalised but otherwise unchanged. The base
// must not be empty.
std::string relative_path(std::string target, std::string base);
// The relative path resolved against the base directory. An empty relative
// path gives the base, an absolute one is returned as it was passed. Leading
// "../" never climb above the root of an absolute base; those that climb
// above a relative base are kept. The base must not be empty.
std::string absolute_path(std::string relative, std::string base);

// True if both paths have the same drive part, byte for byte ("C:" and "c:"
// differ).
bool same_drive(const std::string& a, const std::string& b);

} // namespace mswin
