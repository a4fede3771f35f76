#include "plugin/operations.h"

#include <cctype>
#include <stdexcept>
#include <strings.h>

#include "mswin/path.h"
#include "plugin/ae_suites.h"

using namespace aegp;

SnapshotStore g_snapshot;

FootageStatus GetActiveFootage(ItemH& item)
{
    ItemSuite items;
    LayerSuite layers;
    FootageStatus status = footage_no_active_item;
    ItemH active = nullptr;
    ae_check(items->GetActiveItem(&active), "getting active item");
    if (active) {
        ItemType type = item_none;
        ae_check(items->GetItemType(active, &type), "getting item's type");
        if (type == item_footage) {
            item = active;
            return footage_found;
        }
        status = footage_not_a_footage;
    }
    LayerH layer = nullptr;
    ae_check(layers->GetActiveLayer(&layer), "getting active layer");
    if (layer) {
        ObjectType object = object_av;
        ae_check(layers->GetLayerObjectType(layer, &object), "getting layer's object type");
        if (object == object_av) {
            ItemH source = nullptr;
            ae_check(layers->GetLayerSourceItem(layer, &source), "getting layer's source item");
            ItemType type = item_none;
            ae_check(items->GetItemType(source, &type), "getting item's type");
            if (type == item_footage) {
                item = source;
                return footage_found;
            }
            return footage_not_a_footage;
        }
    }
    return status;
}

namespace {

std::string footage_path(const FootageSuite& footage, FootageH main, int frame)
{
    char path[max_path_size];
    ae_check(footage->GetFootagePath(main, frame, 0, path, sizeof path), "getting footage's path");
    return path;
}

} // namespace

int CountActiveFootageFiles()
{
    ItemH item = nullptr;
    if (GetActiveFootage(item) != footage_found)
        return 0;
    FootageSuite footage;
    FootageH main = nullptr;
    ae_check(footage->GetMainFootageFromItem(item, &main), "getting main footage from item");
    std::int32_t files = 0;
    ae_check(footage->GetFootageNumFiles(main, &files, nullptr), "getting footage's number of files");
    if (files <= 0)
        return 0;
    const std::string first = footage_path(footage, main, 0);
    if (first.size() > 4 && strcasecmp(first.c_str() + first.size() - 4, ".avi") == 0)
        return 0;
    return files;
}

FootageStatus GetActiveSequence(SV::Sequence& sequence)
{
    ItemH item = nullptr;
    const FootageStatus status = GetActiveFootage(item);
    if (status != footage_found)
        return status;
    FootageSuite footage;
    FootageH main = nullptr;
    ae_check(footage->GetMainFootageFromItem(item, &main), "getting main footage from item");
    std::int32_t files = 0;
    ae_check(footage->GetFootageNumFiles(main, &files, nullptr), "getting footage's number of files");
    SV::FrameList paths;
    paths.reserve(files > 0 ? files : 0);
    for (int frame = 0; frame < files; ++frame)
        paths.push_back(footage_path(footage, main, frame));
    FootageInterp interp;
    ae_check(footage->GetFootageInterpretation(item, false, &interp), "getting footage's interpretation");
    sequence.own_frames = std::move(paths);
    sequence.frames = &sequence.own_frames;
    sequence.pixel_aspect = PixelAspectRatio(interp.pixel_aspect_ratio.num, interp.pixel_aspect_ratio.den);
    const double fps = interp.native_fps / 65536;
    sequence.framerate = fps > 0 && fps < 1e9 ? static_cast<unsigned>(fps) : 0;
    sequence.start_frame = sequence.own_frames.empty() ? 0 : ParseStartFrame(sequence.own_frames.front());
    return footage_found;
}

int ParseStartFrame(const std::string& path)
{
    const std::string name = mswin::split_path(path);
    std::size_t begin = name.size();
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(name[begin - 1])))
        --begin;
    // A number too large for a frame is refused rather than read as another
    // frame: the program would place the sequence at the wrong time.
    long long value = 0;
    for (std::size_t i = begin; i < name.size(); ++i) {
        value = value * 10 + (name[i] - '0');
        if (value > 0x7fffffff)
            throw std::runtime_error("the frame number " + name.substr(begin) + " of \"" + path +
                                     "\" is too large for a start frame");
    }
    return static_cast<int>(value);
}

bool HasActiveAVLayer()
{
    LayerSuite layers;
    LayerH layer = nullptr;
    ae_check(layers->GetActiveLayer(&layer), "getting active layer");
    if (!layer)
        return false;
    ObjectType object = object_av;
    ae_check(layers->GetLayerObjectType(layer, &object), "getting layer's object type");
    return object == object_av;
}

bool HasOpenProject()
{
    ProjSuite projects;
    std::int32_t count = 0;
    ae_check(projects->GetNumProjects(&count), "getting number of projects");
    return count > 0;
}

void GetPossibleActions(SV::PossibleActions& actions)
{
    const int n = CountActiveFootageFiles();
    actions.underlay = n >= 2;
    actions.overlay = n != 0;
    actions.still_overlay = n == 1;
    actions.transformations = HasActiveAVLayer();
    actions.project = HasOpenProject();
}

void SnapshotStore::Refresh()
{
    HostSnapshot s;
    try {
        s.status = GetActiveSequence(s.sequence);
    } catch (const std::exception& e) {
        // The footage cannot be described: a request for it is answered
        // with the reason.
        s.status = footage_unknown;
        s.sequence = SV::Sequence();
        s.error = e.what();
    } catch (...) {
        s.status = footage_unknown;
        s.sequence = SV::Sequence();
    }
    try {
        s.has_av_layer = HasActiveAVLayer();
        s.has_project = HasOpenProject();
        GetPossibleActions(s.actions);
    } catch (...) {
        s.has_av_layer = s.has_project = false;
        s.actions = SV::PossibleActions();
    }
    Set(s);
}

HostSnapshot SnapshotStore::Get() const
{
    std::lock_guard lock(mutex_);
    return snapshot_;
}

void SnapshotStore::Set(const HostSnapshot& snapshot)
{
    std::lock_guard lock(mutex_);
    snapshot_ = snapshot;
}
