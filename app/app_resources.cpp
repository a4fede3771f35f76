#include "app/app_resources.h"

#include "platform/ui/input.h"
#include "platform/ui/menu.h"
#include "platform/ui/resources.h"
#include "platform/ui/string_table.h"

namespace SV {

namespace {

const char* const Module = ":/sorvane/";

using ui::MenuEntry;

MenuEntry item(std::string text, std::uint32_t id) { return MenuEntry{std::move(text), id, 0, {}}; }
MenuEntry separator() { return MenuEntry{"", 0, ui::mf::Separator, {}}; }
MenuEntry popup(std::string text, std::vector<MenuEntry> items) {
    return MenuEntry{std::move(text), 0, ui::mf::Popup, std::move(items)};
}

// The main menu. The positions matter: File's item 8 is "Render" and its item
// 13 "Preferences" (whose item 1 is "Rendering Format", whose item 0 is "AVI");
// the last two items of Edit are the history lists; the second to the sixth
// item from the end of Display are its settings; the last item of Time is
// "Frame Rate". These sub-menus have no command of their own, so the
// application greys them itself while no sequence is loaded.
std::vector<MenuEntry> mainMenu() {
    return {
        popup("&File",
              {
                  item("&New Project...\tCtrl+N", 57600),
                  item("&Open...\tCtrl+O", 57601),
                  item("&Close Project", 57602),
                  item("&Save\tCtrl+S", 57603),
                  item("Save &As...", 57604),
                  separator(),
                  item("Import Overlay...", 32803),
                  separator(),
                  popup("Render", {item("Composition...", 32867), item("Overlay...", 32868)}),
                  separator(),
                  item("Copy Transforms", 33108),
                  item("Export Transforms...", 33107),
                  separator(),
                  popup("&Preferences",
                        {
                            popup("Cache Size", {item("25% of RAM", 32823), item("50% of RAM", 32824),
                                                 item("75% of RAM", 32825), separator(), item("Purge", 32826)}),
                            popup("Rendering Format",
                                  {popup("AVI", {item("stub", 33101)}), item("BMP", 32835), item("GIF", 32843),
                                   item("JPEG", 32841), item("PNG", 32836), item("TGA", 32837), item("TIFF", 32838),
                                   separator(), item("Alpha", 32869),
                                   popup("Field", {item("Off", 33102), item("Upper First", 33103),
                                                   item("Lower First", 33104)})}),
                            popup("Overlay Alignment",
                                  {item("Top-Left Corner", 32845), item("Top-Right Corner", 32846),
                                   item("Bottom-Left Corner", 32847), item("Bottom-Right Corner", 32848)}),
                            popup("Overlay Alpha", {item("Straight", 32849), item("Premultiplied", 32850),
                                                    item("Inverted Straight", 32851),
                                                    item("Inverted Premultiplied", 32852)}),
                            popup("Property Hint Language", {item("English", 32879), item("Russian", 32880)}),
                        }),
                  separator(),
                  item("Recent File", 0xE110),
                  separator(),
                  item("E&xit", 57665),
              }),
        popup("&Edit",
              {
                  item("&Undo\tCtrl+Z", 57643),
                  item("Redo\tCtrl+Shift+Z", 57644),
                  separator(),
                  item("Clear\tDel", 57632),
                  separator(),
                  popup("Undo Watch", {}),
                  popup("Redo Watch", {}),
              }),
        popup("&View",
              {
                  item("&Right Bar", 32857),
                  item("&Trackline", 32856),
                  item("&Status Bar", 59393),
                  separator(),
                  item("Zoom In\tCtrl++", 32863),
                  item("Zoom Out\tCtrl+-", 32864),
                  item("Fit in Window\tCtrl+0", 32865),
                  item("Actual Pixels\tAlt+Ctrl+0", 32866),
                  separator(),
                  item("Hand\tH", 32886),
                  item("Zoom\tZ", 32887),
              }),
        popup("&Display",
              {
                  item("Preview", 32800),
                  item("Edit Mask\tM", 32801),
                  separator(),
                  item("Underlay", 32780),
                  item("Overlay", 32781),
                  item("Mask", 32782),
                  item("Inverse Mask", 32816),
                  separator(),
                  popup("Interpolation", {item("Nearest Neighbour", 32839), item("Bilinear", 32840)}),
                  popup("Mask Opacity", {item("10%", 32784), item("25%", 32786), item("50%", 32787),
                                         item("75%", 32788), item("100%", 32789)}),
                  popup("Mask Color", {item("Black", 32790), item("Red", 32791), item("Green", 32792),
                                       item("Blue", 32793), item("White", 32794), separator(),
                                       item("Custom...", 32834)}),
                  popup("Overlay Opacity", {item("10%", 32858), item("25%", 32859), item("50%", 32860),
                                            item("75%", 32861), item("100%", 32862)}),
                  popup("Background Color", {item("System", 32831), item("Black", 32795), item("Red", 32796),
                                             item("Green", 32797), item("Blue", 32798), item("White", 32799),
                                             separator(), item("Custom...", 32833)}),
                  separator(),
              }),
        popup("&Time",
              {
                  item("Play Forward", 32771),
                  item("Play Backward", 32772),
                  item("Pause", 32830),
                  separator(),
                  item("Previous Frame\tCtrl+Left", 32872),
                  item("Next Frame\tCtrl+Right", 32871),
                  item("First Frame\tHome", 33110),
                  item("Last Frame\tEnd", 33111),
                  item("Work Area Start\tShift+Home", 32874),
                  item("Work Area End\tShift+End", 32875),
                  item("Segment Back End\tI", 33112),
                  item("Segment Front End\tO", 33113),
                  item("Go to Frame...\tCtrl+G", 33119),
                  separator(),
                  item("Follow", 32876),
                  item("Auto Follow", 33126),
                  item("Loop", 32855),
                  separator(),
                  popup("Frame Rate", {item("10 fps", 32818), item("25 fps", 32819), item("30 fps", 32821),
                                       item("50 fps", 32820)}),
              }),
        popup("&Segment",
              {
                  item("&New Segment\tCtrl+Shift+N", 32773),
                  item("New from Active", 32854),
                  separator(),
                  item("Activate below\tCtrl+Down", 33122),
                  item("Activate above\tCtrl+Up", 33123),
                  separator(),
                  item("&Process\tEnter", 32774),
                  item("&Cancel\tEsc", 32814),
                  item("Process All", 33105),
                  item("Cancel All", 33106),
                  separator(),
                  item("&Trim", 33125),
                  separator(),
                  item("Import Mask...", 32804),
                  item("Export Mask...", 32832),
              }),
        popup("Track&line",
              {
                  item("Zoom In\t+", 33114),
                  item("Zoom Out\t-", 33115),
                  item("Fit in Window\tCtrl+Alt+Home", 33116),
                  separator(),
                  item("&Begin Work Area\tB", 33117),
                  item("E&nd Work Area\tN", 33118),
                  item("Set Segment Back\tAlt+[", 33120),
                  item("Set Segment Front\tAlt+]", 33121),
              }),
        popup("&After Effects",
              {
                  item("Switch to After Effects", 32777),
                  separator(),
                  item("Import Underlay", 32806),
                  item("Import Overlay", 32807),
                  separator(),
                  item("Export Project", 32808),
                  item("Export Transformations", 32809),
              }),
        popup("&Help",
              {
                  item("Sorvane Manual...", 33124),
                  separator(),
                  item("&About Sorvane...", 57664),
              }),
    };
}

// The keys of the commands the shell handles; the other commands' keys come
// with their handlers.
std::vector<ui::Accelerator> mainAccelerators() {
    using ui::fv::Alt;
    using ui::fv::Control;
    using ui::fv::Shift;
    using ui::fv::VirtKey;
    return {
        {VirtKey | Control, 'N', 57600},
        {VirtKey | Control, 'O', 57601},
        {VirtKey | Control, 'S', 57603},
        {VirtKey | Control, 'Z', 57643},
        {VirtKey | Alt, ui::vk::Back, 57643},
        {VirtKey | Control | Shift, 'Z', 57644},
        {VirtKey, ui::vk::Delete, 57632},
        {VirtKey | Control | Shift, 'N', 32773},
        {VirtKey | Control, ui::vk::Down, 33122},
        {VirtKey | Control, ui::vk::Up, 33123},
        {VirtKey, ui::vk::Return, 32774},
        {VirtKey, ui::vk::Escape, 32814},
        // The preview's tools and zoom.
        {VirtKey, 'H', 32886},
        {VirtKey, 'Z', 32887},
        {VirtKey | Control, ui::vk::Add, 32863},
        {VirtKey | Control, ui::vk::OemPlus, 32863},
        {VirtKey | Control, ui::vk::Subtract, 32864},
        {VirtKey | Control, ui::vk::OemMinus, 32864},
        {VirtKey | Control, '0', 32865},
        {VirtKey | Control | Alt, '0', 32866},
        // Time.
        {VirtKey, ui::vk::Space, 32877},
        {VirtKey, ui::vk::Numpad0, 32877},
        {VirtKey | Alt, ui::vk::Space, 32878},
        {VirtKey | Control, ui::vk::Left, 32872},
        {VirtKey, ui::vk::Prior, 32872},
        {VirtKey | Control, ui::vk::Right, 32871},
        {VirtKey, ui::vk::Next, 32871},
        {VirtKey, ui::vk::Home, 33110},
        {VirtKey, ui::vk::End, 33111},
        {VirtKey | Shift, ui::vk::Home, 32874},
        {VirtKey | Shift, ui::vk::End, 32875},
        {VirtKey, 'I', 33112},
        {VirtKey, 'O', 33113},
        {VirtKey | Control, 'G', 33119},
        // Display.
        {VirtKey, 'M', 32801},
        {VirtKey, ui::vk::Add, 33114},
        {VirtKey, ui::vk::Subtract, 33115},
        {VirtKey | Control | Alt, ui::vk::Home, 33116},
        {VirtKey, 'B', 33117},
        {VirtKey, 'N', 33118},
        {VirtKey | Alt, ui::vk::Oem4, 33120},
        {VirtKey | Alt, ui::vk::Oem6, 33121},
    };
}

std::vector<std::pair<std::uint32_t, std::string>> strings() {
    return {
        {128, "Sorvane"},
        {0xE001, "Ready"},
        {57600, "Opens an image sequence as a new project\nNew Project"},
        {57601, "Opens an existing project\nOpen"},
        {57602, "Closes the project\nClose Project"},
        {57603, "Saves the project\nSave"},
        {57604, "Saves the project under a new name\nSave As"},
        {57643, "Undoes the last action\nUndo"},
        {57644, "Redoes the previously undone action\nRedo"},
        {57632, "Erases the active segment or the selected overlay\nClear"},
        {57664, "Displays the program's version\nAbout"},
        {57665, "Quits the program, asking to save the project\nExit"},
        {33124, "Opens the user's guide\nSorvane Manual"},
        {0xE110, "Opens this project"},
        {0xE111, "Opens this project"},
        {0xE112, "Opens this project"},
        {0xE113, "Opens this project"},
        {59393, "Shows or hides the status bar\nToggle Status Bar"},
        {32857, "Toggles visibility of the bar on the right with several informational and control panels in it"},
        {32856, "Toggles visibility of Trackline Control at the bottom of the window"},
        {32823, "Lets the image cache use a quarter of the memory"},
        {32824, "Lets the image cache use half of the memory"},
        {32825, "Lets the image cache use three quarters of the memory"},
        {32826, "Drops the cached images no one uses"},
        {32879, "Shows the property hints in English"},
        {32880, "Shows the property hints in Russian"},
        {32845, "Sets initial value of overlay position so that top-left corners of underlay and overlay are concide"},
        {32846, "Sets initial value of overlay position so that top-right corners of underlay and overlay are concide"},
        {32847,
         "Sets initial value of overlay position so that bottom-left corners of underlay and overlay are concide"},
        {32848,
         "Sets initial value of overlay position so that bottom-right corners of underlay and overlay are concide"},
        {32849,
         "Sets initial value of alpha-channel interpretation in overlay immediately after loading to straight not "
         "premultiplied"},
        {32850,
         "Sets initial value of alpha-channel interpretation in overlay immediately after loading to straight "
         "premultiplied"},
        {32851,
         "Sets initial value of alpha-channel interpretation in overlay immediately after loading to inverted not "
         "premultiplied"},
        {32852,
         "Sets initial value of alpha-channel interpretation in overlay immediately after loading to inverted "
         "premultiplied"},
        {32867, "Saves video sequence composed from work area's frames with combination of underlay and overlay"},
        {32868, "Saves video sequence composed from work area's frames with overlay only"},
        {32835, "Selects BMP as default rendering format"},
        {32843, "Selects GIF as default rendering format"},
        {32841, "Selects JPEG as default rendering format"},
        {32836, "Selects PNG as default rendering format"},
        {32837, "Selects TGA as default rendering format"},
        {32838, "Selects TIFF as default rendering format"},
        {32869, "Switches the presence of alpha-channel in rendered images"},
        {33102, "Chooses the absence of interlacing (combination of fields) in rendered images"},
        {33103,
         "Chooses the presence of interlacing in rendered images, upper (odd) fields will be from earlier frames"},
        {33104,
         "Chooses the presence of interlacing in rendered images, lower (even) fields will be from earlier frames"},
        {32777, "Changes the focus on Adobe(R) After Effects(R) application, launches it if required"},
        // The preview's tools and zoom.
        {32886, "Selects the hand tool, which scrolls the preview\nHand (H)"},
        {32887, "Selects the zoom tool, which zooms the preview in and out\nZoom (Z)"},
        {32892, "Selects the brush, which paints and erases the mask\nBrush (B)"},
        {32894, "Selects the paint bucket, which fills regions of the mask\nPaint Bucket (G)"},
        {32863, "Zooms the preview in\nZoom In"},
        {32864, "Zooms the preview out\nZoom Out"},
        {32865, "Fits the preview into its window\nFit in Window"},
        {32866, "Shows the preview in its actual pixels\nActual Pixels"},
        // Time.
        {32771, "Begins playback of composition's work area in direct direction\nPlay Forward"},
        {32772, "Begins playback of composition's work area in reverse direction\nPlay Backward"},
        {32830, "Stops playback\nPause"},
        {32872, "Changes the current time to the previous frame\nPrevious Frame"},
        {32871, "Changes the current time to the next frame\nNext Frame"},
        {33110, "Changes the current time to the very beginning of the composition"},
        {33111, "Changes the current time to the very end of the composition"},
        {32874, "Changes the current time to the beginning of work area\nWork Area Start"},
        {32875, "Changes the current time to the end of work area\nWork Area End"},
        {33112, "Changes the current time to the back end of active segment"},
        {33113, "Changes the current time to the front end of active segment"},
        {33119, "Prompts for the number of frame and changes the current time to it"},
        {32876, "Turns on or off the mode of preview time following for the processing of segments\nFollow"},
        {33126,
         "Permits or prohibits automatic switching in follow mode on beginning of segment or segment group "
         "processing"},
        {32855, "Selects one of two variants of playback continuation on reaching a bound of work area\nLoop"},
        {32818, "Sets the rate of frame changing during playback to 10 frames per second"},
        {32819, "Sets the rate of frame changing during playback to 25 frames per second"},
        {32821, "Sets the rate of frame changing during playback to 30 frames per second"},
        {32820, "Sets the rate of frame changing during playback to 50 frames per second"},
        // Display.
        {32800, "Returns Sorvane from editing mode back to preview\nPreview"},
        {32801, "Switches Sorvane to mask editing mode of active segment\nEdit Mask (M)"},
        {32802, "Switches Sorvane to overlay editing mode\nEdit Overlay"},
        {32780, "Toggles visibility of underlay in preview window\nToggle Underlay"},
        {32781, "Toggles visibility of overlay in preview window\nToggle Overlay"},
        {32782, "Toggles visibility of mask in preview window\nToggle Mask"},
        {32816, "Determines, what has to be screened: mask itself or its supplement"},
        {32831, "Sets background color of preview window to system background color"},
        {32795, "Sets background color of preview window to black"},
        {32796, "Sets background color of preview window to red"},
        {32797, "Sets background color of preview window to green"},
        {32798, "Sets background color of preview window to blue"},
        {32799, "Sets background color of preview window to white"},
        {32833, "Prompts for background color of preview window"},
        {32790, "Sets color of mask to black"},
        {32791, "Sets color of mask to red"},
        {32792, "Sets color of mask to green"},
        {32793, "Sets color of mask to blue"},
        {32794, "Sets color of mask to white"},
        {32834, "Prompts for color of mask"},
        {32858, "Sets opacity degree of overlay for preview to 10 percents"},
        {32859, "Sets opacity degree of overlay for preview to 25 percents"},
        {32860, "Sets opacity degree of overlay for preview to 50 percents"},
        {32861, "Sets opacity degree of overlay for preview to 75 percents"},
        {32862, "Sets opacity degree of overlay for preview to 100 percents"},
        {32784, "Sets opacity degree of mask to 10 percents"},
        {32786, "Sets opacity degree of mask to 25 percents"},
        {32787, "Sets opacity degree of mask to 50 percents"},
        {32788, "Sets opacity degree of mask to 75 percents"},
        {32789, "Sets opacity degree of mask to 100 percents"},
        {32839, "Selects fast nearest neighbour interpolation method of deformed images"},
        {32840, "Selects quality bilinear interpolation method of deformed images"},
        {32806, "Transfers active footage as underlay from AE into Sorvane"},
        {32807, "Transfers active footage as live or still overlay from AE into Sorvane"},
        {32808, "Imports the project into AE as a new composition"},
        {32809, "Performs export of motions from Sorvane into current composition's layer in AE"},
        {33114, "Doubles time scale"},
        {33115, "Halves time scale"},
        {33116, "Selects the minimal scale, which allows full range of time to be visible in Trackline"},
        {33117, "Sets the begging of work area to the current frame"},
        {33118, "Sets the end of work area to the current frame"},
        {33120, "Sets the back end of active segment to the current frame"},
        {33121, "Sets the front end of active segment to the current frame"},
    };
}

ui::DialogTemplate aboutDialog() {
    ui::DialogTemplate d;
    d.caption = "About Sorvane";
    d.size = {235, 55};
    d.font = "MS Sans Serif";
    d.items = {
        {"static", 0, "Sorvane Version 1.0", {40, 10, 159, 18}, 0},
        {"static", 0, "Copyright (C) Kavenor", {40, 25, 159, 33}, 0},
        {"defbutton", 1, "OK", {178, 7, 228, 21}, 0},
    };
    return d;
}

ui::DialogTemplate goToFrameDialog() {
    ui::DialogTemplate d;
    d.caption = "Go to Frame";
    d.size = {186, 46};
    d.font = "MS Sans Serif";
    d.items = {
        {"static", 0, "Frame #", {7, 18, 34, 26}, 0},
        {"edit", 1001, "", {39, 15, 118, 28}, 0},
        {"defbutton", 1, "OK", {129, 7, 179, 21}, 0},
        {"button", 2, "Cancel", {129, 24, 179, 38}, 0},
    };
    return d;
}

ui::DialogTemplate importOverlayPanel() {
    ui::DialogTemplate d;
    d.size = {84, 14};
    d.font = "MS Sans Serif";
    d.items = {{"checkbox", 1000, "Force Static Overlay", {2, 2, 82, 12}, 0}};
    return d;
}

}  // namespace

void RegisterProgramResources() {
    static bool done = false;
    if (done) return;
    done = true;
    static ui::ResourceModule module{Module};
    ui::registerResourceModule(module);
    ui::resources::addStrings(Module, strings());
    ui::resources::addMenu(Module, res::MainFrame, mainMenu());
    ui::resources::addAccelerators(Module, res::MainFrame, mainAccelerators());
    ui::resources::addDialog(Module, res::AboutDialog, aboutDialog());
    ui::resources::addDialog(Module, res::GoToFrameDialog, goToFrameDialog());
    ui::resources::addDialog(Module, res::ImportOverlayPanel, importOverlayPanel());
}

}  // namespace SV
