#include "plugin/import_project.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <strings.h>

#include <cerrno>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>

#include "mswin/path.h"
#include "plugin/ae_suites.h"
#include "plugin/apply_transform.h"

using namespace aegp;

namespace {

void RenameFile(const std::string& from, const std::string& to)
{
    // Never over a file of the new name: a user's file is not lost.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
        throw std::runtime_error("failed to rename \"" + from + "\" into \"" + to + "\"");
}

// The other files of a sequence's folder with its extension, renamed with
// ".x" for the life of the object and renamed back when it goes, also when
// the import fails on the way.
class HiddenFiles {
public:
    explicit HiddenFiles(const SV::FrameList& sequence)
    {
        std::string drive, directory, name, extension;
        mswin::split_path_parts(sequence.front(), &drive, &directory, &name, &extension);
        std::string folder = drive + directory;
        if (folder.empty())
            folder = "./";
        if (folder.back() != '/')
            folder += '/';
        // The sequence's own files, by name without regard to case, as the
        // folder listing of the other system matched them.
        auto less = [](const std::string& a, const std::string& b) {
            return strcasecmp(a.c_str(), b.c_str()) < 0;
        };
        std::set<std::string, decltype(less)> own(less);
        for (const std::string& f : sequence)
            own.insert(f);
        DIR* dir = ::opendir(folder.c_str());
        if (!dir)
            return;
        std::vector<std::string> found;
        while (dirent* entry = ::readdir(dir)) {
            const std::string n = entry->d_name;
            if (n.size() <= extension.size() ||
                strcasecmp(n.c_str() + n.size() - extension.size(), extension.c_str()) != 0)
                continue;
            const std::string path = folder + n;
            if (!own.count(path))
                found.push_back(path);
        }
        ::closedir(dir);
        try {
            for (const std::string& path : found) {
                RenameFile(path, path + ".x");
                hidden_.push_back(path);
            }
        } catch (...) {
            restore();
            throw;
        }
    }
    ~HiddenFiles() { restore(); }
    HiddenFiles(const HiddenFiles&) = delete;
    HiddenFiles& operator=(const HiddenFiles&) = delete;

