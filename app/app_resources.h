#pragma once
// The program's resources: its pictures (res/, compiled in under ":/sorvane/"),
// the main menu and accelerator table 128, the string table with the window
// title and the commands' status-bar prompts, and the dialogs 100 (About), 186
// (the import-overlay panel) and 190 (Go to Frame).

namespace SV {

// Registers them once; later calls do nothing.
void RegisterProgramResources();

namespace res {
constexpr unsigned MainFrame = 128;  // menu, accelerators, title, icon
constexpr unsigned AboutDialog = 100;
constexpr unsigned ImportOverlayPanel = 186;
constexpr unsigned GoToFrameDialog = 190;
}  // namespace res

}  // namespace SV
