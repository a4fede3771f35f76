#pragma once
// The host functions of After Effects that SorvaneAE calls, as our own small
// interface: suites of plain function pointers, acquired from the basic suite
// by name and version, every function returning an error code (0 is success).
// Only the calls the plug-in makes are here; the host stand-in (aehost/)
// implements them over an in-memory project.
//
// Times are a 32-bit value over an unsigned scale (value / scale seconds), so
// that rates such as 30000/1001 stay exact.

#include <cstdint>

namespace aegp {

using Err = std::int32_t;
using PluginID = std::int32_t;
using Command = std::int32_t;

// Error codes the host returns.
enum : Err {
    err_none = 0,
    err_generic = 1,
    err_struct = 2,
    err_parameter = 3,
    err_out_of_memory = 4,
    err_bad_suite = 512, // a suite the host does not offer
};

struct Time {
    std::int32_t value = 0;
    std::uint32_t scale = 1;
};

struct Ratio {
    std::int32_t num = 1;
    std::uint32_t den = 1;
};

// Opaque handles of host objects.
struct ProjectOpaque;
struct ItemOpaque;
struct CompOpaque;
struct LayerOpaque;
struct FootageOpaque;
struct StreamOpaque;
struct EffectOpaque;
struct AddKeyframesOpaque;
using ProjectH = ProjectOpaque*;
using ItemH = ItemOpaque*;
using CompH = CompOpaque*;
using LayerH = LayerOpaque*;
using FootageH = FootageOpaque*;
using StreamRefH = StreamOpaque*;
using EffectRefH = EffectOpaque*;
using AddKeyframesInfoH = AddKeyframesOpaque*;
// 0 is the null key.
using InstalledEffectKey = std::int32_t;

enum ItemType : std::int32_t {
    item_none = 0,
    item_folder = 1,
    item_comp = 2,
    item_solid = 3,
    item_footage = 4,
};

enum ObjectType : std::int32_t {
    object_av = 0,
    object_light = 1,
    object_camera = 2,
    object_text = 3,
};

enum TimeMode : std::int32_t {
    time_layer = 0,
    time_comp = 1,
};

// Layer streams.
enum LayerStream : std::int32_t {
    stream_anchor_point = 0,
    stream_position = 1,
    stream_scale = 2,
    stream_rotation = 3,
};

// The host menu into which the plug-in inserts its commands.
inline constexpr std::int32_t menu_window = 14;
// Hook priority: called before the host handles the command.
inline constexpr std::int32_t hook_before_host = 1;
// Longest installed effect name, without its terminating zero.
inline constexpr int max_effect_name_size = 47;
// Longest footage path, with its terminating zero.
inline constexpr int max_path_size = 4096;

struct FootageInterp {
    Ratio pixel_aspect_ratio;
    double native_fps = 0; // frames per second times 65536
};

// A stream value: position and scale have three components, rotation and
// effect sliders one, effect points two.
struct StreamValue {
    StreamRefH stream = nullptr;
    double v[3] = {0, 0, 0};
};

struct FileType {
    std::int32_t type = 0;    // four bytes
    std::int32_t creator = 0;
};
struct FileExtension {
    char pad = '.';
    char extension[3] = {0, 0, 0};
};

// Hooks. refcon is the value given at registration.
using CommandHook = Err (*)(void* refcon, Command command, std::int32_t hook_priority,
                            bool already_handled, bool* handled);
using UpdateMenuHook = Err (*)(void* refcon, void* active_window, std::int32_t window_type);
using IdleHook = Err (*)(void* refcon, std::int32_t* max_sleep);
using DeathHook = Err (*)(void* refcon);

using ImportCallback = Err (*)(void* refcon, const char* path, void* import_options);
using VerifyCallback = Err (*)(void* refcon, const char* path, bool* importable);
struct ImportCallbacks {
    void* refcon = nullptr;
    ImportCallback import_file = nullptr;
    VerifyCallback verify_file = nullptr;
};

struct BasicSuite {
    Err (*AcquireSuite)(const char* name, std::int32_t version, const void** suite);
    Err (*ReleaseSuite)(const char* name, std::int32_t version);
};

struct UtilitySuite3 {
    Err (*ReportInfo)(PluginID plugin, const char* text);
    Err (*GetMainHWND)(void** window);
    Err (*StartUndoGroup)(const char* name);
    Err (*EndUndoGroup)();
};

struct CommandSuite1 {
    Err (*GetUniqueCommand)(Command* command);
    Err (*InsertMenuCommand)(Command command, const char* name, std::int32_t menu,
                             std::int32_t position);
    Err (*EnableCommand)(Command command);
    Err (*DisableCommand)(Command command);
    Err (*SetMenuCommandName)(Command command, const char* name);
};

struct RegisterSuite1 {
    Err (*RegisterCommandHook)(PluginID plugin, std::int32_t priority, Command command,
                               CommandHook hook, void* refcon);
    Err (*RegisterUpdateMenuHook)(PluginID plugin, UpdateMenuHook hook, void* refcon);
    Err (*RegisterIdleHook)(PluginID plugin, IdleHook hook, void* refcon);
    Err (*RegisterDeathHook)(PluginID plugin, DeathHook hook, void* refcon);
};

struct ProjSuite2 {
    Err (*GetNumProjects)(std::int32_t* count);
    Err (*GetProjectByIndex)(std::int32_t index, ProjectH* project);
    Err (*GetProjectRootFolder)(ProjectH project, ItemH* folder);
};

struct ItemSuite4 {
    Err (*GetActiveItem)(ItemH* item); // null when none is active
    Err (*GetItemType)(ItemH item, ItemType* type);
    Err (*GetItemDimensions)(ItemH item, std::int32_t* width, std::int32_t* height);
    Err (*SelectItem)(ItemH item, bool select, bool deselect_others);
};

struct CompSuite6 {
    Err (*GetCompFramerate)(CompH comp, double* fps);
    // The length of one frame: exact where the rate as a double is not.
    Err (*GetCompFrameDuration)(CompH comp, Time* duration);
    Err (*CreateComp)(ItemH parent_folder, const char* name, std::int32_t width,
                      std::int32_t height, const Ratio* pixel_aspect_ratio, const Time* duration,
                      const Ratio* framerate, CompH* comp);
    Err (*GetItemFromComp)(CompH comp, ItemH* item);
};

struct LayerSuite7 {
    Err (*GetActiveLayer)(LayerH* layer); // null when none is selected
    Err (*GetLayerObjectType)(LayerH layer, ObjectType* type);
    Err (*GetLayerSourceItem)(LayerH layer, ItemH* item);
    Err (*GetLayerParentComp)(LayerH layer, CompH* comp);
    Err (*GetLayerInPoint)(LayerH layer, TimeMode mode, Time* in_point);
    Err (*GetLayerDuration)(LayerH layer, TimeMode mode, Time* duration);
    // The new layer goes on top of the composition.
    Err (*AddLayer)(ItemH item, CompH comp, LayerH* layer);
    Err (*SetLayerOffset)(LayerH layer, const Time* offset);
    Err (*SetLayerInPointAndDuration)(LayerH layer, TimeMode mode, const Time* in_point,
                                      const Time* duration);
};

struct FootageSuite3 {
    Err (*GetMainFootageFromItem)(ItemH item, FootageH* footage);
    // files_per_frame may be null.
    Err (*GetFootageNumFiles)(FootageH footage, std::int32_t* main_files,
                              std::int32_t* files_per_frame);
    // Copies the path with its terminating zero into path (size bytes).
    Err (*GetFootagePath)(FootageH footage, std::int32_t frame, std::int32_t file_index,
                          char* path, std::int32_t size);
    Err (*GetFootageInterpretation)(ItemH item, bool proxy, FootageInterp* interp);
    Err (*SetFootageInterpretation)(ItemH item, bool proxy, const FootageInterp* interp);
    // With sequence set, the footage collects the numbered siblings of the
    // file that share its name and extension.
    Err (*NewFootage)(PluginID plugin, const char* path, std::int32_t sequence,
                      std::int32_t interp_style, FootageH* footage);
    // The project takes the footage over.
    Err (*AddFootageToProject)(FootageH footage, ItemH folder, ItemH* item);
};

struct FileImportManagerSuite2 {
    Err (*RegisterImportFlavor)(const char* name, std::int32_t* flavor);
    Err (*RegisterImportFlavorFileTypes)(std::int32_t flavor, std::int32_t num_types,
                                         const FileType* types, std::int32_t num_extensions,
                                         const FileExtension* extensions);
    Err (*RegisterImportFlavorImportCallbacks)(std::int32_t flavor, std::int32_t flags,
                                               const ImportCallbacks* callbacks);
    Err (*SetImportedItem)(void* import_options, ItemH item);
};

struct StreamSuite4 {
    Err (*GetNewLayerStream)(PluginID plugin, LayerH layer, LayerStream which,
                             StreamRefH* stream);
    Err (*GetNewEffectStreamByIndex)(PluginID plugin, EffectRefH effect, std::int32_t index,
                                     StreamRefH* stream);
    Err (*DisposeStream)(StreamRefH stream);
};

// Single inserts only.
struct KeyframeSuite1 {
    Err (*InsertKeyframe)(StreamRefH stream, TimeMode mode, const Time* time,
                          std::int32_t* index);
    Err (*SetKeyframeValue)(StreamRefH stream, std::int32_t index, const StreamValue* value);
};

// Single inserts and bulk adding.
struct KeyframeSuite2 {
    Err (*InsertKeyframe)(StreamRefH stream, TimeMode mode, const Time* time,
                          std::int32_t* index);
    Err (*SetKeyframeValue)(StreamRefH stream, std::int32_t index, const StreamValue* value);
    Err (*StartAddKeyframes)(StreamRefH stream, AddKeyframesInfoH* info);
    Err (*AddKeyframes)(AddKeyframesInfoH info, TimeMode mode, const Time* time,
                        std::int32_t* index);
    Err (*SetAddKeyframe)(AddKeyframesInfoH info, std::int32_t index, const StreamValue* value);
    // add false discards what was added.
    Err (*EndAddKeyframes)(bool add, AddKeyframesInfoH info);
};

struct EffectSuite1 {
    Err (*GetNumInstalledEffects)(std::int32_t* count);
    Err (*GetNextInstalledEffect)(InstalledEffectKey key, InstalledEffectKey* next);
    // name holds max_effect_name_size + 1 bytes.
    Err (*GetEffectName)(InstalledEffectKey key, char* name);
    Err (*ApplyEffect)(PluginID plugin, LayerH layer, InstalledEffectKey key,
                       EffectRefH* effect);
    Err (*DisposeEffect)(EffectRefH effect);
};

// The plug-in's own windows, offered by the host stand-in rather than by the
// real host (which leaves windows to the plug-in): the file dialog, message
// boxes and the progress window with its Cancel button. Optional: without
// it the plug-in shows no progress and has no file dialog.
struct DialogSuite1 {
    // ok false when the user cancelled; path holds size bytes.
    Err (*RunFileDialog)(const char* filter, char* path, std::int32_t size, bool* ok);
    Err (*ShowMessageBox)(const char* text);
    Err (*ProgressBegin)(std::int32_t total, const char* text);
    Err (*ProgressSet)(std::int32_t count, const char* text);
    // Dispatches the messages waiting (idle calls among them); cancelled
    // once the Cancel button has hidden the progress window.
    Err (*PumpMessages)(bool* cancelled);
    Err (*ProgressEnd)();
};

// The entry point the host calls once.
using EntryPoint = Err (*)(const BasicSuite* basic, std::int32_t major_version,
                           std::int32_t minor_version, const char* file_path,
                           const char* resource_path, PluginID plugin, void* global_refcon);

inline constexpr const char* entry_point_name = "GPMain_Sorvane";

} // namespace aegp
