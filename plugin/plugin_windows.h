#pragma once
// The plug-in's own windows: the transformation file dialog "Sorvane"
// (dialog 1000, one for the life of the library, keeping its path between
// openings), the progress window of applying transformations (dialog 202)
// and its message box. They are real windows of the window-system layer;
// a host that offers windows of its own for the plug-in (the stand-in, which
// scripts them) gets its own shown instead.

#include <memory>
#include <optional>
#include <string>

// The progress window, shown from construction ("0 / rows") until destruction.
class ProgressWindow {
public:
    virtual ~ProgressWindow() = default;
    // The count written so far, shown as "count / rows" and on the bar.
    virtual void Set(int count) = 0;
    // Dispatches the messages waiting; true once the user stopped (Cancel
    // hides the window).
    virtual bool PumpAndCheckCancel() = 0;
};
std::unique_ptr<ProgressWindow> OpenProgressWindow(int rows);

// A message box with the exclamation icon.
void ShowExclamation(const std::string& text);

// "Apply" is enabled exactly while the path names an existing regular file.
bool IsApplicablePath(const std::string& path);

// Runs the file dialog modally: the chosen path, or none when it was closed.
std::optional<std::string> RunMainDialog();