    // Renames every hidden file back; the first failure is raised after all
    // were tried.
    void restore_now()
    {
        std::string failed;
        for (const std::string& path : hidden_)
            if (::renameat2(AT_FDCWD, (path + ".x").c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0 &&
                failed.empty())
                failed = "failed to rename \"" + path + ".x\" into \"" + path + "\"";
        hidden_.clear();
        if (!failed.empty())
            throw std::runtime_error(failed);
    }

private:
    void restore()
    {
        try {
            restore_now();
        } catch (...) {
        }
    }
    std::vector<std::string> hidden_;
};

Time frames_time(long long frames, unsigned rate, const char* what)
{
    if (frames < std::numeric_limits<std::int32_t>::min() || frames > std::numeric_limits<std::int32_t>::max())
        throw std::runtime_error(std::string("project's ") + what + " is out of range");
    return Time{static_cast<std::int32_t>(frames), rate};
}

// A footage of the files as a layer on top of the composition.
LayerH add_footage_layer(const SV::FrameList& files, const SV::Project& project, ItemH root, CompH comp)
{
    const bool sequence = files.size() > 1;
    std::optional<HiddenFiles> hidden;
    if (sequence)
        hidden.emplace(files);
    FootageSuite footage;
    FootageH new_footage = nullptr;
    ae_check(footage->NewFootage(g_plugin.plugin_id, files.front().c_str(), sequence ? 1 : 0, 0,
                                 &new_footage),
             "allocating new footage");
    ItemH item = nullptr;
    ae_check(footage->AddFootageToProject(new_footage, root, &item), "adding footage to project");
    FootageInterp interp;
    ae_check(footage->GetFootageInterpretation(item, false, &interp), "getting footage's interpretation");
    interp.pixel_aspect_ratio = Ratio{project.pixel_aspect.num, project.pixel_aspect.den};
    interp.native_fps = static_cast<double>(project.framerate) * 65536;
    ae_check(footage->SetFootageInterpretation(item, false, &interp), "setting footage's interpretation");
    LayerSuite layers;
    LayerH layer = nullptr;
    ae_check(layers->AddLayer(item, comp, &layer), "adding layer into composition");
    if (hidden)
        hidden->restore_now();
    return layer;
}

// Refuses what the host would build nonsense from, before anything is made.
void check_project(const SV::Project& project)
{
    if (project.framerate == 0 || project.framerate > 0x7fffffffu)
        throw std::runtime_error("project's frame rate must be greater than 0");
    if (project.dim.sx == 0 || project.dim.sy == 0 || project.dim.sx > 30000 || project.dim.sy > 30000)
        throw std::runtime_error("project's size must be greater than 0");
    if (project.pixel_aspect.num <= 0 || project.pixel_aspect.den == 0)
        throw std::runtime_error("project's pixel aspect ratio must be greater than 0");
    if (!project.overlay.frames->empty() &&
        project.overlay.trimming.last < project.overlay.trimming.first)
        throw std::runtime_error("project's overlay trimming ends before it starts");
}

} // namespace

ItemH ImportProject(SV::Project& project)
{
    if (project.underlay->empty())
        return nullptr;
    check_project(project);
    const unsigned rate = project.framerate;
    const Time duration = frames_time(static_cast<long long>(project.underlay->size()), rate, "length");
    const SV::ProjectOverlay& overlay = project.overlay;
    Time offset, in_point, length;
    if (!overlay.frames->empty()) {
        offset = frames_time(overlay.source_offset, rate, "overlay offset");
        in_point = frames_time(overlay.trimming.first, rate, "overlay trimming");
        length = frames_time(static_cast<long long>(overlay.trimming.last) - overlay.trimming.first, rate,
                             "overlay trimming");
    }
    const std::string name = project.name.empty() ? "Sorvane Comp" : project.name;
    UndoGroup undo("Import of Sorvane Project '" + name + "'");
    ItemH root = nullptr;
    {
        ProjSuite projects;
        ProjectH p = nullptr;
        ae_check(projects->GetProjectByIndex(0, &p), "getting project by index");
        ae_check(projects->GetProjectRootFolder(p, &root), "getting project root folder");
    }
    CompSuite comps;
    CompH comp = nullptr;
    const Ratio par{project.pixel_aspect.num, project.pixel_aspect.den};
    const Ratio framerate{static_cast<std::int32_t>(rate), 1};
    ae_check(comps->CreateComp(root, name.c_str(), static_cast<std::int32_t>(project.dim.sx),
                               static_cast<std::int32_t>(project.dim.sy), &par, &duration, &framerate, &comp),
             "creating composition");
    LayerH underlay = add_footage_layer(*project.underlay, project, root, comp);
    if (overlay.frames->empty()) {
        UtilitySuite utility;
        ae_check(utility->ReportInfo(g_plugin.plugin_id,
                                     "Sorvane project lacks for an overlay layer, which is required for "
                                     "transferring transformations."),
                 "reporting info");
    } else {
        const bool compensation = project.transformations.task == TaskType(1);
        if (compensation)
            ApplyTransformations(project.transformations, underlay);
        LayerH layer = add_footage_layer(*overlay.frames, project, root, comp);
        LayerSuite layers;
        ae_check(layers->SetLayerOffset(layer, &offset), "setting layer's offset");
        ae_check(layers->SetLayerInPointAndDuration(layer, time_layer, &in_point, &length),
                 "setting layer's in point and duration");
        if (!compensation)
            ApplyTransformations(project.transformations, layer);
    }
    ItemH item = nullptr;
    ae_check(comps->GetItemFromComp(comp, &item), "getting item from composition");
    {
        ItemSuite items;
        ae_check(items->SelectItem(item, true, true), "selecting item");
    }
    undo.close();
    return item;
}

namespace {

Err ImportFileCallback(void*, const char* path, void* options)
{
    return guard([&] {
        auto project = ReadProjectFile(path);
        ItemH item = ImportProject(*project);
        ImportManagerSuite fim;
        ae_check(fim->SetImportedItem(options, item), "setting imported item");
    });
}

Err VerifyFileCallback(void*, const char*, bool* importable)
{
    *importable = true;
    return err_none;
}

} // namespace

void RegisterImportFlavor()
{
    ImportManagerSuite fim;
    std::int32_t flavor = 0;
    ae_check(fim->RegisterImportFlavor("Sorvane Project", &flavor), "registering import flavor");
    FileType kind;
    kind.type = static_cast<std::int32_t>('s' | ('v' << 8) | ('p' << 16));
    kind.creator = -1;
    FileExtension ext;
    ext.pad = '.';
    ext.extension[0] = 's';
    ext.extension[1] = 'v';
    ext.extension[2] = 'p';
    ae_check(fim->RegisterImportFlavorFileTypes(flavor, 1, &kind, 1, &ext),
             "registering import flavor file types");
    ImportCallbacks callbacks;
    callbacks.import_file = ImportFileCallback;
    callbacks.verify_file = VerifyFileCallback;
    ae_check(fim->RegisterImportFlavorImportCallbacks(flavor, 2, &callbacks),
             "registering import flavor import callbacks");
}
