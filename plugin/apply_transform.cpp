#include "plugin/apply_transform.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "connect/applicator.h"
#include "plugin/ae_suites.h"
#include "plugin/layer_keyframe_storage.h"
#include "xml/spirit/spirit.h"

using namespace aegp;

bool ApplyTransformations(const Transformations& transformations, LayerH layer)
{
    LayerSuite layers;
    if (!layer) {
        ae_check(layers->GetActiveLayer(&layer), "getting active layer");
        if (!layer)
            return false;
    }
    ObjectType object = object_av;
    ae_check(layers->GetLayerObjectType(layer, &object), "getting layer's object type");
    if (object != object_av)
        return false;
    CompH comp = nullptr;
    ae_check(layers->GetLayerParentComp(layer, &comp), "getting layer's parent composition");
    Time frame_duration;
    {
        CompSuite comps;
        ae_check(comps->GetCompFrameDuration(comp, &frame_duration), "getting composition's framerate");
    }
    ItemH source = nullptr;
    ae_check(layers->GetLayerSourceItem(layer, &source), "getting layer's source item");
    std::int32_t width = 0, height = 0;
    {
        ItemSuite items;
        ae_check(items->GetItemDimensions(source, &width, &height), "getting item's dimensions");
    }
    auto storage = std::make_unique<LayerKeyframeStorage>(layer, layers, frame_duration, transformations.first,
                                                          transformations.size());
    // A layer that does not overlap the transformed frames (nothing tracked
    // yet among them) gets no keyframe; that is no failure.
    if (storage->end_frame <= storage->first_frame)
        return true;
    std::unique_ptr<TransformApplicator> applicator(applicator_factory(transformations, width, height));
    applicator->SetTransformations(&transformations);
    applicator->Apply(storage.release());
    const int rows = applicator->KeyframeCount();
    std::optional<Suite<DialogSuite1>> dialogs;
    try {
        dialogs.emplace("Sorvane Dialog Suite", 1);
    } catch (const PF_Exception&) {
        // No windows: the rows are written without progress.
    }
    auto progress_text = [rows](int count) { return std::to_string(count) + " / " + std::to_string(rows); };
    if (dialogs)
        ae_check((*dialogs)->ProgressBegin(rows, progress_text(0).c_str()), "showing progress");
    struct CloseProgress {
        std::optional<Suite<DialogSuite1>>& dialogs;
        ~CloseProgress()
        {
            if (dialogs)
                (*dialogs)->ProgressEnd();
        }
    } close_progress{dialogs};
    int count = 0;
    while (applicator->Step()) {
        if (!dialogs)
            continue;
        ++count;
        ae_check((*dialogs)->ProgressSet(count, progress_text(count).c_str()), "showing progress");
        bool cancelled = false;
        ae_check((*dialogs)->PumpMessages(&cancelled), "dispatching messages");
        if (cancelled) {
            ae_check((*dialogs)->ShowMessageBox("Application of transforms to layer interrupted by user.\n"),
                     "showing message");
            break;
        }
    }
    return true;
}

std::unique_ptr<SV::Project> ReadProjectFile(const std::string& path)
{
    xml::spirit document;
    document.read(path);
    auto project = std::make_unique<SV::Project>();
    project->base_path = path;
    XmlArchive ar(document.root(), true);
    SV::project_xml(ar, *project);
    return project;
}

void ReadTransformationsFromFile()
{
    Suite<DialogSuite1> dialogs("Sorvane Dialog Suite", 1);
    char path[max_path_size] = {};
    bool ok = false;
    ae_check(dialogs->RunFileDialog("Project Files (*.svp)|*.svp|All Files (*.*)|*.*||", path, sizeof path, &ok),
             "running file dialog");
    if (!ok)
        return;
    auto project = ReadProjectFile(path);
    ApplyTransformations(project->transformations, nullptr);
}
