// The suites of the host stand-in: each function logs its call (with its
// thread), may fail as injected, checks its handles and works on the
// in-memory project of Host::current.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

#include "aehost/host.h"

namespace aehost {

using namespace aegp;

namespace {

#define ENTER(name)                                   \
    Host* h = Host::current;                          \
    if (!h)                                           \
        return err_generic;                           \
    if (const Err entered = h->enter(name))           \
        return entered;

Item* item_of(ItemH i) { return reinterpret_cast<Item*>(i); }
Layer* layer_of(LayerH l) { return reinterpret_cast<Layer*>(l); }
Comp* comp_of(CompH c) { return reinterpret_cast<Comp*>(c); }

// A stream the plug-in holds: the keyframes it reaches and the number of
// components of its values.
struct StreamRef {
    KeyframeList* keys;
    int dimensions;
    Layer* layer;
};
std::set<StreamRef*> live_streams;
std::set<AppliedEffect*> live_effects;

struct AddKeyframes {
    StreamRef* stream;
    KeyframeList added;
};
std::set<AddKeyframes*> live_adds;

StreamRef* stream_of(StreamRefH s)
{
    auto* p = reinterpret_cast<StreamRef*>(s);
    return live_streams.count(p) ? p : nullptr;
}

Err to_comp_time(const Layer* layer, TimeMode mode, const Time& t, Time& out)
{
    if (mode == time_comp) {
        out = t;
        return err_none;
    }
    if (mode != time_layer || !layer)
        return err_parameter;
    return time_add(t, layer->offset, out) ? err_none : err_parameter;
}

// Inserts or replaces the key at its time; its index.
std::int32_t insert_key(KeyframeList& keys, const Keyframe& key)
{
    auto at = std::lower_bound(keys.begin(), keys.end(), key, [](const Keyframe& a, const Keyframe& b) {
        return time_compare(a.time, b.time) < 0;
    });
    if (at != keys.end() && time_compare(at->time, key.time) == 0) {
        at->time = key.time;
        return static_cast<std::int32_t>(at - keys.begin());
    }
    const auto index = at - keys.begin();
    keys.insert(at, key);
    return static_cast<std::int32_t>(index);
}

Err set_value(StreamRef* stream, KeyframeList& keys, std::int32_t index, const StreamValue* value)
{
    if (!value || index < 0 || static_cast<std::size_t>(index) >= keys.size())
        return err_parameter;
    (void)stream;
    std::copy(value->v, value->v + 3, keys[index].v);
    return err_none;
}

// ------------------------------------------------------------- utility

Err ReportInfo(PluginID, const char* text)
{
    ENTER("AEGP_ReportInfo");
    h->reports.push_back(text ? text : "");
    return err_none;
}

Err GetMainHWND(void** window)
{
    ENTER("AEGP_GetMainHWND");
    *window = h->main_window;
    return err_none;
}

Err StartUndoGroup(const char* name)
{
    ENTER("AEGP_StartUndoGroup");
    h->undo_groups.push_back(name ? name : "");
    ++h->undo_depth;
    return err_none;
}

Err EndUndoGroup()
{
    ENTER("AEGP_EndUndoGroup");
    if (h->undo_depth == 0)
        return err_generic;
    --h->undo_depth;
    ++h->undo_ends;
    return err_none;
}

const UtilitySuite3 utility3 = {ReportInfo, GetMainHWND, StartUndoGroup, EndUndoGroup};

// ------------------------------------------------------------- command

MenuEntry* entry_of(Host* h, Command c)
{
    return const_cast<MenuEntry*>(h->command_entry(c));
}

Err GetUniqueCommand(Command* command)
{
    ENTER("AEGP_GetUniqueCommand");
    *command = h->next_command++;
    return err_none;
}

Err InsertMenuCommand(Command command, const char* name, std::int32_t menu, std::int32_t position)
{
    ENTER("AEGP_InsertMenuCommand");
    auto& entries = h->menus[menu];
    if (position < 0 || static_cast<std::size_t>(position) > entries.size())
        position = static_cast<std::int32_t>(entries.size());
    entries.insert(entries.begin() + position, MenuEntry{command, name ? name : "", true});
    return err_none;
}

Err EnableCommand(Command command)
{
    ENTER("AEGP_EnableCommand");
    MenuEntry* e = entry_of(h, command);
    if (!e)
        return err_parameter;
    e->enabled = true;
    return err_none;
}

Err DisableCommand(Command command)
{
    ENTER("AEGP_DisableCommand");
    MenuEntry* e = entry_of(h, command);
    if (!e)
        return err_parameter;
    e->enabled = false;
    return err_none;
}

Err SetMenuCommandName(Command command, const char* name)
{
    ENTER("AEGP_SetMenuCommandName");
    MenuEntry* e = entry_of(h, command);
    if (!e || !name)
        return err_parameter;
    e->name = name;
    return err_none;
}

const CommandSuite1 command1 = {GetUniqueCommand, InsertMenuCommand, EnableCommand, DisableCommand,
                                SetMenuCommandName};

// ------------------------------------------------------------- register

Err RegisterCommandHook(PluginID, std::int32_t, Command, CommandHook hook, void*)
{
    ENTER("AEGP_RegisterCommandHook");
    h->command_hooks.push_back(hook);
    return err_none;
}

Err RegisterUpdateMenuHook(PluginID, UpdateMenuHook hook, void*)
{
    ENTER("AEGP_RegisterUpdateMenuHook");
    h->update_menu_hooks.push_back(hook);
    return err_none;
}

Err RegisterIdleHook(PluginID, IdleHook hook, void*)
{
    ENTER("AEGP_RegisterIdleHook");
    h->idle_hooks.push_back(hook);
    return err_none;
}

Err RegisterDeathHook(PluginID, DeathHook hook, void*)
{
    ENTER("AEGP_RegisterDeathHook");
    h->death_hooks.push_back(hook);
    return err_none;
}

const RegisterSuite1 register1 = {RegisterCommandHook, RegisterUpdateMenuHook, RegisterIdleHook,
                                  RegisterDeathHook};

// ------------------------------------------------------------- project

Err GetNumProjects(std::int32_t* count)
{
    ENTER("AEGP_GetNumProjects");
    *count = h->project_open ? 1 : 0;
    return err_none;
}

Err GetProjectByIndex(std::int32_t index, ProjectH* project)
{
    ENTER("AEGP_GetProjectByIndex");
    if (!h->project_open || index != 0)
        return err_parameter;
    *project = reinterpret_cast<ProjectH>(h);
    return err_none;
}

Err GetProjectRootFolder(ProjectH project, ItemH* folder)
{
    ENTER("AEGP_GetProjectRootFolder");
    if (project != reinterpret_cast<ProjectH>(h))
        return err_parameter;
    *folder = reinterpret_cast<ItemH>(h->root());
    return err_none;
}

const ProjSuite2 proj2 = {GetNumProjects, GetProjectByIndex, GetProjectRootFolder};

// ------------------------------------------------------------- item

Err GetActiveItem(ItemH* item)
{
    ENTER("AEGP_GetActiveItem");
    *item = reinterpret_cast<ItemH>(h->active_item);
    return err_none;
}

Err GetItemType(ItemH item, ItemType* type)
{
    ENTER("AEGP_GetItemType");
    if (!h->valid_item(item))
        return err_parameter;
    *type = item_of(item)->type;
    return err_none;
}

Err GetItemDimensions(ItemH item, std::int32_t* width, std::int32_t* height)
{
    ENTER("AEGP_GetItemDimensions");
    if (!h->valid_item(item))
        return err_parameter;
    *width = item_of(item)->width;
    *height = item_of(item)->height;
    return err_none;
}

Err SelectItem(ItemH item, bool select, bool deselect_others)
{
    ENTER("AEGP_SelectItem");
    if (!h->valid_item(item))
        return err_parameter;
    if (deselect_others)
        for (Item* i : h->items())
            i->selected = false;
    item_of(item)->selected = select;
    return err_none;
}

const ItemSuite4 item4 = {GetActiveItem, GetItemType, GetItemDimensions, SelectItem};

// ------------------------------------------------------------- comp

bool valid_comp(Host* h, CompH comp)
{
    for (Item* i : h->items())
        if (i->comp.get() == comp_of(comp))
            return true;
    return false;
}

Err GetCompFramerate(CompH comp, double* fps)
{
    ENTER("AEGP_GetCompFramerate");
    if (!valid_comp(h, comp))
        return err_parameter;
    *fps = static_cast<double>(comp_of(comp)->framerate.num) / comp_of(comp)->framerate.den;
    return err_none;
}

Err GetCompFrameDuration(CompH comp, Time* duration)
{
    ENTER("AEGP_GetCompFrameDuration");
    if (!valid_comp(h, comp))
        return err_parameter;
    const Ratio r = comp_of(comp)->framerate;
    if (r.num <= 0)
        return err_parameter;
    *duration = Time{static_cast<std::int32_t>(r.den), static_cast<std::uint32_t>(r.num)};
    return err_none;
}

Err CreateComp(ItemH parent, const char* name, std::int32_t width, std::int32_t height,
               const Ratio* par, const Time* duration, const Ratio* framerate, CompH* comp)
{
    ENTER("AEGP_CreateComp");
    if (!h->valid_item(parent) || item_of(parent)->type != item_folder || !name || width <= 0 ||
        height <= 0 || !par || par->num <= 0 || par->den == 0 || !duration ||
        duration->scale == 0 || duration->value <= 0 || !framerate || framerate->num <= 0 ||
        framerate->den == 0)
        return err_parameter;
    h->changed();
    Item* item = h->add_comp(name, width, height, *framerate, *duration, item_of(parent));
    *comp = reinterpret_cast<CompH>(item->comp.get());
    return err_none;
}

Err GetItemFromComp(CompH comp, ItemH* item)
{
    ENTER("AEGP_GetItemFromComp");
    if (!valid_comp(h, comp))
        return err_parameter;
    *item = reinterpret_cast<ItemH>(comp_of(comp)->item);
    return err_none;
}

const CompSuite6 comp6 = {GetCompFramerate, GetCompFrameDuration, CreateComp, GetItemFromComp};

// ------------------------------------------------------------- layer

Err GetActiveLayer(LayerH* layer)
{
    ENTER("AEGP_GetActiveLayer");
    *layer = reinterpret_cast<LayerH>(h->active_layer);
    return err_none;
}

Err GetLayerObjectType(LayerH layer, ObjectType* type)
{
    ENTER("AEGP_GetLayerObjectType");
    if (!h->valid_layer(layer))
        return err_parameter;
    *type = layer_of(layer)->type;
    return err_none;
}

Err GetLayerSourceItem(LayerH layer, ItemH* item)
{
    ENTER("AEGP_GetLayerSourceItem");
    if (!h->valid_layer(layer))
        return err_parameter;
    *item = reinterpret_cast<ItemH>(layer_of(layer)->source);
    return err_none;
}

Err GetLayerParentComp(LayerH layer, CompH* comp)
{
    ENTER("AEGP_GetLayerParentComp");
    if (!h->valid_layer(layer))
        return err_parameter;
    *comp = reinterpret_cast<CompH>(layer_of(layer)->comp);
    return err_none;
}

Err GetLayerInPoint(LayerH layer, TimeMode mode, Time* in_point)
{
    ENTER("AEGP_GetLayerInPoint");
    if (!h->valid_layer(layer))
        return err_parameter;
    if (mode == time_layer) {
        *in_point = layer_of(layer)->in_point;
        return err_none;
    }
    if (mode != time_comp)
        return err_parameter;
    return to_comp_time(layer_of(layer), time_layer, layer_of(layer)->in_point, *in_point);
}

Err GetLayerDuration(LayerH layer, TimeMode mode, Time* duration)
{
    ENTER("AEGP_GetLayerDuration");
    if (!h->valid_layer(layer) || (mode != time_layer && mode != time_comp))
        return err_parameter;
    *duration = layer_of(layer)->duration; // the same length in either mode
    return err_none;
}

Err AddLayer(ItemH item, CompH comp, LayerH* layer)
{
    ENTER("AEGP_AddLayer");
    if (!h->valid_item(item) || !valid_comp(h, comp) ||
        (item_of(item)->type != item_footage && item_of(item)->type != item_solid &&
         item_of(item)->type != item_comp))
        return err_parameter;
    h->changed();
    *layer = reinterpret_cast<LayerH>(h->add_layer(comp_of(comp), item_of(item)));
    return err_none;
}

Err SetLayerOffset(LayerH layer, const Time* offset)
{
    ENTER("AEGP_SetLayerOffset");
    if (!h->valid_layer(layer) || !offset || offset->scale == 0)
        return err_parameter;
    h->changed();
    layer_of(layer)->offset = *offset;
    return err_none;
}

Err SetLayerInPointAndDuration(LayerH layer, TimeMode mode, const Time* in_point,
                               const Time* duration)
{
    ENTER("AEGP_SetLayerInPointAndDuration");
    if (!h->valid_layer(layer) || !in_point || !duration || in_point->scale == 0 ||
        duration->scale == 0 || duration->value < 0)
        return err_parameter;
    Time in = *in_point;
    if (mode == time_comp && !time_sub(*in_point, layer_of(layer)->offset, in))
        return err_parameter;
    if (mode != time_comp && mode != time_layer)
        return err_parameter;
    h->changed();
    layer_of(layer)->in_point = in;
    layer_of(layer)->duration = *duration;
    return err_none;
}

const LayerSuite7 layer7 = {GetActiveLayer,    GetLayerObjectType, GetLayerSourceItem,
                            GetLayerParentComp, GetLayerInPoint,   GetLayerDuration,
                            AddLayer,          SetLayerOffset,     SetLayerInPointAndDuration};

// ------------------------------------------------------------- footage

Footage* footage_of(Host* h, FootageH f)
{
    auto* p = reinterpret_cast<Footage*>(f);
    for (Item* i : h->items())
        if (i->footage.get() == p)
            return p;
    for (const auto& l : h->loose_footage)
        if (l.get() == p)
            return p;
    return nullptr;
}

Err GetMainFootageFromItem(ItemH item, FootageH* footage)
{
    ENTER("AEGP_GetMainFootageFromItem");
    if (!h->valid_item(item) || !item_of(item)->footage)
        return err_parameter;
    *footage = reinterpret_cast<FootageH>(item_of(item)->footage.get());
    return err_none;
}

Err GetFootageNumFiles(FootageH footage, std::int32_t* main_files, std::int32_t* files_per_frame)
{
    ENTER("AEGP_GetFootageNumFiles");
    Footage* f = footage_of(h, footage);
    if (!f)
        return err_parameter;
    *main_files = static_cast<std::int32_t>(f->files.size());
    if (files_per_frame)
        *files_per_frame = 1;
    return err_none;
}

Err GetFootagePath(FootageH footage, std::int32_t frame, std::int32_t file_index, char* path,
                   std::int32_t size)
{
    ENTER("AEGP_GetFootagePath");
    Footage* f = footage_of(h, footage);
    if (!f || frame < 0 || static_cast<std::size_t>(frame) >= f->files.size() || file_index != 0 ||
        !path || size <= 0 || f->files[frame].size() >= static_cast<std::size_t>(size))
        return err_parameter;
    std::memcpy(path, f->files[frame].c_str(), f->files[frame].size() + 1);
    return err_none;
}

Err GetFootageInterpretation(ItemH item, bool proxy, FootageInterp* interp)
{
    ENTER("AEGP_GetFootageInterpretation");
    if (proxy || !h->valid_item(item) || !item_of(item)->footage)
        return err_parameter;
    *interp = item_of(item)->footage->interp;
    return err_none;
}

Err SetFootageInterpretation(ItemH item, bool proxy, const FootageInterp* interp)
{
    ENTER("AEGP_SetFootageInterpretation");
    if (proxy || !interp || !h->valid_item(item) || !item_of(item)->footage ||
        interp->native_fps <= 0 || interp->pixel_aspect_ratio.num <= 0 ||
        interp->pixel_aspect_ratio.den == 0)
        return err_parameter;
    h->changed();
    item_of(item)->footage->interp = *interp;
    return err_none;
}

Err NewFootage(PluginID, const char* path, std::int32_t sequence, std::int32_t, FootageH* footage)
{
    ENTER("AEGP_NewFootage");
    std::error_code ec;
    if (!path || !std::filesystem::is_regular_file(path, ec))
        return err_parameter;
    auto f = std::make_unique<Footage>();
    f->files = sequence ? numbered_siblings(path) : std::vector<std::string>{path};
    f->interp.native_fps = 30 * 65536.0;
    *footage = reinterpret_cast<FootageH>(f.get());
    h->loose_footage.push_back(std::move(f));
    return err_none;
}

Err AddFootageToProject(FootageH footage, ItemH folder, ItemH* item)
{
    ENTER("AEGP_AddFootageToProject");
    auto& loose = h->loose_footage;
    auto it = std::find_if(loose.begin(), loose.end(), [footage](const auto& f) {
        return f.get() == reinterpret_cast<Footage*>(footage);
    });
    if (it == loose.end() || !h->valid_item(folder) || item_of(folder)->type != item_folder)
        return err_parameter;
    h->changed();
    const std::string name = std::filesystem::path((*it)->files.front()).filename().string();
    // The size of the picture, as the host reads it from the first file.
    int width = 640, height = 480;
    picture_size((*it)->files.front(), width, height);
    Item* added = h->add_footage(name, {}, width, height, 30, item_of(folder));
    added->footage = std::move(*it);
    loose.erase(it);
    *item = reinterpret_cast<ItemH>(added);
    return err_none;
}

const FootageSuite3 footage3 = {GetMainFootageFromItem, GetFootageNumFiles,      GetFootagePath,
                                GetFootageInterpretation, SetFootageInterpretation, NewFootage,
                                AddFootageToProject};

// ------------------------------------------------------------- file import

Err RegisterImportFlavor(const char* name, std::int32_t* flavor)
{
    ENTER("AEGP_RegisterImportFlavor");
    if (!name)
        return err_parameter;
    h->flavors.push_back(ImportFlavor{name, {}, {}, 0, {}});
    *flavor = static_cast<std::int32_t>(h->flavors.size());
    return err_none;
}

ImportFlavor* flavor_of(Host* h, std::int32_t flavor)
{
    if (flavor < 1 || static_cast<std::size_t>(flavor) > h->flavors.size())
        return nullptr;
    return &h->flavors[flavor - 1];
}

Err RegisterImportFlavorFileTypes(std::int32_t flavor, std::int32_t num_types,
                                  const FileType* types, std::int32_t num_extensions,
                                  const FileExtension* extensions)
{
    ENTER("AEGP_RegisterImportFlavorFileTypes");
    ImportFlavor* f = flavor_of(h, flavor);
    if (!f || num_types < 0 || num_extensions < 0)
        return err_parameter;
    f->types.assign(types, types + num_types);
    f->extensions.assign(extensions, extensions + num_extensions);
    return err_none;
}

Err RegisterImportFlavorImportCallbacks(std::int32_t flavor, std::int32_t flags,
                                        const ImportCallbacks* callbacks)
{
    ENTER("AEGP_RegisterImportFlavorImportCallbacks");
    ImportFlavor* f = flavor_of(h, flavor);
    if (!f || !callbacks || !callbacks->import_file || !callbacks->verify_file)
        return err_parameter;
    f->flags = flags;
    f->callbacks = *callbacks;
    return err_none;
}

Err SetImportedItem(void* import_options, ItemH item)
{
    ENTER("AEGP_SetImportedItem");
    if (import_options != h || !h->valid_item(item))
        return err_parameter;
    h->imported_item = item_of(item);
    return err_none;
}

const FileImportManagerSuite2 fim2 = {RegisterImportFlavor, RegisterImportFlavorFileTypes,
                                      RegisterImportFlavorImportCallbacks, SetImportedItem};

// ------------------------------------------------------------- stream

StreamRefH new_stream(Host* h, KeyframeList* keys, int dimensions, Layer* layer)
{
    auto* s = new StreamRef{keys, dimensions, layer};
    live_streams.insert(s);
    ++h->streams_open;
    return reinterpret_cast<StreamRefH>(s);
}

Err GetNewLayerStream(PluginID, LayerH layer, LayerStream which, StreamRefH* stream)
{
    ENTER("AEGP_GetNewLayerStream");
    if (!h->valid_layer(layer) || which < stream_anchor_point || which > stream_rotation)
        return err_parameter;
    *stream = new_stream(h, &layer_of(layer)->streams[which], which == stream_rotation ? 1 : 3,
                         layer_of(layer));
    return err_none;
}

Err GetNewEffectStreamByIndex(PluginID, EffectRefH effect, std::int32_t index, StreamRefH* stream)
{
    ENTER("AEGP_GetNewEffectStreamByIndex");
    auto* e = reinterpret_cast<AppliedEffect*>(effect);
    if (!live_effects.count(e) || index < 1)
        return err_parameter;
    int parameters = 0;
    for (const Installed& i : h->installed_effects)
        if (i.name == e->name)
            parameters = i.parameters;
    if (index > parameters)
        return err_parameter;
    *stream = new_stream(h, &e->parameters[index], 2, nullptr);
    return err_none;
}

Err DisposeStream(StreamRefH stream)
{
    ENTER("AEGP_DisposeStream");
    StreamRef* s = stream_of(stream);
    if (!s)
        return err_parameter;
    for (AddKeyframes* a : live_adds)
        if (a->stream == s)
            return err_parameter; // bulk adding on it has not ended
    live_streams.erase(s);
    delete s;
    --h->streams_open;
    return err_none;
}

const StreamSuite4 stream4 = {GetNewLayerStream, GetNewEffectStreamByIndex, DisposeStream};

// ------------------------------------------------------------- keyframes

Err InsertKeyframe(StreamRefH stream, TimeMode mode, const Time* time, std::int32_t* index)
{
    ENTER("AEGP_InsertKeyframe");
    StreamRef* s = stream_of(stream);
    Time t;
    if (!s || !time || time->scale == 0 || to_comp_time(s->layer, mode, *time, t) != err_none)
        return err_parameter;
    h->changed();
    Keyframe key;
    key.time = t;
    *index = insert_key(*s->keys, key);
    return err_none;
}

Err SetKeyframeValue(StreamRefH stream, std::int32_t index, const StreamValue* value)
{
    ENTER("AEGP_SetKeyframeValue");
    StreamRef* s = stream_of(stream);
    if (!s)
        return err_parameter;
    h->changed();
    return set_value(s, *s->keys, index, value);
}

Err StartAddKeyframes(StreamRefH stream, AddKeyframesInfoH* info)
{
    ENTER("AEGP_StartAddKeyframes");
    StreamRef* s = stream_of(stream);
    if (!s)
        return err_parameter;
    auto* a = new AddKeyframes{s, {}};
    live_adds.insert(a);
    ++h->bulk_open;
    *info = reinterpret_cast<AddKeyframesInfoH>(a);
    return err_none;
}

AddKeyframes* add_of(AddKeyframesInfoH info)
{
    auto* a = reinterpret_cast<AddKeyframes*>(info);
    return live_adds.count(a) ? a : nullptr;
}

Err AddKeyframesCall(AddKeyframesInfoH info, TimeMode mode, const Time* time, std::int32_t* index)
{
    ENTER("AEGP_AddKeyframes");
    AddKeyframes* a = add_of(info);
    Time t;
    if (!a || !time || time->scale == 0 || to_comp_time(a->stream->layer, mode, *time, t) != err_none)
        return err_parameter;
    Keyframe key;
    key.time = t;
    a->added.push_back(key);
    *index = static_cast<std::int32_t>(a->added.size() - 1);
    return err_none;
}

Err SetAddKeyframe(AddKeyframesInfoH info, std::int32_t index, const StreamValue* value)
{
    ENTER("AEGP_SetAddKeyframe");
    AddKeyframes* a = add_of(info);
    if (!a)
        return err_parameter;
    return set_value(a->stream, a->added, index, value);
}

Err EndAddKeyframes(bool add, AddKeyframesInfoH info)
{
    ENTER("AEGP_EndAddKeyframes");
    AddKeyframes* a = add_of(info);
    if (!a)
        return err_parameter;
    if (add) {
        if (!a->added.empty())
            h->changed();
        KeyframeList& keys = *a->stream->keys;
        for (const Keyframe& k : a->added) {
            const std::int32_t index = insert_key(keys, k);
            keys[index] = k;
        }
    }
    live_adds.erase(a);
    delete a;
    --h->bulk_open;
    return err_none;
}

const KeyframeSuite1 keyframe1 = {InsertKeyframe, SetKeyframeValue};
const KeyframeSuite2 keyframe2 = {InsertKeyframe,    SetKeyframeValue, StartAddKeyframes,
                                  AddKeyframesCall, SetAddKeyframe,   EndAddKeyframes};

// ------------------------------------------------------------- effects

Err GetNumInstalledEffects(std::int32_t* count)
{
    ENTER("AEGP_GetNumInstalledEffects");
    *count = static_cast<std::int32_t>(h->installed_effects.size());
    return err_none;
}

Err GetNextInstalledEffect(InstalledEffectKey key, InstalledEffectKey* next)
{
    ENTER("AEGP_GetNextInstalledEffect");
    if (key < 0 || static_cast<std::size_t>(key) >= h->installed_effects.size())
        return err_parameter;
    *next = key + 1; // keys count from 1
    return err_none;
}

Err GetEffectName(InstalledEffectKey key, char* name)
{
    ENTER("AEGP_GetEffectName");
    if (key < 1 || static_cast<std::size_t>(key) > h->installed_effects.size() || !name)
        return err_parameter;
    const std::string& n = h->installed_effects[key - 1].name;
    const std::size_t len = std::min<std::size_t>(n.size(), max_effect_name_size);
    std::memcpy(name, n.data(), len);
    name[len] = 0;
    return err_none;
}

Err ApplyEffect(PluginID, LayerH layer, InstalledEffectKey key, EffectRefH* effect)
{
    ENTER("AEGP_ApplyEffect");
    if (!h->valid_layer(layer) || key < 1 ||
        static_cast<std::size_t>(key) > h->installed_effects.size())
        return err_parameter;
    h->changed();
    auto e = std::make_unique<AppliedEffect>();
    e->name = h->installed_effects[key - 1].name;
    live_effects.insert(e.get());
    ++h->effects_open;
    *effect = reinterpret_cast<EffectRefH>(e.get());
    layer_of(layer)->effects.push_back(std::move(e));
    return err_none;
}

Err DisposeEffect(EffectRefH effect)
{
    ENTER("AEGP_DisposeEffect");
    auto* e = reinterpret_cast<AppliedEffect*>(effect);
    if (!live_effects.count(e))
        return err_parameter;
    live_effects.erase(e);
    e->disposed = true;
    --h->effects_open;
    return err_none;
}

const EffectSuite1 effect1 = {GetNumInstalledEffects, GetNextInstalledEffect, GetEffectName,
                              ApplyEffect, DisposeEffect};

// ------------------------------------------------------------- dialogs

Err RunFileDialog(const char*, char* path, std::int32_t size, bool* ok)
{
    ENTER("RunFileDialog");
    *ok = false;
    if (!h->file_dialog)
        return err_none;
    const std::optional<std::string> chosen = h->file_dialog();
    if (!chosen)
        return err_none;
    if (!path || size <= 0 || chosen->size() >= static_cast<std::size_t>(size))
        return err_parameter;
    std::memcpy(path, chosen->c_str(), chosen->size() + 1);
    *ok = true;
    return err_none;
}

Err ShowMessageBox(const char* text)
{
    ENTER("ShowMessageBox");
    h->message_boxes.push_back(text ? text : "");
    return err_none;
}

Err ProgressBegin(std::int32_t, const char* text)
{
    ENTER("ProgressBegin");
    if (h->progress_open)
        return err_generic;
    h->progress_open = true;
    h->progress_texts.push_back(text ? text : "");
    return err_none;
}

Err ProgressSet(std::int32_t, const char* text)
{
    ENTER("ProgressSet");
    if (!h->progress_open)
        return err_generic;
    h->progress_texts.push_back(text ? text : "");
    return err_none;
}

Err PumpMessages(bool* cancelled)
{
    ENTER("PumpMessages");
    ++h->pumps;
    // Idle time comes while the messages are dispatched.
    h->idle();
    *cancelled = h->cancel_at_pump != 0 && h->pumps >= h->cancel_at_pump;
    return err_none;
}

Err ProgressEnd()
{
    ENTER("ProgressEnd");
    if (!h->progress_open)
        return err_generic;
    h->progress_open = false;
    return err_none;
}

const DialogSuite1 dialog1 = {RunFileDialog, ShowMessageBox, ProgressBegin, ProgressSet, PumpMessages,
                              ProgressEnd};

// ------------------------------------------------------------- basic suite

struct Offered {
    const char* name;
    std::int32_t version;
    const void* suite;
};
const Offered offered[] = {
    {"AEGP Utility Suite", 3, &utility3},
    {"AEGP Command Suite", 1, &command1},
    {"AEGP Register Suite", 1, &register1},
    {"AEGP Proj Suite", 2, &proj2},
    {"AEGP Item Suite", 4, &item4},
    {"AEGP Comp Suite", 6, &comp6},
    {"AEGP Layer Suite", 7, &layer7},
    {"AEGP Footage Suite", 3, &footage3},
    {"AEGP File Import Manager Suite", 2, &fim2},
    {"AEGP Stream Suite", 4, &stream4},
    {"AEGP Keyframe Suite", 1, &keyframe1},
    {"AEGP Keyframe Suite", 2, &keyframe2},
    {"AEGP Effect Suite", 1, &effect1},
    {"Sorvane Dialog Suite", 1, &dialog1},
};

std::string suite_key(const char* name, std::int32_t version)
{
    return std::string(name) + "/" + std::to_string(version);
}

Err AcquireSuite(const char* name, std::int32_t version, const void** suite)
{
    ENTER("AcquireSuite");
    *suite = nullptr;
    if (!name)
        return err_bad_suite;
    if (h->refused_suite(name, version))
        return err_bad_suite;
    for (const Offered& o : offered)
        if (std::strcmp(o.name, name) == 0 && o.version == version) {
            *suite = o.suite;
            ++h->acquired[suite_key(name, version)];
            return err_none;
        }
    return err_bad_suite;
}

Err ReleaseSuite(const char* name, std::int32_t version)
{
    ENTER("ReleaseSuite");
    if (!name)
        return err_bad_suite;
    const std::string key = suite_key(name, version);
    if (h->released[key] >= h->acquired[key])
        return err_bad_suite;
    ++h->released[key];
    return err_none;
}

const BasicSuite basic = {AcquireSuite, ReleaseSuite};

} // namespace

void release_handles()
{
    for (StreamRef* s : live_streams)
        delete s;
    live_streams.clear();
    for (AddKeyframes* a : live_adds)
        delete a;
    live_adds.clear();
    live_effects.clear();
}

const aegp::BasicSuite* Host::basic_suite() const
{
    return &basic;
}

bool Host::refused_suite(const std::string& name, std::int32_t version) const
{
    return refused_.count({name, version}) != 0;
}

} // namespace aehost
